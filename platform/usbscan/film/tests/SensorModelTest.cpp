#include "SensorModel.h"
#include "SyntheticFilm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tvx::film {
namespace {

// The white reference shows the sensor's own per-pixel pattern, which
// averaging fresh samples reveals ever more closely.
TEST(SensorModel, ReferenceLinesCarryThePixelPatternUnderFreshNoise) {
  const SensorModel sensor(42);
  std::vector<uint16_t> a(kCcdPixels * 4), b(kCcdPixels * 4);
  sensor.ReferenceLine(true, 4, 0, 0, a.data());
  sensor.ReferenceLine(true, 4, 0, 1, b.data());
  EXPECT_NE(a, b);

  std::vector<double> mean(kCcdPixels * 4, 0.0);
  const int samples = 16;
  for (int s = 0; s < samples; ++s) {
    sensor.ReferenceLine(true, 4, 3, uint32_t(s), a.data());
    for (size_t i = 0; i < a.size(); ++i) mean[i] += a[i] / double(samples);
  }
  double errOne = 0, errMean = 0, spread = 0;
  for (uint32_t p = 0; p < kCcdPixels; ++p) {
    const double want = sensor.dark(1, p) + sensor.white(1, p);
    errOne += std::fabs(b[p * 4 + 1] - want);
    errMean += std::fabs(mean[p * 4 + 1] - want);
    spread += std::fabs(want - (sensor.dark(1, 2700) + sensor.white(1, 2700)));
  }
  EXPECT_LT(errMean * 3, errOne);       // averaging 16 samples cuts the noise
  EXPECT_GT(spread / kCcdPixels, 300);  // a pattern worth calibrating away
  EXPECT_LT(errOne / kCcdPixels, 300);
}

TEST(SensorModel, DarkLineSitsLowWithBrightColumns) {
  const SensorModel sensor(5);
  std::vector<uint16_t> dark(kCcdPixels * 3);
  sensor.ReferenceLine(false, 3, 0, 0, dark.data());
  double sum = 0;
  for (uint32_t p = 0; p < kCcdPixels; ++p) sum += dark[p * 3];
  EXPECT_NEAR(sum / kCcdPixels, 700, 40);
  EXPECT_GT(sensor.dark(0, 487), sensor.dark(0, 486) + 200);
  for (uint16_t v : dark) ASSERT_LT(v, 1500);
  // White minus dark stays above the gain floor of 16,384 everywhere.
  for (int c = 0; c < 4; ++c)
    for (uint32_t p = 0; p < kCcdPixels; ++p) ASSERT_GT(sensor.white(c, p), 16384 * 2);
}

// Raw rows are dark + transmittance × white: averaging samples of a row
// gives back the noiseless transmittance through the column's pattern.
// Raw rows average to dark + transmittance × white of the CCD pixels under
// each window pixel: the frame centred on the CCD by default, or with its
// left edge over the CCD pixel the window names (the scanner's windows
// count from pixel 0, the APS adapter's from 552).
TEST(SensorModel, RawRowsAverageToTheFilmThroughThePattern) {
  FilmSpec spec;
  spec.seed = 3;
  SyntheticFilm film(spec);
  for (int32_t offset : {-1, 0, 552}) {
    SCOPED_TRACE(offset);
    WindowSpec ws{2700, 200, 400, 4};
    ws.ccdOffset = offset;
    FilmWindow w(film, ws);
    RowOptions clean;
    clean.sensor = false;
    std::vector<uint16_t> t(400 * 4), raw(400 * 4);
    std::vector<double> mean(400 * 4, 0.0);
    w.Rows(2, 1500, 1501, clean, t.data());
    const int samples = 32;
    for (int s = 0; s < samples; ++s) {
      RowOptions o;
      o.sampleIndex = uint32_t(s);
      w.Rows(2, 1500, 1501, o, raw.data());
      for (size_t i = 0; i < raw.size(); ++i) mean[i] += raw[i] / double(samples);
    }
    const uint32_t ccdOffset =
        offset < 0 ? (kCcdPixels - film.frameWidth5400()) / 2 : uint32_t(offset);
    for (uint32_t x = 0; x < 400; x += 37) {
      const uint32_t p = ccdOffset + (200 + x) * 2;
      for (int c = 0; c < 4; ++c) {
        const double d = (film.sensor().dark(c, p) + film.sensor().dark(c, p + 1)) / 2;
        const double wh = (film.sensor().white(c, p) + film.sensor().white(c, p + 1)) / 2;
        const double want = d + t[x * 4 + c] / 65535.0 * wh;
        EXPECT_NEAR(mean[x * 4 + c], want, 8 + 0.01 * want) << x << " " << c;
      }
    }
  }
}

// A film can sit on a given CCD: the simulated scanner's film and its
// reference reads share one sensor pattern.
TEST(SensorModel, FilmOnAGivenSensor) {
  FilmSpec spec;
  spec.seed = 3;
  spec.sensorSeed = 0x5CA77E5;
  const SensorModel sensor(0x5CA77E5);
  const SyntheticFilm film(spec);
  EXPECT_EQ(film.sensor().seed(), sensor.seed());
  for (uint32_t p : {0u, 487u, 5399u}) EXPECT_EQ(film.sensor().dark(2, p), sensor.dark(2, p));
  spec.sensorSeed = 0;
  EXPECT_NE(SyntheticFilm(spec).sensor().seed(), sensor.seed());
}

}  // namespace
}  // namespace tvx::film
