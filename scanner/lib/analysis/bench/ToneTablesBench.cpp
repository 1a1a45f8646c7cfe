// Time of the per-frame tone-table work on 16-bit tables: the composed LUT
// set of a frame (BuildFrameToneTables: three channels, film tone curve plus
// output curve) for the film kinds, the analysed colour negative also in its
// slowest case (every highlight raise round taken), and StretchTable of a
// tone table composed with a program's table.
//
//   scanlib_analysis_bench [--runs N]
//
// Prints the median and the fastest of N runs (default 50) per case, in
// milliseconds, on the calling thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "DensityToneCurve.h"
#include "FrameAnalysisRecords.h"
#include "ToneCurves.h"
#include "ToneTables.h"

namespace {

using tvx::analysis::ChannelToneParams;
using tvx::analysis::FrameAnalysisResult;
using tvx::analysis::FrameToneScan;
using tvx::analysis::ToneOptions;

struct Figures {
  double median;
  double fastest;
};

Figures Time(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front()};
}

ChannelToneParams Params(uint16_t grey, uint16_t highlight, int16_t offset, uint8_t kind,
                         double strength) {
  ChannelToneParams p;
  p.greyReference = grey;
  p.greyTarget = 70;
  p.highlightReference = highlight;
  p.whiteLimit = 255;
  p.channelOffset = offset;
  p.curveKind = kind;
  p.strength = strength;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 50;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));

  constexpr uint32_t kEntries = tvx::analysis::kTableEntries16;
  std::vector<uint16_t> work(kEntries), block(3 * kEntries), lut(3 * kEntries);
  const ToneTableRef set[3] = {{lut.data(), 4, 4},
                               {lut.data() + kEntries, 4, 4},
                               {lut.data() + 2 * kEntries, 4, 4}};
  const FrameToneScan negative{false, true, false};
  const FrameToneScan positive{false, false, false};

  FrameAnalysisResult analysed;
  analysed.tone[0] = Params(96, 30, 6, tvx::analysis::kCurveGreenRatio, 0.5);
  analysed.tone[1] = Params(100, 30, 0, tvx::analysis::kCurveGreenRatio, 0.5);
  analysed.tone[2] = Params(104, 32, -5, tvx::analysis::kCurveGreenRatio, 0.5);
  // No strength and a green curve that never starts saturated: all 51 raise
  // rounds run before the tables are filled.
  FrameAnalysisResult slowest;
  for (auto& t : slowest.tone) t = Params(60, 20, 0, tvx::analysis::kCurveCorrectedGreenWhite, 0.0);
  slowest.tone[1].channelOffset = -200;

  struct Case {
    const char* name;
    FrameToneScan scan;
    int32_t kind;
    uint8_t noAnalysis;
    const FrameAnalysisResult* result;
  };
  const FrameAnalysisResult plain;
  const Case cases[] = {
      {"colour negative, density curves", negative, 6, 0, &analysed},
      {"colour negative, every raise round", negative, 6, 0, &slowest},
      {"colour negative, no analysis", negative, 6, 1, &plain},
      {"colour positive", positive, 5, 0, &plain},
      {"monochrome negative", FrameToneScan{false, true, true}, 10, 0, &plain},
  };
  std::printf("16-bit tone tables, %d runs each (ms: median / fastest)\n", runs);
  for (const Case& c : cases) {
    ToneOptions options;
    options.filmKind = c.kind;
    options.noAnalysis = c.noAnalysis;
    int rc = 0;
    const Figures f = Time(runs, [&] {
      rc |= tvx::analysis::BuildFrameToneTables(c.scan, options, *c.result, work.data(),
                                                block.data(), set);
    });
    std::printf("  BuildFrameToneTables, %-36s %8.3f / %8.3f%s\n", c.name, f.median, f.fastest,
                rc ? "  (failed)" : "");
  }

  // A tone curve saturating at 60000 composed with a program table that
  // saturates at 80 % of its input: stretched through a spline.
  std::vector<uint16_t> first(kEntries), second(kEntries), out(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) {
    first[i] = uint16_t(std::min<uint32_t>(i * 65535u / 60000u, 65535u));
    second[i] = uint16_t(std::min<uint32_t>(i * 5u / 4u, 65535u));
  }
  auto buffers = std::make_unique<tvx::analysis::StretchBuffers>();
  const ToneTableRef a{first.data(), 4, 4}, b{second.data(), 4, 4}, d{out.data(), 4, 4};
  double m = 0.0;
  const Figures stretched = Time(runs, [&] { tvx::analysis::StretchTable(a, &b, d, &m, buffers.get()); });
  std::printf("  StretchTable, composed and stretched (factor %.4f)  %8.3f / %8.3f\n", m,
              stretched.median, stretched.fastest);
  const Figures alone = Time(runs, [&] { tvx::analysis::StretchTable(a, nullptr, d, &m, buffers.get()); });
  std::printf("  StretchTable, one table (factor %.4f)               %8.3f / %8.3f\n", m,
              alone.median, alone.fastest);
  return 0;
}
