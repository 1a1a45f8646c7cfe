#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "SuiteFiles.h"
#include "Registry.h"
#include "ScanArea.h"
#include "ScanningStrings.h"

namespace {
constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";
std::atomic<int> g_homeCount{0};
}  // namespace

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

Bytes ReadFileBytes(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

namespace {

// False when the folder cannot be read or a file could be neither linked
// nor copied.
bool PlaceTree(const std::string& from, const std::string& to, bool link) {
  std::string failed;
  return tvx_files::PlaceFiles(from, to, !link, &failed);
}

// Every entry of a folder but "." and ".."; false when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<WIN32_FIND_DATAA>& entries) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileExA((folder + "\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) entries.push_back(found);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return true;
}

std::string Inside(const std::string& relative, const char* name) {
  return relative.empty() ? std::string(name) : relative + "\\" + name;
}

// The folders of a home, relative to it and sorted ("" the home itself);
// false when a file is there already or a folder cannot be read.
bool RecordFolders(const std::string& home, std::vector<std::string>& folders) {
  folders.assign(1, std::string());
  for (size_t next = 0; next < folders.size(); ++next) {
    const std::string relative = folders[next];
    std::vector<WIN32_FIND_DATAA> entries;
    if (!ListFolder(relative.empty() ? home : home + "\\" + relative, entries)) return false;
    for (const WIN32_FIND_DATAA& entry : entries) {
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
      folders.push_back(Inside(relative, entry.cFileName));
    }
  }
  std::sort(folders.begin(), folders.end());
  return true;
}

// Brings a home back to the given folders, each empty: every file goes, and
// every folder that is not one of them, with its contents. False when a
// folder of the list is missing or something could not be removed.
bool ResetToFolders(const std::string& home, const std::vector<std::string>& folders) {
  for (const std::string& relative : folders) {
    const std::string folder = relative.empty() ? home : home + "\\" + relative;
    std::vector<WIN32_FIND_DATAA> entries;
    if (!ListFolder(folder, entries)) return false;
    for (const WIN32_FIND_DATAA& entry : entries) {
      const std::string path = folder + "\\" + entry.cFileName;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (std::binary_search(folders.begin(), folders.end(), Inside(relative, entry.cFileName))) continue;
        std::error_code failed;
        std::filesystem::remove_all(path, failed);
        if (failed) return false;
        continue;
      }
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!::DeleteFileA(path.c_str())) return false;
    }
  }
  return true;
}

// The shared trees between one home and the next: a folder of the
// program's own in the temporary folder holds each tree set aside, under
// its name, with the folder it was linked from. The homes passed on wait
// here too, one per kind, until the program's next home of that kind takes
// it. The shelf is never freed (a home that ends after the program's
// clean-up still asks it); the clean-up removes the folder and the kept
// homes and closes it.
class SharedTreeShelf {
public:
  struct KeptHome {
    std::string folder;
    std::vector<std::string> folders;
  };

  // Moves the tree set aside under the name to the target when it was
  // linked from the same folder; false when there is none.
  bool Take(const std::string& name, const std::string& from, const std::string& target) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto kept = trees_.find(name);
    if (kept == trees_.end() || kept->second != from) return false;
    trees_.erase(kept);
    const std::string shelved = folder_ + "\\" + name;
    if (MoveFileA(shelved.c_str(), target.c_str())) return true;
    std::error_code ignored;
    std::filesystem::remove_all(shelved, ignored);
    return false;
  }
  // Sets the tree aside unless one is already (that one stays; this goes
  // with its home).
  void Keep(const std::string& name, const std::string& from, const std::string& tree) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || trees_.count(name) != 0) return;
    if (folder_.empty()) {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      folder_ = std::string(temp) + "tvx-shelf-" + std::to_string(GetCurrentProcessId());
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);  // left by an interrupted run
      CreateDirectoryA(folder_.c_str(), nullptr);
      ArmCleanUp();
    }
    if (MoveFileA(tree.c_str(), (folder_ + "\\" + name).c_str())) trees_[name] = from;
  }
  bool TakeHome(const std::string& kind, KeptHome& home) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto kept = homes_.find(kind);
    if (kept == homes_.end()) return false;
    home = std::move(kept->second);
    homes_.erase(kept);
    return true;
  }
  // False when the home cannot be kept (the program is ending, or another
  // home of the kind is kept already): it is then the caller's to remove.
  bool KeepHome(const std::string& kind, KeptHome& home) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || homes_.count(kind) != 0) return false;
    ArmCleanUp();
    homes_[kind] = std::move(home);
    return true;
  }
  static SharedTreeShelf& Shelf() {
    static SharedTreeShelf* shelf = new SharedTreeShelf;
    return *shelf;
  }

private:
  static void ArmCleanUp() {
    static const struct CleanUp {
      ~CleanUp() { Shelf().Close(); }
    } cleanUp;
  }
  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    trees_.clear();
    std::error_code ignored;
    for (const auto& kept : homes_) std::filesystem::remove_all(kept.second.folder, ignored);
    homes_.clear();
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  std::mutex lock_;
  std::string folder_;
  std::map<std::string, std::string> trees_;
  std::map<std::string, KeptHome> homes_;
  bool closed_ = false;
};

}  // namespace

void CopyTree(const std::string& from, const std::string& to) { PlaceTree(from, to, false); }

void LinkTree(const std::string& from, const std::string& to) { PlaceTree(from, to, true); }

void UseProgramRegistryKey() {
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_APP_REGISTRY_KEY);
}

