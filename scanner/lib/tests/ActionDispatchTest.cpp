// Actions and the device state through the library, against the simulated
// scanner: device actions, the state judgement before them (set-up needed,
// a holder swapped, the scanner setting itself up), the state query beside
// a running action, and device faults during device actions.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "ScannerLibraryFixture.h"
#include "ScannerPrefsBlock.h"
#include "SimHooks.h"

namespace tvx::scanlib::testing {
namespace {

namespace sim = tvx::usbscan::sim;
using Bytes = std::vector<uint8_t>;
using tvx::base::testing::ReadBytes;
using tvx::base::testing::WriteBytes;

// The program's callback: when and with what state it was called, and what
// it answers (after waiting for `release`, when set).
struct Program {
  struct Call {
    DWORD at;
    int32_t state;
    uint8_t hasData;
    int16_t total, current;
  };
  std::vector<Call> calls;
  int32_t answer = 0;
  HANDLE entered = nullptr;
  HANDLE release = nullptr;

  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    auto* p = reinterpret_cast<Program*>(user);
    const auto* r = static_cast<const TVXStatusRecord*>(record);
    p->calls.push_back({GetTickCount(), r->state, r->hasData, r->totalCount, r->currentCount});
    if (p->entered) SetEvent(p->entered);
    if (p->release) WaitForSingleObject(p->release, 30000);
    return p->answer;
  }
  TVXActionRecord Action(int32_t code, void* params = nullptr) {
    return TVXActionRecord{code, params, Callback, reinterpret_cast<intptr_t>(this)};
  }
};

class Actions : public ScannerLibrary {
 protected:
  int32_t Run(int32_t code, void* params = nullptr) {
    const TVXActionRecord action{code, params, nullptr, 0};
    return lib_.action(0, &action);
  }
};

TEST_F(Actions, DeviceActionsRunOnTheBaseLibrary) {
  Open();
  int16_t frame = 3;
  EXPECT_EQ(Run(TVX_ACTION_MOVE_TO_FRAME, &frame), 0);
  EXPECT_EQ(sim::HolderPosition(0), 3);
  EXPECT_EQ(Run(TVX_ACTION_LOCK_OPTICS), 0);
  EXPECT_EQ(Run(TVX_ACTION_RELEASE), 0);
  // A code outside the table runs nothing.
  const uint32_t commands = sim::CommandCount(0);
  EXPECT_EQ(Run(0x1234), 0);
  EXPECT_LT(sim::CommandCount(0) - commands, 6u) << "only the state query";
  // The scan actions need their parameter blocks.
  for (int32_t code : {TVX_ACTION_FINAL_SCAN, TVX_ACTION_PRESCAN, TVX_ACTION_INDEX_SCAN,
                       TVX_ACTION_FOCUS_RUN})
    EXPECT_EQ(Run(code), TVX_ERR_PARAMETER) << code;
  EXPECT_EQ(lib_.action(0, nullptr), TVX_ERR_PARAMETER);
  EXPECT_EQ(lib_.action(1, nullptr), TVX_ERR_PARAMETER);
  const TVXActionRecord eject{TVX_ACTION_EJECT, nullptr, nullptr, 0};
  EXPECT_EQ(lib_.action(1, &eject), TVX_ERR_PARAMETER) << "no scanner in slot 1";
  EXPECT_EQ(Run(TVX_ACTION_EJECT), 0);
  EXPECT_EQ(sim::Snapshot(0).holderState, 0xFF);
}

TEST_F(Actions, InitialiseRunsWhileTheScannerAsksForSetUp) {
  Open();
  sim::SetSetupNeeded(0, 1);
  TVXStateRecord state{};
  EXPECT_EQ(lib_.getState(0, &state), TVX_SETUP_NEEDED);
  const uint32_t commands = sim::CommandCount(0);
  EXPECT_EQ(Run(TVX_ACTION_INITIALISE), 0);
  EXPECT_GT(sim::CommandCount(0) - commands, 10u) << "the device was set up";
  // Anything else is refused while the device still asks.
  EXPECT_EQ(Run(TVX_ACTION_PRESCAN), TVX_SETUP_NEEDED);
  EXPECT_EQ(Run(TVX_ACTION_EJECT), TVX_SETUP_NEEDED);
  sim::SetSetupNeeded(0, 0);
}

// A preferences file with something in every part a film change touches.
Bytes RememberedFile() {
  Bytes file(21144, 0);
  StoreLE16(&file[2 * 3], uint16_t(-40));   // focus position of frame 3
  file[14 + 3] = 1;                          // measured
  file[24 + 168 * 10] = 0x3F;                // analysis table 1
  file[7080 + 128 * 10 + 7] = 0x3F;          // analysis table 2 (kept)
  file[12456 + 128 * 10 + 7] = 0x3F;         // analysis table 3
  file[18536 + 4] = 6;                       // record A's film kind
  file[19680 + 4] = 6;                       // record B's film kind
  StoreLE32(&file[20824 + 44 * 3], 666);     // raw-data store record: a prescan's size
  StoreLE32(&file[20824 + 44 * 3 + 4], 990);
  file[20824 + 44 * 3 + 39] = 1;             // and valid
  StoreLE16(&file[21132], 900);              // film base
  StoreLE16(&file[21138], uint16_t(-40));    // last focus (kept)
  return file;
}

TEST_F(Actions, AHolderSwappedBetweenActionsClearsTheFrameData) {
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  const Bytes remembered = RememberedFile();
  WriteBytes(PrefsFile(), remembered);
  Open();
  EXPECT_EQ(Run(TVX_ACTION_LOCK_OPTICS), 0);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  Bytes sealed = remembered;
  SealPrefsFile(&sealed);
  EXPECT_EQ(ReadBytes(PrefsFile()), sealed) << "without a change everything stays";

  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  sim::SwapHolder(0, 2, 6);
  EXPECT_EQ(Run(TVX_ACTION_LOCK_OPTICS), 0) << "the change is noticed and the action runs";
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  Bytes kept(21144, 0);
  for (size_t at : {size_t(6), size_t(7), size_t(7080 + 1280 + 7), size_t(21138), size_t(21139)})
    kept[at] = remembered[at];
  SealPrefsFile(&kept);
  EXPECT_EQ(ReadBytes(PrefsFile()), kept)
      << "focus positions, analysis table 2 and the last focus stay";
}

TEST_F(Actions, TheStateQueryReportsAChangeOnceAndClearsTheFrameData) {
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  WriteBytes(PrefsFile(), RememberedFile());
  Open();
  sim::SwapHolder(0, 2, 6);
  TVXStateRecord state{};
  state.holderState = TVX_STATE_SELECTOR_REPORT_CHANGE;
  EXPECT_EQ(lib_.getState(0, &state), TVX_FILM_CHANGED);
  EXPECT_EQ(state.holderState, 1);
  state.holderState = TVX_STATE_SELECTOR_REPORT_CHANGE;
  EXPECT_EQ(lib_.getState(0, &state), 0);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(ReadBytes(PrefsFile())[20824 + 44 * 3 + 39], 0) << "the raw-data store record went";
  // A change reported with no holder in place is no news.
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  sim::SwapHolder(0, 0, 0);
  state.holderState = TVX_STATE_SELECTOR_REPORT_CHANGE;
  EXPECT_EQ(lib_.getState(0, &state), 0);
  EXPECT_EQ(state.holderState, 0);
}

TEST_F(Actions, TheSetUpWaitShowsState1EveryThreeSeconds) {
  Open();
  Program program;
  sim::SetSettingUp(0, 7000);
  const DWORD start = GetTickCount();
  const TVXActionRecord action = program.Action(TVX_ACTION_LOCK_OPTICS);
  EXPECT_EQ(lib_.action(0, &action), 0) << "the action runs once the scanner is ready";
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 7000u);
  EXPECT_LT(took, 11000u);
  ASSERT_GE(program.calls.size(), 3u);
  for (size_t i = 0; i < program.calls.size(); ++i) {
    EXPECT_EQ(program.calls[i].state, TVX_STATE_SETTING_UP);
    EXPECT_EQ(program.calls[i].hasData, 0);
    EXPECT_EQ(program.calls[i].total, 6) << "the holder's frames";
    EXPECT_EQ(program.calls[i].current, 0) << "a device action has no frame";
    if (i) {
      const DWORD gap = program.calls[i].at - program.calls[i - 1].at;
      EXPECT_GE(gap, 2900u) << i;
      EXPECT_LT(gap, 4000u) << i;
    }
  }
  // Without a callback the action cannot wait.
  sim::SetSettingUp(0, 60000);
  EXPECT_EQ(Run(TVX_ACTION_LOCK_OPTICS), TVX_SETTING_UP);
  // A cancel ends the wait.
  Program cancelling;
  cancelling.answer = 1;
  const TVXActionRecord cancelled = cancelling.Action(TVX_ACTION_LOCK_OPTICS);
  const DWORD cancelStart = GetTickCount();
  EXPECT_EQ(lib_.action(0, &cancelled), TVX_CANCELLED);
  EXPECT_LT(GetTickCount() - cancelStart, 1000u);
  EXPECT_EQ(cancelling.calls.size(), 1u);
  sim::SetSettingUp(0, 0);
}

