/*
 * Runs one pass of the restoration library on a worker thread, either the statistics pass or the
 * processing pass. The set-up functions turn the pass facts into library settings and image
 * handles, and open the work files; RunPass then drives the session slice by slice until it
 * completes, fails or is stopped. The statistics pass stores the size of its image through the
 * facts' statisticsSize, where the processing pass picks it up, so it has to run first. A failure
 * is mapped to a TVX code in args.result, and the other workers are stopped with it.
 */
#include "RestorationDriver.h"

#include <algorithm>
#include <iterator>

#include "Progress.h"
#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

// The library works in slices of this many milliseconds, so that progress,
// cancel and stop requests are seen at least five times a second.
constexpr int32_t kSliceMs = 200;
// Border in pixels on each side of the padded image, which is therefore 48 wider and 48 higher
// than the area.
constexpr int32_t kMargin = 24;

struct ErrorWordRow {
  int32_t word;
  int32_t result;
};
// The error word holds the last host callback's result.
constexpr ErrorWordRow kErrorWords[] = {
    {1, TVX_ERR_MEMORY},       // the program's allocator refused
    {2, TVX_ERR_FILE_OPEN},    // a work file could not be read
    {3, TVX_ERR_DISK_SPACE},   // a work file could not be written
    {4, TVX_CANCELLED},        // a wait ended with the stop request
};

// During init the word counts only when the library reports a failed callback; a word of 1 beside
// another error does not mean memory ran out.
int32_t MapInitResult(int32_t result, int32_t word) {
  if (result == 0) return 0;
  if (result == MORV_ERR_MEMORY || (result == MORV_ERR_CALLBACK && word == 1)) return TVX_ERR_MEMORY;
  return TVX_ERR_RESTORATION;
}

// Mind the order of the edges: right, left, top, bottom, the same as in the region and area
// arrays.
MORVImageDesc Describe(MorvImageHandle* h, int32_t width, int32_t height, int32_t samples, int32_t right,
                       int32_t left, int32_t top, int32_t bottom) {
  return MORVImageDesc{h, width, height, samples, right, left, top, bottom};
}

void CommonSettings(const MorvThreadArgs& args, MORVSettings* s) {
  s->length = MORV_SETTINGS_SIZE;
  s->colourLayout = 1;
  s->mustBeOne = 1;
  s->negativeFilm = args.facts.negative ? 1 : 0;
  s->readRowsProc = ReadRows;
  s->writeRowsProc = WriteRows;
  s->allocProc = AllocateBlock;
  s->freeProc = FreeBlock;
  s->bandMemoryProc = GrantBandMemory;
  s->zelPreview = args.facts.actionCode == TVX_ACTION_PRESCAN ? 1 : 0;
}

int32_t StatisticsKind(int32_t mode) { return mode == kRestorationZel ? kWorkStatisticsZel : kWorkStatistics; }

// Ends a running session after a failure or a stop.
void AbortSession(const MorvBinding& morv) {
  // The abort comes before the end; both use the local word, so the error word the caller maps is
  // left as it was.
  int32_t word = 0;
  morv.abort(morv.instance, &word);
  morv.end(morv.instance, &word);
}

