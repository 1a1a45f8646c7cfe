/*
 * Pure arithmetic between a scan's settings and the defect-removal library, with no state kept
 * from call to call. For a low-resolution final scan, QuarterResolutionRead makes the choice and
 * QuarterResolutionWindow moves the window to match. The set-up record is filled from the scan's
 * facts, and the library's answer to it is turned into a driver code and into buffer sizes that
 * fit 32 bits.
 */
#include "DefectPlan.h"

#include <algorithm>
#include <cstring>

#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

constexpr int32_t kSamplesBits = 16;
constexpr uint16_t kTwoBytesPerSample = 2;
constexpr int32_t kQuarter = 4;
constexpr uint32_t kOverlapStrips = 2;

// Keeps [origin, origin + size) inside [0, extent): moved back to end at
// the edge, or the whole extent when it is larger.
void KeepInside(uint32_t* origin, uint32_t* size, uint32_t extent) {
  // Testing the size first keeps extent - size from wrapping below zero. The sum is taken in 64
  // bits because origin + size may pass 32. With extent 1000, a size of 300 at origin 800 moves
  // back to 700.
  if (*size > extent) {
    *origin = 0;
    *size = extent;
  } else if (uint64_t(*origin) + *size > extent) {
    *origin = extent - *size;
  }
}

}  // namespace

int32_t DefectLevel(int32_t requested) {
  constexpr int32_t kHalf = 5, kFull = 10;
  if (requested == 0 || requested == kHalf) return requested;
  return kFull;
}

void FillDefectInitRecord(const DefectSetupFacts& f, DVEXInitRecord* r) {
  // Fields not set below reach the library as zero.
  std::memset(r, 0, sizeof *r);
  r->inputFormat = f.colour ? DVEX_INPUT_RGB_INFRARED : DVEX_INPUT_ONE_INFRARED;
  r->outputFormat = f.colour ? DVEX_OUTPUT_RGB : DVEX_OUTPUT_ONE;
  r->bitsPerSample = kSamplesBits;
  r->topAligned = 1;
  r->byteSwapped = 0;
  r->inputInterleaved = 1;
  r->outputInterleaved = 1;
  r->unused36 = int32_t(f.width);
  r->unused40 = int32_t(f.height);
  r->width = f.width;
  r->height = f.height;
  // Whole-image mode takes the image as one buffer of its full height; other scans pass it in
  // strips.
  r->inputBufferRows = f.wholeImage ? f.height : f.stripLines;
  r->outputBufferRows = r->inputBufferRows;
  r->negativeFilm = f.negative ? 1 : 0;
  r->normaliseInfrared = 0;
  r->level = DefectLevel(f.level);
  r->statisticsPass = f.wholeImage || f.prescanRead ? 1 : 0;
  // 2 for whole-image mode, 1 for a prescan read, 0 when there is no statistics pass.
  r->afterStatistics = f.wholeImage ? 2 : r->statisticsPass;
  r->frame = f.frame;
  r->resolution = f.resolution;
  r->bytesPerSample = kTwoBytesPerSample;
  r->recordSize = DVEX_INIT_RECORD_SIZE;
}

int32_t DefectInitResult(int32_t answer) {
  if (answer == 0) return 0;
  return answer == DVEX_ERR_MEMORY ? TVX_ERR_MEMORY : TVX_ERR_DEFECT_REMOVAL;
}

bool QuarterResolutionRead(const BaseImageAbility& a, const TVXActionRecord& action,
                           bool defectRemoval) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!defectRemoval || !p || !IsFinalScan(action)) return false;
  // A final scan of all zeros asks for the full resolution.
  const int32_t requested = p->resolution ? p->resolution : a.full.resolution;
  // The comparison is strict: with a full resolution of 4000, a request of 999 is read at a
  // quarter and one of 1000 is not.
  return requested < a.full.resolution / kQuarter;
}

ScanWindowRecord QuarterResolutionWindow(const BaseImageAbility& a, const ScanWindowRecord& in) {
  ScanWindowRecord w = in;
  const uint32_t quarter = uint32_t(a.full.resolution / kQuarter);
  // The resolution is the divisor below, so a window without one goes back unscaled.
  if (!in.resolution) return w;
  // Rounds down, with the product in 64 bits. At a full resolution of 4000, x = 100 in a 500 dpi
  // window becomes 100 * 1000 / 500 = 200.
  auto scale = [&](uint32_t v) { return uint32_t(uint64_t(v) * quarter / in.resolution); };
  w.x = scale(in.x);
  w.y = scale(in.y);
  w.width = scale(in.width);
  w.height = scale(in.height);
  // The full area's extents lose their remainder in the division by four, so a scaled window can
  // reach past the edge and is then moved back or cut.
  KeepInside(&w.x, &w.width, uint32_t(a.full.pixelsPerLine / kQuarter));
  KeepInside(&w.y, &w.height, uint32_t(a.full.lines / kQuarter));
  w.resolution = uint16_t(quarter);
  return w;
}

bool DefectSizesFromAnswer(const DVEXResult& answer, uint32_t minimumPool, uint32_t stripLines,
                           uint32_t resampledRowBytes, DefectBufferSizes* sizes) {
  if (answer.minInputBuffers == 0 || answer.minOutputBuffers == 0 || answer.inputBufferBytes == 0 ||
      answer.outputBufferBytes == 0)
    return false;
  // Two strips beyond the library's minimum let the reader fill the next
  // strips while the library still holds the ones it works on.
  const uint64_t pool = uint64_t(answer.minInputBuffers + kOverlapStrips) * answer.inputBufferBytes;
  const uint64_t lines = uint64_t(answer.minOutputBuffers) * answer.outputBufferBytes;
  const uint64_t resampled = uint64_t(stripLines + 1) * resampledRowBytes;
  // Checked before the casts below, which would otherwise cut an oversized total down to a small
  // buffer. On false, sizes is left untouched.
  if (pool > UINT32_MAX || lines > UINT32_MAX || resampled > UINT32_MAX) return false;
  sizes->pool = std::max(uint32_t(pool), minimumPool);
  sizes->lineBuffers = uint32_t(lines);
  // Never smaller than one of the library's output buffers, even when the resampled rows need
  // less; 0 means no resampling.
  sizes->resampled = resampledRowBytes ? std::max(uint32_t(resampled), answer.outputBufferBytes) : 0;
  return true;
}

}  // namespace tvx::scanlib