ScopedHomePath::ScopedHomePath() {
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  DWORD size = 0;
  had_ = RegQueryValueExA(key_, "HomePath", nullptr, &savedType_, nullptr, &size) == ERROR_SUCCESS;
  if (had_) {
    saved_.resize(size);
    RegQueryValueExA(key_, "HomePath", nullptr, &savedType_, saved_.data(), &size);
  }
}

ScopedHomePath::~ScopedHomePath() {
  if (had_) RegSetValueExA(key_, "HomePath", 0, savedType_, saved_.data(), DWORD(saved_.size()));
  else RegDeleteValueA(key_, "HomePath");
  RegCloseKey(key_);
}

void ScopedHomePath::Set(const std::string& value) {
  SetRaw(REG_SZ, value.c_str(), DWORD(value.size() + 1));
}

void ScopedHomePath::SetRaw(DWORD type, const void* data, DWORD size) {
  RegSetValueExA(key_, "HomePath", 0, type, static_cast<const BYTE*>(data), size);
}

void ScopedHomePath::Remove() { RegDeleteValueA(key_, "HomePath"); }

TestHome::TestHome() { MakeFolder(); }

TestHome::TestHome(const std::string& kind) : kind_(kind) {
  SharedTreeShelf::KeptHome kept;
  if (!SharedTreeShelf::Shelf().TakeHome(kind, kept)) {
    MakeFolder();
    return;
  }
  UseProgramRegistryKey();
  folder_ = std::move(kept.folder);
  startFolders_ = std::move(kept.folders);
  homePath_.Set(folder_);
}

void TestHome::MakeFolder() {
  UseProgramRegistryKey();
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  folder_ = std::string(temp) + "tvx-app-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++g_homeCount);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);  // left by an interrupted run
  CreateDirectoryA(folder_.c_str(), nullptr);
  homePath_.Set(folder_);
}

bool TestHome::LinkSharedTree(const std::string& from, const std::string& name) {
  sharedTrees_.emplace_back(from, name);
  return SharedTreeShelf::Shelf().Take(name, from, Path(name)) || PlaceTree(from, Path(name), true);
}

std::string InstalledSuiteFolder() {
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder.erase(folder.find_last_of("\\/"));  // the program's folder, bin
  return folder.substr(0, folder.find_last_of("\\/") + 1) + "suite";
}

bool TestHome::InstallSuite(std::string* why) {
  const std::string suite = InstalledSuiteFolder();
  std::string failed;
  // The programs' only view of a suite is its files: what one always has.
  for (const char* file : {"QS_Varo88_2.exe", "QS_Varo88_2Easy.exe", "QS_Varo88_2Launcher.exe", "TVXLib6813.dll",
                           "Inst6812.dll", "Exporter\\BMP.GIM", "EasyScan\\Page0", "Job\\EasyScan", "prefs"})
    if (failed.empty() && ::GetFileAttributesA((suite + "\\" + file).c_str()) == INVALID_FILE_ATTRIBUTES)
      failed = "the installed suite " + suite + " lacks " + file + " (build the target tvx_suite)";
  if (failed.empty()) {
    // The read-only trees handed on from home to home; the rest placed as
    // the session places it.
    bool placed = tvx_files::PlaceSuiteTopFiles(suite, folder_, &failed);
    for (const char* tree : tvx_files::kSuiteReadOnlyTrees)
      if (!LinkSharedTree(suite + "\\" + tree, tree) && failed.empty()) failed = Path(tree) + " could not be linked";
    for (const char* sub : tvx_files::kSuiteFolders) ::CreateDirectoryA(Path(sub).c_str(), nullptr);
    for (const char* tree : tvx_files::kSuiteCopiedTrees)
      placed = tvx_files::PlaceFiles(suite + "\\" + tree, Path(tree), true, &failed) && placed;
    if (!placed && failed.empty()) failed = "the suite could not be placed";
  }
  if (why) *why = failed;
  return failed.empty();
}

void TestHome::KeepFolders() {
  if (kind_.empty()) return;
  if (!startFolders_.empty()) keptFolders_ = std::move(startFolders_);
  else if (!RecordFolders(folder_, keptFolders_)) keptFolders_.clear();
}

TestHome::~TestHome() {
  for (const auto& [from, name] : sharedTrees_) SharedTreeShelf::Shelf().Keep(name, from, Path(name));
  if (!keptFolders_.empty() && ResetToFolders(folder_, keptFolders_)) {
    SharedTreeShelf::KeptHome kept{folder_, std::move(keptFolders_)};
    if (SharedTreeShelf::Shelf().KeepHome(kind_, kept)) return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void FakeGeometryHost::GetPreviewGeometry(FilmFormatCode format, CScanArea& area) {
  lastFormat = format;
  GeometryRequest& g = area.Geometry();
  g.inputLock = g.outputLock = 0;
  g.halfSizePreview = halfSize ? 1 : 0;
  g.axisSwap = 1;
  g.mode = 0;
  g.unit = kUnitPixel;
  g.inputResolution = 1350;
  g.pixelWidth = 1350 * 5328 / 5400;
  g.pixelHeight = 1350 * 7920 / 5400;
  g.previewExtent[0] = g.cropSize[0] = halfSize ? 495 : 990;
  g.previewExtent[1] = g.cropSize[1] = halfSize ? 333 : 666;
  g.previewResolution = halfSize ? 337 : 675;
  g.outputResolution = 300;
  g.magnification = 1350 / 3;
  g.cropOrigin[0] = g.cropOrigin[1] = 0;
  for (int i = 0; i < 2; ++i) {
    g.inputSize[i] = g.outputSize[i] = i == 1 ? g.pixelWidth : g.pixelHeight;
    g.sizeMm[i] = 0.0;
  }
  g.dataSize = g.pixelWidth * g.pixelHeight * 3;
}
