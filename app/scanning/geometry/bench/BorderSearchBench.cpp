// Times AdjustCropMargins on full-size 1,332 x 1,980 previews (a 35 mm frame
// at 675 dpi x 2): a black mount around a picture, the worst case of black
// everywhere (every line is walked to its middle from all four edges), and
// a zoomed negative, which searches up to four times.
#include <chrono>
#include <cstdio>

#include "FrameBorderSearch.h"
#include "SyntheticPreview.h"

namespace {

double MillisecondsPerSearch(const SyntheticPreview& preview, int32_t kind, bool zoomed) {
  const int runs = 20;
  int64_t check = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    BorderSearchRecord r = preview.Record(kind, zoomed);
    AdjustCropMargins(r);
    check += r.left + r.top + r.right + r.bottom;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (check == 42) std::puts("");  // keeps the searches from being optimised away
  return took.count() / runs;
}

}  // namespace

int main() {
  SyntheticPreview mounted(1332, 1980);
  mounted.Columns(0, 60, 8);
  mounted.Columns(1280, 1332, 8);
  mounted.Rows(0, 40, 8);
  mounted.Rows(1930, 1980, 8);
  SyntheticPreview black(1332, 1980, 0);
  SyntheticPreview negative(1332, 1980, 90);
  negative.Columns(0, 30, 245);
  negative.Rows(0, 20, 3);

  std::printf("frame-border search on 1332 x 1980 previews, ms per search\n");
  std::printf("  mounted slide (positive)       %8.2f\n", MillisecondsPerSearch(mounted, 5, false));
  std::printf("  black everywhere (positive)    %8.2f\n", MillisecondsPerSearch(black, 5, false));
  std::printf("  zoomed negative                %8.2f\n", MillisecondsPerSearch(negative, 6, true));
  std::printf("  black everywhere, zoomed neg.  %8.2f\n", MillisecondsPerSearch(black, 6, true));
  return 0;
}
