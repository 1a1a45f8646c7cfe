// The one entry of everything the scanner does: one action at a time per
// process, the device state judged first (film and holder changes noticed,
// the scanner's own set-up waited out with the program told every three
// seconds), then the action's runner. And the state query of the programs'
// timers, which never waits behind an action for more than 100 ms.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "DeviceActionPoll.h"
#include "Progress.h"
#include "ScannerSlots.h"
#include "SimpleSemaphore.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"
#include "Ticks.h"

namespace tvx::scanlib {
namespace {

constexpr DWORD kStateLockWaitMs = 100;
constexpr uint32_t kSetUpPollTicks = 180;   // 3 s

// The frame of an action's parameter block (the scan and focus-run blocks
// both carry it at offset 8); 0 for actions without one.
int16_t FrameOfAction(const TVXActionRecord& action) {
  if (!action.params) return 0;
  switch (action.code) {
    case TVX_ACTION_FINAL_SCAN:
    case TVX_ACTION_PRESCAN:
    case TVX_ACTION_INDEX_SCAN:
      return static_cast<const TVXScanParams*>(action.params)->frameNumber;
    case TVX_ACTION_FOCUS_RUN:
      return static_cast<const TVXFocusRunParams*>(action.params)->frameNumber;
    default:
      return 0;
  }
}

// The scanner sets itself up: without a callback the action cannot wait
// (33); with one, the program is shown state 1 every three seconds and may
// cancel (8).
int32_t WaitForSetUp(int32_t index, const TVXScannerContext& context,
                     const TVXActionRecord& action) {
  if (!action.callback) return TVX_SETTING_UP;
  StartProgress(FrameOfAction(action), context.lastState.frameCount, action.callback,
                action.userValue);
  SetProgressState(TVX_STATE_SETTING_UP);
  for (;;) {
    TVXStateRecord state{};
    state.holderState = TVX_STATE_SELECTOR_PLAIN;
    const int32_t result = TVXBaseGetState(index, &state);
    if (result == 0 && state.deviceState == TVX_STATE_IDLE) return 0;
    if (result != 0 && result != TVX_SETTING_UP && result != TVX_BUSY) return result;
    if (PollProgress() != 0) return TVX_CANCELLED;
    SleepTicks(kSetUpPollTicks);
  }
}

// Device actions run on the base library once the device is free.
class BaseDeviceAction : public DeviceActionPorts {
 public:
  BaseDeviceAction(int32_t index, const TVXActionRecord& action) : index_(index), action_(action) {}
  int32_t QueryState(TVXStateRecord* state) override { return TVXBaseGetState(index_, state); }
  int32_t RunAction() override { return TVXBaseAction(index_, &action_); }
  uint32_t Ticks() override { return TickCount(); }
  void PauseTick() override { SleepTicks(1); }

 private:
  int32_t index_;
  const TVXActionRecord& action_;
};

int32_t RunDevice(int32_t index, TVXScannerContext&, const TVXActionRecord& action) {
  BaseDeviceAction device(index, action);
  return RunDeviceAction(action.code == TVX_ACTION_INITIALISE, device);
}

// The scan actions (final scan, prescan, index scan, focus run) are not
// available in this build.
int32_t ScanActionUnavailable(int32_t, TVXScannerContext&, const TVXActionRecord&) {
  return TVX_ERR_PARAMETER;
}

struct ActionRow {
  int32_t code;
  int32_t (*run)(int32_t index, TVXScannerContext& context, const TVXActionRecord& action);
};

const ActionRow kActions[] = {
    {TVX_ACTION_INITIALISE, RunDevice},
    {TVX_ACTION_RELEASE, RunDevice},
    {TVX_ACTION_EJECT, RunDevice},
    {TVX_ACTION_MOVE_TO_FRAME, RunDevice},
    {TVX_ACTION_LOCK_OPTICS, RunDevice},
    {TVX_ACTION_FINAL_SCAN, ScanActionUnavailable},
    {TVX_ACTION_PRESCAN, ScanActionUnavailable},
    {TVX_ACTION_INDEX_SCAN, ScanActionUnavailable},
    {TVX_ACTION_FOCUS_RUN, ScanActionUnavailable},
};

int32_t Dispatch(int32_t index, const TVXActionRecord* action) {
  TVXScannerContext* context = ContextOf(index);
  if (!context || !action) return TVX_ERR_PARAMETER;

  TVXStateRecord& state = context->lastState;
  state.deviceState = TVX_STATE_IDLE;
  state.holderState = TVX_STATE_SELECTOR_REPORT_CHANGE;
  int32_t judged = TVXBaseGetState(index, &state);
  const bool initialise = action->code == TVX_ACTION_INITIALISE;
  if (judged == TVX_FILM_CHANGED) {
    ResetFrameData(&context->prefs);
  } else if (judged != 0 && judged != TVX_SETTING_UP && !(initialise && AsksForSetUp(judged))) {
    return judged;
  }

  if (state.deviceState == TVX_STATE_SETTING_UP) {
    const int32_t waited = WaitForSetUp(index, *context, *action);
    if (waited == TVX_FILM_CHANGED) ResetFrameData(&context->prefs);
    else if (waited != 0) return waited;
  }

  context->action = action;
  const auto row = std::find_if(std::begin(kActions), std::end(kActions),
                                [action](const ActionRow& r) { return r.code == action->code; });
  // Another code runs nothing: the judgement's result stands.
  return row == std::end(kActions) ? judged : row->run(index, *context, *action);
}

}  // namespace
}  // namespace tvx::scanlib

using namespace tvx::scanlib;

extern "C" {

int32_t TVX_CDECL TVXAction(int32_t index, const TVXActionRecord* action) {
  SemaphoreLock hold(ActionLock());
  return Dispatch(index, action);
}

int32_t TVX_CDECL TVXGetState(int32_t index, TVXStateRecord* state) {
  if (!state) return TVX_ERR_PARAMETER;
  if (ActionLock().Wait(kStateLockWaitMs) != 0) return TVX_BUSY;
  const int32_t result = TVXBaseGetState(index, state);
  if (result == TVX_FILM_CHANGED)
    if (TVXScannerContext* context = ContextOf(index)) ResetFrameData(&context->prefs);
  ActionLock().Release();
  // A change reported with no holder in place is no news to the program.
  return result == TVX_FILM_CHANGED && state->holderState == 0 ? 0 : result;
}

}  // extern "C"
