#include "ToneTableInverse.h"

#include <algorithm>

#include "ByteOrder.h"

namespace {

// The table as the inversion reads it: the eight bytes behind the last
// tone value (padding and offset) read as that last value.
inline uint8_t ToneAt(const uint8_t* table, uint32_t i) {
    return table[std::min(i, kToneTableLastEntry)];
}

}  // namespace

void InvertToneTable(const uint8_t* table, float* inverse, float* offset) {
    const uint32_t storedOffset = tvx::LoadBE32(table + kToneTableBytes - 4);

    // A rising table is walked from level 0 up, a falling one from 255 down.
    const uint8_t first = ToneAt(table, 0);
    bool rising = true;
    for (uint32_t i = 1; i < kToneTableBytes; ++i) {
        if (ToneAt(table, i) != first) {
            rising = ToneAt(table, i) > first;
            break;
        }
    }

    // Each level's inverse is the middle of the run of entries that map to
    // it; levels the table skips take the position where the walk stands.
    // Levels the walk never reaches stay 0 and are rebuilt by the mirroring
    // below.
    double inv[256] = {};
    uint32_t pos = 0;
    for (int step = 0; step < 256 && pos < kToneTableBytes; ++step) {
        const int m = rising ? step : 255 - step;
        uint32_t end = pos;
        while (end < kToneTableBytes && ToneAt(table, end) == m) ++end;
        if (end == pos) {
            inv[m] = pos;
            continue;
        }
        const uint32_t q = end - 1;
        inv[m] = (double(pos) + double(q) + 1.0) * 0.5;
        if (end == kToneTableBytes) break;
        pos = q + 2;
    }

    // The extreme levels are extrapolated by mirroring the levels beside
    // them. The mirror source is kept inside 0 ... 255: a table whose lowest
    // used level lies above 127 (or highest below 128) has fewer levels on
    // the far side than it needs.
    inv[0] = inv[255] = 0.0;
    int lowest = -1;
    for (int m = 0; m < 256; ++m) {
        if (inv[m] != 0.0) {
            lowest = m;
            break;
        }
    }
    if (lowest >= 0 && lowest + 1 <= 255) {
        const int c = lowest + 1;
        for (int k = 1; k <= c; ++k) inv[c - k] = 2.0 * inv[c] - inv[std::min(c + k, 255)];
    }
    int highest = -1;
    for (int m = 255; m >= 0; --m) {
        if (inv[m] != 0.0) {
            highest = m;
            break;
        }
    }
    if (highest >= 1) {
        const int c = highest - 1;
        for (int k = 1; c + k <= 255; ++k) inv[c + k] = 2.0 * inv[c] - inv[std::max(c - k, 0)];
    }

    for (int m = 0; m < 256; ++m)
        inverse[m] = float(std::clamp(inv[m] - double(storedOffset), 0.0, 32767.0));
    *offset = float(storedOffset);
}
