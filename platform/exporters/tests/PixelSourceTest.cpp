// The windowed reading of a mapping or temporary file, which the plug-ins
// fall back on when a large store cannot be mapped or read whole (32-bit
// hosts with big scans): every row, read forwards and backwards, across
// window and allocation-granularity boundaries.
#include <gtest/gtest.h>

#include <cstring>

#include "PixelSource.h"

namespace tvx::exporters {
namespace {

// A store of `rows` rows of `rowBytes` bytes whose every byte tells its row
// and column.
std::vector<uint8_t> MakeStore(uint32_t rows, uint32_t rowBytes) {
  std::vector<uint8_t> bytes(size_t(rows) * rowBytes);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < rowBytes; ++x) bytes[size_t(y) * rowBytes + x] = uint8_t(y * 7 + x * 13);
  return bytes;
}

class WindowedStore : public ::testing::Test {
 protected:
  // 1000 rows of 3000 bytes (1000 RGB pixels): about 2.9 MB, read through
  // windows of 100,000 bytes, which do not divide the rows or the 64 KB
  // granularity evenly.
  static constexpr uint32_t kRows = 1000, kWidth = 1000, kRowBytes = 3000;
  std::vector<uint8_t> store = MakeStore(kRows, kRowBytes);

  ExportRequest Request(bool bottomUp) const {
    ExportRequest r;
    r.imageType = 16;
    r.width = kWidth;
    r.height = kRows;
    r.channels = 3;
    r.bitsPerSample = 8;
    r.rowBytes = kRowBytes;
    r.bottomUp = bottomUp;
    return r;
  }

  void ExpectEveryRow(PixelSource& source, bool bottomUp, bool backwards) {
    for (uint32_t i = 0; i < kRows; ++i) {
      uint32_t y = backwards ? kRows - 1 - i : i;
      const uint8_t* row = source.Row(y);
      ASSERT_NE(row, nullptr) << "row " << y;
      uint32_t stored = bottomUp ? kRows - 1 - y : y;
      ASSERT_EQ(std::memcmp(row, store.data() + size_t(stored) * kRowBytes, kRowBytes), 0)
          << "row " << y << (backwards ? " backwards" : " forwards");
    }
  }
};

TEST_F(WindowedStore, MappingReadThroughWindows) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      DWORD(store.size()), nullptr);
  ASSERT_NE(mapping, nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  std::memcpy(view, store.data(), store.size());
  UnmapViewOfFile(view);
  for (bool bottomUp : {false, true})
    for (bool backwards : {false, true}) {
      PixelSource source(100000, /*mapWhole=*/false);
      ExportRequest r = Request(bottomUp);
      r.mapping = mapping;
      r.mappingSize = uint32_t(store.size());
      ASSERT_EQ(source.Open(r), uint32_t(kExportOk));
      ExpectEveryRow(source, bottomUp, backwards);
    }
  CloseHandle(mapping);
}

TEST_F(WindowedStore, TemporaryFileReadInBands) {
  char folder[MAX_PATH], name[MAX_PATH];
  GetTempPathA(sizeof(folder), folder);
  GetTempFileNameA(folder, "Raw", 0, name);
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, store.data(), DWORD(store.size()), &written, nullptr);
  for (bool bottomUp : {false, true})
    for (bool backwards : {false, true}) {
      PixelSource source(100000, false);
      ExportRequest r = Request(bottomUp);
      r.tempFile = file;
      ASSERT_EQ(source.Open(r), uint32_t(kExportOk));
      ExpectEveryRow(source, bottomUp, backwards);
    }
  CloseHandle(file);
}

TEST_F(WindowedStore, ARowLargerThanTheWindowStillComesWhole) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      DWORD(store.size()), nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  std::memcpy(view, store.data(), store.size());
  UnmapViewOfFile(view);
  PixelSource source(1000, false);  // smaller than one row
  ExportRequest r = Request(true);
  r.mapping = mapping;
  r.mappingSize = uint32_t(store.size());
  ASSERT_EQ(source.Open(r), uint32_t(kExportOk));
  ExpectEveryRow(source, true, true);
  CloseHandle(mapping);
}

}  // namespace
}  // namespace tvx::exporters