void RunPass(CWorkerThread* worker, MorvThreadArgs& args, bool statisticsPass) {
  // The image descriptions hold pointers to this block's handles, so the block has to stay in
  // place until the session has ended.
  MorvSetupBlock block;
  const int32_t setUp = statisticsPass ? SetUpStatisticsPass(args, &block) : SetUpProcessingPass(args, &block);
  if (setUp) {
    StopAllWorkers();
    args.result = setUp;
    return;
  }
  // Done after the set-up, because SetUpProcessingPass clears the whole block and would wipe these
  // pointers. The callbacks need them to wait on the queues and to notice a stop.
  for (MorvImageHandle& h : block.images) {
    h.queues = &args.queues;
    h.worker = worker;
  }
  // Image 3 is the output of the processing pass; the statistics pass leaves that handle unused.
  block.images[3].rowsPerBlock = args.rowsPerBlock;
  const MorvBinding& morv = *args.morv;
  int32_t word = 0;
  // A session that did not begin is ended without an abort.
  if (const int32_t begun = morv.begin(morv.instance, &word)) {
    morv.end(morv.instance, &word);
    StopAllWorkers();
    args.result = MapMorvError(begun, word);
    return;
  }
  // The pass moves the percent on from where the previous one left it. With start 25 and end 50, a
  // library percent of 40 shows as 25 + 25 * 40 / 100 = 35. The maximum keeps end - start from
  // wrapping below zero when the percent is already past the pass's end.
  const uint32_t start = GetProgressPercent();
  const uint32_t end = std::max<uint32_t>(start, PassEndPercent(args.facts, statisticsPass));
  while (!morv.complete(morv.instance)) {
    uint32_t percent = 0;
    word = 0;
    // The word was cleared before the slice, so a non-zero value belongs to this call and not to
    // an earlier one.
    if (const int32_t failed = morv.process(morv.instance, kSliceMs, &percent, &word)) {
      AbortSession(morv);
      StopAllWorkers();
      args.result = MapMorvError(failed, word);
      return;
    }
    SetProgressPercent(uint8_t(start + (end - start) * std::min<uint32_t>(percent, 100) / 100));
    if (statisticsPass && args.pollProgress) {
      if (const int32_t cancelled = PollProgress()) {
        AbortSession(morv);
        StopAllWorkers();
        args.result = cancelled;
        return;
      }
    }
    // Checked after each slice, before completion is looked at again: a stop seen after the last
    // slice still gives a cancelled pass. The result is TVX_CANCELLED whatever the reason for the
    // stop.
    if (worker->IsStopped()) {
      StopAllWorkers();
      args.result = TVX_CANCELLED;
      AbortSession(morv);
      return;
    }
  }
  morv.end(morv.instance, &word);
  args.result = 0;
}

}  // namespace

// Grows the range evenly about its middle, then shifts it back inside the image. With size 1000
// and minimum 100, 10..30 becomes 0..100 and 970..990 becomes 900..1000. The size must be at least
// the minimum, or the start would turn negative; SetUpStatisticsPass checks this first.
void WidenRegion(int32_t* start, int32_t* end, int32_t size, int32_t minimum) {
  if (*end - *start >= minimum) return;
  *start = std::max(0, *start - (minimum - (*end - *start)) / 2);
  *end = *start + minimum;
  if (*end > size) {
    *end = size;
    *start = size - minimum;
  }
}

// With both runs the four passes end at 25, 50, 75 and 100, the KAP/PYX run taking the first half.
// A single run ends its passes at 50 and 100.
uint8_t PassEndPercent(const MorvPassFacts& f, bool statisticsPass) {
  if (f.bothRuns) {
    if (statisticsPass) return f.mode == kRestorationKapPyx ? 25 : 75;
    return f.mode == kRestorationKapPyx ? 50 : 100;
  }
  return statisticsPass ? 50 : 100;
}

// The error word decides first, as it names the callback that failed. Words outside the table,
// such as 0 or kMorvRowsGone (5), fall back to the library's own result.
int32_t MapMorvError(int32_t libraryResult, int32_t errorWord) {
  const auto* row = std::find_if(std::begin(kErrorWords), std::end(kErrorWords),
                                 [errorWord](const ErrorWordRow& r) { return r.word == errorWord; });
  if (row != std::end(kErrorWords)) return row->result;
  return libraryResult == MORV_ERR_MEMORY ? TVX_ERR_MEMORY : TVX_ERR_RESTORATION;
}

