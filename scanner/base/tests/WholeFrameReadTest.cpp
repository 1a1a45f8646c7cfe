// A whole 35 mm frame at 5,400 dpi with the infrared channel, read end to
// end through the image-read action against the simulated scanner, as the
// scanner library asks for a final scan: the scanner object opened without a
// stored calibration, so the first read calibrates for real. The delivered
// planes are compared with the frame the simulator scanned, and written (a
// quarter of the size, 8-bit) beside the clean picture, so that they can be
// looked at:
//   whole-frame-rgb.ppm, whole-frame-ir.pgm       what the read delivered
//   whole-frame-clean-rgb.ppm, whole-frame-clean-ir.pgm   the film without
//                                                  dust, grain or sensor
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLayer.h"
#include "DataFolder.h"
#include "ModelOps.h"
#include "ScannerObject.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "SyntheticFilm.h"

namespace tvx::base {
namespace whole_frame_read_test {
namespace {

namespace sim = tvx::usbscan::sim;

constexpr uint8_t kSixFrameStrip = 2;
constexpr int kReduce = 4;       // pixels and lines averaged into one
constexpr int kChannels = 4;     // red, green, blue, infrared


// Sums of kReduce x kReduce blocks of 16-bit samples, per channel.
class ReducedImage {
 public:
  ReducedImage(uint32_t width, uint32_t height)
      : width_(width / kReduce), height_(height / kReduce),
        sums_(size_t(width_) * height_ * kChannels, 0) {}

  void AddLine(uint32_t line, const uint16_t* samples, uint32_t pixels) {
    const uint32_t row = line / kReduce;
    if (row >= height_) return;
    double* out = &sums_[size_t(row) * width_ * kChannels];
    for (uint32_t p = 0; p < pixels && p / kReduce < width_; ++p)
      for (int c = 0; c < kChannels; ++c) out[(p / kReduce) * kChannels + c] += samples[p * kChannels + c];
  }
  double At(uint32_t x, uint32_t y, int c) const {
    return sums_[(size_t(y) * width_ + x) * kChannels + c] / (kReduce * kReduce);
  }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Written stretched between the channel's 0.5 and 99.5 percentiles.
  void Write(const std::string& rgbPath, const std::string& irPath) const {
    auto range = [&](int c, double* lo, double* hi) {
      std::vector<double> v;
      v.reserve(size_t(width_) * height_);
      for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x) v.push_back(At(x, y, c));
      std::sort(v.begin(), v.end());
      *lo = v[v.size() / 200];
      *hi = v[v.size() - 1 - v.size() / 200];
      if (*hi <= *lo) *hi = *lo + 1;
    };
    double lo[kChannels], hi[kChannels];
    for (int c = 0; c < kChannels; ++c) range(c, &lo[c], &hi[c]);
    auto level = [&](uint32_t x, uint32_t y, int c) {
      const double v = (At(x, y, c) - lo[c]) / (hi[c] - lo[c]) * 255.0;
      return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    };
    if (FILE* f = std::fopen(rgbPath.c_str(), "wb")) {
      std::fprintf(f, "P6\n%u %u\n255\n", width_, height_);
      for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x)
          for (int c = 0; c < 3; ++c) std::fputc(level(x, y, c), f);
      std::fclose(f);
    }
    if (FILE* f = std::fopen(irPath.c_str(), "wb")) {
      std::fprintf(f, "P5\n%u %u\n255\n", width_, height_);
      for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x) std::fputc(level(x, y, 3), f);
      std::fclose(f);
    }
  }

 private:
  uint32_t width_, height_;
  std::vector<double> sums_;
};

// Pearson correlation of one channel of two reduced images.
double Correlation(const ReducedImage& a, const ReducedImage& b, int c) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const double n = double(a.width()) * a.height();
  for (uint32_t y = 0; y < a.height(); ++y)
    for (uint32_t x = 0; x < a.width(); ++x) {
      const double u = a.At(x, y, c), v = b.At(x, y, c);
      sa += u;
      sb += v;
      saa += u * u;
      sbb += v * v;
      sab += u * v;
    }
  const double cov = sab - sa * sb / n;
  const double den = std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  return den > 0 ? cov / den : 0;
}

struct Delivery {
  ReducedImage* image = nullptr;
  uint32_t lines = 0;
  uint32_t pixels = 0;
  int channels = 0;
  int lastBlock = 0;
  bool inOrder = true;
};

