// The scanner object against the fake scanner library: actions, the busy
// flag, state queries, waits, and what reaches the user.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Exceptions.h"
#include "ExpectedBlock.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerTestSupport.h"

using tvx::fakelib::Call;
using tvx::fakelib::StateAnswer;

namespace {

constexpr char kBusyBox[] = "Error = 34\nScanner is busy. Processing canceled.";

TVXStateRecord StateOf(int32_t device, int32_t kind, int32_t holder, int16_t frames) {
  return TVXStateRecord{device, kind, holder, frames, 0};
}

class ScannerObject : public testing::Test {
protected:
  void SetUp() override { ResetScannerGlobals(); }
  void TearDown() override { ResetScannerGlobals(); }

  CScanner& Open() {
    EXPECT_EQ(ChooseAndCreateScanner(), 1);
    CScanner* scanner = GetCurrentScanner();
    scanner->SetTiming(FastTiming());
    return *scanner;
  }

  // Status records the fake hands to a scan's callback.
  void ScriptStatus(int count) {
    fake.State().statusCount = count;
    for (int i = 0; i < count; ++i) {
      TVXStatusRecord& status = fake.State().status[i];
      status = TVXStatusRecord{};
      status.state = TVX_STATE_SCANNING;
      status.totalCount = int16_t(count);
      status.currentCount = int16_t(i + 1);
      status.lastBlock = 1;
    }
  }

