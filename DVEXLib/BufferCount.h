// How many row buffers must stay in circulation so that a span of rows that
// moves down the image step by step always finds all its rows queued.
#pragma once

#include <cstdint>

// A span of `span` rows starting at row `start` (may be negative) and
// moving by `step` rows, over `rows` image rows held in buffers of
// `bufferRows` rows each. bufferRows must not be 0.
uint32_t MinimumBufferCount(int32_t span, int32_t start, int32_t step, uint32_t rows,
                            uint32_t bufferRows);
