// Speed of the bicubic resampler on a full-frame final scan (5,328 x
// 7,920, 24 bits): the print preview's reduction by 19, and an enlargement
// by 2.5 of a 2,131 x 3,168 region to the full frame's size. Prints the
// best of a few runs in milliseconds of processor time (the machine may be
// shared: wall time then says little) and in megapixels per second (of the
// source read for the reduction, of the output written for the
// enlargement), with the wall time beside. Not a test.
//
//   easy_resample_bench [runs]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ImageResampler.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 5328, kHeight = 7920;
constexpr int32_t kPrintReduction = 19;

int32_t RowBytes(int32_t width) { return (width * 3 + 3) & ~3; }

// A picture with gradients and texture, so that no pass sees a flat area.
std::vector<uint8_t> Picture(int32_t width, int32_t height) {
  const int32_t rowBytes = RowBytes(width);
  std::vector<uint8_t> bytes(size_t(rowBytes) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t i = 0; i < width * 3; ++i)
      bytes[size_t(y) * rowBytes + i] = uint8_t((i * 37 / 64 + y / 8 + ((i * 7 + y * 13) % 23)) & 0xFF);
  return bytes;
}

// Processor time of this thread in milliseconds.
double CpuMilliseconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) / 1e4;
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#endif
}

struct Timing {
  double cpuMs = 1e30, wallMs = 1e30;
};

Timing Best(int runs, const std::function<void()>& pass) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    const double cpu = CpuMilliseconds();
    const auto start = Clock::now();
    pass();
    best.wallMs = std::min(best.wallMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    best.cpuMs = std::min(best.cpuMs, CpuMilliseconds() - cpu);
  }
  return best;
}

void Report(const char* name, int32_t sw, int32_t sh, int32_t dw, int32_t dh, const Timing& t, double megapixels) {
  std::printf("%-12s %5d x %4d -> %5d x %4d  %8.1f ms CPU  %7.1f MP/s  (%8.1f ms wall)\n", name, sw, sh, dw, dh,
              t.cpuMs, megapixels / (t.cpuMs / 1000.0), t.wallMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const CImageResampler resampler;
  const std::vector<uint8_t> frame = Picture(kWidth, kHeight);

  const int32_t rw = kWidth / kPrintReduction, rh = kHeight / kPrintReduction;
  std::vector<uint8_t> reduced(size_t(RowBytes(rw)) * rh);
  const Timing reduce = Best(runs, [&] {
    resampler.ResampleBicubic(frame.data(), reduced.data(), {kWidth, kHeight}, {rw, rh}, {0, 0, kWidth, kHeight},
                              {0, 0, rw, rh}, RowBytes(kWidth), RowBytes(rw), 3, 8);
  });
  Report("reduce /19", kWidth, kHeight, rw, rh, reduce, double(kWidth) * kHeight / 1e6);

  // The region is the frame's own first rows and columns: 2,131 x 3,168
  // enlarged 2.5 times is the full frame again.
  const int32_t ew = kWidth * 2 / 5, eh = kHeight * 2 / 5;
  std::vector<uint8_t> enlarged(frame.size());
  const Timing enlarge = Best(runs, [&] {
    resampler.ResampleBicubic(frame.data(), enlarged.data(), {kWidth, kHeight}, {kWidth, kHeight},
                              {0, kHeight - eh, ew, kHeight}, {0, 0, kWidth, kHeight}, RowBytes(kWidth),
                              RowBytes(kWidth), 3, 8);
  });
  Report("enlarge x2.5", ew, eh, kWidth, kHeight, enlarge, double(kWidth) * kHeight / 1e6);
  return 0;
}
