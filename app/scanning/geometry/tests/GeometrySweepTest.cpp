// Every recalculation mode in every unit and lock family, over type-13
// input resolutions and a spread of crops, counts, sizes and resolutions,
// including empty and out-of-range fields. Under the sanitizers (with float
// division by zero and out-of-range conversions fatal) a zero divisor or a
// wrapped conversion fails the run; the checks below catch the rest.
#include "FilmGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "GeometryTestRequests.h"

namespace {

// A small deterministic generator, so that a failure repeats.
class Picker {
 public:
  template <typename T, size_t n>
  T From(const T (&values)[n]) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return values[(state_ >> 33) % n];
  }

 private:
  uint64_t state_ = 42;
};

const uint16_t kModes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 768, 0x400};
const uint16_t kInputResolutions[] = {0, 1, 337, 338, 675, 1350, 2700, 4000, 5399, 5400, 6000, 65535};
const uint16_t kCrops[] = {0, 1, 2, 63, 295, 333, 487, 495, 666, 990, 1000, 65535};
const uint16_t kResolutions[] = {0, 1, 35, 36, 300, 4000, 4001, 65535};
const uint16_t kMagnifications[] = {0, 1, 8, 100, 1800, 65535};
const uint16_t kPreviewResolutions[] = {675, 337, 1, 65535};
const uint32_t kCounts[] = {0, 1, 2, 100, 5328, 7920, 100000, 4294967295u};
const double kSizes[] = {-5.0, 0.0, 0.001, 0.0101, 0.5, 1.0, 35.7, 1000.0, 40000.0, 1e9};
const uint8_t kFlags[] = {0, 1};

bool Finite(const GeometryRequest& r) {
  for (int i = 0; i < 2; ++i)
    if (!std::isfinite(r.inputSize[i]) || !std::isfinite(r.outputSize[i]) || !std::isfinite(r.sizeMm[i]))
      return false;
  return true;
}

TEST(GeometrySweep, NoModeDividesByZeroOrLosesAPixel) {
  Picker pick;
  int runs = 0;
  for (uint16_t mode : kModes) {
    for (uint16_t centred : {uint16_t(0), uint16_t(kModeCentred)}) {
      for (uint16_t unit = 1; unit <= 6; ++unit) {
        for (int locks = 0; locks < 4; ++locks) {
          for (uint16_t input : kInputResolutions) {
            for (int sample = 0; sample < 16; ++sample) {
              GeometryRequest r = Type13Request(unit, input, uint16_t(mode | centred));
              r.inputLock = uint8_t(locks & 1);
              r.outputLock = uint8_t(locks >> 1);
              r.halfSizePreview = pick.From(kFlags);
              r.axisSwap = pick.From(kFlags);
              r.filmKind = pick.From(kFlags) ? 5 : 9;
              r.outputResolution = pick.From(kResolutions);
              r.magnification = pick.From(kMagnifications);
              r.previewResolution = pick.From(kPreviewResolutions);
              for (int i = 0; i < 2; ++i) {
                r.previewExtent[i] = pick.From(kCrops);
                r.cropSize[i] = pick.From(kCrops);
                r.cropOrigin[i] = pick.From(kCrops);
                r.inputSize[i] = pick.From(kSizes);
                r.outputSize[i] = pick.From(kSizes);
              }
              r.pixelWidth = pick.From(kCounts);
              r.pixelHeight = pick.From(kCounts);
              const bool hadPixels = r.pixelWidth > 0 && r.pixelHeight > 0;

              const int16_t result = ComputeScanGeometry(r);
              ++runs;
              SCOPED_TRACE(testing::Message() << "mode " << mode << " centred " << centred << " unit "
                                              << unit << " locks " << locks << " input " << input
                                              << " sample " << sample);
              ASSERT_TRUE(result >= -1 && result <= 1) << result;
              ASSERT_TRUE(Finite(r));
              if (hadPixels) {
                ASSERT_GT(r.pixelWidth, 0u);
                ASSERT_GT(r.pixelHeight, 0u);
              }
              if (mode != 0x400 && result != 0) {
                // A recalculation ran: its data size is that of its counts,
                // held at the field's largest value.
                const uint64_t bytes = uint64_t(r.pixelWidth) * r.pixelHeight * (r.filmKind == 5 ? 3 : 1);
                ASSERT_EQ(r.dataSize, bytes > 4294967295u ? 4294967295u : uint32_t(bytes));
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 100000);
}

}  // namespace
