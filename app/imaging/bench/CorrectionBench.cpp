// Speed of the correction engine where pixels flow: the batch
// post-processing of a full-frame final scan (types 16 and 18 at 5,328 x
// 7,920) in each store, stage by stage, and the preview pipeline on a
// 1,332 x 1,980 bitmap. Prints megapixels per second per stage and store
// and the memory each stage takes beyond the image. Not a test.
//
//   correction_bench [--quick]   (--quick: a quarter of the full frame)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ColorCorrection.h"
#include "CorrectionPipeline.h"
#include "PolarColor.h"
#include "ToneEngine.h"
#include "UnsharpMask.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include "ImageData.h"
#else
#include <unistd.h>

#include "TestImages.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Memory the process holds in bytes (its working set): the image is in it
// before a stage starts, so what a stage adds is its own.
size_t ResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
#else
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
#endif
}

// Samples the memory while a stage runs; the highest sample less
// the memory before the stage is what the stage took beyond the image.
class MemoryWatch {
public:
  MemoryWatch() : m_base(ResidentBytes()), m_peak(m_base), m_thread([this] {
    while (!m_stop) {
      m_peak = std::max(m_peak.load(), ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }) {}
  ~MemoryWatch() { Stop(); }
  double ExtraMegabytes() {
    Stop();
    m_peak = std::max(m_peak.load(), ResidentBytes());
    return m_peak > m_base ? double(m_peak - m_base) / (1 << 20) : 0.0;
  }

private:
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  size_t m_base;
  std::atomic<size_t> m_peak;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A correction as a user sets one: every stage has work to do.
CorrectionSettings Settings() {
  CorrectionSettings c;
  c.m_contrast = 15;
  c.m_brightness = 5;
  c.m_balanceRed = -8;
  for (int i = 0; i < 256; ++i) c.m_toneA.table[kToneMaster][i] = std::min(255, i + i * (255 - i) / 512);
  c.m_hue = 10;
  c.m_saturation = 15;
  c.m_selective[kGroupRed] = {10, 0, -5, 0};
  c.m_unsharpAmount = 150;
  c.m_unsharpRadius = 10;
  return c;
}

// Fills a record with a picture: gradients with some texture.
bool Paint(const ImageRef& image) {
  const ImageLayout& l = image.layout;
  std::vector<uint8_t> row(l.PixelBytes());
  for (int32_t y = 0; y < l.height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 37 / 64 + y / 8 + ((i * 7 + y * 13) % 23)) & 0xFF);
    uint8_t* out = image.Row(y);
    if (!out) return false;
    std::memcpy(out, row.data(), row.size());
  }
  return true;
}

struct Stage {
  const char* name;
  std::function<bool(const ImageRef&)> run;
};

// Runs the stages on one record in one store; the seconds of all stages.
double RunStages(const char* store, int32_t type, const ImageRef& image, const std::vector<Stage>& stages) {
  const double megapixels = double(image.layout.width) * image.layout.height / 1e6;
  double total = 0;
  for (const Stage& s : stages) {
    MemoryWatch watch;
    const auto start = Clock::now();
    const bool ok = s.run(image);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    total += seconds;
    std::printf("  type %2d  %-14s %-18s %7.2f s  %7.1f MP/s  +%5.1f MB%s\n", type, store, s.name, seconds,
                megapixels / seconds, watch.ExtraMegabytes(), ok ? "" : "  FAILED");
  }
  std::printf("  type %2d  %-14s %-18s %7.2f s\n", type, store, "all stages", total);
  return total;
}

void Preview(const CorrectionSettings& c) {
  const int32_t w = 1332, h = 1980;
  const ptrdiff_t stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> source(size_t(stride) * h), destination(source.size());
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 37 / 64 + (i * 7) % 23) & 0xFF);
  // A bottom-up bitmap as the previews are: rows from the top run backwards.
  const PixelBuffer in{source.data() + (h - 1) * stride, w, h, -stride};
  const PixelBuffer out{destination.data() + (h - 1) * stride, w, h, -stride};
  std::vector<double> times;
  for (int run = 0; run < 7; ++run) {
    const auto start = Clock::now();
    ApplyCorrectionToBgr24(true, in, out, 128, c);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  ToneLut lut;
  BuildCorrectionLut(true, lut, 128, c);
  const auto start = Clock::now();
  ApplyLutToBgr24(in, out, lut, false);
  const double lutMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("preview %d x %d: whole pipeline %.1f ms (median of 7, best %.1f ms), table alone %.1f ms\n", w, h,
              times[times.size() / 2], times.front(), lutMs);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int32_t width = quick ? 2664 : 5328, height = quick ? 3960 : 7920;
  BuildSlopeTable();
  BuildPolarTables();
  const CorrectionSettings c = Settings();
  ToneLut lut;
  BuildCorrectionLut(true, lut, 128, c);
  const std::vector<Stage> stages = {
      {"tone table", [&](const ImageRef& r) { return ApplyLutToImage(r, r, lut); }},
      {"hue/saturation",
       [&](const ImageRef& r) { return ApplyHueSaturationToImage(r, r, c.m_hue, c.m_saturation, c.m_lightness, false); }},
      {"selective colour", [&](const ImageRef& r) { return ApplySelectiveColorToImage(r, c); }},
      {"unsharp mask",
       [&](const ImageRef& r) {
         return UnsharpMaskImage({c.m_unsharpAmount, c.m_unsharpRadius, c.m_unsharpThreshold, c.m_unsharpMinimumLevel},
                                 r) == 1;
       }},
  };
  std::printf("full frame %d x %d (%.1f MP), one thread\n", width, height, double(width) * height / 1e6);
  for (const int32_t type : {kImageRgb8, kImageRgb16}) {
#ifdef _WIN32
    const std::pair<int32_t, const char*> stores[] = {
        {CImageData::kHeap, "heap"}, {CImageData::kMapped, "mapped"}, {CImageData::kTemporaryFile, "temporary file"}};
    for (const auto& [mode, name] : stores) {
      CImageData record;
      if (!record.Create(mode, {width, height}, type, FALSE, nullptr, nullptr, 4000, 4000, 100, FALSE) ||
          !Paint(record.Ref())) {
        std::printf("  type %2d  %-14s cannot be made\n", type, name);
        continue;
      }
      RunStages(name, type, record.Ref(), stages);
    }
#else
    {
      const ImageLayout l = ImageLayout::Make(type, width, height, false, false);
      CHeapBuffer heap(l.ImageBytes());
      const ImageRef ref{&heap, l};
      if (Paint(ref)) RunStages("heap", type, ref, stages);
    }
    {
      // A store that copies a window in and out, as the temporary-file
      // store does, without the disk.
      const ImageLayout l = ImageLayout::Make(type, width, height, false, false);
      test::WindowedStore windowed(std::vector<uint8_t>(l.ImageBytes()));
      const ImageRef ref{&windowed, l};
      if (Paint(ref)) RunStages("windowed", type, ref, stages);
    }
#endif
  }
  Preview(c);
  return 0;
}
