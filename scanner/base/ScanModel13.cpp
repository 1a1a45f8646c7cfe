#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "ScanModel.h"

namespace tvx::base {
namespace {

constexpr uint32_t kLineBufferSizes[6] = {42624, 31681, 85248, 43200, 43200, 43200};
constexpr int kPlaneStride = CScanModel13::kCcdPixels;  // samples between planes (10,800 bytes)

}  // namespace

void CorrectPixels(uint16_t* pixels, const PixelReference& r) {
  for (int32_t i = 0; i < r.count; ++i)
    for (int c = 0; c < 4; ++c) {
      const int32_t dark = r.dark[c * r.count + i];
      const int32_t value = std::max(0, int32_t(pixels[4 * i + c]) - dark);
      const int64_t scaled = int64_t(value) * r.gain[c * r.count + i] / 16384;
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

int32_t CScanModel13::ImageAbility(int32_t formatBit, BaseImageAbility* a) {
  std::memset(a, 0, sizeof *a);
  if (formatBit != 1) return -1;
  a->full = TVXAbilityTriple{5328, 7920, 5400, 0};
  a->prescan = TVXAbilityTriple{666, 990, 675, 0};
  a->index = TVXAbilityTriple{666, 660, 675, 0};
  a->focusPixelsPerLine = 5328;
  a->focusLines = 7920;
  a->focusResolution = 5400;
  a->indexGapOther = 387;
  a->indexGapSixFrame = 10;
  return 0;
}

void CScanModel13::BufferSizes(uint32_t lineSizes[6], uint32_t* furtherSize) {
  std::memcpy(lineSizes, kLineBufferSizes, sizeof kLineBufferSizes);
  *furtherSize = kLineBufferSizes[0];
}

int32_t CScanModel13::ModelName(char* text) {
  const size_t length = std::strlen(kName) + 1;
  std::memcpy(text, kName, length);
  return int32_t(length);
}

int32_t CScanModel13::ReverseLines(int32_t kind, int32_t directionState) {
  return kind != 0 && kind != 3 && directionState == 2 ? 1 : 0;
}

int32_t CScanModel13::NextDirection(int32_t kind, int32_t previous) {
  if (kind < 0 || kind > 3) return 1;
  if (kind == 3) return 4;
  if (previous < 0) return 4;
  if (previous <= 1) return 2;
  if (previous == 2) return 1;
  return 4;
}

void CScanModel13::ExtractInfraredPlane(const uint16_t* line, uint16_t* plane) {
  for (int i = 0; i < kCcdPixels; ++i) plane[i] = line[4 * i + 3];
}

void CScanModel13::SplitLines(const uint16_t* second, const uint16_t* first, uint16_t* secondPlanes,
                              uint16_t* firstPlanes) {
  constexpr uint16_t kFloor = 0x4000;
  for (int i = 0; i < kCcdPixels; ++i)
    for (int c = 0; c < 4; ++c) firstPlanes[c * kPlaneStride + i] = first[4 * i + c];
  if (!second) return;
  for (int i = 0; i < kCcdPixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = second[4 * i + c];
      secondPlanes[c * kPlaneStride + i] = v < kFloor ? kFloor : v;
    }
}

void CScanModel13::FillExtInfo(const uint8_t* store, ScannerExtInfo* ext) {
  ext->edgeRampFormats = 0;
  for (int i = 0; i < 4; ++i) {
    ext->saturationTime[i] = store ? LoadLE16(store + 2 * i) : 0;
    ext->reserved12[i] = 0;
    ext->channelCodes[i] = uint8_t(i + 1);
    ext->reserved26[i] = uint8_t(i + 1);
    ext->referenceFactor[i] = 1.0;
  }
  ext->reserved24[0] = 5;
  ext->reserved24[1] = 6;
  ext->bottomUp = 0;
  ext->eightBitFinalScan = 1;
  ext->channelCount = 4;
  ext->focusSampleMode = 1;
  ext->reserved34 = 0;
  ext->postScanMove = 1;
  ext->bitsPerSampleCode = 4;
  ext->focusRange = 340;
}

void CScanModel13::ExposureAdjustments(int32_t six[6]) { std::memset(six, 0, 6 * sizeof(int32_t)); }

void CScanModel13::DefaultTriple(int16_t three[3]) { three[0] = three[1] = three[2] = 25; }

}  // namespace tvx::base
