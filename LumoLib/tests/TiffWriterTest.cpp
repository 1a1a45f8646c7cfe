// The TIFF writer: the header byte for byte, the pixels, the buffer threshold
// and small buffers that the header alone would overrun.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ByteOrder.h"
#include "Image/TiffWriter.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"

using lumo_test::Buffer;

namespace tiff_writer_test {
namespace {

std::string TempName(const char* leaf) {
  return (std::filesystem::temp_directory_path() / leaf).string();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(TiffWriter, HeaderAndPixelsByteForByte) {
  Buffer<uint8_t> r(6), g(6), b(6), buf(4096);
  for (int i = 0; i < 6; ++i) {
    r[i] = uint8_t(10 + i);
    g[i] = uint8_t(20 + i);
    b[i] = uint8_t(30 + i);
  }
  const std::string base = TempName("lumo_tiff_2x3");
  ASSERT_EQ(LumoKernel<kLumoSlotWriteTiffUC>()(r.data(), g.data(), b.data(), 2, 3, base.c_str(),
                                                 buf.data(), 4096),
            0);
  const std::vector<uint8_t> f = ReadAll(base + ".tif");
  ASSERT_EQ(f.size(), 180u + 18u);
  EXPECT_EQ(f[0], 'M');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(tvx::LoadBE16(&f[2]), 42);
  EXPECT_EQ(tvx::LoadBE32(&f[4]), 8u);
  EXPECT_EQ(tvx::LoadBE16(&f[8]), 12);
  // tag, type, count, value (SHORT values in the first two bytes)
  const uint32_t entries[12][4] = {{256, 4, 1, 2},   {257, 4, 1, 3},   {258, 3, 3, 158},
                                   {259, 3, 1, 1},   {262, 3, 1, 2},   {273, 4, 1, 180},
                                   {277, 3, 1, 3},   {278, 4, 1, 3},   {279, 4, 1, 18},
                                   {282, 5, 1, 164}, {283, 5, 1, 172}, {296, 3, 1, 1}};
  for (int k = 0; k < 12; ++k) {
    const uint8_t* e = &f[10 + 12 * k];
    EXPECT_EQ(tvx::LoadBE16(e), entries[k][0]) << k;
    EXPECT_EQ(tvx::LoadBE16(e + 2), entries[k][1]) << k;
    EXPECT_EQ(tvx::LoadBE32(e + 4), entries[k][2]) << k;
    const uint32_t value = entries[k][1] == 3 && entries[k][2] == 1
                               ? uint32_t(tvx::LoadBE16(e + 8)) << 16 | tvx::LoadBE16(e + 10)
                               : tvx::LoadBE32(e + 8);
    EXPECT_EQ(value, entries[k][1] == 3 && entries[k][2] == 1 ? entries[k][3] << 16 : entries[k][3])
        << k;
  }
  EXPECT_EQ(tvx::LoadBE32(&f[154]), 0u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tvx::LoadBE16(&f[158 + 2 * k]), 8);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(tvx::LoadBE32(&f[164 + 4 * k]), 1u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f[180 + 3 * i], 10 + i);
    EXPECT_EQ(f[181 + 3 * i], 20 + i);
    EXPECT_EQ(f[182 + 3 * i], 30 + i);
  }
  std::remove((base + ".tif").c_str());
}

// A buffer just above the threshold (one row plus the margin) is smaller than
// the header: the file must still be whole, and nothing written past buf.
TEST(TiffWriter, SmallBuffersAndTheThreshold) {
  Buffer<uint8_t> r(1, 1), g(1, 2), b(1, 3);
  const std::string base = TempName("lumo_tiff_1x1.tif");  // ".tif" present: used as is
  Buffer<uint8_t> small(61);
  EXPECT_EQ(LumoWriteTiffUC(r.data(), g.data(), b.data(), 1, 1, base.c_str(), small.data(), 61), 2);
  EXPECT_FALSE(std::filesystem::exists(base));
  for (uint32_t size : {62u, 200u}) {
    std::vector<uint8_t> buf(size + 16, 0xEE);
    ASSERT_EQ(LumoWriteTiffUC(r.data(), g.data(), b.data(), 1, 1, base.c_str(), buf.data(), size), 0);
    for (size_t k = size; k < buf.size(); ++k) ASSERT_EQ(buf[k], 0xEE) << "wrote past the buffer";
    const std::vector<uint8_t> f = ReadAll(base);
    ASSERT_EQ(f.size(), 183u) << size;
    EXPECT_EQ(f[180], 1);
    EXPECT_EQ(f[181], 2);
    EXPECT_EQ(f[182], 3);
  }
  std::remove(base.c_str());
}

TEST(TiffWriter, SelfVerificationWritesItsPicture) {
  Buffer<uint8_t> r(257 * 257), g(257 * 257), b(257 * 257), buf(3 * 257 * 257 + 1000);
  const int32_t result = LumoVerifyWriteTiffUC(r.data(), g.data(), b.data(), buf.data(),
                                               3 * 257 * 257 + 1000);
  // 2 when the random buffer size fell at or below the threshold.
  EXPECT_TRUE(result == 0 || result == 2) << result;
}

}  // namespace
}  // namespace tiff_writer_test
