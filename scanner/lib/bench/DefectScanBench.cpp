// Speed of a final scan with infrared defect removal through the scanner
// library: the whole 35 mm frame at 5400 dpi (5328 x 7920) through
// TVXAction (action 0x2000), once with defect removal at level 10 and once
// with every option off, each as the second scan of its frame (the frame's
// statistics prescan is read by the first, untimed). Prints the delivered
// MB/s of both, the read-only time (the plain scan) and the cost of the
// infrared masking of every strip of the frame. The engine's own time on
// a frame of that size is dvex_bench's (run beside: dvex_bench 5328 7920).
//
// With --quality 1 it measures instead what defect removal does to a
// dusty colour negative: the same scan of the film without dust (the clean
// picture, through the same path), with dust and defect removal off, and
// with dust and defect removal at level 10; the dust pixels are those where
// the dusty scan differs from the clean one. Prints the mean error per
// sample against the clean scan inside and outside them, at 5400 dpi, at
// 1200 dpi (the quarter-resolution read and its resampling) and on a
// prescan, each over the whole frame. Outside the dust it also compares
// with the clean film scanned through defect removal, which leaves out what
// the path itself changes (at 1200 dpi the read at 1350 dpi and its
// resampling, against the plain scan's read at 1200 dpi).
//
//   scanlib_defect_bench [--runs N] [--frame N] [--quality 0|1]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "InfraredMask.h"
#include "BenchHost.h"
#include "ScannerLibraryDll.h"
#include "SimHooks.h"
#include "TVXLib.h"

namespace {

using namespace tvx::scanlib::bench;

constexpr int32_t kWidth = 5328;
constexpr int32_t kHeight = 7920;
constexpr double kRowBytes = kWidth * 3 * 2;

struct Count {
  uint64_t rows = 0;
  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (s->hasData) reinterpret_cast<Count*>(user)->rows += uint64_t(s->lineCount);
    return 0;
  }
};

TVXScanParams WholeFrame(int16_t frame, bool defects) {
  TVXScanParams p{};
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.width = kWidth;
  p.height = kHeight;
  p.resolution = 5400;
  p.bytesPerSample = 2;
  p.sampleCount = 1;
  if (defects) {
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    p.defectRemovalLevel = 10;
  }
  return p;
}

// Seconds for the whole action; 0 when it failed.
double Scan(tvx::scanlib::testing::ScannerLibraryDll& lib, int16_t frame, bool defects) {
  TVXScanParams p = WholeFrame(frame, defects);
  Count count;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, Count::Callback, reinterpret_cast<intptr_t>(&count)};
  const double start = Now();
  const int32_t result = lib.action(0, &action);
  const double seconds = Now() - start;
  if (result != 0 || count.rows != uint64_t(kHeight)) {
    std::printf("  scan failed: result %d, %llu rows\n", int(result), static_cast<unsigned long long>(count.rows));
    return 0.0;
  }
  return seconds;
}

// One 16-bit scan into an image.
struct Image {
  std::vector<uint16_t> samples;
  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (!s->hasData) return 0;
    auto* image = reinterpret_cast<Image*>(user);
    const auto* px = static_cast<const uint16_t*>(s->pixels);
    const size_t n = size_t(s->pixelsPerLine) * s->lineCount * s->channels;
    const size_t at = size_t(s->firstLine) * s->pixelsPerLine * s->channels;
    if (image->samples.size() < at + n) image->samples.resize(at + n);
    std::copy(px, px + n, image->samples.begin() + ptrdiff_t(at));
    return 0;
  }
};

bool ScanImage(tvx::scanlib::testing::ScannerLibraryDll& lib, int32_t code, TVXScanParams p, Image* image) {
  image->samples.clear();
  const TVXActionRecord action{code, &p, Image::Callback, reinterpret_cast<intptr_t>(image)};
  return lib.action(0, &action) == 0 && !image->samples.empty();
}

