/*
 * Polls the scanner through the caller's ports and runs the action at most once, when the state
 * allows it. Failures and a device setting itself up end the poll at once.
 */
#include "DeviceActionPoll.h"

namespace tvx::scanlib {
bool AsksForSetUp(int32_t result) {
  return result == TVX_ERR_NO_HOLDER || result == TVX_ERR_APS_NO_FILM || result == TVX_SETUP_NEEDED;
}

int32_t RunDeviceAction(bool initialise, DeviceActionPorts& ports) {
  bool busy = false;
  uint32_t busySince = 0;
  for (;;) {
    TVXStateRecord state{};
    state.holderState = TVX_STATE_SELECTOR_PLAIN;
    const int32_t result = ports.QueryState(&state);
    const bool setUp = initialise && AsksForSetUp(result);
    if (result != 0 && !setUp) return result;
    if (state.deviceState == TVX_STATE_IDLE) return ports.RunAction();
    // Tested before the set-up case, so an initialisation is not started on a device already
    // setting itself up.
    if (state.deviceState == TVX_STATE_SETTING_UP) return TVX_SETTING_UP;
    if (setUp) return ports.RunAction();
    const uint32_t now = ports.Ticks();
    if (!busy) {
      busy = true;
      // The unsigned difference from this first busy tick stays right when the counter wraps.
      busySince = now;
    } else if (now - busySince >= kBusyGiveUpTicks) {
      return TVX_BUSY;
    }
    ports.PauseTick();
  }
}

}  // namespace tvx::scanlib
