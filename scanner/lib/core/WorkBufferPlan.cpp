/*
 * Works out how many bytes a scan action's work buffers need and how the strip pool is divided,
 * without allocating anything. FixedWorkBufferSizes clears the whole table before filling its
 * entries, so RestorationBufferSizes, which only adds its own, has to run after it. For a plain
 * read PlanStripPool derives the pool from the action, window and budget, then leaves the division
 * into strips to CutStripPool.
 */
#include "WorkBufferPlan.h"

#include <algorithm>
#include <cstring>

#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kFullLineBytesPerPixel = 8;   // four 16-bit channels
constexpr uint32_t kColourRowBytesPerPixel = 6;  // three 16-bit channels
constexpr uint32_t kThumbnailTemporaryPerPixel = 16;
constexpr uint32_t kPoolStrips = 4;

// Saturates instead of wrapping: a size past 32 bits becomes the largest request possible, not a
// small buffer that later writes would overrun.
uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

bool NeedsThumbnails(const WorkBufferFacts& f) {
  return f.action->code == TVX_ACTION_INDEX_SCAN || f.exposureAnalysisMissing;
}

}  // namespace

void FixedWorkBufferSizes(const WorkBufferFacts& f, uint32_t sizes[kWorkBufferEntries]) {
  std::memset(sizes, 0, sizeof(uint32_t) * kWorkBufferEntries);
  const TVXActionRecord& action = *f.action;
  const TVXScanParams& p = *ScanParamsOf(action);
  const bool colour = IsColourKind(p.filmKind);
  const bool toneTables = (p.optionFlags & TVX_OPTION_TONE_TABLES) != 0;
  const bool exposure = (p.optionFlags & TVX_OPTION_EXPOSURE) != 0;
  const uint64_t fullPixels = uint32_t(f.ability.full.pixelsPerLine);
  const uint64_t prescanPixels = uint32_t(f.ability.prescan.pixelsPerLine);
  const uint64_t prescanLines = uint32_t(f.ability.prescan.lines);
  const uint64_t indexPixels = uint32_t(f.ability.index.pixelsPerLine);

  if (toneTables || (GrainReductionOnly(action) && !IsNegativeKind(p.filmKind))) {
    sizes[kToneSetN] = kToneTableBytes;
    if (colour) sizes[kToneSetN + 1] = sizes[kToneSetN + 2] = kToneTableBytes;
  }
  if (toneTables) {
    // Relies on entries 3 to 6 being consecutive in the enum: the three curve tables and the work
    // table.
    for (int e = kToneSetS; e <= kToneWorkTable; ++e) sizes[e] = kToneTableBytes;
    sizes[kToneThreeTables] = 3 * kToneTableBytes;
  }
  if (p.optionFlags & TVX_OPTION_FOCUS) sizes[kFocusStrip] = kFocusStripBytes;
  if (exposure || RestorationOn(action)) {
    // With thumbnails the image holds one per frame: 6 frames of 666 x 990 at 8 bytes a pixel take
    // 31,648,320 bytes, against 5,274,720 for a single prescan of that size. The cast through
    // uint16_t keeps a negative frame count from widening to a huge 64-bit number.
    sizes[kPrescanImage] =
        NeedsThumbnails(f)
            ? Clamp32(uint64_t(uint16_t(f.frameCount)) * prescanLines * indexPixels * 8)
            : Clamp32(prescanPixels * prescanLines * 8);
  }
  if (ColourMatchingOn(p)) sizes[kColourRow] = Clamp32(uint64_t(f.window.width) * kColourRowBytesPerPixel);
  // A final scan whose exposure analysis is missing takes this branch, so its temporary entry gets
  // the thumbnail's size and not that of one full line.
  if (NeedsThumbnails(f)) {
    sizes[kThumbnail] = Clamp32(prescanLines * uint32_t(f.channels) * indexPixels * 2);
    sizes[kThumbnailTemporary] = Clamp32(prescanLines * indexPixels * kThumbnailTemporaryPerPixel);
  } else if (IsFinalScan(action)) {
    sizes[kThumbnailTemporary] = Clamp32(fullPixels * kFullLineBytesPerPixel);
  }
}

uint32_t StripBudgetFromAnswer(uint64_t answer) {
  return answer > UINT32_MAX ? TVX_STRIP_BUDGET_BYTES : uint32_t(answer);
}

