// The scanner's state through the base library, asked until the device is
// idle a tick apart (never one query after another), and the small device
// actions of the scan sequences: moving and releasing the film.
#pragma once

#include <cstdint>

#include "DeviceActionPoll.h"
#include "TVXTypes.h"

namespace tvx::scanlib {

// The base library's state query and action for one scanner, on the
// library's tick clock.
class BaseDevicePorts : public DeviceActionPorts {
 public:
  explicit BaseDevicePorts(int32_t index, const TVXActionRecord* action = nullptr)
      : index_(index), action_(action) {}
  int32_t QueryState(TVXStateRecord* state) override;
  int32_t RunAction() override;
  uint32_t Ticks() override;
  void PauseTick() override;

 private:
  int32_t index_;
  const TVXActionRecord* action_;
};

// 0 once the device is idle (its state in `state` when given); 33 while it
// sets itself up, the query's error, or 34 after two minutes of busy.
int32_t WaitForIdleDevice(int32_t index, TVXStateRecord* state = nullptr);

// Base-library action 3 to a film position, and action 1 (the film to its
// rest position); their results.
int32_t MoveFilm(int32_t index, int16_t position);
int32_t ReleaseFilm(int32_t index);

}  // namespace tvx::scanlib
