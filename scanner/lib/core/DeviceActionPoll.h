// A device action (initialise, release, eject, move the film, lock the
// optics) runs once the scanner is idle: the state is asked until the
// device is free, a tick apart, and the base library's action then runs. A
// device that stays busy for two minutes gives up with "busy" (34) rather
// than holding the action lock, and every program behind it, for ever.
#pragma once

#include <cstdint>

#include "TVXTypes.h"

namespace tvx::scanlib {

// Two minutes of ticks (1/60 s).
constexpr uint32_t kBusyGiveUpTicks = 2 * 60 * 60;

// The state results that still let an initialisation run: a holder to be
// set (5), an APS holder without film (6), set-up needed (45).
bool AsksForSetUp(int32_t result);

// What the poll needs of the scanner and the clock.
class DeviceActionPorts {
 public:
  virtual ~DeviceActionPorts() = default;
  // The base library's state query with a plain selector.
  virtual int32_t QueryState(TVXStateRecord* state) = 0;
  // The base library's action.
  virtual int32_t RunAction() = 0;
  virtual uint32_t Ticks() = 0;
  // Sleeps one tick.
  virtual void PauseTick() = 0;
};

// `initialise` is true for action code 0, which runs also while the device
// wants a holder (5, 6) or set-up (45). Returns the action's result, the
// state query's failure, 33 while the device sets itself up, or 34 after two
// minutes of uninterrupted busy.
int32_t RunDeviceAction(bool initialise, DeviceActionPorts& ports);

}  // namespace tvx::scanlib
