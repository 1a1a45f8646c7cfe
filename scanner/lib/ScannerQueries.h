// The option predicates that need the scanner's facts, asked by scanner
// index: its function mask and extended information come from the base
// library.
#pragma once

#include <cstdint>

#include "ScanOptions.h"

namespace tvx::scanlib {

bool DefectRemovalAvailable(int32_t index, const TVXScanParams& params);
bool EightBitFinalScan(int32_t index, const TVXActionRecord& action);

}  // namespace tvx::scanlib