// Order matters here: init reports the size of the statistics image, the work file is opened with
// that size, and only then is the image handed to the library.
int32_t SetUpStatisticsPass(MorvThreadArgs& args, MorvSetupBlock* block) {
  const MorvPassFacts& f = args.facts;
  const bool zel = f.mode == kRestorationZel;
  MORVSettings& s = block->settings;
  CommonSettings(args, &s);
  const uint8_t bytes = zel ? f.scanBytes : 2;
  s.bitsPerSample = zel ? 8 * f.scanBytes : 16;
  s.resolution = f.resolution;
  s.invertOutput = f.negative && !zel ? 1 : 0;
  s.passSelector = MORV_PASS_STATISTICS;
  s.statisticsVariant = zel ? 2 : 0;

  MorvImageHandle& input = block->images[0];
  input.rowBuffer = args.rowBuffer;
  input.rowBufferSize = args.rowBufferSize;
  input.channels = 3;
  input.bytes = bytes;
  input.bits = s.bitsPerSample;
  // At least 1, since the read callback multiplies its rows and columns by this factor.
  input.subsampling = std::max(f.subsampling, 1);
  input.kind = zel ? kWorkEntireZel : kWorkEntire;
  input.width = f.inputWidth;
  input.height = f.inputHeight;
  const int32_t minimum = zel ? kStatisticsMinimumZel : kStatisticsMinimumKapPyx;
  if (f.inputWidth < minimum || f.inputHeight < minimum) return TVX_ERR_PARAMETER;

  // x end, x start, y start, y end; both ends 0: the whole image.
  int32_t xEnd = f.region[0], xStart = f.region[1], yStart = f.region[2], yEnd = f.region[3];
  if (xEnd == 0 && yEnd == 0) {
    xStart = yStart = 0;
    xEnd = f.inputWidth;
    yEnd = f.inputHeight;
  }
  // Ends are cut to the image first, because the starts are then clamped against them. Widening
  // comes last, so that clamping cannot make the region too small again.
  xEnd = std::min(xEnd, f.inputWidth);
  yEnd = std::min(yEnd, f.inputHeight);
  xStart = std::clamp(xStart, 0, xEnd);
  yStart = std::clamp(yStart, 0, yEnd);
  WidenRegion(&xStart, &xEnd, f.inputWidth, minimum);
  WidenRegion(&yStart, &yEnd, f.inputHeight, minimum);
  // An inclusive row index, while yEnd is one past the last row.
  s.lastAvailableInputRow = yEnd - 1;
  s.statisticsInput = Describe(&input, f.inputWidth, f.inputHeight, 3, xEnd, xStart, yStart, yEnd);

  const MorvBinding& morv = *args.morv;
  int32_t word = 0;
  block->info = MORVSetupInfo{};
  block->info.length = MORV_SETUP_INFO_SIZE;
  if (const int32_t e = MapInitResult(morv.init(morv.instance, &s, &block->info, &word), word)) return e;

  MorvImageHandle& statistics = block->images[1];
  const int32_t w = block->info.statisticsWidth, h = block->info.statisticsHeight;
  statistics.rowBuffer = args.rowBuffer;
  statistics.rowBufferSize = args.rowBufferSize;
  statistics.width = w;
  statistics.height = h;
  statistics.channels = 1;
  statistics.bytes = 2;
  statistics.bits = 16;
  statistics.kind = StatisticsKind(f.mode);
  s.statisticsImage = Describe(&statistics, w, h, 1, w, 0, 0, h);
  // One channel of 16-bit samples, hence the factor 2; an empty image is refused before the sizes
  // are cast to unsigned.
  if (w <= 0 || h <= 0 ||
      OpenWorkFile(f.frame, statistics.kind, f.actionCode, uint64_t(w) * uint64_t(h) * 2) != 0)
    return TVX_ERR_DISK_SPACE;
  if (const int32_t e = morv.setStatisticsImageInfo(morv.instance, &s.statisticsImage))
    return e == MORV_ERR_MEMORY ? TVX_ERR_MEMORY : TVX_ERR_RESTORATION;
  // Stored only once everything has succeeded, so a failed set-up leaves the earlier size in
  // place.
  if (f.statisticsSize) *f.statisticsSize = StoredImageSize{w, h};
  return 0;
}