  RecordingMessageSink sink;
  RecordingSetUpHandler setUp;
  FakeScannerLibrary fake;
};

int32_t TVX_CDECL Continue(int32_t, void*, intptr_t) { return 0; }

TEST_F(ScannerObject, SetUpNeededRunsTheHandlerAndFailsWithoutABox) {
  CScanner& scanner = Open();
  FakeScannerLibrary::Script(fake.State().action, {TVX_SETUP_NEEDED});
  CFrameSetting frame;
  EXPECT_FALSE(scanner.Prescan(frame, ScanFocusRequest{}, Continue));
  EXPECT_EQ(setUp.runs, 1);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_FALSE(scanner.IsBusy());
  // RunAction itself reports the 45.
  FakeScannerLibrary::Script(fake.State().action, {TVX_SETUP_NEEDED});
  EXPECT_EQ(scanner.RunAction({TVX_ACTION_LOCK_OPTICS, nullptr, nullptr, 0}), TVX_SETUP_NEEDED);
  EXPECT_EQ(setUp.runs, 2);
}

TEST_F(ScannerObject, ActionFailuresShowTheirBoxExceptCancelChangeAndSetUp) {
  CScanner& scanner = Open();
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {{8, nullptr},
                        {35, nullptr},
                        {45, nullptr},
                        {34, kBusyBox},
                        {13, "Error = 13\nScanner is busy. Processing canceled."},
                        {5, "Error = 5\nPlease set holder properly."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    sink.boxes.clear();
    FakeScannerLibrary::Script(fake.State().action, {c.code});
    EXPECT_FALSE(scanner.RewindFilm(Continue));
    if (c.text) {
      ASSERT_EQ(sink.boxes.size(), 1u);
      EXPECT_EQ(sink.boxes[0].text, c.text);
    } else {
      EXPECT_TRUE(sink.boxes.empty());
    }
  }
  // The rewind's action record: code 3, a 16-bit position 0, the callback.
  const auto* rewind = fake.LastCall(Call::Action);
  EXPECT_EQ(rewind->argument, TVX_ACTION_MOVE_TO_FRAME);
  ASSERT_EQ(rewind->paramBytes, 2);
  EXPECT_EQ(rewind->params[0] | rewind->params[1], 0);
  EXPECT_TRUE(rewind->hadCallback);
}

TEST_F(ScannerObject, EjectRetriesWhileTheScannerIsBusy) {
  CScanner& scanner = Open();
  FakeScannerLibrary::Script(fake.State().action, {TVX_BUSY, TVX_BUSY, TVX_BUSY, TVX_SUCCESS});
  EXPECT_EQ(scanner.EjectHolder(), TVX_SUCCESS);
  EXPECT_EQ(fake.CountCalls(Call::Action), 4);
  for (const auto* call : fake.Calls(Call::Action)) {
    EXPECT_EQ(call->argument, TVX_ACTION_EJECT);
    EXPECT_FALSE(call->hadCallback);
  }
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ScannerObject, EjectGivesUpOnAScannerThatStaysBusy) {
  CScanner& scanner = Open();
  ScannerTiming timing = FastTiming();
  timing.ejectRetryPauseMs = 5;
  timing.ejectRetryLimitMs = 40;
  scanner.SetTiming(timing);
  fake.State().action.otherwise = TVX_BUSY;
  EXPECT_EQ(scanner.EjectHolder(), TVX_BUSY);
  // Each try but the first follows a whole pause: a slow machine makes
  // fewer tries within the limit, never more, and a retry that goes by
  // another limit (the state wait's 2 s) makes hundreds.
  const int tries = fake.CountCalls(Call::Action);
  EXPECT_GE(tries, 3);
  EXPECT_LE(tries, int(timing.ejectRetryLimitMs / timing.ejectRetryPauseMs) + 1);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, kBusyBox);
}

// What the callback found when it asked the scanner during the action.
struct Observed {
  CScanner* scanner;
  bool busy = false;
  int32_t holder = -1;
  int32_t device = -1;
  BOOL changed = TRUE;
  int32_t frames = -1;
};

int32_t TVX_CDECL AskDuringAction(int32_t, void*, intptr_t user) {
  Observed& seen = *reinterpret_cast<Observed*>(user);
  seen.busy = seen.scanner->IsBusy();
  seen.holder = seen.scanner->GetHolderStatus();
  seen.device = seen.scanner->WaitWhileBusy(TRUE);
  seen.changed = seen.scanner->IsHolderChanged();
  seen.frames = seen.scanner->GetStateRecord().frameCount;
  return 0;
}

TEST_F(ScannerObject, StateQueriesDuringAnActionAnswerFromTheStoredRecord) {
  CScanner& scanner = Open();
  // The query before the action stores a slide holder with four frames; any
  // later query would find the device busy.
  fake.ScriptStates({StateAnswer{TVX_SUCCESS, StateOf(0, TVX_FILM_COLOUR_POSITIVE, 5, 4)}});
  fake.State().state.otherwise = StateAnswer{TVX_SUCCESS, StateOf(8, 0, 0, 0)};
  ScriptStatus(1);
  Observed seen{&scanner};
  ASSERT_EQ(scanner.RunAction({TVX_ACTION_PRESCAN, nullptr, AskDuringAction,
                               reinterpret_cast<intptr_t>(&seen)}),
            TVX_SUCCESS);
  EXPECT_TRUE(seen.busy);
  EXPECT_EQ(seen.holder, 5);
  EXPECT_EQ(seen.device, 0);
  EXPECT_FALSE(seen.changed);
  EXPECT_EQ(seen.frames, 4);
  EXPECT_EQ(fake.LastCall(Call::Action)->callsDuringAction, 0);
  EXPECT_FALSE(scanner.IsBusy());
}

TEST_F(ScannerObject, WaitWhileBusyPollsUntilTheDeviceIsIdle) {
  CScanner& scanner = Open();
  const int before = fake.CountCalls(Call::GetState);
  fake.ScriptStates({StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)}, StateAnswer{TVX_BUSY, {}},
                     StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)}});
  EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 0);
  EXPECT_EQ(fake.CountCalls(Call::GetState) - before, 4);
  // Without waiting: one query, its device state.
  fake.ScriptStates({StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)}});
  EXPECT_EQ(scanner.WaitWhileBusy(FALSE), 8);
  EXPECT_EQ(fake.CountCalls(Call::GetState) - before, 5);
  EXPECT_EQ(fake.LastCall(Call::GetState)->argument, TVX_STATE_SELECTOR_PLAIN);
}

