// Test helpers: the program's registry key and a data folder of the test's
// own (HomePath pointed at a fresh temporary folder, put back afterwards),
// file bytes, and a scan-geometry host standing in for a type-13 scanner.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ScanGeometryHost.h"

using Bytes = std::vector<uint8_t>;

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
// Copies a folder with everything in it (files already there are replaced
// unless they are the same size and time as the originals).
void CopyTree(const std::string& from, const std::string& to);
// The same for a folder neither the tests nor the program write into (the
// build's artwork): its files are hard links to the originals, copied only
// where a link cannot be made (SuiteFiles.h). A link costs no data written, where a copy
// of the easy-mode skins is twelve megabytes of fresh file pages per test.
void LinkTree(const std::string& from, const std::string& to);

// The installed suite of the build the test program belongs to
// (<build>\suite beside <build>\bin), without a trailing backslash.
std::string InstalledSuiteFolder();

// The program's key as start-up sets it: HKEY_LOCAL_MACHINE and string 10.
void UseProgramRegistryKey();

// The HomePath value, restored (or removed) when the object ends.
class ScopedHomePath {
public:
  ScopedHomePath();
  ~ScopedHomePath();
  ScopedHomePath(const ScopedHomePath&) = delete;
  ScopedHomePath& operator=(const ScopedHomePath&) = delete;
  void Set(const std::string& value);
  // A value of any type and bytes.
  void SetRaw(DWORD type, const void* data, DWORD size);
  void Remove();

private:
  HKEY key_ = nullptr;
  std::vector<BYTE> saved_;
  DWORD savedType_ = 0;
  bool had_ = false;
};

// A fresh folder named by HomePath for one test; removed with its contents
// afterwards.
//
// Tests of one kind that all start from the same folders (the film-data
// tests' job folders and settings folder) may pass one home on instead: a
// home made with a kind takes the one the program's last home of that kind
// left, and KeepFolders() marks the folders present then as the kind's
// start. When such a home ends, every file in it and every folder not among
// those is removed and the home is set aside for the next; if that reset
// cannot be done (a start folder is gone, a file cannot be deleted) the home
// is removed whole and the next test gets a fresh one. Making and removing
// the fourteen folders cost each test most of its file-system calls.
class TestHome {
public:
  TestHome();
  explicit TestHome(const std::string& kind);
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;
  // The folder without a trailing backslash, and a path inside it.
  const std::string& Folder() const { return folder_; }
  std::string Path(const std::string& relative) const { return folder_ + "\\" + relative; }
  ScopedHomePath& HomePath() { return homePath_; }
  // LinkTree(from, Path(name)) for a folder of LinkTree's kind that every
  // home of the test program gets (the easy-mode skins are three hundred
  // files): when the home ends, the tree is set aside for the program's
  // next home instead of removed, and the next one moves it in, so it is
  // linked and removed once per program instead of once per test. False
  // when a file of the tree could not be placed.
  bool LinkSharedTree(const std::string& from, const std::string& name);
  // Makes the home the build's installed suite (<build>\suite, which every
  // build refreshes), as the programs find it once installed: the programs
  // and libraries as links, the skins, export plug-ins and colour profiles
  // as links handed on from home to home (as LinkSharedTree does), the Jobs
  // copied, the settings folders made empty; nothing the programs wrote into
  // the suite's folder comes along (SuiteFiles.h). False (with the reason
  // in `why`) when the suite lacks a file or a file could not be placed.
  bool InstallSuite(std::string* why = nullptr);
  // For a home made with a kind: the folders in it now are where the next
  // home of the kind starts (a home that was passed on keeps the folders it
  // was kept with). Without this call the home is removed at its end.
  void KeepFolders();

private:
  void MakeFolder();

  ScopedHomePath homePath_;
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> sharedTrees_;  // from, name
  std::string kind_;
  // The folders to keep, relative to the home ("" for the home itself);
  // empty while the home is not to be passed on.
  std::vector<std::string> keptFolders_;
  std::vector<std::string> startFolders_;  // those a home passed on came with
};

// A type-13 scanner's answers: the whole 35 mm preview (666 x 990 at 675
// dpi, or half of it), and a record of the recalculations asked for.
class FakeGeometryHost : public CScanGeometryHost {
public:
  FakeGeometryHost() { SetScanGeometryHost(this); }
  ~FakeGeometryHost() override { SetScanGeometryHost(nullptr); }
  FakeGeometryHost(const FakeGeometryHost&) = delete;
  FakeGeometryHost& operator=(const FakeGeometryHost&) = delete;

  uint32_t GetScannerType() override { return 13; }
  void GetPreviewGeometry(FilmFormatCode format, CScanArea& area) override;
  int16_t ComputeFrameGeometry(CFrameSetting&) override {
    ++frameGeometryCalls;
    return frameGeometryResult;
  }
  void ComputeOutputGeometry(CFrameSetting&) override { ++outputGeometryCalls; }
  void ComputePreviewGeometry(CFrameSetting&) override { ++previewGeometryCalls; }
  FilmTypeCode GetDetectedFilmType() override { return detected; }
  bool IsZoomPreviewEnabled() override { return zoomPreview; }

  bool halfSize = false;
  FilmTypeCode detected = kFilmColourNegative;
  bool zoomPreview = true;
  int16_t frameGeometryResult = 0;
  int frameGeometryCalls = 0;
  int outputGeometryCalls = 0;
  int previewGeometryCalls = 0;
  FilmFormatCode lastFormat = 0;
};
