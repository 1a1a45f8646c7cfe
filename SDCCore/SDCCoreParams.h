// The core parameter block: what the engine tells the algorithm core about
// the image at set-up, followed by the model's tuning values. One block
// exists per process; the engine clears and refills it at every set-up and
// the core copies it whole.
#pragma once

#include <cstdint>

// Values of one resolution class of the defect detection.
struct SDCClassValues {
    float preSmoothing;
    float p[7];                 // P1 ... P7
    float fraction;
};

struct SDCCoreParams {
    // Filled by the engine from the set-up record.
    int32_t reserved;
    int32_t bits;
    int32_t resolution;         // dots per inch
    int32_t inputFormat;
    int32_t outputFormat;
    int32_t maximumValue;       // derived by the core: 2^bits - 1
    int32_t width;              // low 16 bits of the record's width
    int32_t height;             // low 16 bits of the record's height
    float infraredLevel;
    float infraredLevelCopy;    // the one the row stages read
    float coefficientB;
    float wordAfterB;
    float coefficientA;
    float wordAfterA;
    float darkFraction;
    float wordAfterDark;
    float brightFraction;
    float wordAfterBright;
    int32_t active;
    float defectSum;
    int32_t defectCount;
    int16_t level;              // strength 0 to 10; no step reads it

    // Filled by the model tuning; zero with the base engine.
    int32_t guardMode;
    int32_t fourWords[4];
    int32_t wordTwo;
    int32_t infraredRingOffset;
    int32_t borderCountLimit;
    float borderFraction;
    float blendStrength;
    float leakFactor;
    float wordAfterLeak;
    float transmissionFloor;
    float transmissionTopFraction;
    float wordAfterTop;
    SDCClassValues high;
    int32_t highThreshold;      // dpi above which the high class applies
    float wordAfterHigh;
    SDCClassValues middle;
    int32_t middleThreshold;    // dpi above which the middle class applies
    float wordAfterMiddle;
    SDCClassValues low;
    float wordAfterLow;
    float smoothingSelector[3]; // high, middle, low

    // The whole width of the image, which the 16-bit width above cannot
    // hold for every accepted record; the core sizes its rows by it.
    uint32_t rowWidth;
};
