#include "BufferCount.h"

#include <algorithm>

uint32_t MinimumBufferCount(int32_t span, int32_t start, int32_t step, uint32_t rows,
                            uint32_t bufferRows) {
    const int64_t a = span, c = step, d = rows, e = bufferRows;
    int64_t b = start;
    if (e >= d) return 1;
    if (a < e) return a < d ? 2 : 1;

    int64_t f = std::min(a, d);
    int64_t last = b + f - 1;
    if (b < 0) f += b;  // only the part of the first span inside the image
    int64_t n = (f + e - 1) / e;
    int64_t covered = n * e - 1;
    const int64_t limit = std::min(d, a * c + 1 + last);
    int64_t best = n;
    int64_t released = 0;
    // Walks the span through the first steps: after a*c rows the pattern of
    // buffers held repeats, so the limit bounds the walk.
    while (last < limit) {
        b += c;
        last += c;
        while (last > covered) {
            covered += e;
            ++n;
        }
        while (b - released >= e) {
            released += e;
            --n;
        }
        best = std::max(best, n);
    }
    return uint32_t(best);
}
