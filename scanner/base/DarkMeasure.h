// The dark level at the exposure of the coming read (model table entry 7):
// dark reference lines read through a calibration window that carries the
// read's exposure percents, smoothed, and kept as the current dark that the
// correction tables of image windows subtract.
#pragma once

#include <cstdint>

namespace tvx::base {

// `red`, `green` and `blue` are the read's exposure factors (0: no factor);
// `unused` is passed on by the caller and not read. Stores the smoothed dark
// into planes 0-3 and 16-19 with infrared, else 4-6 and 16-18. Returns 1, or
// 0 with the device code of the failing step (127 when a buffer cannot be
// had).
int Model13MeasureDark(int index, double red, double green, double blue, int32_t unused,
                       int infrared);

}  // namespace tvx::base
