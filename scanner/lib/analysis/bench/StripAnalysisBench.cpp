// Time of the frame analysis of a six-frame colour-negative index strip,
// computation only: the six frames of the synthetic film at the index
// resolution (675 dpi, 16-bit RGB) lie in memory, and AnalyseFrames runs the
// extended analysis with summaries, grouping and merge over them, as after
// an index scan; then the basic analysis of one frame, as after a prescan.
//
//   scanlib_strip_analysis_bench [--runs N]
//
// Prints the frame size, the median and the fastest of N runs (default 20)
// in milliseconds on the calling thread, and the gains and group labels the
// strip got.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchTiming.h"
#include "FrameAnalysis.h"
#include "SyntheticFilm.h"

namespace {

using tvx::analysis::AnalysisFrame;
using tvx::analysis::FrameAnalysisInput;
using tvx::analysis::FrameAnalysisResult;
using tvx::analysis::ImagePlane;

ImagePlane Plane(const uint16_t* data, uint32_t width, uint32_t height, int channel) {
  ImagePlane p;
  p.samples = data + channel;
  p.width = width;
  p.height = height;
  p.bytesPerSample = 2;
  p.pixelStep = 3 * 2;
  p.rowStep = int32_t(width) * 3 * 2;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));

  tvx::film::FilmSpec spec;
  spec.type = tvx::film::FilmType::ColourNegative;
  const tvx::film::SyntheticFilm film(spec);
  constexpr uint32_t kDpi = 675;
  tvx::film::FilmWindow window(film, {kDpi, 0, 0, 3});
  const uint32_t width = window.width(), height = film.FrameSizeAt(kDpi).height;
  tvx::film::RowOptions options;
  options.sensor = false;
  std::vector<uint16_t> frames[7];
  AnalysisFrame frame[7];
  const AnalysisFrame* slots[7] = {};
  for (int i = 1; i <= 6; ++i) {
    frames[i].resize(size_t(width) * height * 3);
    window.Rows(i, 0, height, options, frames[i].data());
    for (int c = 0; c < 3; ++c) frame[i].planes[c] = Plane(frames[i].data(), width, height, c);
    frame[i].region = {0, 0, width, height};
    slots[i] = &frame[i];
  }
  // Reference lines: a dark level line and a flat profile line.
  std::vector<uint16_t> level(size_t(width) * 3, 1200), profile(size_t(width) * 3, 60000);

  FrameAnalysisInput input;
  input.filmKind = tvx::analysis::kFilmColourNegative;
  for (int c = 0; c < 3; ++c) {
    input.levelLine[c] = Plane(level.data(), width, 1, c);
    input.profileLine[c] = Plane(profile.data(), width, 1, c);
  }
  FrameAnalysisResult results[7];
  int rc = 0;

  std::printf("frame analysis, %u x %u 16-bit RGB frames, %d runs (ms: median / fastest)\n",
              width, height, runs);
  const auto strip = tvx::analysis::bench::Time(runs, [&] {
    FrameAnalysisInput in = input;
    in.extendedAnalysis = 1;
    in.filmBase[0] = 40000, in.filmBase[1] = 30000, in.filmBase[2] = 22000;
    rc |= tvx::analysis::AnalyseFrames(&in, slots, results);
  });
  std::printf("  six-frame strip, extended with grouping: %8.2f / %8.2f\n", strip.median,
              strip.fastest);
  for (int i = 1; i <= 6; ++i)
    std::printf("    frame %d: gains %.3f %.3f %.3f, label %d\n", i, results[i].gain[0],
                results[i].gain[1], results[i].gain[2], results[i].groupLabel);

  const AnalysisFrame* one[7] = {nullptr, &frame[1]};
  const auto single = tvx::analysis::bench::Time(runs, [&] {
    FrameAnalysisInput in = input;
    rc |= tvx::analysis::AnalyseFrames(&in, one, results);
  });
  std::printf("  one frame, basic:                        %8.2f / %8.2f\n", single.median,
              single.fastest);
  if (rc != 0) std::printf("  the analysis failed (%d)\n", rc);
  return rc == 0 ? 0 : 1;
}
