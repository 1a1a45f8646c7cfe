// The rules of the option predicates and the preferences block asked by
// scanner index: the scanner's facts (function mask, extended information,
// image ability) and its preferences block come from its slot.
#pragma once

#include <cstdint>

#include "ScanOptions.h"
#include "ScannerPrefsBlock.h"

namespace tvx::scanlib {

bool DefectRemovalAvailable(int32_t index, const TVXScanParams& params);
bool EightBitFinalScan(int32_t index, const TVXActionRecord& action);
ResolutionStepValue ResolutionStep(int32_t index, const TVXActionRecord& action,
                                   const TVXScanParams& params);
ImageSize ScaledSize(int32_t index, const TVXActionRecord& action, const TVXScanParams& params);
double FocusRatio(int32_t index, int32_t filmFormatBit);

// The preferences block's statistics records of an opened scanner; false
// (or nothing done) for an empty slot. The film format is not compared.
bool StatisticsMatch(int32_t index, int32_t filmFormat, int32_t kind, int32_t frame,
                     int32_t selector);
bool FrameMarked(int32_t index, int32_t filmFormat, int32_t kind, int32_t frame,
                 int32_t selector);
int32_t RecordStatisticsConditions(int32_t index, const TVXActionRecord& action, int32_t type);
bool HasDefectStatistics(int32_t index, int32_t kind, int32_t frame);
void SetDefectStatisticsKind(int32_t index, int32_t kind, int32_t frame);

}  // namespace tvx::scanlib
