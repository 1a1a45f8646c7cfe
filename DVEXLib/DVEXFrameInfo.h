// What the engine remembers of one frame across runs: the red-to-infrared
// leakage estimate of its statistics pass and the mean densities it was
// measured at. Kept inside the library, never handed to the caller.
#pragma once

#include <cstdint>

struct DVEXFrameInfo {
    int32_t valid;      // 1 once a statistics pass was finalised for the frame
    float a;            // infrared-to-red leakage ratio
    float b;
    double s1;          // sum of red density x weight
    double s2;          // sum of infrared density x weight
    double s3;          // sum of the weights
    float c;            // mean red density
    float d;            // mean infrared density
    float w1;           // ratio weight sum
    float w2;           // weighted ratio sum
    int32_t bits;       // the bit depth at which c and d hold
};

inline void ResetFrameInfo(DVEXFrameInfo& info) { info = DVEXFrameInfo{}; }
