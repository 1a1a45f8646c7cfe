#include "DeviceActionPoll.h"

namespace tvx::scanlib {
bool AsksForSetUp(int32_t result) {
  return result == TVX_ERR_NO_HOLDER || result == TVX_ERR_APS_NO_FILM || result == TVX_SETUP_NEEDED;
}

int32_t WaitUntilIdle(DeviceStatePorts& ports, bool initialise, TVXStateRecord* last) {
  bool busy = false;
  uint32_t busySince = 0;
  for (;;) {
    TVXStateRecord state{};
    state.holderState = TVX_STATE_SELECTOR_PLAIN;
    const int32_t result = ports.QueryState(&state);
    if (last) *last = state;
    const bool setUp = initialise && AsksForSetUp(result);
    if (result != 0 && !setUp) return result;
    if (state.deviceState == TVX_STATE_IDLE) return 0;
    if (state.deviceState == TVX_STATE_SETTING_UP) return TVX_SETTING_UP;
    if (setUp) return 0;
    const uint32_t now = ports.Ticks();
    if (!busy) {
      busy = true;
      busySince = now;
    } else if (now - busySince >= kBusyGiveUpTicks) {
      return TVX_BUSY;
    }
    ports.PauseTick();
  }
}

int32_t RunDeviceAction(bool initialise, DeviceActionPorts& ports) {
  const int32_t waited = WaitUntilIdle(ports, initialise);
  return waited != 0 ? waited : ports.RunAction();
}

}  // namespace tvx::scanlib
