// What the scanner library asks of the base library's image read (action
// 0x1000): the scan window of each action and the read's parameter block.
// Pure: the caller hands in the scanner's image ability, its device state
// and what the option predicates decided.
#pragma once

#include <cstdint>

#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// The window of a read: origin and size in pixels at its resolution, and
// the read mode (TVXReadKind).
struct ScanWindowRecord {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t resolution = 0;
  int32_t mode = TVX_READ_FINAL;
};

// The gap in lines between the frames of an index read: the six-frame
// strip's, or every other holder's.
int16_t IndexGap(const BaseImageAbility& ability, int16_t frameCount);

// The window of a final scan (the requested one; all of origin, size and
// resolution 0: the full area at full resolution), a prescan (the prescan
// area) or an index scan (every frame of the holder with the gaps between
// them). Other action codes get an empty window.
ScanWindowRecord ScanWindow(const BaseImageAbility& ability, const TVXActionRecord& action,
                                 int16_t frameCount);

// What a read's parameter block carries besides the scan parameters.
struct ReadParamsInputs {
  bool eightBit = false;              // an 8-bit final scan
  int channels = 3;                   // 4, 3 or 1 (ChannelCount)
  bool defectRemovalAvailable = false;
  int16_t focusPosition = TVX_FOCUS_DEFAULT;
  double factorsA[4] = {};            // the scan's conversion gains
  double factorsB[4] = {};            // the whole-frame values
  ToneTableRef tones[3] = {};         // the tables an 8-bit read applies
  ScanWindowRecord window;
};

// Fills the block of a scan action's read.
void FillImageReadParams(const TVXActionRecord& action, const ReadParamsInputs& in,
                         TVXImageReadParams* read);

// The sampling code of a scan: the requested count with repeated sampling
// in final scans and restoration scans, else 1.
uint8_t ScanSamplingCode(const TVXActionRecord& action);

}  // namespace tvx::scanlib
