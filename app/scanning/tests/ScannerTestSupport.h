// Test helpers for the scanner binding and the scanner object: the fake
// scanner library (app/tests/fakes) scripted through its shared block, with
// the program's by-name load pointed at one of its variant folders; a
// recorder in place of the message boxes; a recording set-up handler.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "FakeScannerLibrary.h"
#include "FrameSetting.h"
#include "Scanner.h"
#include "ScannerMessages.h"

enum class FakeVariant { Full, NoFilmFormat, InitRefuses, Missing };

// The folder of the test program, ending with a backslash.
std::string TestProgramFolder();

// Makes LoadLibrary of a bare file name search only the given folder (and
// the system's), not the test program's own, where the real library may
// lie; puts the usual search back when it ends.
class ScopedLibraryFolder {
public:
  explicit ScopedLibraryFolder(const std::string& folder);
  ~ScopedLibraryFolder();
  ScopedLibraryFolder(const ScopedLibraryFolder&) = delete;
  ScopedLibraryFolder& operator=(const ScopedLibraryFolder&) = delete;

private:
  void* m_cookie = nullptr;
};

// The fake library's script and call record for one test. The default
// script: one model-13 scanner at index 0 with the 35 mm image ability
// (5328 x 7920 at 5400 dpi; prescans and index frames 666 x 990 at 675),
// autofocus among its functions, idle with a six-frame strip holder, every
// call answering 0. The destructor closes whatever the test left open.
class FakeScannerLibrary {
public:
  explicit FakeScannerLibrary(FakeVariant variant = FakeVariant::Full);
  ~FakeScannerLibrary();
  FakeScannerLibrary(const FakeScannerLibrary&) = delete;
  FakeScannerLibrary& operator=(const FakeScannerLibrary&) = delete;

  tvx::fakelib::FakeState& State() { return *m_state; }

  // Scanner i: its model code and display name, described (infoResult 0).
  void SetScanner(int index, int32_t modelCode, const char* name);
  void SetScannerCount(int32_t count) { m_state->totalScanners.otherwise = count; }
  static void Script(tvx::fakelib::ResultScript& script, std::initializer_list<int32_t> results);
  void ScriptStates(std::initializer_list<tvx::fakelib::StateAnswer> answers);
  // The answer every state query gives once the script is used up.
  TVXStateRecord& IdleState() { return m_state->state.otherwise.record; }

  std::vector<const tvx::fakelib::CallRecord*> Calls(tvx::fakelib::Call call) const;
  int CountCalls(tvx::fakelib::Call call) const { return int(Calls(call).size()); }
  const tvx::fakelib::CallRecord* LastCall(tvx::fakelib::Call call) const;
  // The parameter block of the last action call.
  std::vector<uint8_t> LastParams() const;

private:
  HANDLE m_mapping = nullptr;
  tvx::fakelib::FakeState* m_state = nullptr;
  ScopedLibraryFolder m_folder;
};

// Holds the full variant of the fake loaded until ReleaseKeptFakeLibrary(),
// so that the program's load and unload of it in each test of a suite only
// count references instead of mapping and preparing the library afresh (a
// good part of a short test's time). A FakeScannerLibrary of another variant
// releases it first: the loader would hand out the loaded one.
void KeepFullFakeLibraryLoaded();
void ReleaseKeptFakeLibrary();

// Records every message box and beep instead of showing them; answers with
// the queued answers, then the default answer.
class RecordingMessageSink : public CMessageSink {
public:
  struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
  };

  RecordingMessageSink() : m_previous(&GetMessageSink()) { SetMessageSink(this); }
  ~RecordingMessageSink() override { SetMessageSink(m_previous); }
  RecordingMessageSink(const RecordingMessageSink&) = delete;
  RecordingMessageSink& operator=(const RecordingMessageSink&) = delete;

  void Beep(UINT type) override { beeps.push_back(type); }
  int Show(HWND owner, const char* text, const char* caption, UINT flags) override;

  std::vector<Box> boxes;
  std::vector<UINT> beeps;
  std::deque<int> answers;
  int defaultAnswer = IDOK;

private:
  CMessageSink* m_previous;
};

class RecordingSetUpHandler : public CScannerSetUpHandler {
public:
  RecordingSetUpHandler() { SetScannerSetUpHandler(this); }
  ~RecordingSetUpHandler() override { SetScannerSetUpHandler(nullptr); }
  RecordingSetUpHandler(const RecordingSetUpHandler&) = delete;
  RecordingSetUpHandler& operator=(const RecordingSetUpHandler&) = delete;
  void RunSetUp(CScanner&) override { ++runs; }
  int runs = 0;
};

// Pauses of a few milliseconds, so that the waits' tests run at once.
ScannerTiming FastTiming();

// The global state the scanner tests change, put back before and after:
// the default preferences, the initial film selection, model 13's
// capabilities.
void ResetScannerGlobals();

// Something in every field of a frame setting that a scan parameter block
// takes: scan origin (120, 340), 2664 x 3960 pixels at 2700 dpi, exposure
// region (32, 40, 337, 500) as left, top, width, height, EV 0.5, -0.25, 1.0
// and -1.5 with the preview flag, exposure measured and area check 1.
void FillEveryScanField(CFrameSetting& frame);
