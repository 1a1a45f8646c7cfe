/*
 * Connects the idle wait to the base library: WaitForIdleDevice hands WaitUntilIdle a port object
 * that answers from the library's state query and tick clock, while the film moves go straight to
 * TVXBaseAction without waiting first.
 */
#include "DeviceWait.h"

#include "TVXBaseLib.h"
#include "Ticks.h"

namespace tvx::scanlib {

int32_t BaseDevicePorts::QueryState(TVXStateRecord* state) { return TVXBaseGetState(index_, state); }
// With no action given there is nothing to run, which counts as success.
int32_t BaseDevicePorts::RunAction() { return action_ ? TVXBaseAction(index_, action_) : 0; }
uint32_t BaseDevicePorts::Ticks() { return TickCount(); }
void BaseDevicePorts::PauseTick() { SleepTicks(1); }

int32_t WaitForIdleDevice(int32_t index, TVXStateRecord* state) {
  BaseDevicePorts ports(index);
  return WaitUntilIdle(ports, false, state);
}

int32_t MoveFilm(int32_t index, int16_t position) {
  const TVXActionRecord move{TVX_ACTION_MOVE_TO_FRAME, &position, nullptr, 0};
  return TVXBaseAction(index, &move);
}

int32_t ReleaseFilm(int32_t index) {
  const TVXActionRecord release{TVX_ACTION_RELEASE, nullptr, nullptr, 0};
  return TVXBaseAction(index, &release);
}

}  // namespace tvx::scanlib