TEST_F(Actions, TheStateQueryNeverWaitsLongBehindAnAction) {
  Open();
  // An action held inside its set-up wait by the program's callback.
  Program program;
  program.entered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  program.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  program.answer = 1;
  sim::SetSettingUp(0, 60000);
  std::atomic<int32_t> result{-1};
  const TVXActionRecord action = program.Action(TVX_ACTION_LOCK_OPTICS);
  std::thread running([&] { result = lib_.action(0, &action); });
  ASSERT_EQ(WaitForSingleObject(program.entered, 10000), WAIT_OBJECT_0);
  DWORD longest = 0;
  for (int i = 0; i < 5; ++i) {
    TVXStateRecord state{};
    const DWORD start = GetTickCount();
    EXPECT_EQ(lib_.getState(0, &state), TVX_BUSY);
    longest = std::max<DWORD>(longest, GetTickCount() - start);
  }
  std::printf("longest state query behind an action: %lu ms\n", longest);
  EXPECT_GE(longest, 90u);
  // 100 ms and the scheduler's share, which a loaded machine makes a few
  // hundred; waiting behind the action would take its whole minute, six
  // times this bound.
  EXPECT_LT(longest, 10000u) << "100 ms and the scheduler's share";
  SetEvent(program.release);
  running.join();
  EXPECT_EQ(result, TVX_CANCELLED);
  CloseHandle(program.entered);
  CloseHandle(program.release);
  sim::SetSettingUp(0, 0);
  TVXStateRecord state{};
  EXPECT_EQ(lib_.getState(0, &state), 0) << "the lock is free again";
}