// A scan that the scanner answered busy (34) leaves a scanner that may
// answer busy to every command after it: the next waits, on the
// user-interface thread after the failed scan and at the close, ask it once
// instead of polling it until the limit, and no action is handed to it. A
// state read that finds it no longer busy makes the waits poll again.
TEST_F(ScannerObject, AfterAnActionAnsweredBusyTheWaitsAskOnce) {
  CScanner& scanner = Open();
  fake.State().action.otherwise = TVX_BUSY;
  CFrameSetting frame;
  EXPECT_FALSE(scanner.Prescan(frame, ScanFocusRequest{}, Continue));
  // From here the scanner answers busy to every state read, or tells no
  // state at all.
  fake.ScriptStates({StateAnswer{TVX_ERR_NO_HOLDER, StateOf(0, 0, 0, 0)}});
  fake.State().state.otherwise = StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)};
  EXPECT_EQ(scanner.WaitWhileBusy(FALSE), 0);
  int before = fake.CountCalls(Call::GetState);
  EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 8);
  EXPECT_EQ(fake.CountCalls(Call::GetState) - before, 1);
  before = fake.CountCalls(Call::GetState);
  scanner.GetHolderStatus();
  EXPECT_LE(fake.CountCalls(Call::GetState) - before, 2);
  // Nor is it handed another action, which the library would hold for
  // minutes before it answered busy: busy at once, told once.
  const int actions = fake.CountCalls(Call::Action);
  const size_t boxes = sink.boxes.size();
  EXPECT_EQ(scanner.EjectHolder(), TVX_BUSY);
  EXPECT_FALSE(scanner.Prescan(frame, ScanFocusRequest{}, Continue));
  EXPECT_EQ(fake.CountCalls(Call::Action) - actions, 0);
  EXPECT_EQ(sink.boxes.size() - boxes, 2u);

  // The scanner answers again: the next busy spell is waited out.
  fake.ScriptStates({StateAnswer{TVX_SUCCESS, StateOf(0, 6, 2, 6)}, StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)},
                     StateAnswer{TVX_SUCCESS, StateOf(0, 6, 2, 6)}});
  EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 0);
  fake.State().state.otherwise = StateAnswer{TVX_SUCCESS, StateOf(0, 6, 2, 6)};
  EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 0);
  before = fake.CountCalls(Call::GetState);
  fake.ScriptStates({StateAnswer{TVX_SUCCESS, StateOf(8, 6, 2, 6)}, StateAnswer{TVX_SUCCESS, StateOf(0, 6, 2, 6)}});
  EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 0);
  EXPECT_EQ(fake.CountCalls(Call::GetState) - before, 2);
}

// The waits for a busy scanner run on the user-interface thread too (a tab
// switch, the holder round, the eject): a window of the waiting thread
// answers messages from another thread during each pause.
//
// Told by counting, not by the clock: the other thread notes the library's
// count of answers before and after each message; a message sent and
// answered between the same two answers was served inside that pause. A
// wait that does not serve messages answers each only at the end of a
// pause, and so none inside one; a serving wait answers several in each,
// however slowly a loaded machine runs each exchange.
TEST_F(ScannerObject, WaitsForABusyScannerKeepTheThreadsWindowsAnswering) {
  CScanner& scanner = Open();
  // No limit that ends a wait before the last busy answer.
  ScannerTiming timing = FastTiming();
  timing.pollPauseMs = timing.ejectRetryPauseMs = 800;
  timing.pollLimitMs = timing.ejectRetryLimitMs = 60000;
  scanner.SetTiming(timing);
  // A message-only window: what is counted is whether the waiting thread
  // serves a message sent to it, which needs no desktop.
  HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  // Three pauses each, between the answers counted 1 to 3 (the state
  // script's count stops at its last answer, so it has a fourth).
  constexpr int kPauses = 3;
  for (const bool eject : {false, true}) {
    SCOPED_TRACE(eject ? "eject" : "state");
    const StateAnswer busy{TVX_BUSY, {}};
    if (eject) FakeScannerLibrary::Script(fake.State().action, {TVX_BUSY, TVX_BUSY, TVX_BUSY, TVX_SUCCESS});
    else fake.ScriptStates({busy, busy, busy, busy});
    volatile int32_t& answers = eject ? fake.State().action.next : fake.State().state.next;
    std::atomic<bool> waiting{true};
    std::atomic<bool> finished{false};
    int servedInPause[kPauses + 1] = {};
    std::thread other([&] {
      while (waiting) {
        const int32_t before = answers;
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored) != 0;
        const int32_t after = answers;
        if (answered && before == after && before >= 1 && before <= kPauses) ++servedInPause[before];
        Sleep(30);
      }
      finished = true;
    });
    const auto start = std::chrono::steady_clock::now();
    if (eject) EXPECT_EQ(scanner.EjectHolder(), TVX_SUCCESS);
    else EXPECT_EQ(scanner.WaitWhileBusy(TRUE), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    waiting = false;
    // A message sent just as the wait ended is still served here: joining
    // without serving it would hold the sender until its time-out.
    while (!finished) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      Sleep(1);
    }
    other.join();
    EXPECT_GE(waited, std::chrono::milliseconds(2400)) << "three pauses";
    std::string perPause;
    for (int pause = 1; pause <= kPauses; ++pause) perPause += " " + std::to_string(servedInPause[pause]);
    std::printf("messages served inside each pause:%s\n", perPause.c_str());
    EXPECT_GE(*std::max_element(servedInPause + 1, servedInPause + kPauses + 1), 2)
        << "messages served inside each pause:" << perPause;
  }
  DestroyWindow(window);
}

