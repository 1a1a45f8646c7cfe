#include "FirstStart.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ExporterHost.h"
#include "FilmSelection.h"
#include "MessagePump.h"
#include "PathUtilities.h"
#include "ScannerMessages.h"
#include "ScanningStrings.h"

namespace {

// How long the window of a program without a splash waits before it shows:
// a data folder that has its files, or gets them at once, shows nothing.
constexpr DWORD kSlowWindowAfterMs = 500;
// How long a copy told to stop may take to end its current chunk.
constexpr DWORD kStopGraceMs = 2000;

// What the copy's thread shares with the start. Owned by both: a copy held
// in a file call on a stalled drive may outlive the start's wait.
struct PrepareRun {
  PrepareRun() : done(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~PrepareRun() {
    if (done) CloseHandle(done);
  }
  PrepareRun(const PrepareRun&) = delete;
  PrepareRun& operator=(const PrepareRun&) = delete;

  std::atomic<bool> stop{false};
  HANDLE done;
};

// Serves this thread's messages until `event` is set (true) or `ms` have
// passed (false). A quit message ends the wait and is posted again for the
// loop that waits for it.
bool ServeUntil(HANDLE event, DWORD ms) {
  const DWORD begin = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - begin;
    const DWORD woke =
        MsgWaitForMultipleObjects(1, &event, FALSE, spent >= ms ? 0 : ms - spent, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(int(message.wParam));
        return false;
      }
      if (!AfxPreTranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  }
}

}  // namespace

bool DataFolderNameUsableAtStart() {
  CString shown;
  if (HomePathNameUsable(&shown)) return true;
  ShowProgramMessage(IDS_DATA_FOLDER_NAME_UNUSABLE, shown, nullptr, MB_OK | MB_ICONSTOP);
  return false;
}

bool DataFolderReachableAtStart(CWnd* splash) {
  const CString away = UnreachableDataFolder();
  if (away.IsEmpty()) return true;
  if (splash && splash->m_hWnd) splash->DestroyWindow();
  ShowProgramMessage(IDS_DATA_FOLDER_AWAY, away, nullptr, MB_OK | MB_ICONSTOP);
  return false;
}

void PrepareDataFolderAtStart(bool skins, SlowPrepareWindow slowWindow, DWORD limitMs, InstalledFileCopy copy) {
  const auto run = std::make_shared<PrepareRun>();
  if (!run->done) {
    PrepareDataFolder(skins, nullptr, copy);
    return;
  }
  std::thread worker([run, skins, copy] {
    PrepareDataFolder(skins, &run->stop, copy);
    SetEvent(run->done);
  });
  const DWORD begin = GetTickCount();
  std::unique_ptr<CWnd> window;
  bool done = false;
  if (slowWindow && limitMs > kSlowWindowAfterMs) {
    done = ServeUntil(run->done, kSlowWindowAfterMs);
    if (!done) window = slowWindow();
  }
  if (!done) {
    const DWORD spent = GetTickCount() - begin;
    done = ServeUntil(run->done, spent >= limitMs ? 0 : limitMs - spent);
  }
  if (!done) {
    run->stop = true;
    done = ServeUntil(run->done, kStopGraceMs);
  }
  window.reset();
  // A thread still in a file call that does not return has what it uses in
  // `run`; the process ends it at the latest.
  if (done) worker.join();
  else worker.detach();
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