void Quality(tvx::scanlib::testing::ScannerLibraryDll& lib, const char* name, int32_t code, TVXScanParams p) {
  namespace sim = tvx::usbscan::sim;
  const auto film = sim::Film();
  auto clean = film;
  clean.defects = 0;
  // The clean film plainly and through defect removal, then the dusty film
  // both ways.
  Image reference, cleanOn, off, on;
  Image* images[4] = {&reference, &cleanOn, &off, &on};
  for (int i = 0; i < 4; ++i) {
    sim::SetFilm(i < 2 ? clean : film);
    p.optionFlags = i % 2 ? uint32_t(TVX_OPTION_DEFECT_REMOVAL) : 0u;
    p.defectRemovalLevel = i % 2 ? 10 : 0;
    if (!ScanImage(lib, code, p, images[i]) || images[i]->samples.size() != reference.samples.size()) {
      std::printf("%s: a scan failed\n", name);
      sim::SetFilm(film);
      return;
    }
  }
  sim::SetFilm(film);
  // A pixel is dust where the dusty scan leaves the clean one by more than
  // 2,000 levels summed over the channels.
  constexpr uint32_t kDustLevel = 2000;
  double inOff = 0, inOn = 0, outOff = 0, outOn = 0, outPath = 0;
  uint64_t inside = 0, outside = 0;
  for (size_t i = 0; i + 2 < reference.samples.size(); i += 3) {
    uint32_t d = 0;
    double eOff = 0, eOn = 0, ePath = 0;
    for (int c = 0; c < 3; ++c) {
      d += uint32_t(std::abs(int(off.samples[i + c]) - int(reference.samples[i + c])));
      eOff += std::abs(int(off.samples[i + c]) - int(reference.samples[i + c]));
      eOn += std::abs(int(on.samples[i + c]) - int(reference.samples[i + c]));
      ePath += std::abs(int(on.samples[i + c]) - int(cleanOn.samples[i + c]));
    }
    if (d > kDustLevel) {
      inOff += eOff;
      inOn += eOn;
      ++inside;
    } else {
      outOff += eOff;
      outOn += eOn;
      outPath += ePath;
      ++outside;
    }
  }
  const auto mean = [](double sum, uint64_t n) { return n ? sum / double(3 * n) : 0.0; };
  std::printf("%s: %llu dust pixels of %llu; mean error per sample inside %.0f -> %.0f (%.2f), outside %.1f -> %.1f "
              "(%.1f against the clean film through defect removal)\n",
              name, static_cast<unsigned long long>(inside), static_cast<unsigned long long>(inside + outside),
              mean(inOff, inside), mean(inOn, inside), mean(inOff, inside) > 0 ? mean(inOn, inside) / mean(inOff, inside) : 0.0,
              mean(outOff, outside), mean(outOn, outside), mean(outPath, outside));
}

// The masking of every 50-line strip of the frame, with a border on every
// side (the worst case: every strip has columns and rows to blank).
double MaskingSeconds() {
  using namespace tvx::scanlib;
  FilmBorderRecord b;
  for (auto& s : b.side) s = {40, 38, 0.01, 1, {}};
  MaskWindow w;
  w.areaWidth = kWidth;
  w.areaHeight = kHeight;
  w.width = kWidth;
  w.height = kHeight;
  std::vector<uint16_t> strip(size_t(kWidth) * 50 * 4, 40000);
  const double start = Now();
  FilmEdges edges;
  DeriveFilmEdges(b, w, &edges);
  for (uint32_t y = 0; y < uint32_t(kHeight); y += 50)
    MaskInfrared(strip.data(), kWidth, y, std::min<uint32_t>(50, kHeight - y), edges);
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1, frame = 2, quality = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = v;
    else if (!std::strcmp(argv[i], "--frame")) frame = v;
    else if (!std::strcmp(argv[i], "--quality")) quality = v;
  }
  UseBenchScanner();
  tvx::scanlib::testing::ScannerLibraryDll lib;
  const TVXHostCallbacks& host = HostCallbacks();
  if (!lib.Load()) {
    std::printf("TVXLib6813.dll or its exports not found\n");
    return 1;
  }
  const int32_t started = lib.libInit();
  const int32_t opened = started == 0 && lib.totalScanner() > 0 ? lib.newScanner(0, &host) : -1;
  if (opened != 0) {
    std::printf("the scanner library did not start (%d) or open the scanner (%d)\n", int(started), int(opened));
    return 1;
  }
  if (quality) {
    auto film = tvx::usbscan::sim::Film();
    film.defects = 1;
    tvx::usbscan::sim::SetFilm(film);
    Quality(lib, "5400 dpi, whole frame", TVX_ACTION_FINAL_SCAN, WholeFrame(int16_t(frame), false));
    TVXScanParams low = WholeFrame(int16_t(frame), false);
    low.width = 1184;
    low.height = 1760;
    low.resolution = 1200;
    Quality(lib, "1200 dpi, whole frame", TVX_ACTION_FINAL_SCAN, low);
    TVXScanParams prescan = WholeFrame(int16_t(frame), false);
    prescan.width = 666;
    prescan.height = 990;
    prescan.resolution = 675;
    Quality(lib, "prescan", TVX_ACTION_PRESCAN, prescan);
    lib.deleteScanner(0);
    lib.libEnd();
    return 0;
  }
  std::printf("whole 35 mm frame %d at 5400 dpi, %d x %d, 16-bit RGB, 4 MB strip budget\n", frame, kWidth, kHeight);
  const double megabytes = kHeight * kRowBytes / 1e6;
  // The first scan with defect removal reads the frame's statistics.
  std::printf("first scan with defect removal (statistics prescan, untimed): %.2f s\n",
              Scan(lib, int16_t(frame), true));
  for (int run = 0; run < runs; ++run) {
    const double plain = Scan(lib, int16_t(frame), false);
    const double defects = Scan(lib, int16_t(frame), true);
    if (plain <= 0 || defects <= 0) return 1;
    std::printf("run %d: plain final scan %.2f s (%.1f MB/s); with defect removal %.2f s (%.1f MB/s); ratio %.2f\n",
                run + 1, plain, megabytes / plain, defects, megabytes / defects, defects / plain);
  }
  const double mask = MaskingSeconds();
  std::printf("infrared masking of the frame in 50-line strips: %.1f ms\n", mask * 1e3);
  lib.deleteScanner(0);
  lib.libEnd();
  return 0;
}
