// The bitmap writers: the header byte for byte, the bottom-up rows with their
// padding, the buffered writer against the unbuffered one for widths around
// the staging size and buffers around the flush threshold, and null files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ByteOrder.h"
#include "Image/BmpWriter.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"

using lumo_test::Buffer;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string TempName(const std::string& leaf) {
  return (std::filesystem::temp_directory_path() / leaf).string();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Planes {
  Buffer<uint8_t> r, g, b;
  Planes(int32_t width, int32_t height)
      : r(size_t(width) * height), g(size_t(width) * height), b(size_t(width) * height) {
    for (size_t i = 0; i < r.size(); ++i) {
      r[i] = uint8_t(i * 7 + 1);
      g[i] = uint8_t(i * 13 + 2);
      b[i] = uint8_t(i * 29 + 3);
    }
  }
};

// Writes through the slot (size > 0) or the unbuffered writer (size 0) and
// returns the file's bytes; guard bytes after the buffer must stay untouched.
std::vector<uint8_t> Write(const Planes& p, int32_t width, int32_t height, uint32_t size) {
  const std::string path =
      TempName("lumo_bmp_" + std::to_string(width) + "_" + std::to_string(size));
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    EXPECT_TRUE(file);
    if (size == 0) {
      EXPECT_EQ(LumoWriteBmpUCDirect(p.r.data(), p.g.data(), p.b.data(), width, height, file.get()),
                0);
    } else {
      std::vector<uint8_t> buf(size + 16, 0xEE);
      EXPECT_EQ(LumoKernel<kLumoSlotWriteBmpUC>()(p.r.data(), p.g.data(), p.b.data(), width, height,
                                                  file.get(), buf.data(), size),
                0);
      for (size_t k = size; k < buf.size(); ++k) EXPECT_EQ(buf[k], 0xEE) << "wrote past the buffer";
    }
  }
  std::vector<uint8_t> bytes = ReadAll(path);
  std::remove(path.c_str());
  return bytes;
}

TEST(BmpWriter, HeaderAndRowsByteForByte) {
  const int32_t width = 3, height = 2;  // rows of 9 bytes padded to 12
  const Planes p(width, height);
  const std::vector<uint8_t> f = Write(p, width, height, 4096);
  ASSERT_EQ(f.size(), 54u + 2 * 12);
  const uint8_t header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              3,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
                              0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 54),
            std::vector<uint8_t>(header, header + 54));
  EXPECT_EQ(tvx::LoadLE32(&f[2]), 78u);
  // The planes' first row is the file's first stored row: blue, green, red,
  // then three pad bytes.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = 54 + 12 * y + 3 * x, i = size_t(y) * width + x;
      EXPECT_EQ(f[at], p.b[i]);
      EXPECT_EQ(f[at + 1], p.g[i]);
      EXPECT_EQ(f[at + 2], p.r[i]);
    }
    for (int k = 9; k < 12; ++k) EXPECT_EQ(f[54 + 12 * y + k], 0) << "pad byte";
  }
}

TEST(BmpWriter, BufferedAndUnbufferedWritersAgree) {
  const int32_t height = 3;
  for (int32_t width : {1, 2, 3, 4, 63, 64, 65, 130}) {
    const Planes p(width, height);
    const std::vector<uint8_t> direct = Write(p, width, height, 0);
    const uint32_t padded = (3 * width + 3) & ~3u;
    ASSERT_EQ(direct.size(), 54u + padded * height) << width;
    const uint32_t threshold = 3 * width + 58;
    // At the threshold the call goes unbuffered; just above it every row is
    // flushed on its own; a large buffer takes the whole file.
    for (uint32_t size : {threshold, threshold + 1, threshold + 7, 100000u}) {
      EXPECT_EQ(Write(p, width, height, size), direct) << "width " << width << ", size " << size;
    }
  }
}

TEST(BmpWriter, OnePixelIsFiftyEightBytes) {
  const Planes p(1, 1);
  for (uint32_t size : {0u, 61u, 62u, 200u}) {
    const std::vector<uint8_t> f = Write(p, 1, 1, size);
    ASSERT_EQ(f.size(), 58u) << size;
    EXPECT_EQ(tvx::LoadLE32(&f[2]), 58u);
    EXPECT_EQ(f[54], p.b[0]);
    EXPECT_EQ(f[55], p.g[0]);
    EXPECT_EQ(f[56], p.r[0]);
  }
}

TEST(BmpWriter, NullFile) {
  const Planes p(2, 2);
  Buffer<uint8_t> buf(1000);
  EXPECT_EQ(LumoKernel<kLumoSlotWriteBmpUC>()(p.r.data(), p.g.data(), p.b.data(), 2, 2, nullptr,
                                              buf.data(), 1000),
            1);
  // A small buffer hands the call to the unbuffered writer, which writes
  // nothing and reports success.
  EXPECT_EQ(LumoKernel<kLumoSlotWriteBmpUC>()(p.r.data(), p.g.data(), p.b.data(), 2, 2, nullptr,
                                              buf.data(), 64),
            0);
  EXPECT_EQ(LumoWriteBmpUCDirect(p.r.data(), p.g.data(), p.b.data(), 2, 2, nullptr), 0);
}

TEST(BmpWriter, SelfVerificationWritesItsPicture) {
  const uint32_t capacity = 3 * 257 * 257 + 1000;
  Buffer<uint8_t> r(257 * 257), g(257 * 257), b(257 * 257), buf(capacity);
  EXPECT_EQ(LumoVerifyWriteBmpUC(r.data(), g.data(), b.data(), buf.data(), capacity), 0);
  const std::vector<uint8_t> f =
      ReadAll((std::filesystem::temp_directory_path() / "LumoImages" / "BmpUCBuffTest").string());
  ASSERT_GE(f.size(), 58u);
  const uint32_t width = tvx::LoadLE32(&f[18]), height = tvx::LoadLE32(&f[22]);
  EXPECT_EQ(f.size(), tvx::LoadLE32(&f[2]));
  EXPECT_EQ(f.size(), 54u + ((3 * width + 3) & ~3u) * height);
  // Every plane holds the column number: grey ramps.
  EXPECT_EQ(f[54 + 3 * (width - 1)], uint8_t(width - 1));
}

}  // namespace
