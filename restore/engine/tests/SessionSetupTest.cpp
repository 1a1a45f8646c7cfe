// The set-up decisions of a session, apart from a host: the engine variant
// a statistics request selects, the statistics image's size, bytes and the
// rows that hold the blob's fixed part, and the band memory asked of the
// host.
#include <gtest/gtest.h>

#include <climits>

#include "MorvCore.h"
#include "SessionSetup.h"

namespace {

TEST(SessionSetup, StatisticsVariantsSelectOneFlag) {
  const struct {
    int32_t variant;
    int32_t flags[4];
  } cases[] = {
      {0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {3, {0, 0, 1, 0}}, {2, {0, 0, 0, 1}},
      {4, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    int32_t flags[4] = {7, 7, 7, 7};
    morv::SelectStatisticsVariant(c.variant, flags);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], c.flags[i]) << "variant " << c.variant << ", flag " << i;
  }
}

TEST(SessionSetup, StatisticsImageHoldsTheBlob) {
  const struct {
    uint32_t blob;
    int32_t width, rows;
  } cases[] = {
      {3708, 100, 19},   // 18 rows hold 3,600 bytes
      {3708, 1854, 1},   // one row exactly
      {3709, 1854, 2},
      {100000, 512, 98},
  };
  for (const auto& c : cases) {
    const int32_t rows = morv::StatisticsImageRows(c.blob, c.width);
    EXPECT_EQ(rows, c.rows) << c.blob << " bytes, " << c.width << " wide";
    EXPECT_GE(2ull * c.width * rows, c.blob);
    EXPECT_LT(2ull * c.width * (rows - 1), c.blob);
  }
}

TEST(SessionSetup, BlobFixedPartRows) {
  // The whole width, from row `top` down.
  const auto image = [](int32_t width, int32_t height, int32_t planes, int32_t top) {
    return MORVImageDesc{nullptr, width, height, planes, width, 0, top, height};
  };
  const struct {
    const char* name;
    MORVImageDesc e;
    int32_t result;
    uint32_t rows, bytes;
  } cases[] = {
      {"one plane", image(100, 19, 1, 0), 0, 19, 3800},
      {"every plane is read", image(100, 40, 3, 0), 0, 19, 11400},
      {"no planes count as one", image(100, 40, 0, 0), 0, 19, 3800},
      {"a row short", image(100, 18, 1, 0), MORV_ERR_BLOB, 0, 0},
      {"rows past the largest row", image(100, 40, 1, INT32_MAX - 10), MORV_ERR_BLOB, 0, 0},
      {"no width", image(0, 40, 1, 0), MORV_ERR_BLOB, 0, 0},
      {"too wide", image(16385, 40, 1, 0), MORV_ERR_BLOB, 0, 0},
      {"planes beyond 4 GB", image(16384, 16384, 0x7FFFFFFF, 0), MORV_ERR_BLOB, 0, 0},
  };
  for (const auto& c : cases) {
    morv::BlobFixedRead read;
    EXPECT_EQ(morv::PlanBlobFixedRead(c.e, &read), c.result) << c.name;
    EXPECT_EQ(read.rows, c.rows) << c.name;
    EXPECT_EQ(read.bytes, c.bytes) << c.name;
    if (c.result == 0) {
      EXPECT_GE(read.rows * 2u * uint32_t(c.e.width), kMorvBlobFixedSize) << c.name;
    }
  }
}

TEST(SessionSetup, StatisticsImageBytesOfEveryPlane) {
  const struct {
    int32_t width, height, planes;
    uint64_t least;
    bool fits;
    uint64_t plane, all;
  } cases[] = {
      {16, 240, 1, 3708, true, 7680, 7680},
      {16, 240, 3, 3708, true, 7680, 23040},    // the host reads every plane
      {16, 240, 0, 3708, true, 7680, 7680},     // no planes count as one
      {16, 115, 1, 3708, false, 0, 0},          // 3,680 bytes: short of the blob
      {-16, 240, 1, 0, true, 0, 0},             // a negative side holds nothing
      {16384, 16384, 8, 3708, false, 0, 0},     // past 4 GB
  };
  for (const auto& c : cases) {
    MORVImageDesc image{};
    image.width = c.width;
    image.height = c.height;
    image.samplesPerPixel = c.planes;
    uint64_t plane = 0, all = 0;
    EXPECT_EQ(morv::StatisticsImageBytes(image, c.least, &plane, &all), c.fits) << c.width << " x " << c.height;
    EXPECT_EQ(plane, c.plane) << c.width << " x " << c.height;
    EXPECT_EQ(all, c.all) << c.width << " x " << c.height;
  }
}

TEST(SessionSetup, BandMemoryAskedAndGranted) {
  const struct {
    int32_t columns, rows;
    uint64_t extra;
    bool statistics;
    uint64_t minimum, preferred, maximum;
  } cases[] = {
      // One band of 3,600-byte rows: 96 at least, a quarter of 400, all 400.
      {600, 400, 1000, true, 346600, 361000, 1441000},
      // Two bands; below 388 rows a band prefers its least.
      {100, 387, 0, false, 115200, 115200, 464400},
      // An area lower than the least a band takes.
      {64, 48, 0, false, 73728, 73728, 73728},
  };
  for (const auto& c : cases) {
    const morv::BandMemoryRequest r = morv::PlanBandMemory(c.columns, c.rows, c.extra, c.statistics);
    EXPECT_EQ(r.minimum, c.minimum) << c.columns << " x " << c.rows;
    EXPECT_EQ(r.preferred, c.preferred) << c.columns << " x " << c.rows;
    EXPECT_EQ(r.maximum, c.maximum) << c.columns << " x " << c.rows;
    EXPECT_EQ(morv::BandRowsOf(r, uint32_t(c.minimum), c.extra), 96) << "the least grant";
  }
  // A grant between the least and the most: each band takes whole rows of it.
  const morv::BandMemoryRequest r = morv::PlanBandMemory(100, 387, 500, false);
  EXPECT_EQ(morv::BandRowsOf(r, 500 + 2 * 600 * 200 + 1199, 500), 200);
}

}  // namespace
