// Focusing: the focus run (action 0x2003), where the program's callback
// picks every position and ends the run, and the automatic focus of the
// frame scan sequence, which searches the position itself. Both measure
// the sharpness of short strips (one line of 256 pixels, reduced to 8 bits)
// and keep the position found per frame in the preferences block.
#pragma once

#include <cstdint>

#include "ScanJob.h"

namespace tvx::scanlib {

// What a strip read needs: the frame, an optional focus point in full-
// resolution pixels (0, 0: none) and the default-focus byte.
struct StripRecord {
  int32_t filmFormatBit = 0;
  int32_t filmKind = 0;
  int16_t frame = 0;
  int32_t focusX = 0;
  int32_t focusY = 0;
  uint8_t defaultFocus = 0;
};

// One focus strip into `buffer` (at least 768 bytes) as 8-bit RGB: 0 or the
// read's error (2 when the read did not bring the strip).
int32_t ReadStrip(int32_t index, uint8_t* buffer, const StripRecord& strip, const double factors[3],
                  int16_t position, int samples);
// A strip at position 0 with the film's reference factors, brightened by
// its display gain: the factors of the focus strips.
int32_t ExposureStrip(int32_t index, uint8_t* buffer, const StripRecord& strip, double factors[3],
                      int samples);

// The runner of action 0x2003.
int32_t FocusRun(int32_t index, TVXScannerContext& context, const TVXActionRecord& action);
// The frame scan sequence's automatic focus: 0 and the scanner position, or
// an error.
int32_t AutoFocus(ScanJob& job, uint8_t* stripBuffer, int16_t* focus);

// After final scans, prescans and focus runs that used the device: on
// scanners that ask for it, a slide holder's frame 4 goes back to position 3.
int32_t PostScanMove(int32_t index, const ScannerExtInfo& ext, int32_t holderState, int16_t frame);

}  // namespace tvx::scanlib
