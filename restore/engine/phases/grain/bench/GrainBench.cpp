// Benchmark of the grain path: a synthetic RGB 16-bit frame (ramps, hard
// edges and grain) through the statistics pass (phases 0 to 4 and 6) and the
// grain-reduction processing pass (phase 10 on the overlapped grid). The
// statistics pass runs on one core; the processing pass on the engine's tile
// workers, as many as TVX_RESTORE_THREADS says (1 to 64), else one per
// processor. Prints seconds per pass, tiles per second, the thread count and
// peak memory.
//   morv_grain_bench [width height]     (default 5328 x 7920)
//   morv_grain_bench --scene SCENE      a 4000 dpi frame of the simulated
//       scanner's film (chart, photo, or a photograph's name), with the
//       grain left against the grain-free film before and after
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrameHarness.h"
#include "GrainTileFFT.h"
#if defined(GRAIN_BENCH_FILM_SCENES)
#include "FilmFrame.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using morv::grain::GrainPhases;
using morv::grain::testing::PlanarImage;

namespace {

double PeakMegabytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return pmc.PeakWorkingSetSize / 1048576.0;
  return 0.0;
#else
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;  // kilobytes on Linux
#endif
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fast deterministic grain: xorshift and a sum of four uniforms.
struct Rng {
  uint32_t s = 2463534242u;
  float gauss() {
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      sum += static_cast<float>(s) * (1.0f / 4294967296.0f);
    }
    return (sum - 2.0f) * 1.7320508f;
  }
};

PlanarImage MakeFrame(int32_t w, int32_t h) {
  PlanarImage img(w, h);
  const float sigma[3] = {700, 500, 900};
  Rng rng;
  for (int c = 0; c < 3; ++c)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        float v = x < w / 2 ? 8000.0f + 30000.0f * (x + 0.5f * y) / (w / 2 + 0.5f * h)
                            : (((x - w / 2) / 64) % 2 ? 32000.0f : 12000.0f) + 1000.0f * c;
        v += sigma[c] * rng.gauss();
        img.at(c, y, x) = static_cast<uint16_t>(std::min(std::max(v, 0.0f), 65535.0f));
      }
  return img;
}

#if defined(GRAIN_BENCH_FILM_SCENES)
// The RGB planes of interleaved R, G, B, infrared samples.
PlanarImage Planes(const std::vector<uint16_t>& rgbi, int32_t w, int32_t h) {
  PlanarImage img(w, h);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) img.plane(c)[i] = rgbi[i * 4 + c];
  return img;
}

// Root mean square difference from the grain-free film, per channel, over
// the frame without its outer tenth (film base and slide edges), once the
// frame's overall level is brought to the film's (the factor is printed:
// a pass that changes the level alone leaves no grain).
void PrintGrainLeft(const char* what, const PlanarImage& img, const PlanarImage& truth) {
  std::printf("grain left %s (rms against the grain-free film, 16-bit levels):", what);
  const int32_t x0 = img.width / 10, x1 = img.width - x0, y0 = img.height / 10, y1 = img.height - y0;
  for (int c = 0; c < 3; ++c) {
    double sumImage = 0, sumTruth = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) sumImage += img.at(c, y, x), sumTruth += truth.at(c, y, x);
    const double level = sumTruth > 0 ? sumImage / sumTruth : 1.0;
    double sum = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const double d = img.at(c, y, x) - level * truth.at(c, y, x);
        sum += d * d;
      }
    std::printf(" %.0f (level x%.3f)", std::sqrt(sum / (double(x1 - x0) * (y1 - y0))), level);
  }
  std::printf("\n");
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int32_t width = 5328, height = 7920;
  const bool scene = argc == 3 && std::string(argv[1]) == "--scene";
  PlanarImage truth;
  PlanarImage frame;
  if (scene) {
#if defined(GRAIN_BENCH_FILM_SCENES)
    // Positive film, the picture as grain reduction sees it after
    // conversion, without dust: all it differs by from the ground truth is
    // its grain.
    tvx::film::FilmSpec spec;
    spec.type = tvx::film::FilmType::Positive;
    spec.defects = false;
    tvx::film::FilmFrame film;
    std::string error;
    if (!tvx::film::MakeFilmFrame(argv[2], spec, 4000, true, &film, &error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    width = static_cast<int32_t>(film.width);
    height = static_cast<int32_t>(film.height);
    frame = Planes(film.film, width, height);
    truth = Planes(film.truth, width, height);
    std::printf("scene %s of the simulated scanner's film, positive, 4000 dpi\n", film.scene.c_str());
#else
    std::printf("built without the simulated scanner's film\n");
    return 1;
#endif
  } else if (argc == 3) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
    if (width < 64 || height < 64 || width > 20000 || height > 20000) {
      std::fprintf(stderr, "size must lie in 64 .. 20000\n");
      return 1;
    }
  }

  // The transform pair alone.
  {
    float tile[256], work[512], spectrum[512];
    for (int i = 0; i < 256; ++i) tile[i] = static_cast<float>((i * 37) % 101);
    const int n = 200000;
    double t0 = Now();
    for (int i = 0; i < n; ++i) {
      morv::grain::Complex_2D_FLPT_FFT(tile, work, spectrum);
      morv::grain::Complex_2D_FLPT_IFFT(spectrum, work, tile);
    }
    const double fast = Now() - t0;
    t0 = Now();
    for (int i = 0; i < n; ++i) {
      morv::grain::Complex_2D_FLPT_FFT_Scalar(tile, work, spectrum);
      morv::grain::Complex_2D_FLPT_IFFT_Scalar(spectrum, work, tile);
    }
    const double scalar = Now() - t0;
    std::printf("tile FFT pair: %.0f ns vectorised, %.0f ns scalar (check %g)\n", 1e9 * fast / n,
                1e9 * scalar / n, static_cast<double>(tile[5]));
  }

  std::printf("frame %d x %d RGB 16-bit\n", width, height);
  if (!scene) {
    const double t0 = Now();
    frame = MakeFrame(width, height);
    std::printf("frame made in %.1f s\n", Now() - t0);
  }

  GrainPhases phases;
  morv::grain::testing::configureImage(phases, width, height, 3, 4000, 4000);
  const auto stats = morv::grain::testing::runStatisticsPass(phases, frame, nullptr);
  std::printf("statistics pass: %.2f s, %lld tiles worked, %.0f tiles/s\n", stats.seconds,
              static_cast<long long>(stats.tiles), stats.tiles / stats.seconds);

  phases.params.residue = 0.5f;  // level 50
  PlanarImage out;
  const auto proc = morv::grain::testing::runProcessingPass(phases, frame, out);
  std::printf("processing pass on %d threads: %.2f s, %lld tiles, %.0f tiles/s, %.2f us per tile "
              "(3 channels)\n",
              static_cast<int>(proc.workers), proc.seconds, static_cast<long long>(proc.tiles),
              proc.tiles / proc.seconds, 1e6 * proc.seconds / proc.tiles);
#if defined(GRAIN_BENCH_FILM_SCENES)
  if (scene) {
    PrintGrainLeft("before", frame, truth);
    PrintGrainLeft("after", out, truth);
  }
#endif
  std::printf("engine grain state: %.1f MB; peak working set of the process: %.0f MB "
              "(the frame, its margin copy and the output held whole by this stand-in)\n",
              (sizeof(GrainPhases) + 3 * (256 * 256 + 500 * 289) * 4.0 + 3 * 500 * 289 + 3 * 65536 * 6.0) / 1048576.0,
              PeakMegabytes());
  return 0;
}
