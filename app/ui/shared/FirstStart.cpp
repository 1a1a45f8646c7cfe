#include "FirstStart.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "ExporterHost.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "ScannerMessages.h"
#include "ScanningStrings.h"

namespace {

// Copying a new data folder's installed files is file work: a thread of its
// own does it while this thread keeps answering its windows. A copy that
// takes longer than a minute (a folder on a stalled network drive) is
// stopped after its current file; what is still missing is then named.
constexpr DWORD kPrepareLimitMs = 60000;

void PrepareOnWorker(bool skins) {
  std::atomic<bool> stop{false};
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([skins, done, &stop] {
    PrepareDataFolder(skins, &stop);
    if (done) SetEvent(done);
  });
  const DWORD begin = GetTickCount();
  while (done) {
    const DWORD spent = GetTickCount() - begin;
    if (spent >= kPrepareLimitMs) break;
    const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, kPrepareLimitMs - spent, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  stop = true;
  worker.join();
  if (done) CloseHandle(done);
}

}  // namespace

bool PrepareDataFolderAtStart(bool skins) {
  CString shown;
  if (!HomePathNameUsable(&shown)) {
    ShowProgramMessage(IDS_DATA_FOLDER_NAME_UNUSABLE, shown, nullptr, MB_OK | MB_ICONSTOP);
    return false;
  }
  PrepareOnWorker(skins);
  return true;
}

void TellMissingInstalledFiles(const InstalledFile* files, int count) {
  CStringArray missing, folders;
  ListMissingInstalledFiles(files, count, missing, folders);
  CString text;
  const auto add = [&text](UINT formatId, const CString& name, const CString& folder) {
    CString format, line;
    format.LoadString(formatId);
    line.Format(format, name.c_str(), folder.c_str());
    if (!text.IsEmpty()) text += "\n";
    text += line;
  };
  for (int i = 0; i < missing.GetSize(); ++i) add(IDS_INSTALLED_FILE_MISSING, missing[i], folders[i]);
  // A plug-in that is there but does not load, or offers no export, would
  // drop its file type from the Save dialog without a word: it is named
  // as a missing one is.
  CString home;
  GetHomeFolder(home);
  for (int i = 0; i < count; ++i) {
    const CString name(files[i].name), folder = home + files[i].folder;
    if (name.Right(4).CompareNoCase(".gex") != 0) continue;
    const CString path = JoinPath(folder, name);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!CExporterHost::IsUsablePlugin(path)) add(IDS_INSTALLED_PLUGIN_UNUSABLE, name, folder);
  }
  if (!text.IsEmpty()) ShowProgramText(text, MB_OK | MB_ICONWARNING);
}
