// A fake scanner library for the programs' tests: a DLL named
// "TVXLib6813.dll" with the library's eleven exports, built in variants
// into folders of their own under <build>/bin/FakeScannerLib/ and never
// installed:
//
//   full/                every export, TVXLibInit answers 0
//   no-film-format/      without TVXGetAvailableFilmFormat
//   init-refuses/        TVXLibInit answers -1
//
// A test scripts it and reads what it was asked through one block of shared
// memory, named kFakeStatePrefix followed by the process id, which the test
// creates before the program loads the library by file name. The fake opens
// the block on its first call; without one it behaves as a library that
// finds no scanner. Every call answers at once: nothing waits or sleeps.
//
// Scripts are queues: each call takes the next scripted answer, and once the
// queue is used up the `otherwise` answer. Scan actions (0x2000 to 0x2002)
// call the action's callback once per scripted status record, focus runs
// (0x2003) once per scripted sharpness value, on the calling thread; a
// non-zero callback answer ends the action with 8.
#pragma once

#include <cstdint>

#include "TVXLib.h"

namespace tvx::fakelib {

inline constexpr char kFakeStatePrefix[] = "TVXFakeScannerLibrary-";

inline constexpr int kMaxScanners = 4;
inline constexpr int kMaxScripted = 32;
inline constexpr int kMaxCalls = 256;
inline constexpr int kMaxStatusRecords = 16;
inline constexpr int kMaxFocusRounds = 16;
// The size of the per-scanner context the fake asks the program's
// allocator for, as the real library does.
inline constexpr uint32_t kContextBytes = 21328;

enum class Call : int32_t {
  LibInit = 1,
  LibEnd,
  NewScanner,
  DeleteScanner,
  GetAvailableScanFunction,
  Action,
  GetAvailableFilmFormat,
  GetImageAbility,
  GetState,
  GetTotalScanner,
  GetScannerInfo,
};

struct ResultScript {
  int32_t count;
  int32_t next;
  int32_t results[kMaxScripted];
  int32_t otherwise;
};

struct StateAnswer {
  int32_t result;
  TVXStateRecord record;  // written unless the result is 34 (busy)
};

struct StateScript {
  int32_t count;
  int32_t next;
  StateAnswer answers[kMaxScripted];
  StateAnswer otherwise;
};

struct CallRecord {
  Call call;
  int32_t index;         // scanner index, where the call has one
  int32_t argument;      // action code, film-format bit, or the state selector handed in
  int32_t result;
  // The action's parameter block as handed in: a TVXScanParams, a
  // TVXFocusRunParams or the 16-bit rewind position.
  int32_t paramBytes;
  uint8_t params[sizeof(TVXScanParams)];
  int32_t hadCallback;
  intptr_t userValue;
  int32_t callbacks;          // how often the callback was called
  int32_t callbackAnswer;     // its first non-zero answer, else 0
  int32_t callsDuringAction;  // library calls the program made from its callbacks
  int16_t focusPositions[kMaxFocusRounds];  // the positions a focus callback set
};

struct FakeState {
  ResultScript libInit;
  ResultScript totalScanners;
  int32_t infoResult[kMaxScanners];
  TVXScannerInfo info[kMaxScanners];
  ResultScript newScanner;
  int32_t functionMask;
  TVXImageAbility ability;
  int32_t abilityResult;
  ResultScript action;
  StateScript state;
  int32_t statusCount;
  TVXStatusRecord status[kMaxStatusRecords];
  int32_t focusRounds;
  uint16_t focusSharpness[kMaxFocusRounds];

  // What the library did with the program's allocator.
  int32_t allocations;
  int32_t releases;
  int32_t lastAllocateAnswer;
  TVXMemoryRequest context[kMaxScanners];
  TVXHostCallbacks host[kMaxScanners];  // the library's copy of each scanner's callbacks
  uint32_t openScanners;  // bit i: scanner i is open

  int32_t callCount;  // may exceed kMaxCalls; only the first are kept
  CallRecord calls[kMaxCalls];
};

}  // namespace tvx::fakelib
