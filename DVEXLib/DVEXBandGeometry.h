// The row and column geometry of the engine's steps, set at every set-up,
// and the engine values that go with it to the core wrapper.
#pragma once

#include <cstdint>

struct DVEXBandGeometry {
    int32_t inputSpan;          // rows gathered per band step: a band and one context row each side
    int32_t outputSpan;         // rows of one band; also the block size of the statistics
    int32_t context;
    int32_t inputStart;         // first input row of a pass: one context row above the image
    int32_t outputStart;
    int32_t firstTileColumn;
    int32_t firstBlockColumn;
    int32_t edgeTileColumn;     // the same two for the edge selector
    int32_t edgeBlockColumn;
    int32_t step;               // rows per band step
    int32_t alternativeStep;
};

// Engine values that the core wrapper copies beside the geometry.
struct DVEXCoreSettings {
    float thresholdScale;
    float brightFraction;
    float darkFraction;
    float ratioScale;
    int32_t inputChannels;
    int32_t outputChannels;
    float maximumValue;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t passThrough;
};