// Unlike the statistics pass, all sizes are known beforehand, so the work files are opened before
// init.
int32_t SetUpProcessingPass(MorvThreadArgs& args, MorvSetupBlock* block) {
  *block = MorvSetupBlock{};
  const MorvPassFacts& f = args.facts;
  const bool zel = f.mode == kRestorationZel;
  MORVSettings& s = block->settings;
  CommonSettings(args, &s);
  const uint8_t bytes = zel && f.scanBytes == 1 ? 1 : 2;
  // The KAP/PYX run passes the device's bit depth here although its samples take two bytes each in
  // the strips and files.
  s.bitsPerSample = zel ? 8 * f.scanBytes : f.deviceBits;
  s.resolution = f.resolution;
  s.lastAvailableInputRow = f.area[3] - 1;
  s.invertOutput = f.negative && !zel && f.fadedColour ? 1 : 0;
  s.passSelector = MORV_PASS_PROCESSING;
  const int32_t w = f.area[0] - f.area[1], h = f.area[3] - f.area[2];
  const StoredImageSize size = f.statisticsSize ? *f.statisticsSize : StoredImageSize{};

  for (MorvImageHandle& image : block->images) {
    image.rowBuffer = args.rowBuffer;
    image.rowBufferSize = args.rowBufferSize;
    image.channels = 3;
    image.bytes = bytes;
    image.bits = s.bitsPerSample;
  }
  // Width and height are those of the whole frame; region tells the read callback which part of it
  // the strips cover.
  MorvImageHandle& input = block->images[0];
  input.kind = kMorvScannedInput;
  input.width = f.frameWidth;
  input.height = f.frameHeight;
  std::copy(std::begin(f.area), std::end(f.area), input.region);
  // An area 1000 wide and 500 high gives a padded image of 1048 x 548, with the picture in columns
  // 24 to 1023 and rows 24 to 523.
  MorvImageHandle& padded = block->images[1];
  padded.kind = kWorkPadded;
  padded.width = w + 2 * kMargin;
  padded.height = h + 2 * kMargin;
  MorvImageHandle& statistics = block->images[2];
  statistics.kind = StatisticsKind(f.mode);
  statistics.width = size.width;
  statistics.height = size.height;
  statistics.channels = 1;
  statistics.bytes = 2;
  statistics.bits = 16;
  MorvImageHandle& output = block->images[3];
  output.kind = kMorvOutput;
  output.width = w;
  output.height = h;

  s.processingInput = Describe(&input, f.frameWidth, f.frameHeight, 3, f.area[0], f.area[1], f.area[2], f.area[3]);
  s.processingMargin = Describe(&padded, padded.width, padded.height, 3, w + kMargin, kMargin, kMargin, h + kMargin);
  s.processingStatistics = Describe(&statistics, size.width, size.height, 1, size.width, 0, 0, size.height);
  // The output has coordinates of its own, starting at 0, whatever the area's place in the frame.
  s.processingOutput = Describe(&output, w, h, 3, w, 0, 0, h);
  if (zel) {
    s.zelOn = 1;
    s.zelSB = f.shadow;
    s.zelGT = f.threshold;
    s.zelDH = f.highlight;
  } else {
    s.kapOn = f.fadedColour ? 1 : 0;
    // Both amounts are capped at 100.
    s.kapAmount = std::min<uint32_t>(f.kapAmount, 100);
    s.pyxOn = f.grainReduction ? 1 : 0;
    s.pyxLevel = std::min<uint8_t>(f.grainAmount, 100);
  }
  s.levellingOn = 0;

  if (w <= 0 || h <= 0) return TVX_ERR_RESTORATION;
  // Three channels: 1048 x 548 at two bytes a sample asks for 3,445,824 bytes. The statistics
  // image is opened with a size of 0, as this pass sets no size for it.
  if (OpenWorkFile(f.frame, kWorkPadded, f.actionCode,
                   uint64_t(padded.width) * uint64_t(padded.height) * 3 * bytes) != 0 ||
      OpenWorkFile(f.frame, statistics.kind, f.actionCode, 0) != 0)
    return TVX_ERR_DISK_SPACE;
  const MorvBinding& morv = *args.morv;
  int32_t word = 0;
  block->info = MORVSetupInfo{};
  block->info.length = MORV_SETUP_INFO_SIZE;
  return MapInitResult(morv.init(morv.instance, &s, &block->info, &word), word);
}

// Worker entry points: args must outlive the worker, which leaves its outcome in args.result.
void StatisticsPassThread(CWorkerThread* worker, void* args) {
  RunPass(worker, *static_cast<MorvThreadArgs*>(args), true);
}

void ProcessingPassThread(CWorkerThread* worker, void* args) {
  RunPass(worker, *static_cast<MorvThreadArgs*>(args), false);
}

}  // namespace tvx::scanlib
