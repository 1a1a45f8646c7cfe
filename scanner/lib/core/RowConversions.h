// The row conversions that turn scanned samples into delivered pixels:
// exposure gains, per-channel tone tables (LUTs) with or without gains, the
// reduction of 16-bit samples to 8 bits, the top-to-bottom flip, and the
// per-channel factors of a frame (exposure gains of its exposure words, the
// film's reference factors, the default exposure values of a frame that is
// not analysed). These are the reference forms of every conversion; the
// delivery's fast path (FoldedTones) must give their results.
//
// Pixels are interleaved samples (3 channels, or 1 for monochrome film).
// A 16-bit LUT has 65,536 entries, an 8-bit one 256; a null table is a
// channel without one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// A status of the colour-management library as a result code.
int32_t MapColorError(int32_t code);

// trunc(s × gains[c] + 0.5), 65535 at most, for every sample of channel c.
void ApplyGains(uint16_t* pixels, size_t pixelCount, int channels, const double* gains);

// s = LUT[s] in place; with `toEightBits` the high byte of LUT[s] (of s when
// the tables are missing) written compactly from the start of the buffer.
// Three channels use their tables only when all three are present; channel
// counts other than 1 and 3 change nothing. Returns true.
bool LutRows(void* pixels, const uint16_t* const tables[3], size_t pixelCount, int channels,
             bool toEightBits);
// s = LUT[s] in place on 8-bit samples, only when the tables are present.
void Lut8Rows(uint8_t* pixels, const uint8_t* const tables[3], size_t pixelCount, int channels);
// index = trunc(s × gains[c] + 0.5), 65535 at most; s = LUT[index] (the
// index itself without the tables); with `toEightBits` the high byte,
// written compactly. One channel uses gains[0]. Returns true.
bool GainLutRows(void* pixels, const uint16_t* const tables[3], size_t pixelCount, int channels,
                 bool toEightBits, const double* gains);

// Gain set A applied to an image of `pixelCount` pixels: each value over
// the film's reference factor (colour film: three channels, four with
// defect removal; monochrome film: one, over the second factor).
void ApplyExposureValues(const TVXScanParams& params, const ScannerExtInfo& ext, const double values[4],
                         uint16_t* pixels, size_t pixelCount);

// Reverses the order of the rows (pixels of up to 8 bytes).
void FlipRows(uint32_t width, uint32_t height, uint32_t bytesPerPixel, void* pixels);

// The gains of a frame's exposure words: offsets of red, green and blue and
// the master value (EV), with or without exposure adjustment.
void ExposureGains(int32_t filmKind, const double offsets[3], double master, bool exposureAdjust,
                   double gains[3]);
// The per-channel reference factors (red, green, blue, infrared): the
// scanner's for the universal and medium-format holders, 1.0 otherwise, the
// colour negative's mask factors on the first three.
void FilmReferenceFactors(int32_t format, int32_t kind, const ScannerExtInfo& ext,
                          double factors[4]);
// The exposure values of a frame that is not analysed.
void DefaultExposureValues(int32_t format, int32_t kind, const ScannerExtInfo& ext,
                           double values[3]);

}  // namespace tvx::scanlib
