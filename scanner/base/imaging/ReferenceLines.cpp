#include "ReferenceLines.h"

#include <algorithm>

namespace tvx::base {
namespace {

constexpr int32_t kGainOfOne = 16384;  // a gain of 1.0
// Kind 1 windows average this many CCD pixels into one.
constexpr int kKindOneGroup = 8;
constexpr int32_t kAveragedKind = 1;

// The group of CCD pixels averaged into one sample before resampling.
int GroupOf(const ReferenceWindow& window, const ReferenceSensor& sensor) {
  if (window.kind == kAveragedKind) return kKindOneGroup;
  return sensor.resolution / 4 < window.resolution ? 1 : 2;
}

// Averaged samples a line is reduced to before resampling: a multiple of 4,
// never none.
uint32_t ReducedCount(const ReferenceWindow& window, const ReferenceSensor& sensor) {
  const uint64_t n = uint64_t(sensor.resolution / uint32_t(GroupOf(window, sensor))) * window.width / window.resolution;
  return uint32_t(std::max<uint64_t>((n + 3) / 4 * 4, 4));
}

uint32_t StartInCcdPixels(const ReferenceWindow& window, const ReferenceSensor& sensor) {
  const uint64_t start = uint64_t(window.x) * sensor.resolution / window.resolution;
  return start > sensor.largestFrameWidth ? 0 : uint32_t(start);
}

// `count` means of `group` samples from `start` of a line; where the line
// ends first, the last mean (or the line's last sample) stands for the rest.
void AverageFrom(const uint16_t* line, uint32_t lineSamples, uint32_t start, uint32_t count, int group,
                 uint16_t* out) {
  const uint32_t available = start < lineSamples ? lineSamples - start : 0;
  const uint64_t wanted = uint64_t(count) * uint32_t(group);
  const int made = available ? AverageSamples(line + start, int(std::min<uint64_t>(wanted, available)), group, out) : 0;
  const uint16_t fill = made ? out[made - 1] : (lineSamples ? line[lineSamples - 1] : 0);
  std::fill(out + made, out + count, fill);
}

// The four lines of one reference (dark or white) for the window.
void CutLines(const uint16_t* colour, const uint16_t* infrared, uint32_t lineSamples, const ReferenceWindow& window,
              const ReferenceSensor& sensor, uint16_t* out, uint16_t* scratch) {
  const uint32_t start = StartInCcdPixels(window, sensor);
  const uint16_t* lines[4] = {colour, colour + lineSamples, colour + 2 * size_t(lineSamples), infrared};
  if (window.resolution == sensor.resolution) {
    const int group = window.kind == kAveragedKind ? kKindOneGroup : 1;
    for (int c = 0; c < 4; ++c) AverageFrom(lines[c], lineSamples, start, window.width, group, out + size_t(c) * window.width);
    return;
  }
  const int group = GroupOf(window, sensor);
  const uint32_t reduced = ReducedCount(window, sensor);
  for (int c = 0; c < 4; ++c) AverageFrom(lines[c], lineSamples, start, reduced, group, scratch + size_t(c) * reduced);
  ResampleLine(scratch, int(reduced), int(window.width), out);
}

// Lines made longer than their source (kind 1 windows above the resolution
// of their groups): target sample k covers the source from k x S / T to
// (k + 1) x S / T, which is at most two source samples, each weighted by
// the part of it the target covers. The reduction's running sums cannot
// serve here: once a source sample outlasts a target sample they weigh it
// negatively, and at twice the length they divide 0 by 0. Positions are in
// 1/T of a source sample, so the weights are exact.
void StretchLines(const uint16_t* source, int S, int T, uint16_t* target) {
  for (int c = 0; c < 4; ++c) {
    const uint16_t* src = source + int64_t(c) * S;
    uint16_t* dst = target + int64_t(c) * T;
    for (int k = 0; k < T; ++k) {
      const int64_t from = int64_t(k) * S;
      const int64_t to = from + S;
      const int64_t j = from / T;
      const int64_t boundary = (j + 1) * T;
      if (to <= boundary) {
        dst[k] = src[j];
      } else {
        // Here boundary < to <= S x T, so sample j + 1 lies in the line.
        dst[k] = uint16_t(((boundary - from) * src[j] + (to - boundary) * src[j + 1]) / S);
      }
    }
  }
}

}  // namespace

void CorrectPixels(uint16_t* pixels, const PixelReference& r) {
  for (int32_t i = 0; i < r.count; ++i)
    for (int c = 0; c < 4; ++c) {
      const int32_t dark = r.dark[c * r.count + i];
      const int32_t value = std::max(0, int32_t(pixels[4 * i + c]) - dark);
      const int64_t scaled = int64_t(value) * r.gain[c * r.count + i] / kGainOfOne;
      pixels[4 * i + c] = uint16_t(std::clamp<int64_t>(scaled, 0, 65535));
    }
}

int AverageSamples(const uint16_t* in, int count, int group, uint16_t* out) {
  if (group <= 0) return 0;
  const int made = count / group;
  for (int i = 0; i < made; ++i) {
    uint32_t sum = 0;
    for (int k = 0; k < group; ++k) sum += in[i * group + k];
    out[i] = uint16_t(sum / uint32_t(group));
  }
  return made;
}

void ResampleLine(const uint16_t* source, int S, int T, uint16_t* target) {
  if (S <= 0 || T <= 0) return;
  if (T > S) {
    StretchLines(source, S, T, target);
    return;
  }
  const int64_t a = int64_t(T) * 10000 / S;
  for (int c = 0; c < 4; ++c) {
    const uint16_t* src = source + int64_t(c) * S;
    uint16_t* dst = target + int64_t(c) * T;
    dst[0] = src[0];
    int made = 1;
    int64_t pos = a;
    int64_t w = 0;
    double v = 0;
    int p = S > 1 ? 1 : 0;
    while (made < T) {
      const double sample = src[p];
      if (pos >= 10000) {
        const int64_t r = pos - 10000;
        dst[made++] = uint16_t((v + double(10000 - r) * sample) / double(w + 10000 - r));
        v = double(r) * sample;
        w = r;
        pos = r;
      } else {
        v += 10000.0 * sample;
        w += 10000;
      }
      pos += a;
      if (p < S - 1) ++p;
    }
  }
}

size_t ReferenceScratchSamples(const ReferenceWindow& window, const ReferenceSensor& sensor) {
  if (!window.resolution || !sensor.resolution || window.resolution == sensor.resolution) return 0;
  return 4 * size_t(ReducedCount(window, sensor));
}

bool CopyReferenceLines(const ReferenceWindow& window, const ReferenceStore& store, const ReferenceSensor& sensor,
                        uint16_t* darkOut, uint16_t* whiteOut, uint16_t* scratch) {
  if (!window.width || !window.resolution || !sensor.resolution || !store.lineSamples) return false;
  if (!store.darkColour || !store.darkInfrared || !store.whiteColour || !store.whiteInfrared) return false;
  if (!darkOut || !whiteOut || (ReferenceScratchSamples(window, sensor) && !scratch)) return false;
  CutLines(store.darkColour, store.darkInfrared, store.lineSamples, window, sensor, darkOut, scratch);
  CutLines(store.whiteColour, store.whiteInfrared, store.lineSamples, window, sensor, whiteOut, scratch);
  return true;
}

}  // namespace tvx::base
