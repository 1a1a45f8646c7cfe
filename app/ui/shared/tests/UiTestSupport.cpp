#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "GtestHooks.h"
#include "MessagePump.h"

namespace {

// A window left open after the script: past a failure the test thread may
// be in a loop no one ends; otherwise it may be a dialog that its own work
// or bound ends (the "Setting up" and rewind dialogs stay up to about four
// seconds after their scripts), given time on a loaded machine.
ui::LeftoverWatch::Rules LeftoverRules() {
  ui::LeftoverWatch::Rules rules;
  rules.afterFailureMs = 5000;
  rules.otherwiseMs = 20000;
  return rules;
}

}  // namespace

Driver::Driver(std::function<void()> script)
    : m_watch(ui::GtestHooks(), LeftoverRules()),
      m_ended(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_thread([this, script = std::move(script)] {
        script();
        m_watch.Run();
        SetEvent(m_ended);
      }) {}

Driver::~Driver() {
  m_watch.TestThreadBack();
  // A script still sending to a window of this thread (and waiting for the
  // answer) is answered at once, instead of waiting out its time-out on a
  // thread that only joins.
  if (m_ended) AfxWaitServingSentMessages(m_ended, INFINITE);
  if (m_thread.joinable()) m_thread.join();
  if (m_ended) CloseHandle(m_ended);
}

void PumpMessagesFor(DWORD milliseconds) { ui::ServeMessagesFor(milliseconds); }

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string ScreenshotPath(const char* name) { return ui::ScreenshotPath("app_ui", name); }

void ScreenshotWithLayoutCheck(HWND window, const char* name, const std::vector<int>& overlapAllowedIds) {
  bool saved = false;
  for (const std::string& problem : ui::SaveWindowBitmapAndCheckLayout(window, ScreenshotPath(name), &saved, overlapAllowedIds))
    ADD_FAILURE() << name << ": " << problem;
  EXPECT_TRUE(saved) << name;
}

void InstallScannerProfiles(const std::string& homeFolder) {
  const std::string profiles = homeFolder + "\\Profile";
  CreateDirectoryA(profiles.c_str(), nullptr);
  for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
    CopyFileA((ProgramFolder() + "Profile\\" + name).c_str(), (profiles + "\\" + name).c_str(), FALSE);
}

bool RunOnWindowThread(HWND window, std::function<void()> procedure, DWORD timeoutMs) {
  // The window may take the message only after the wait gave up (on a
  // loaded machine): the call it holds then outlives this frame and runs
  // nothing, so it never reaches into the script's ended frame.
  enum : int { kWaiting, kRunning, kDone, kAbandoned };
  struct Call {
    std::function<void()> procedure;
    std::atomic<int> state{kWaiting};
  };
  auto shared = std::make_shared<Call>();
  shared->procedure = std::move(procedure);
  auto* call = new std::function<void()>([shared] {
    int waiting = kWaiting;
    if (!shared->state.compare_exchange_strong(waiting, kRunning)) return;
    shared->procedure();
    shared->state = kDone;
  });
  if (!PostMessageA(window, kMsgRunOnWindowThread, 0, reinterpret_cast<LPARAM>(call))) {
    delete call;
    ADD_FAILURE() << "the procedure could not be posted";
    return false;
  }
  const auto done = [&] { return shared->state.load() == kDone; };
  bool ended = ui::WaitFor(done, timeoutMs);
  int waiting = kWaiting;
  // One that has started is left to end, within another time-out.
  if (!ended && !shared->state.compare_exchange_strong(waiting, kAbandoned)) ended = ui::WaitFor(done, timeoutMs);
  if (!ended) ADD_FAILURE() << "the procedure did not end";
  return ended;
}
