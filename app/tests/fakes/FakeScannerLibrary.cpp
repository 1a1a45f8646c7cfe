// The fake scanner library (FakeScannerLibrary.h says what it does). One
// source for every variant: FAKE_NO_FILM_FORMAT leaves out
// TVXGetAvailableFilmFormat, FAKE_INIT_REFUSES makes TVXLibInit answer -1.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "FakeScannerLibrary.h"

using namespace tvx::fakelib;

namespace {

// Without a test's block the fake answers from this one: no scanners.
FakeState g_standIn;
// Null until the first call of State(), then either a view of the shared block or &g_standIn.
// Release() tells the two apart by that address.
FakeState* g_state = nullptr;
HANDLE g_mapping = nullptr;
CallRecord g_overflow;  // where calls beyond kMaxCalls are recorded

// The block is looked for once, under the prefix and the process id in decimal, and the choice is
// kept. A block created after the first recorded call is therefore not seen until the library is
// loaded anew.
FakeState& State() {
  if (!g_state) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu", kFakeStatePrefix, GetCurrentProcessId());
    g_mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (g_mapping)
      g_state = static_cast<FakeState*>(
          MapViewOfFile(g_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FakeState)));
    // Reached both when no mapping has that name and when its view can't be made, so callers get a
    // usable state either way.
    if (!g_state) g_state = &g_standIn;
  }
  return *g_state;
}

void Release() {
  if (g_state && g_state != &g_standIn) UnmapViewOfFile(g_state);
  if (g_mapping) CloseHandle(g_mapping);
  g_state = nullptr;
  g_mapping = nullptr;
}

// Callers keep the reference and fill in the rest of the record as the call proceeds. callCount
// goes on rising past kMaxCalls, so a reader must bound it before indexing calls; the overflow
// record holds just the latest such call.
CallRecord& Record(Call call, int32_t index, int32_t argument) {
  FakeState& s = State();
  const int32_t n = s.callCount++;
  CallRecord& r = n >= 0 && n < kMaxCalls ? s.calls[n] : g_overflow;
  std::memset(&r, 0, sizeof r);
  r.call = call;
  r.index = index;
  r.argument = argument;
  return r;
}

int32_t Answer(CallRecord& record, int32_t result) {
  record.result = result;
  return result;
}

// Plays the scripted results in order, then repeats `otherwise`. With count 2, the calls get
// results[0], results[1], then otherwise each time. The position lives in the state block, so it
// can be read or reset there.
int32_t Next(ResultScript& script) {
  if (script.next >= 0 && script.next < script.count && script.next < kMaxScripted)
    return script.results[script.next++];
  return script.otherwise;
}

const StateAnswer& Next(StateScript& script) {
  if (script.next >= 0 && script.next < script.count && script.next < kMaxScripted)
    return script.answers[script.next++];
  return script.otherwise;
}

bool IsOpen(int32_t index) {
  // The range is checked first, as shifting by a negative or too large index is undefined. With
  // openScanners at 5 (binary 101), indexes 0 and 2 are open.
  return index >= 0 && index < kMaxScanners && (State().openScanners >> index & 1u) != 0;
}

bool IsScanAction(int32_t code) {
  return code == TVX_ACTION_FINAL_SCAN || code == TVX_ACTION_PRESCAN || code == TVX_ACTION_INDEX_SCAN;
}

int32_t ParamBytes(int32_t code) {
  if (IsScanAction(code)) return int32_t(sizeof(TVXScanParams));
  if (code == TVX_ACTION_FOCUS_RUN) return int32_t(sizeof(TVXFocusRunParams));
  if (code == TVX_ACTION_MOVE_TO_FRAME) return int32_t(sizeof(int16_t));
  return 0;
}

// Calls the callback as the library would; returns 8 when it cancels.
int32_t DriveCallback(const TVXActionRecord& action, CallRecord& record) {
  FakeState& s = State();
  // Counts each callback and keeps the first non-zero answer, which is also what ends the action.
  auto answered = [&](int32_t answer) {
    ++record.callbacks;
    if (answer != 0 && record.callbackAnswer == 0) record.callbackAnswer = answer;
    return answer != 0;
  };
  if (IsScanAction(action.code)) {
    for (int i = 0; i < s.statusCount && i < kMaxStatusRecords; ++i) {
      // The callback gets a copy, so whatever it writes leaves the scripted record as it was.
      TVXStatusRecord status = s.status[i];
      if (answered(action.callback(0, &status, action.userValue))) return TVX_CANCELLED;
    }
  } else if (action.code == TVX_ACTION_FOCUS_RUN) {
    // One record serves all rounds: what the callback writes to it, such as position, is still
    // there in the next round, and just the sharpness is renewed.
    TVXFocusRecord focus{};
    for (int i = 0; i < s.focusRounds && i < kMaxFocusRounds; ++i) {
      focus.sharpness = s.focusSharpness[i];
      const bool cancelled = answered(action.callback(0, &focus, action.userValue));
      // Stored before the cancel check, so the position of a cancelled round is kept too.
      record.focusPositions[i] = focus.position;
      if (cancelled) return TVX_CANCELLED;
      if (focus.done) break;
    }
  }
  return TVX_SUCCESS;
}

}  // namespace

