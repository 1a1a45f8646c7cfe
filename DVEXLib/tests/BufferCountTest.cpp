#include <gtest/gtest.h>

#include "BufferCount.h"

namespace {

struct CountCase {
    int32_t span, start, step;
    uint32_t rows, bufferRows;
    uint32_t expected;
    const char* what;
};

class BufferCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(BufferCount, MatchesHandCount) {
    const CountCase c = GetParam();
    EXPECT_EQ(MinimumBufferCount(c.span, c.start, c.step, c.rows, c.bufferRows), c.expected)
        << c.what;
}

// Counted by hand: the most buffers any position of the span touches at
// once, keeping the buffers that the span has not fully passed.
INSTANTIATE_TEST_SUITE_P(
    HandCounted, BufferCount,
    ::testing::Values(
        CountCase{10, -1, 8, 2000, 2000, 1, "whole image in one buffer"},
        CountCase{1, 0, 1, 100, 8, 2, "a span shorter than a buffer needs the next one"},
        CountCase{10, -1, 8, 100, 8, 3, "ten-row band over eight-row buffers"},
        CountCase{10, -1, 8, 100, 5, 3, "ten-row band over five-row buffers"},
        CountCase{8, 0, 8, 100, 8, 1, "aligned band, buffer of the band's size"},
        CountCase{10, -1, 8, 64, 50, 2, "band straddling the two buffers of the image"}));

}  // namespace
