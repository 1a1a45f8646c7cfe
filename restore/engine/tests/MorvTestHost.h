// An in-memory host for the restoration library: planar 16-bit images
// behind the row callbacks, a counting allocator, a band-memory grant and a
// settable clock.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "MORVLib.h"
#include "MorvClock.h"

namespace morvtest {

struct HostImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;
  std::vector<uint16_t> samples;  // planar: channel, row, column
  int32_t failWrites = 0;         // non-zero: every write returns it
  int32_t failReads = 0;
  // Calls that succeed before the failures above begin.
  int32_t readsBeforeFailure = 0;
  int32_t writesBeforeFailure = 0;
  // Milliseconds each read or write takes: a slow host, which the engine's
  // other threads run ahead of.
  int32_t readDelayMs = 0;
  int32_t writeDelayMs = 0;
  int32_t reads = 0;
  int32_t writes = 0;
  int64_t rowsRead = 0;  // rows handed out by the reads, all told
  // The first and end row of every write that succeeded, in order.
  std::vector<std::pair<int32_t, int32_t>> writtenRows;

  HostImage() = default;
  HostImage(int32_t w, int32_t h, int32_t c)
      : width(w), height(h), channels(c), samples(static_cast<size_t>(w) * h * c) {}
  uint16_t& at(int32_t c, int32_t y, int32_t x) {
    return samples[(static_cast<size_t>(c) * height + y) * width + x];
  }
  MORVImageDesc Whole() {
    return MORVImageDesc{this, width, height, channels, width, 0, 0, height};
  }
  MORVImageDesc Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return MORVImageDesc{this, width, height, channels, right, left, top, bottom};
  }
};

struct Allocator {
  std::map<void*, uint32_t> live;
  int32_t allocations = 0;
  int32_t failAfter = -1;  // allocations to grant before failing (-1: never)
  uint64_t peakBytes = 0;
  uint64_t liveBytes = 0;
};

struct Clock {
  uint32_t now = 0;
  uint32_t step = 1;  // added on every read
};

// The process-wide host the callbacks reach.
Allocator& TheAllocator();
Clock& TheClock();
struct Grant {
  int32_t result = 0;
  int32_t choice = 1;  // 0 minimum, 1 preferred, 2 maximum, 3 minimum - 1
  uint32_t minimum = 0, preferred = 0, maximum = 0;
};
Grant& TheGrant();

void InstallClock();
void ResetHost();

int32_t TVX_CDECL ReadRows(const MORVRect* rect, uint16_t* samples, void* hostImage);
int32_t TVX_CDECL WriteRows(const MORVRect* rect, const uint16_t* samples, void* hostImage);
int32_t TVX_CDECL Alloc(void** block, uint32_t size);
int32_t TVX_CDECL Free(void* block);
int32_t TVX_CDECL BandMemory(uint32_t minimum, uint32_t preferred, uint32_t maximum,
                             uint32_t* granted);

// Settings with the callbacks and the basic fields filled in.
MORVSettings BaseSettings(int32_t pass);

// A deterministic 16-bit test pattern.
void FillPattern(HostImage& image, uint32_t seed, uint16_t maxLevel = 65535);

}  // namespace morvtest