extern "C" {

int32_t TVX_CDECL TVXLibInit(void) {
  CallRecord& r = Record(Call::LibInit, -1, 0);
#ifdef FAKE_INIT_REFUSES
  return Answer(r, -1);
#else
  return Answer(r, Next(State().libInit));
#endif
}

void TVX_CDECL TVXLibEnd(void) { Record(Call::LibEnd, -1, 0); }

int32_t TVX_CDECL TVXNewScanner(int32_t index, const TVXHostCallbacks* host) {
  FakeState& s = State();
  CallRecord& r = Record(Call::NewScanner, index, 0);
  // The script advances even when the index or host is then refused.
  int32_t result = Next(s.newScanner);
  if (result != TVX_SUCCESS) return Answer(r, result);
  if (index < 0 || index >= kMaxScanners || IsOpen(index) || !host) return Answer(r, TVX_ERR_UNKNOWN);
  TVXMemoryRequest& context = s.context[index];
  context = TVXMemoryRequest{nullptr, kContextBytes, -1};
  // Counted before the host answers, so failed allocations are included, while releases counts
  // just scanners that were open.
  ++s.allocations;
  s.lastAllocateAnswer = host->allocate(&context);
  if (s.lastAllocateAnswer != 0 || !context.block) return Answer(r, TVX_ERR_MEMORY);
  // The library keeps its own copy of the callbacks.
  s.host[index] = *host;
  // Set last: an open bit means that the context block and the host copy TVXDeleteScanner needs
  // are in place.
  s.openScanners |= 1u << index;
  return Answer(r, TVX_SUCCESS);
}

int32_t TVX_CDECL TVXDeleteScanner(int32_t index) {
  FakeState& s = State();
  CallRecord& r = Record(Call::DeleteScanner, index, 0);
  if (!IsOpen(index)) return Answer(r, TVX_SUCCESS);
  s.host[index].release(&s.context[index]);
  ++s.releases;
  s.openScanners &= ~(1u << index);
  return Answer(r, TVX_SUCCESS);
}

int32_t TVX_CDECL TVXGetAvailableScanFunction(int32_t index, int32_t* functions) {
  CallRecord& r = Record(Call::GetAvailableScanFunction, index, 0);
  if (!IsOpen(index)) return Answer(r, -1);
  if (functions) *functions = State().functionMask;
  return Answer(r, TVX_SUCCESS);
}

int32_t TVX_CDECL TVXAction(int32_t index, const TVXActionRecord* action) {
  FakeState& s = State();
  CallRecord& r = Record(Call::Action, index, action ? action->code : -1);
  if (!action || !IsOpen(index)) return Answer(r, TVX_ERR_PARAMETER);
  r.hadCallback = action->callback != nullptr;
  r.userValue = action->userValue;
  if (action->params) {
    // For a code without known parameters this is 0, and the copy below takes nothing.
    r.paramBytes = ParamBytes(action->code);
    std::memcpy(r.params, action->params, size_t(r.paramBytes));
  }
  int32_t result = Next(s.action);
  if (result == TVX_SUCCESS && action->callback) {
    // Taken after this action's own record, so just calls made from within the callback count. If
    // this is the first call, before is 1; two calls from the callback make it 3, giving 2.
    const int32_t before = s.callCount;
    result = DriveCallback(*action, r);
    r.callsDuringAction = s.callCount - before;
  }
  return Answer(r, result);
}

#ifndef FAKE_NO_FILM_FORMAT
int32_t TVX_CDECL TVXGetAvailableFilmFormat(int32_t index, int32_t* formats) {
  CallRecord& r = Record(Call::GetAvailableFilmFormat, index, 0);
  if (formats) *formats = TVX_FORMAT_35MM;
  return Answer(r, TVX_SUCCESS);
}
#endif

int32_t TVX_CDECL TVXGetImageAbility(int32_t index, int32_t filmFormatBit, TVXImageAbility* ability) {
  FakeState& s = State();
  CallRecord& r = Record(Call::GetImageAbility, index, filmFormatBit);
  if (s.abilityResult == TVX_SUCCESS && ability) *ability = s.ability;
  return Answer(r, s.abilityResult);
}

int32_t TVX_CDECL TVXGetState(int32_t index, TVXStateRecord* state) {
  FakeState& s = State();
  // Logs the holderState the caller passed in, before the answer overwrites it.
  CallRecord& r = Record(Call::GetState, index, state ? state->holderState : -1);
  if (!state || !IsOpen(index)) return Answer(r, TVX_ERR_PARAMETER);
  const StateAnswer& answer = Next(s.state);
  // A query that finds an action running writes nothing.
  if (answer.result != TVX_BUSY) *state = answer.record;
  return Answer(r, answer.result);
}

int32_t TVX_CDECL TVXGetTotalScanner(void) {
  CallRecord& r = Record(Call::GetTotalScanner, -1, 0);
  return Answer(r, Next(State().totalScanners));
}

int32_t TVX_CDECL TVXGetScannerInfo(int32_t index, TVXScannerInfo* info) {
  FakeState& s = State();
  CallRecord& r = Record(Call::GetScannerInfo, index, 0);
  // The scanner need not be open, so its info can be read before TVXNewScanner.
  if (index < 0 || index >= kMaxScanners || !info) return Answer(r, TVX_ERR_NO_SCANNER);
  if (s.infoResult[index] == TVX_SUCCESS) *info = s.info[index];
  return Answer(r, s.infoResult[index]);
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) Release();
  return TRUE;
}
