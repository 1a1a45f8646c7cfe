// A program's callback that records every call of a scan action (and can
// cancel at a given one), and scan parameter blocks as the programs fill
// them. Free of the test framework, so that the scanner library's tools
// drive scans as the tests do.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "TVXLib.h"

namespace tvx::scanlib::testing {

// FNV-1a over bytes: rows compared by their hashes.
inline uint64_t HashBytes(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  return hash;
}

struct ScanRecorder {
  struct Block {
    int32_t state;
    uint8_t percent;
    int16_t total, current;
    uint8_t last;
    int32_t first, width, lines;
    uint8_t bytes, channels;
    uint64_t hash;
  };
  std::vector<Block> blocks;
  std::vector<int32_t> statusStates;   // calls without data
  std::vector<uint8_t> percents;       // of every status record, in order
  int calls = 0;
  int cancelAt = 0;                    // answer non-zero at this call (1-based)
  size_t cancelAtBlock = 0;            // or at this data block (1-based)
  std::function<void(const TVXStatusRecord&)> onData;
  std::function<void(TVXFocusRecord&)> onFocus;  // a focus run's records
  std::function<void()> onStatus;                // calls without data

  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    auto* r = reinterpret_cast<ScanRecorder*>(user);
    ++r->calls;
    if (r->onFocus) {
      r->onFocus(*static_cast<TVXFocusRecord*>(record));
    } else {
      const auto* s = static_cast<const TVXStatusRecord*>(record);
      r->percents.push_back(s->percent);
      if (s->hasData && s->state != TVX_STATE_FOCUS) {
        const size_t bytes = size_t(s->pixelsPerLine) * s->lineCount * s->channels * s->bytesPerSample;
        r->blocks.push_back({s->state, s->percent, s->totalCount, s->currentCount, s->lastBlock, s->firstLine,
                             s->pixelsPerLine, s->lineCount, s->bytesPerSample, s->channels,
                             HashBytes(s->pixels, bytes)});
        if (r->onData) r->onData(*s);
      } else {
        r->statusStates.push_back(s->state);
        if (r->onStatus) r->onStatus();
      }
    }
    const bool blockReached = r->cancelAtBlock && r->blocks.size() == r->cancelAtBlock;
    return (r->cancelAt && r->calls == r->cancelAt) || blockReached ? 1 : 0;
  }
  TVXActionRecord Action(int32_t code, void* params) {
    return TVXActionRecord{code, params, Callback, reinterpret_cast<intptr_t>(this)};
  }
};

// A block as the programs fill it for a colour negative of the 35 mm strip.
inline TVXScanParams ScanParams(int32_t code, int16_t frame) {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.bytesPerSample = 1;
  if (code != TVX_ACTION_FINAL_SCAN) {
    p.width = 666;
    p.height = 990;
    p.resolution = 675;
  }
  p.sampleCount = 1;
  return p;
}

}  // namespace tvx::scanlib::testing