int32_t TVX_CDECL TakeLine(int32_t, void* record, intptr_t user) {
  auto* d = reinterpret_cast<Delivery*>(user);
  const auto* s = static_cast<const TVXStatusRecord*>(record);
  if (!s->hasData) return 0;
  if (s->firstLine != int32_t(d->lines)) d->inOrder = false;
  d->pixels = uint32_t(s->pixelsPerLine);
  d->channels = s->channels;
  d->lastBlock = s->lastBlock;
  d->image->AddLine(uint32_t(s->firstLine), static_cast<const uint16_t*>(s->pixels), d->pixels);
  ++d->lines;
  return 0;
}

class WholeFrameRead : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    testing::SimulatedDevice::SetUp();
    sim::SetHolder(0, kSixFrameStrip, 6);
  }
  void TearDown() override {
    TVXBaseDeleteScanner(0);
    testing::SimulatedDevice::TearDown();
  }
};

TEST_F(WholeFrameRead, At5400DpiWithInfraredLooksLikeTheFilm) {
  // No stored calibration: the first read calibrates and writes its files.
  testing::DataFolder data;
    ASSERT_EQ(TVXBaseNewScanner(0, &testing::HeapHost()), 0);

  const film::SyntheticFilm& film = sim::HolderFilm(0);
  const film::FrameSize frame = film.FrameSizeAt(5400);
  TVXImageReadParams p{};
  p.readKind = TVX_READ_FINAL;
  p.filmFormatBit = 1;
  p.filmKind = 6;  // colour negative
  p.frameNumber = 1;
  p.width = int32_t(frame.width);
  p.height = int32_t(frame.height);
  p.resolution = 5400;
  p.bytesPerSample = 2;
  p.channelMode = TVX_CHANNELS_RGB_INFRARED;
  p.multiSampleCount = 1;
  for (int c = 0; c < 4; ++c) {
    p.exposureFactor[c] = 1.0;
    p.exposureLimit[c] = 10.0;
  }
  p.focusPosition = TVX_FOCUS_DEFAULT;

  ReducedImage read(frame.width, frame.height);
  Delivery d;
  d.image = &read;
  const TVXActionRecord action{TVX_ACTION_IMAGE_READ, &p, TakeLine, reinterpret_cast<intptr_t>(&d)};
  ASSERT_EQ(TVXBaseAction(0, &action), 0);
  EXPECT_EQ(d.lines, frame.height);
  EXPECT_EQ(d.pixels, frame.width);
  EXPECT_EQ(d.channels, 4);
  EXPECT_EQ(d.lastBlock, 1);
  EXPECT_TRUE(d.inOrder);
  EXPECT_FALSE(sim::Reserved(0));
  // The calibration of the first read left its four files.
  for (const CalibrationFileSpec& spec : kCalibrationFiles)
    EXPECT_FALSE(testing::ReadBytes(data.File(spec.name)).empty()) << spec.name;

  // The clean picture of the same frame under the same window.
  film::WindowSpec spec = sim::ImageWindow(sim::Snapshot(0), film);
  spec.width = frame.width;
  spec.channels = kChannels;
  film::FilmWindow window(film, spec);
  ReducedImage clean(frame.width, frame.height);
  std::vector<uint16_t> row(size_t(frame.width) * kChannels);
  film::RowOptions options;
  options.defects = false;
  options.sensor = false;
  for (uint32_t y = 0; y < frame.height; ++y) {
    window.Rows(1, y, y + 1, options, row.data());
    clean.AddLine(y, row.data(), frame.width);
  }

  read.Write("whole-frame-rgb.ppm", "whole-frame-ir.pgm");
  clean.Write("whole-frame-clean-rgb.ppm", "whole-frame-clean-ir.pgm");

  // Raw sensor data (the device leaves shading to the host) with grain,
  // dust and noise still follows the picture closely in every colour; the
  // infrared channel, nearly flat apart from the red dye's leakage, is
  // checked against the clean infrared more loosely.
  for (int c = 0; c < 3; ++c) EXPECT_GT(Correlation(read, clean, c), 0.95) << "channel " << c;
  EXPECT_GT(Correlation(read, clean, 3), 0.5);
}

}  // namespace
}  // namespace whole_frame_read_test
}  // namespace tvx::base
