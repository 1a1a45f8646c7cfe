#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "EngineState.h"
#include "MorvCore.h"

namespace statistics_blob_test {
namespace {

using morv::Core;

// Core state of a configured statistics pass with a downsized image of
// 124 x 100 (1000 x 800 at 2820 ppi gives 248 x 200; at 5400 ppi 124 x 100).
void Configure(uint16_t resolution, uint8_t bits = 8) {
  InitMORVCore(12, 1, 0);
  MorvImageInfoRecord info{};
  info.channels = 3;
  info.bitsPerSample = bits;
  info.levelCount = 1u << bits;
  info.width = 1000;
  info.height = 800;
  info.resolution = resolution;
  InitMORVImageNormalize(&info, 0);
}

void StoreFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  tvx::StoreLE32(p, bits);
}

TEST(StatisticsBlob, Sizes) {
  Configure(5400);
  for (uint32_t kind : {0u, 1u, 2u, 3u, 10u, 7u}) {
    EXPECT_EQ(SizeofNormalizeStatistics(kind, 1), 3708u) << kind;
  }
  const uint32_t area = 124 * 100;
  EXPECT_EQ(SizeofNormalizeStatistics(0, 0), 3708u + (256 + area) * 3 * 4);
  EXPECT_EQ(SizeofNormalizeStatistics(10, 0), 3708u + (256 + area) * 3 * 4);
  EXPECT_EQ(SizeofNormalizeStatistics(1, 0), 3708u + 3 * 256 * 4);
  EXPECT_EQ(SizeofNormalizeStatistics(2, 0), 3708u + area * 3 * 4);
  EXPECT_EQ(SizeofNormalizeStatistics(3, 0), 3708u + 2 * area);
  EXPECT_EQ(SizeofNormalizeStatistics(7, 0), 3708u);
}

TEST(StatisticsBlob, RoundTripOfTheFixedPartAndTheTables) {
  Configure(2820);
  std::vector<float> tables(3 * 256), image(248 * 200 * 3);
  for (size_t i = 0; i < tables.size(); ++i) tables[i] = static_cast<float>(i) * 0.5f;
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<float>(i % 977);
  for (int c = 0; c < 3; ++c) Core().image.levelTables[c] = tables.data() + 256 * c;
  Core().image.downsized = image.data();
  Core().image.gains[1] = 1.25f;
  Core().image.leakage[5] = -0.5f;
  Core().image.grainArrays[2][288] = 7.0f;
  SetKAPAdjustment(0.4f);
  SetULW_DH_Adjustment(255);
  auto maskValue = [](float r, float, float) { return r; };
  Core().params.ulw.maskValue = maskValue;

  std::vector<uint8_t> blob(SizeofNormalizeStatistics(0, 0));
  GetNormalizeStatistics(blob.data(), 0, 0);
  EXPECT_EQ(tvx::LoadLE32(blob.data()), 0x40400000u);  // 3.0
  EXPECT_EQ(tvx::LoadLE16(blob.data() + 3552), 12);
  // The function address is stored as 0 (offset 48 of the shadow/highlight
  // record, which starts at 68 of the parameter record).
  EXPECT_EQ(tvx::LoadLE32(blob.data() + 3552 + 68 + 48), 0u);

  ClearNormalizeStatistics();
  EXPECT_EQ(Core().image.levelTables[0], nullptr);
  EXPECT_EQ(Core().params.coreMode, 0);
  EXPECT_FLOAT_EQ(Core().params.grayGains[0], 1.0f);  // kept
  // A blob never installs a code address: a damaged or crafted one would
  // otherwise choose what the engine calls.
  std::vector<uint8_t> crafted = blob;
  tvx::StoreLE32(crafted.data() + 3552 + 68 + 48, 0x41414141u);
  Core().params.ulw.maskValue = maskValue;
  ASSERT_EQ(SetNormalizeStatisticsChecked(crafted.data(), crafted.size(), 0, 0), 0);
  EXPECT_EQ(Core().params.ulw.maskValue, static_cast<morv::MaskValueFunction>(maskValue));

  EXPECT_EQ(Core().params.coreMode, 12);
  EXPECT_FLOAT_EQ(Core().params.kapAmount, 0.4f);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhStrength, 8.0f);
  EXPECT_FLOAT_EQ(Core().image.gains[1], 1.25f);
  EXPECT_FLOAT_EQ(Core().image.leakage[5], -0.5f);
  EXPECT_FLOAT_EQ(Core().image.grainArrays[2][288], 7.0f);
  EXPECT_EQ(Core().image.downWidth, 248);
  // The tables and the image are read in place, from the blob.
  ASSERT_NE(Core().image.levelTables[2], nullptr);
  EXPECT_FLOAT_EQ(Core().image.levelTables[2][10], tables[512 + 10]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Core().image.levelTables[0]), crafted.data() + 3708);
  EXPECT_FLOAT_EQ(Core().image.downsized[1000], image[1000]);
  morv::ForgetStatisticsData();
}