TEST_F(Actions, DeviceFaultsEndInResultCodesAndLeaveNothingBehind) {
  ASSERT_EQ(lib_.libInit(), 0);
  ASSERT_EQ(lib_.totalScanner(), 1);
  TVXScannerInfo info;
  lib_.scannerInfo(0, &info);
  const int handlesBefore = sim::OpenHandles();
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  // The test framework's first trace starts a thread of its own.
  { SCOPED_TRACE("counting threads"); }
  const int threads = ThreadCount();
  int16_t frame = 2;
  const struct {
    const char* name;
    void (*inject)();
    int32_t code;
    void* params;
    int32_t result;   // -1: any code but 0
  } faults[] = {
      {"light cover open at the state query", [] { sim::InjectSense(3, 0x81, 7); },
       TVX_ACTION_MOVE_TO_FRAME, &frame, TVX_ERR_LIGHT_COVER_OPEN},
      {"a run of BUSY answers", [] { sim::InjectBusy(8); }, TVX_ACTION_MOVE_TO_FRAME, &frame, 0},
      {"busy film for a while", [] { sim::SetMoving(0, 50); }, TVX_ACTION_RELEASE, nullptr, 0},
      {"hardware failure", [] { sim::InjectSense(4, 0x44, 0); }, TVX_ACTION_EJECT, nullptr, -1},
      {"the device vanishes", [] { sim::InjectVanish(sim::Phase::kCommand); },
       TVX_ACTION_MOVE_TO_FRAME, &frame, -1},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    sim::SetHolder(0, 1, 6);
    f.inject();
    const DWORD start = GetTickCount();
    const int32_t result = Run(f.code, f.params);
    if (f.result < 0) EXPECT_NE(result, 0);
    else EXPECT_EQ(result, f.result);
    EXPECT_LT(GetTickCount() - start, 30000u) << "no hang";
    sim::ClearFaults();
    sim::Reattach(0);
    EXPECT_EQ(ThreadCount(), threads) << "every worker joined";
  }
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(TestHost::Live(), 0u);
  EXPECT_LE(sim::OpenHandles(), handlesBefore) << "the scanner leaves no device file open";
  lib_.libEnd();
  EXPECT_EQ(sim::OpenHandles(), 0);
}

}  // namespace
}  // namespace tvx::scanlib::testing
