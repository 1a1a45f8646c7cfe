/*
 * Finds the sharpest lens position by reading strips through the caller's ports. Both passes feed
 * one running best, and the fine pass is centred on what the coarse pass found. A non-zero result
 * from any read or report ends the search at once and leaves the caller's position unwritten.
 */
#include "FocusSearch.h"

namespace tvx::scanlib {
namespace {

constexpr int kCoarseStep = 10;
constexpr int kFineHalfWidth = 25;
constexpr int kCoarseSamples = 3;
constexpr int kFineSamplesFew = 3;
constexpr int kFineSamplesMany = 5;

// A range of 0 or 1 gives a span of zero, which counts as done instead of dividing by it.
uint8_t Percent(int done, int span) { return span > 0 ? uint8_t(done * 100 / span) : 100; }

}  // namespace

int32_t SearchFocus(const FocusSearchSettings& s, FocusSearchPorts& ports, int16_t* best) {
  const int u = s.range / 2;
  bool found = false;
  uint32_t bestMeasure = 0;
  int bestPosition = 0;
  // Keeps the first position of the highest measure: a later strip must be
  // strictly sharper.
  const auto measureAt = [&](int position, int samples, uint8_t percent) -> int32_t {
    uint32_t measure = 0;
    if (const int32_t r = ports.ReadStrip(int16_t(position), samples, &measure)) return r;
    if (!found || measure > bestMeasure) {
      found = true;
      bestMeasure = measure;
      bestPosition = position;
    }
    return s.reportEachStrip ? ports.Report(percent, false) : 0;
  };

  for (int w = -u; w <= u; w += kCoarseStep)
    if (const int32_t r = measureAt(s.mediumFormat ? w : -w, kCoarseSamples, Percent(w + u, 2 * u)))
      return r;

  int start = bestPosition - kFineHalfWidth;
  int end = bestPosition + kFineHalfWidth;
  // At an end of the range the window is shifted, not cut, to keep its 50 steps. With u = 200 and
  // a best of 190, 165 to 215 becomes 150 to 200.
  if (start < -u) {
    start = -u;
    end = start + 2 * kFineHalfWidth;
  } else if (end > u) {
    end = u;
    start = end - 2 * kFineHalfWidth;
  }
  ports.Pause();
  const int fineSamples = s.fewSamples ? kFineSamplesFew : kFineSamplesMany;
  // The coarse best stays in the running: the fine pass must beat it.
  for (int w = start; w < end; ++w)
    if (const int32_t r = measureAt(s.mediumFormat ? w : end - w + start, fineSamples,
                                    Percent(w - start, end - start)))
      return r;

  ports.Pause();
  uint32_t measure = 0;
  // This measure is not compared with the best; only a read error matters here.
  if (const int32_t r = ports.ReadStrip(int16_t(bestPosition), fineSamples, &measure)) return r;
  if (const int32_t r = ports.Report(100, true)) return r;
  *best = int16_t(bestPosition);
  return 0;
}

}  // namespace tvx::scanlib
