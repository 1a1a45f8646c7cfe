// Speed of saving a whole final scan: a 5,328 x 7,920 record at 8 and 16
// bits per channel in each store (heap, mapped section, temporary file)
// written through the export host and the real TIFF, JPEG and BMP
// plug-ins. Prints MB/s per store and plug-in and the memory the export
// takes beyond the record (the host's and the plug-in's together), the
// time of writing the same bytes with WriteFile for comparison (each the
// best of three runs), and the automatic enhancement of a full 8-bit
// frame. Not a test.
//
//   export_bench [--quick]   (--quick: a quarter of the full frame)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMemory.h"
#include "CorrectionSettings.h"
#include "EnhanceBridge.h"
#include "ExporterHost.h"
#include "ImageData.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Megabytes(size_t bytes) { return double(bytes) / (1 << 20); }

// Gradients with some texture, so that JPEG has work to do.
bool Paint(CImageData& record) {
  std::vector<uint8_t> row(record.GetRowLength());
  for (int32_t y = 0; y < record.GetHeight(); ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 37 / 64 + y / 8 + ((i * 7 + y * 13) % 23)) & 0xFF);
    if (!record.WritePixels(0, y, row.data(), row.size())) return false;
  }
  return true;
}

std::string TempFolder() {
  char base[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, base);
  return base;
}

// Writes the record's whole block to a file with WriteFile, 4 MB a call:
// the least any save of these bytes costs.
double PlainWrite(CImageData& record, const std::string& path) {
  const uint8_t* bits = record.GetBits();
  if (!bits) return -1;
  const auto start = Clock::now();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const size_t total = record.GetImageSize();
  bool ok = true;
  for (size_t at = 0; ok && at < total;) {
    const DWORD chunk = DWORD(std::min<size_t>(4u << 20, total - at));
    DWORD written = 0;
    ok = WriteFile(file, bits + at, chunk, &written, nullptr) && written == chunk;
    at += chunk;
  }
  CloseHandle(file);
  const double seconds = Since(start);
  DeleteFileA(path.c_str());
  return ok ? seconds : -1;
}

constexpr int kRuns = 3;

struct Plugin {
  const char* name;
  const char* extension;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int32_t width = quick ? 2664 : 5328, height = quick ? 3960 : 7920;
  const std::string folder = TempFolder();
  const Plugin plugins[] = {{"TIFF", "tif"}, {"JPEG", "jpg"}, {"BMP", "bmp"}};
  const std::pair<int32_t, const char*> stores[] = {
      {CImageData::kHeap, "heap"}, {CImageData::kMapped, "mapped"}, {CImageData::kTemporaryFile, "temporary file"}};
  CExporterHost host;  // the plug-ins beside the program
  std::printf("full frame %d x %d, plug-ins from %s\n", width, height, host.GetSearchPattern().c_str());
  double tiffMapped8 = 0, plainMapped8 = 0;
  for (const int32_t type : {kImageRgb8, kImageRgb16}) {
    for (const auto& [mode, storeName] : stores) {
      CImageData record;
      if (!record.Create(mode, {width, height}, type, TRUE, nullptr, nullptr, 4000, 4000, 90, FALSE) ||
          !Paint(record)) {
        std::printf("  type %2d  %-14s cannot be made\n", type, storeName);
        continue;
      }
      const double imageMb = Megabytes(record.GetImageSize());
      for (const Plugin& p : plugins) {
        const std::string path = folder + "export-bench." + p.extension;
        if (!host.SelectPluginForPath(path.c_str())) {
          std::printf("  type %2d  %-14s %-5s no plug-in\n", type, storeName, p.name);
          continue;
        }
        if (!CExporterHost::GetPluginInfo(host.GetSelectedPlugin(), type)) continue;  // not offered at this depth
        // The best of a few runs: the disk and the page cache are shared
        // with whatever else the machine does.
        double seconds = 1e9, extra = 0;
        int32_t code = 0;
        for (int run = 0; run < kRuns && code == 0; ++run) {
          bench::MemoryWatch watch;
          const auto start = Clock::now();
          try {
            host.Export(path.c_str(), record, 0, 0, nullptr, 0, 0, 0, 1);
          } catch (int32_t thrown) {
            code = thrown;
          }
          seconds = std::min(seconds, Since(start));
          extra = std::max(extra, watch.ExtraMegabytes());
          DeleteFileA(path.c_str());
        }
        if (code) {
          std::printf("  type %2d  %-14s %-5s failed (%d)\n", type, storeName, p.name, int(code));
          continue;
        }
        std::printf("  type %2d  %-14s %-5s %7.2f s  %7.1f MB/s  +%6.1f MB\n", type, storeName, p.name, seconds,
                    imageMb / seconds, extra);
        if (type == kImageRgb8 && mode == CImageData::kMapped && std::strcmp(p.name, "TIFF") == 0)
          tiffMapped8 = seconds;
      }
      if (mode == CImageData::kMapped) {
        double seconds = 1e9;
        for (int run = 0; run < kRuns && seconds > 0; ++run)
          seconds = std::min(seconds, PlainWrite(record, folder + "export-bench.raw"));
        if (seconds > 0) {
          std::printf("  type %2d  %-14s %-5s %7.2f s  %7.1f MB/s  (WriteFile of the same bytes)\n", type, storeName,
                      "plain", seconds, imageMb / seconds);
          if (type == kImageRgb8) plainMapped8 = seconds;
        }
      }
    }
  }
  if (tiffMapped8 > 0 && plainMapped8 > 0)
    std::printf("TIFF from the mapped store, 8 bits: %.2f times the plain write\n", tiffMapped8 / plainMapped8);

  // The automatic enhancement of a full 8-bit frame, from the heap and from
  // a temporary file (which goes through one mapped copy).
  for (const auto& [mode, storeName] : stores) {
    if (mode == CImageData::kMapped) continue;
    CImageData record;
    if (!record.Create(mode, {width, height}, kImageRgb8, TRUE, nullptr, nullptr, 4000, 4000, 90, FALSE) ||
        !Paint(record))
      continue;
    bench::MemoryWatch watch;
    const auto start = Clock::now();
    const BOOL done = EnhanceImage(record, record, kEnhanceAutomatic);
    const double seconds = Since(start);
    std::printf("enhancement, %-14s %.1f MB: %7.2f s  %7.1f MB/s  +%6.1f MB%s\n", storeName,
                Megabytes(record.GetImageSize()), seconds, Megabytes(record.GetImageSize()) / seconds,
                watch.ExtraMegabytes(), done ? "" : "  FAILED");
  }
  return 0;
}