void RestorationBufferSizes(const WorkBufferFacts& f, uint32_t sizes[kWorkBufferEntries]) {
  const TVXScanParams& p = *ScanParamsOf(*f.action);
  const uint64_t window = f.window.width;
  const uint64_t fullPixels = uint32_t(f.ability.full.pixelsPerLine);
  const uint64_t fullLines = uint32_t(f.ability.full.lines);
  // The full-width term only wins for narrow windows: with 5328 full pixels it is 42,624 bytes,
  // while a 60-pixel window gives 42,336.
  sizes[kRestorationRows] = Clamp32(std::max(window * 392 + 18816, fullPixels * 8));
  sizes[kWorkImageMap] = Clamp32(std::max(fullPixels, fullLines) * 8);
  sizes[kWorkImageRows] = Clamp32(fullPixels * 24);
  const uint64_t lineBytes = window * (f.eightBit ? 3 : 6);
  uint64_t lines = f.window.height;
  // Outside a prescan the pool gets the rows that fit half the budget, at most the window's:
  // 4,194,304 bytes and rows of 31,968 give 65. The test of lineBytes keeps an empty window from
  // dividing by zero.
  if (f.window.mode != TVX_READ_PRESCAN && lineBytes)
    lines = std::min<uint64_t>((f.budget / 2) / lineBytes, f.window.height);
  const bool shadowAlone = ShadowHighlightOn(p) && !RestorationOn(*f.action) && p.bytesPerSample == 1;
  sizes[kStripPool] = Clamp32(lineBytes * lines);
  sizes[kRestorationOutput] = Clamp32(lines * window * (shadowAlone ? 3 : 6));
  if (f.action->code == TVX_ACTION_INDEX_SCAN) {
    // The run takes an index scan's frames one at a time: the strips hold
    // whole frames as without the run, and the output is one thumbnail's
    // blocks and the thumbnail they are gathered into (3 bytes a pixel).
    const uint64_t thumbnailLines = uint32_t(f.ability.prescan.lines);
    const uint64_t indexPixels = uint32_t(f.ability.index.pixelsPerLine);
    const uint64_t frames = uint16_t(f.frameCount);
    sizes[kStripPool] = Clamp32(lineBytes * std::max<uint64_t>(frames * thumbnailLines, f.window.height));
    sizes[kRestorationOutput] = Clamp32(2 * thumbnailLines * indexPixels * 3);
  }
}

StripPlan CutStripPool(const TVXActionRecord& action, uint32_t poolBytes, uint32_t rowBytes,
                       uint32_t windowHeight, int16_t frameCount) {
  StripPlan plan;
  plan.rowBytes = rowBytes;
  plan.poolBytes = poolBytes;
  if (!rowBytes) {
    plan.result = TVX_ERR_MEMORY;
    return plan;
  }
  uint32_t count;
  if (action.code == TVX_ACTION_INDEX_SCAN) {
    // A count of zero or less is taken as one frame, which keeps the division below valid.
    count = frameCount > 0 ? uint32_t(frameCount) : 1;
  } else if (action.code == TVX_ACTION_PRESCAN && !RestorationOn(action)) {
    count = 1;
  } else {
    count = std::min(kPoolStrips, std::max<uint32_t>(windowHeight, 1));
  }
  uint32_t size = poolBytes / count;
  // With rows of 31,968 bytes, a pool of 100,000 cut in four gives 25,000 a strip, less than a
  // row, so it becomes one strip of 3 rows. If even the whole pool holds no row, stripLines is 0
  // and the plan fails.
  if (size < rowBytes) {
    count = 1;
    size = poolBytes;
  }
  plan.stripCount = count;
  plan.stripLines = size / rowBytes;
  if (!plan.stripLines) plan.result = TVX_ERR_MEMORY;
  return plan;
}

StripPlan PlanStripPool(const WorkBufferFacts& f, bool hasPrescanImage) {
  const TVXActionRecord& action = *f.action;
  StripPlan plan;
  const uint64_t rowBytes = uint64_t(f.eightBit ? 1 : 2) * uint32_t(f.channels) * f.window.width;
  if (!rowBytes || rowBytes > UINT32_MAX) {
    plan.result = TVX_ERR_MEMORY;
    return plan;
  }
  uint64_t lines = 0;
  switch (action.code) {
    case TVX_ACTION_FINAL_SCAN:
      if (f.storeAllowed) {
        lines = f.window.height;
      } else {
        // Up to four strips, each at most the program's budget and together
        // no more than the window.
        const uint32_t count = std::min(kPoolStrips, std::max<uint32_t>(f.window.height, 1));
        // The window's share is rounded up so that no line is left over: 10 lines in 4 strips give
        // 3 each, 12 rows in all. A budget below one row gives 0 and ends in the memory error
        // below.
        const uint64_t perStrip = std::min<uint64_t>(f.budget / rowBytes,
                                                     (uint64_t(f.window.height) + count - 1) / count);
        lines = perStrip * count;
      }
      break;
    case TVX_ACTION_PRESCAN:
      lines = uint32_t(f.ability.prescan.lines);
      break;
    case TVX_ACTION_INDEX_SCAN:
      // Returns result 0 with poolBytes and stripCount still 0, which means success without a
      // pool.
      if (hasPrescanImage) return plan;  // the analysis image takes the strip
      lines = std::max<uint64_t>(uint64_t(uint16_t(f.frameCount)) * uint32_t(f.ability.prescan.lines),
                                 f.window.height);
      break;
    default:
      plan.result = TVX_ERR_PARAMETER;
      return plan;
  }
  const uint64_t pool = rowBytes * lines;
  if (!lines || pool > UINT32_MAX) {
    plan.result = TVX_ERR_MEMORY;
    return plan;
  }
  return CutStripPool(action, uint32_t(pool), uint32_t(rowBytes), f.window.height, f.frameCount);
}

}  // namespace tvx::scanlib
