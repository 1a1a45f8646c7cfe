// A short read through the base library into a plain buffer (focus and
// exposure strips, a statistics prescan), every line checked by the line
// collector before it is copied.
#pragma once

#include <cstdint>

#include "StripAssembly.h"
#include "TVXBaseLib.h"
#include "WorkerThread.h"

namespace tvx::scanlib {

// Reads with action 0x1000: 0 when every line of the window arrived, the
// read's error, 2 for a line that did not fit (or a window not filled), 8
// when `watched` (may be null) was stopped. Status records without data go
// to the program when `forwardStatus` is set (not during a focus run, whose
// callback takes focus records).
int32_t ReadIntoCollector(int32_t index, TVXImageReadParams* read, LineCollector* collector,
                          CWorkerThread* watched, bool forwardStatus);

}  // namespace tvx::scanlib
