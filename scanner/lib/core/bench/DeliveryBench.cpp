// The delivery's pixel work on one core: what DeliverStrip does to the
// strips of a whole 16-bit RGB final scan at 5400 dpi (5328 x 7920) of the
// simulated film, in strips of 131 lines: dark-area smoothing, then the
// tone conversion (the exposure words' gains and a tone table) folded into
// one table lookup a sample. Beside it the reference forms (the smoothing
// rule re-reading seven pixels, GainLutRows) on the same strips. Prints MB/s
// of delivered 16-bit data.
//
//   scanlib_delivery_bench [--frame N] [--runs N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DarkAreaSmoothing.h"
#include "FoldedTones.h"
#include "RowConversions.h"
#include "SyntheticFilm.h"

using namespace tvx::scanlib;

namespace {

constexpr uint32_t kWidth = 5328;
constexpr uint32_t kHeight = 7920;
constexpr uint32_t kStripLines = 131;
constexpr uint32_t kBlockLines = 1320;  // a sixth of the frame, made once and delivered six times

using Clock = std::chrono::steady_clock;

struct Work {
  std::vector<uint16_t> pristine, strip, line;
  std::vector<uint16_t> table[3];
  std::vector<uint16_t> folded = std::vector<uint16_t>(3 * 65536);
  double gains[3];
};

// Delivers the block's strips `times` times; the strips are copied from
// the pristine block outside the timing. Seconds spent delivering.
template <typename Deliver>
double Time(Work& w, int times, Deliver deliver) {
  const size_t rowSamples = size_t(kWidth) * 3;
  double seconds = 0;
  for (int t = 0; t < times; ++t)
    for (uint32_t y = 0; y < kBlockLines; y += kStripLines) {
      const uint32_t rows = std::min(kStripLines, kBlockLines - y);
      std::memcpy(w.strip.data(), w.pristine.data() + y * rowSamples, rows * rowSamples * 2);
      const auto start = Clock::now();
      deliver(w.strip.data(), rows);
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
  return seconds;
}

void Report(const char* name, double seconds, int times) {
  const double megabytes = double(kWidth) * 3 * 2 * kBlockLines * times / 1e6;
  std::printf("  %-46s %7.3f s  %7.1f MB/s\n", name, seconds, megabytes / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int frame = 2, runs = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frame")) frame = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  const int times = int(kHeight / kBlockLines) * runs;  // a whole frame per run

  Work w;
  const size_t rowSamples = size_t(kWidth) * 3;
  w.pristine.resize(rowSamples * kBlockLines);
  w.strip.resize(rowSamples * kStripLines);
  w.line.resize(rowSamples);
  {
    tvx::film::FilmSpec spec;
    const tvx::film::SyntheticFilm film(spec);
    tvx::film::WindowSpec window;
    window.width = kWidth;
    window.channels = 3;
    tvx::film::FilmWindow rows(film, window);
    tvx::film::RowOptions options;
    options.sensor = false;  // calibrated transmittance, as a read delivers it
    // The middle of the frame.
    rows.Rows(frame, (kHeight - kBlockLines) / 2, (kHeight + kBlockLines) / 2, options, w.pristine.data());
  }
  // A colour negative's unadjusted exposure gains and a tone table of a
  // gentle curve.
  const double zero[3] = {0, 0, 0};
  ExposureGains(6, zero, 0.0, false, w.gains);
  for (double& g : w.gains) g /= 4.0;
  for (auto& t : w.table) {
    t.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) t[v] = uint16_t(65535.0 * std::pow(v / 65535.0, 0.6));
  }
  const uint16_t* tables[3] = {w.table[0].data(), w.table[1].data(), w.table[2].data()};
  const SmoothingTaps& taps = SmoothingTapsFor(5400);

  uint64_t dark = 0;
  for (uint16_t s : w.pristine) dark += s <= kDarkThreshold16;
  std::printf("delivery of a 16-bit RGB final scan, %u x %u at 5400 dpi, frame %d, strips of %u lines\n",
              kWidth, kHeight, frame, kStripLines);
  std::printf("  samples at or below the smoothing threshold: %.1f%%\n", 100.0 * dark / w.pristine.size());

  FoldedTones folded;
  double build = 0;
  {
    const auto start = Clock::now();
    folded.Build(w.folded.data(), tables, 3, w.gains, false);
    build = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("  folding the tables once a scan: %.1f ms\n", build * 1e3);

  const double smoothOnly = Time(w, times, [&](uint16_t* s, uint32_t rows) {
    SmoothDarkRows(s, w.line.data(), kWidth, rows, 3, 2, kDarkThreshold16, taps);
  });
  const double fast = Time(w, times, [&](uint16_t* s, uint32_t rows) {
    SmoothDarkRows(s, w.line.data(), kWidth, rows, 3, 2, kDarkThreshold16, taps);
    folded.Apply(s, size_t(kWidth) * rows);
  });
  const double reference = Time(w, times, [&](uint16_t* s, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) {
      uint16_t* row = s + size_t(y) * rowSamples;
      std::memcpy(w.line.data(), row, rowSamples * 2);
      SmoothDarkRowReference(row, w.line.data(), kWidth, 3, kDarkThreshold16, taps);
    }
    GainLutRows(s, tables, size_t(kWidth) * rows, 3, false, w.gains);
  });
  Report("options off (smoothing)", smoothOnly, times);
  Report("gains and tone tables (smoothing, one lookup)", fast, times);
  Report("the same by the reference forms", reference, times);
  std::printf("  speed-up over the reference forms: %.1f x\n", reference / fast);
  return 0;
}