TEST_F(ScannerObject, CheckReadyWaitsForTheSetUpOfSelfSettingUpModels) {
  CScanner& scanner = Open();
  fake.ScriptStates({StateAnswer{TVX_SETTING_UP, StateOf(1, 6, 2, 6)}, StateAnswer{TVX_BUSY, {}}});
  EXPECT_TRUE(scanner.CheckReady());
  const auto* setUpAction = fake.LastCall(Call::Action);
  ASSERT_NE(setUpAction, nullptr);
  EXPECT_EQ(setUpAction->argument, TVX_ACTION_INITIALISE);
  EXPECT_FALSE(setUpAction->hadCallback);
  EXPECT_EQ(fake.State().state.next, 2);  // asked until neither 33 nor 34
  EXPECT_TRUE(sink.boxes.empty());

  // A holder that must come out first, or an open front door.
  for (int32_t code : {TVX_ERR_REMOVE_HOLDER, TVX_ERR_CLOSE_FRONT_DOOR}) {
    FakeScannerLibrary::Script(fake.State().action, {code});
    EXPECT_FALSE(scanner.CheckReady());
  }
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].text, "Error = 41\nScanner initializing. Remove film holder.");
}

TEST_F(ScannerObject, ModelsThatDoNotSetThemselvesUpAreReadyAtOnce) {
  fake.SetScanner(0, 6, "Older model");
  CScanner& scanner = Open();
  const int calls = fake.State().callCount;
  EXPECT_TRUE(scanner.CheckReady());
  EXPECT_EQ(fake.State().callCount, calls);
}

int32_t TVX_CDECL ThrowUserException(int32_t, void*, intptr_t) { AfxThrowUserException(); }
int32_t TVX_CDECL ThrowMemoryException(int32_t, void*, intptr_t) { AfxThrowMemoryException(); }

TEST_F(ScannerObject, ACallbacksExceptionCancelsTheActionInsteadOfCrossingTheLibrary) {
  CScanner& scanner = Open();
  ScriptStatus(3);
  CFrameSetting frame;
  EXPECT_FALSE(scanner.Prescan(frame, ScanFocusRequest{}, ThrowUserException));
  const auto* prescan = fake.LastCall(Call::Action);
  EXPECT_EQ(prescan->callbacks, 1);
  EXPECT_EQ(prescan->callbackAnswer, TVX_CANCELLED);
  EXPECT_EQ(prescan->result, TVX_CANCELLED);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_FALSE(scanner.IsBusy());

  // Out of memory in a final scan's callback: the memory message.
  EXPECT_FALSE(scanner.FinalScan(frame, ScanFocusRequest{}, ThrowMemoryException));
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Insufficient memory.");
}

TEST_F(ScannerObject, HolderChangeIsAskedWithSelectorSix) {
  CScanner& scanner = Open();
  fake.ScriptStates({StateAnswer{TVX_FILM_CHANGED, StateOf(0, 6, 2, 6)}});
  EXPECT_TRUE(scanner.IsHolderChanged());
  EXPECT_EQ(fake.LastCall(Call::GetState)->argument, TVX_STATE_SELECTOR_REPORT_CHANGE);
  EXPECT_FALSE(scanner.IsHolderChanged());
}

TEST_F(ScannerObject, DetectedFilmTypeComesFromTheStateRecord) {
  CScanner& scanner = Open();
  fake.IdleState().holderKind = TVX_FILM_MONO_NEGATIVE;
  EXPECT_EQ(scanner.GetDetectedFilmType(FALSE), kFilmColourNegative);  // as last stored
  EXPECT_EQ(scanner.GetDetectedFilmType(TRUE), kFilmMonoNegative);
  // The scan areas ask the same.
  EXPECT_EQ(GetScanGeometryHost().GetDetectedFilmType(), kFilmMonoNegative);
}