// Every processing type that works from the grain and fade statistics
// (4 to 7, and 9 with phase 35) finds the tables and the downsized image of
// a kind-0 blob in place.
TEST(StatisticsBlob, ProcessingTypesReadTheKindZeroBlob) {
  Configure(2820);
  std::vector<float> tables(3 * 256, 1.0f), image(248 * 200 * 3, 2.0f);
  for (int c = 0; c < 3; ++c) Core().image.levelTables[c] = tables.data() + 256 * c;
  Core().image.downsized = image.data();
  std::vector<uint8_t> blob(SizeofNormalizeStatistics(0, 0));
  GetNormalizeStatistics(blob.data(), 0, 0);
  for (int32_t type : {4, 5, 6, 7, 9}) {
    ClearNormalizeStatistics();
    ASSERT_EQ(SetNormalizeStatisticsChecked(blob.data(), blob.size(), type, 0), 0) << type;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(Core().image.levelTables[c]),
                blob.data() + 3708 + 256 * 4 * c)
          << type;
    }
    EXPECT_EQ(reinterpret_cast<uint8_t*>(Core().image.downsized), blob.data() + 3708 + 3 * 256 * 4)
        << type;
  }
  morv::ForgetStatisticsData();
}

TEST(StatisticsBlob, MarkerAndDownsizedSize) {
  Configure(4000);  // interior 1000/16*16/8 - 12 = 112
  std::vector<uint8_t> blob(3708);
  GetNormalizeStatistics(blob.data(), 0, 1);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 0, 1), 0);

  StoreFloat(blob.data(), 2.0f);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 0, 1), kMorvBlobBadMarker);
  StoreFloat(blob.data(), 1.0f);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 0, 1), 0);

  tvx::StoreLE16(blob.data() + 18, 57);  // interior width below 58 at 4000 ppi
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 0, 1), kMorvBlobDownsizedTooSmall);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 5, 1), kMorvBlobDownsizedTooSmall);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 4, 1), 0);
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 8, 1), 0);
  tvx::StoreLE16(blob.data() + 18, 112);
  tvx::StoreLE16(blob.data() + 16, 3999);  // below 4000 ppi the limit is 116
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 0, 1), kMorvBlobDownsizedTooSmall);
}

// A blob comes back from a work file: fields that disagree with each other
// or with the buffer are refused, and the core keeps its state.
TEST(StatisticsBlob, InconsistentHeadersAreRefused) {
  Configure(2820);
  std::vector<uint8_t> good(SizeofNormalizeStatistics(0, 0));
  GetNormalizeStatistics(good.data(), 0, 0);
  struct Case {
    const char* what;
    size_t offset;
    int width;  // 1, 2 or 4 bytes
    uint32_t value;
  };
  const Case cases[] = {
      {"four channels", 4, 1, 4},
      {"bits 17", 5, 1, 17},
      {"level count", 8, 4, 512},
      {"maximum level", 12, 4, 255 + 1},
      {"interior wider than the image", 18, 2, 300},
      {"huge downsized image", 22, 2, 65535},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> blob = good;
    if (c.width == 1) blob[c.offset] = static_cast<uint8_t>(c.value);
    if (c.width == 2) tvx::StoreLE16(blob.data() + c.offset, static_cast<uint16_t>(c.value));
    if (c.width == 4) tvx::StoreLE32(blob.data() + c.offset, c.value);
    Core().image.channels = 9;  // a marker: must stay as it is
    EXPECT_EQ(SetNormalizeStatisticsChecked(blob.data(), blob.size(), 0, 0),
              kMorvBlobInconsistent)
        << c.what;
    EXPECT_EQ(Core().image.channels, 9) << c.what;
  }
  // A buffer one byte short of what the header announces.
  EXPECT_EQ(SetNormalizeStatisticsChecked(good.data(), good.size() - 1, 0, 0),
            kMorvBlobInconsistent);
  // The fixed part alone is enough when only the fixed part is loaded.
  EXPECT_EQ(SetNormalizeStatisticsChecked(good.data(), 3708, 0, 1), 0);
  EXPECT_EQ(SetNormalizeStatisticsChecked(good.data(), 3707, 0, 1), kMorvBlobInconsistent);
  morv::ForgetStatisticsData();
}

}  // namespace
}  // namespace statistics_blob_test
