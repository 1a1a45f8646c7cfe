#include "SessionSetup.h"

#include <algorithm>
#include <climits>

#include "MarginMirror.h"
#include "MorvCore.h"

namespace morv {

namespace {

// Colour channels of every image but the statistics image.
constexpr int32_t kImageChannels = 3;

// The largest image side taken. The largest frame of any holder is 5,328 x
// 7,920 pixels at the highest resolution; a margin image adds 48 to each
// side, and even a frame turned on its side fits twice over. At this size
// the three 16-bit planes of a whole image stay below 2 GB.
constexpr int64_t kMaximumSide = 16384;
static_assert(kMaximumSide * kMaximumSide * kImageChannels * 2 <= (int64_t(1) << 31),
              "a whole image at the largest side fits in 2 GB");

// The smallest rectangle side of a pass without the grain margin.
constexpr int32_t kSmallestSide = 16;
// The statistics variants 0, 1 and 3 take an input of at least this many
// rows and columns.
constexpr int32_t kSmallestTiledStatistics = 512;

// Rows of band memory a band gets at the least, and the work-area height
// from which a band prefers a quarter of it.
constexpr int32_t kLeastBandRows = 96;
constexpr int32_t kQuarterFromRows = 388;

// Rows and columns of a descriptor's rectangle, in 64 bits: the host's
// fields are checked only after these are taken, and any pair of 32-bit
// values may arrive.
int64_t Rows(const MORVImageDesc& d) { return int64_t(d.bottom) - d.top; }
int64_t Columns(const MORVImageDesc& d) { return int64_t(d.right) - d.left; }

}  // namespace

bool SideTooLarge(const MORVImageDesc& d) {
  return d.width > kMaximumSide || d.height > kMaximumSide;
}

// Compared as the unsigned value of height - 1, so that an empty image
// admits any row, as the 32-bit arithmetic of the original interface does
// (without its overflow at the most negative height).
bool AvailableRowOutside(int32_t lastAvailable, int32_t height) {
  return static_cast<uint32_t>(lastAvailable) > static_cast<uint32_t>(int64_t(height) - 1);
}

void SelectStatisticsVariant(int32_t variant, int32_t (&flags)[4]) {
  for (int32_t& flag : flags) flag = 0;
  if (variant == 0) flags[0] = 1;
  if (variant == 1) flags[1] = 1;
  if (variant == 3) flags[2] = 1;
  if (variant == 2) flags[3] = 1;
}

int32_t CheckStatisticsInput(const MORVImageDesc& a, int32_t variant) {
  const int32_t minimum =
      (variant == 0 || variant == 1 || variant == 3) ? kSmallestTiledStatistics : kSmallestSide;
  if (Rows(a) < minimum || Columns(a) < minimum || a.bottom > a.height || a.right > a.width ||
      a.left < 0 || a.top < 0 || SideTooLarge(a) || a.samplesPerPixel != kImageChannels) {
    return MORV_ERR_RECTANGLE;
  }
  return 0;
}

int32_t CheckProcessingImages(const MORVImageDesc& c, const MORVImageDesc& d,
                              const MORVImageDesc& f, bool grainMargin) {
  // Grain reduction needs at least the rows and columns it mirrors; the
  // margin image has them around the input's rectangle.
  const int32_t m = grainMargin ? kMarginWidth : kSmallestSide;
  const int64_t margin = kMarginWidth;
  if (Rows(c) < m || Columns(c) < m || c.bottom > c.height || c.right > c.width ||
      c.left < 0 || c.top < 0 || Rows(d) < m || Columns(d) < m ||
      d.bottom > d.height - margin || d.top < margin || d.right > d.width - margin ||
      d.left < margin || Rows(d) != Rows(c) || Columns(d) != Columns(c) || SideTooLarge(d) ||
      SideTooLarge(c) || c.samplesPerPixel != kImageChannels || d.samplesPerPixel != kImageChannels ||
      f.samplesPerPixel != kImageChannels) {
    return MORV_ERR_RECTANGLE;
  }
  if (Rows(f) != Rows(d) || Columns(f) != Columns(d)) return MORV_ERR_OUTPUT_SIZE;
  return 0;
}

int32_t StatisticsImageRows(uint32_t blobSize, int32_t width) {
  int32_t h = static_cast<int32_t>(blobSize / static_cast<uint32_t>(width) / 2);
  while (2ull * width * h < blobSize) ++h;
  return h;
}

int32_t PlanBlobFixedRead(const MORVImageDesc& e, BlobFixedRead* read) {
  if (e.width <= 0 || e.height <= 0 || SideTooLarge(e)) return MORV_ERR_BLOB;
  const uint32_t rowBytes = 2u * static_cast<uint32_t>(e.width);
  const uint32_t rows = kMorvBlobFixedSize / rowBytes + 1;
  if (static_cast<uint32_t>(e.height) < rows || int64_t(e.top) + rows > INT32_MAX) {
    return MORV_ERR_BLOB;
  }
  // The host fills every plane it says the image has.
  const uint64_t planes = static_cast<uint64_t>(std::max(e.samplesPerPixel, 1));
  if (static_cast<uint64_t>(rowBytes) * rows * planes > 0xFFFFFFFFu) return MORV_ERR_BLOB;
  read->rows = rows;
  read->bytes = static_cast<uint32_t>(rowBytes * rows * planes);
  return 0;
}

bool StatisticsImageBytes(const MORVImageDesc& image, uint64_t least, uint64_t* plane,
                          uint64_t* all) {
  const uint64_t bytes = 2ull * static_cast<uint64_t>(std::max(image.width, 0)) *
                         static_cast<uint64_t>(std::max(image.height, 0));
  const uint64_t planes = static_cast<uint64_t>(std::max(image.samplesPerPixel, 1));
  if (bytes < least || bytes * planes > 0xFFFFFFFFu) return false;
  *plane = bytes;
  *all = bytes * planes;
  return true;
}

BandMemoryRequest PlanBandMemory(int32_t workColumns, int32_t workRows, uint64_t extra,
                                 bool statisticsPass) {
  BandMemoryRequest r;
  const uint64_t k = statisticsPass ? 1 : 2;
  const uint64_t rowBytes = 2ull * workColumns * kImageChannels;
  r.bands = k;
  r.rowBytes = rowBytes;
  r.minimum = k * rowBytes * kLeastBandRows + extra;
  r.preferred =
      k * rowBytes * (workRows >= kQuarterFromRows ? workRows / 4 : kLeastBandRows) + extra;
  r.maximum = k * static_cast<uint64_t>(std::max(workRows, kLeastBandRows)) * rowBytes + extra;
  return r;
}

int32_t BandRowsOf(const BandMemoryRequest& r, uint32_t granted, uint64_t extra) {
  return static_cast<int32_t>((granted - extra) / r.rowBytes / r.bands);
}

}  // namespace morv