TEST_F(ScannerObject, HolderMustMatchTheSlideFeederFormat) {
  CScanner& scanner = Open();
  CFrameSetting frame;
  struct Case {
    FilmFormatCode format;
    int32_t holder;
    bool scans;
  };
  const Case cases[] = {{kFormatSlideFeeder, 2, false}, {kFormat35mm, 5, false},
                        {kFormatSlideFeeder, 5, true}, {kFormat35mm, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.holder);
    sink.boxes.clear();
    SetCurrentFilmSelection(c.format, 1, kFilmColourPositive);
    fake.IdleState().holderState = c.holder;
    const int actions = fake.CountCalls(Call::Action);
    EXPECT_EQ(scanner.Prescan(frame, ScanFocusRequest{}, Continue) != FALSE, c.scans);
    EXPECT_EQ(scanner.FinalScan(frame, ScanFocusRequest{}, Continue) != FALSE, c.scans);
    EXPECT_EQ(fake.CountCalls(Call::Action) - actions, c.scans ? 2 : 0);
    if (!c.scans) {
      ASSERT_EQ(sink.boxes.size(), 2u);
      EXPECT_EQ(sink.boxes[0].text,
                "Error = 9\nThe holder does not match the selected film format. Please select correct "
                "film format or insert correct holder.");
    }
  }
}

TEST_F(ScannerObject, FinalScanSendsTheBlockItBuiltAndNotesTheFrame) {
  CScanner& scanner = Open();
  GetPreferences().Word(kPrefAutoExposureSlides) = 1;
  GetPreferences().Word(kPrefAutofocusAtScan) = 0;
  CFrameSetting frame(kFormat35mm, 1, kFilmColourPositive, 2);
  frame.m_exposureMeasured = 0;
  ASSERT_TRUE(scanner.SetScanMode(0));
  ASSERT_TRUE(scanner.FinalScan(frame, ScanFocusRequest{}, Continue));
  EXPECT_EQ(frame.m_exposureMeasured, 1);
  EXPECT_EQ(fake.LastCall(Call::Action)->argument, TVX_ACTION_FINAL_SCAN);
  // The block as the builder makes it from the frame as it was (its scan
  // origin computed first, outside a batch).
  frame.m_exposureMeasured = 0;
  TVXScanParams expected;
  BuildFinalScanParams(scanner.MakeScanContext(), frame, ScanFocusRequest{}, expected);
  EXPECT_EQ(fake.LastParams(), BytesOf(expected));
}

int32_t TVX_CDECL FocusThreeRounds(int32_t, void* record, intptr_t user) {
  auto& focus = *static_cast<TVXFocusRecord*>(record);
  int& rounds = *reinterpret_cast<int*>(user);
  focus.position = int16_t(-10 * ++rounds);
  focus.done = rounds == 3;
  return 0;
}

TEST_F(ScannerObject, ManualFocusRunsTheFocusBlockWithTheCallersValue) {
  CScanner& scanner = Open();
  GetPreferences().Word(kPrefSmallPrescan) = 0;  // previews at 675 dpi
  fake.State().focusRounds = 5;
  CFrameSetting frame(kFormat35mm, 1, kFilmColourPositive, 4);
  int rounds = 0;
  EXPECT_TRUE(scanner.ManualFocus(frame, 100, 200, FocusThreeRounds, reinterpret_cast<intptr_t>(&rounds)));
  EXPECT_EQ(rounds, 3);
  const auto* run = fake.LastCall(Call::Action);
  EXPECT_EQ(run->argument, TVX_ACTION_FOCUS_RUN);
  EXPECT_EQ(run->focusPositions[0], -10);
  EXPECT_EQ(run->focusPositions[2], -30);
  ASSERT_EQ(run->paramBytes, int32_t(sizeof(TVXFocusRunParams)));
  TVXFocusRunParams sent;
  std::memcpy(&sent, run->params, sizeof sent);
  EXPECT_EQ(sent.frameNumber, 4);
  EXPECT_EQ(sent.focusX, 800);
  EXPECT_EQ(sent.focusY, 1600);
}

TEST_F(ScannerObject, StatusTextOfTheCurrentFormat) {
  CScanner& scanner = Open();
  TVXStatusRecord record{};
  record.state = TVX_STATE_SCANNING;
  record.currentCount = 2;
  record.totalCount = 5;
  EXPECT_STREQ(scanner.GetStatusText(record, TVX_ACTION_PRESCAN), "2/5 Prescanning...");
  SetCurrentFilmSelection(kFormatSlideFeeder, 1, kFilmColourPositive);
  EXPECT_STREQ(scanner.GetStatusText(record, TVX_ACTION_PRESCAN), "Scanning...");
}

}  // namespace
