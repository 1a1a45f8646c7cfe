// Set-up records the tests start from.
#pragma once

#include "DVEXLib.h"

// A colour negative at 16 bits, top-aligned, interleaved: what the scanner
// library hands over for a correction-only run, on a 100 x 100 image.
inline DVEXInitRecord ValidRecord() {
    DVEXInitRecord r{};
    r.inputFormat = DVEX_INPUT_RGB_INFRARED;
    r.outputFormat = DVEX_OUTPUT_RGB;
    r.bitsPerSample = 16;
    r.topAligned = 1;
    r.byteSwapped = 0;
    r.inputInterleaved = 1;
    r.outputInterleaved = 1;
    r.unused36 = 100;
    r.unused40 = 100;
    r.width = 100;
    r.height = 100;
    r.inputBufferRows = 8;
    r.outputBufferRows = 8;
    r.negativeFilm = 1;
    r.normaliseInfrared = 0;
    r.level = 5;
    r.statisticsPass = 0;
    r.afterStatistics = 0;
    r.frame = 0;
    r.useToneTables = 0;
    r.resolution = 4000;
    r.bytesPerSample = 2;
    r.recordSize = DVEX_INIT_RECORD_SIZE;
    return r;
}
