// Colour matching through the colour-management library TQKNOR: from the
// scanner's ICC profile (negative or positive) into the program's colour
// space or profile. One conversion is open per process at a time.
#pragma once

#include <cstdint>
#include <string>

#include "TVXLib.h"

namespace tvx::scanlib {

// "<home>\Profile\<base name>N.icc" (negative film) or "P.icc"; -1 for a
// model without a profile base name, else 0.
int32_t BuildProfilePath(int32_t modelCode, int32_t filmKind, std::string* path);

// What the row conversion of one image needs: its row buffer (three 16-bit
// samples per pixel of the row), the LUT set applied around the matching,
// and gains (0.0 first: none).
struct RowConversion {
  uint16_t* rowBuffer = nullptr;
  const uint16_t* luts[3] = {};
  double gains[3] = {};
};

// Opens the conversion of an image: the first pass from the scanner's
// profile, the second from the working colour space into the program's
// display profile. 0 or a result code.
int32_t ColorMatchBegin(int32_t index, const TVXActionRecord& action, bool firstPass,
                        int32_t width, int32_t rows);
// Closes it: 0 or a result code.
int32_t ColorMatchEnd();
// Converts rows of RGB pixels in place; prescans and index scans with a
// colour space and a display profile go through the second pass too, which
// then stays open for the caller's ColorMatchEnd. 0 or a result code.
int32_t ColorMatchRows(int32_t index, const TVXActionRecord& action, uint16_t* pixels,
                       const RowConversion& conversion, uint32_t width, uint32_t rows);
// A whole frame of width × height pixels: begin, rows, end; the
// conversion's error first, else the end's.
int32_t ColorMatchFrame(int32_t index, const TVXActionRecord& action, uint16_t* pixels,
                        const RowConversion& conversion, uint32_t width, uint32_t height);

}  // namespace tvx::scanlib
