// Reports progress to the host about once per percent of the rows written and
// carries its answer: a non-zero answer cancels the export.
#pragma once

#include <cstdint>

#include "ExportPlugin.h"

namespace tvx::exporters {

class Progress {
 public:
  Progress(ExportProgressProc callback, uint32_t total) : callback_(callback), total_(total) {}

  // Call after `done` of `total` units; false once the host asked to stop.
  // Positions go from 1 to 100 (range 100): position 0 would hide the easy
  // mode's bar.
  bool Step(uint32_t done) {
    if (!callback_ || total_ == 0) return true;
    int32_t percent = int32_t(uint64_t(done) * 100 / total_);
    if (percent <= last_) return true;
    last_ = percent;
    return callback_(percent, 100) == 0;
  }

 private:
  ExportProgressProc callback_;
  uint32_t total_;
  int32_t last_ = 0;
};

}  // namespace tvx::exporters
