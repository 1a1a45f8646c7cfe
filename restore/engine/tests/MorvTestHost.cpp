/*
 * Implements the host side of the library's callbacks for the tests. BaseSettings puts the
 * callbacks into a settings record; the row callbacks then work on the HostImage passed as
 * hostImage, while allocation, band memory and the tick source use process-wide objects that tests
 * adjust to provoke failures or choose a grant. ResetHost returns those objects to their defaults
 * and belongs before each test that depends on them.
 */
#include "MorvTestHost.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace morvtest {

Allocator& TheAllocator() {
  static Allocator a;
  return a;
}

Clock& TheClock() {
  static Clock c;
  return c;
}

Grant& TheGrant() {
  static Grant g;
  return g;
}

namespace {
// Time moves only when it is read: after a reset the first read returns 1, and a step of 0 freezes
// the clock.
uint32_t TickFromTestClock(void*) {
  Clock& c = TheClock();
  c.now += c.step;
  return c.now;
}
}  // namespace

void InstallClock() { morv::SetTickSource(TickFromTestClock, nullptr); }

// Blocks still live are forgotten, not freed, and Free would then answer 99 for them, so check for
// leaks before calling this.
void ResetHost() {
  TheAllocator() = Allocator{};
  TheClock() = Clock{};
  TheGrant() = Grant{};
  InstallClock();
}

int32_t TVX_CDECL ReadRows(const MORVRect* rect, uint16_t* samples, void* hostImage) {
  HostImage& image = *static_cast<HostImage*>(hostImage);
  ++image.reads;
  // The call has already been counted, so readsBeforeFailure = 2 lets two reads through and fails
  // the third.
  if (image.failReads && image.reads > image.readsBeforeFailure) return image.failReads;
  if (image.readDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(image.readDelayMs));
  if (rect->left < 0 || rect->top < 0 || rect->right > image.width ||
      rect->bottom > image.height || rect->left > rect->right || rect->top > rect->bottom) {
    return 77;  // the library asked for rows outside the image
  }
  image.rowsRead += rect->bottom - rect->top;
  // Samples are packed without row padding, channel after channel: for a rectangle of 2 rows by 3
  // columns, channel 1 starts at index 6.
  size_t k = 0;
  for (int32_t c = 0; c < image.channels; ++c) {
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      for (int32_t x = rect->left; x < rect->right; ++x) samples[k++] = image.at(c, y, x);
    }
  }
  return 0;
}

int32_t TVX_CDECL WriteRows(const MORVRect* rect, const uint16_t* samples, void* hostImage) {
  HostImage& image = *static_cast<HostImage*>(hostImage);
  ++image.writes;
  if (image.failWrites && image.writes > image.writesBeforeFailure) return image.failWrites;
  if (image.writeDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(image.writeDelayMs));
  if (rect->left < 0 || rect->top < 0 || rect->right > image.width ||
      rect->bottom > image.height || rect->left > rect->right || rect->top > rect->bottom) {
    return 78;
  }
  size_t k = 0;
  for (int32_t c = 0; c < image.channels; ++c) {
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      for (int32_t x = rect->left; x < rect->right; ++x) image.at(c, y, x) = samples[k++];
    }
  }
  // Failed writes return before this point, so writes can exceed the number of entries here.
  image.writtenRows.emplace_back(rect->top, rect->bottom);
  return 0;
}

int32_t TVX_CDECL Alloc(void** block, uint32_t size) {
  Allocator& a = TheAllocator();
  // Compares with the allocations granted since the reset; freeing a block does not make room for
  // another.
  if (a.failAfter >= 0 && a.allocations >= a.failAfter) return 1;
  // A request for 0 bytes still takes one, so that the block has an address of its own to be
  // tracked by.
  void* p = std::malloc(size ? size : 1);
  if (!p) return 1;
  // The library must clear what it needs cleared itself.
  std::memset(p, 0xA5, size);
  ++a.allocations;
  a.live[p] = size;
  a.liveBytes += size;
  if (a.liveBytes > a.peakBytes) a.peakBytes = a.liveBytes;
  *block = p;
  return 0;
}

int32_t TVX_CDECL Free(void* block) {
  Allocator& a = TheAllocator();
  auto it = a.live.find(block);
  if (it == a.live.end()) return 99;  // not one of ours, or freed twice
  a.liveBytes -= it->second;
  a.live.erase(it);
  std::free(block);
  return 0;
}

int32_t TVX_CDECL BandMemory(uint32_t minimum, uint32_t preferred, uint32_t maximum,
                             uint32_t* granted) {
  Grant& g = TheGrant();
  g.minimum = minimum;
  g.preferred = preferred;
  g.maximum = maximum;
  // A refusal leaves *granted untouched, but the requested sizes are already recorded for the test
  // to inspect.
  if (g.result) return g.result;
  switch (g.choice) {
    case 0: *granted = minimum; break;
    case 2: *granted = maximum; break;
    case 3: *granted = minimum - 1; break;
    default: *granted = preferred; break;
  }
  return 0;
}

MORVSettings BaseSettings(int32_t pass) {
  MORVSettings s{};
  s.length = MORV_SETTINGS_SIZE;
  s.colourLayout = 1;
  s.mustBeOne = 1;
  s.bitsPerSample = 16;
  s.resolution = 2820;
  s.readRowsProc = ReadRows;
  s.writeRowsProc = WriteRows;
  s.allocProc = Alloc;
  s.freeProc = Free;
  s.bandMemoryProc = BandMemory;
  s.passSelector = pass;
  return s;
}

void FillPattern(HostImage& image, uint32_t seed, uint16_t maxLevel) {
  uint32_t state = seed;
  for (auto& s : image.samples) {
    // The low bits of such a generator repeat after short periods, so they are shifted out. With
    // maxLevel 4095 the remainder is taken by 4096, which makes 4095 itself reachable.
    state = state * 1664525u + 1013904223u;
    s = static_cast<uint16_t>((state >> 8) % (static_cast<uint32_t>(maxLevel) + 1));
  }
}

}  // namespace morvtest
