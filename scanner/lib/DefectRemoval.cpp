/*
 * Drives the defect-removal library through one image, either in a single call or strip by strip
 * on a worker thread. Both ways share an order of calls: DefectSetup, begin, buffers queued in and
 * out with process between them until complete, then end on success and failure alike. Each input
 * strip passes through PrepareDefectStrip before it is queued, and a DefectImage carries the edges
 * and open dumps from one strip to the next. In the streaming case buffers circulate through four
 * queues, and the outcome is left in the job's result for the thread that joins.
 */
#include "DefectRemoval.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "FilmBorder.h"
#include "PrefsFile.h"
#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

constexpr DWORD kStripWaitMs = 500;
constexpr int kPixelSamples = 4;
constexpr size_t kPixelBytes = kPixelSamples * 2;
// The scratch area: the film kinds per frame (7 × 4 bytes), then from byte
// 32 on a border record of 96 bytes per frame.
constexpr size_t kBorderRecordsAt = 32;
// Seven 4-byte kinds end at byte 28, so 4 bytes lie unused before the border records at byte 32.
constexpr size_t kScratchKindsBytes = sizeof(int32_t) * kStoredFrames;
// The glass chart's infrared: a flat mid level, nothing to find.
constexpr uint16_t kChartInfrared = 0x8000;
constexpr int kDumpNumbers = 10000;

// Called with a non-zero answer of begin only; zero would come out as an error too.
int32_t BeginResult(int32_t answer) {
  return answer == DVEX_ERR_MEMORY ? TVX_ERR_MEMORY : TVX_ERR_DEFECT_REMOVAL;
}

bool GlassChart(const ScanJob& job) { return job.params->filmKind == kFilmGlassChart; }

// The lowest number whose file does not open for reading.
int NextDumpNumber(const char* pattern) {
  char name[32];
  for (int n = 0; n < kDumpNumbers; ++n) {
    std::snprintf(name, sizeof name, pattern, n);
    // The probe closes again at the end of each turn, so no handle is left open while searching.
    // If all 10000 numbers are taken the result is -1, which OpenDump turns into a null file.
    if (DumpFile probe{std::fopen(name, "rb")}) continue;
    return n;
  }
  return -1;
}

DumpFile OpenDump(const char* pattern, int number) {
  if (number < 0) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, pattern, number);
  return DumpFile{std::fopen(name, "wb")};
}

// The raw dump of an image and its size note. A dump that cannot be made
// is skipped: the processing never reads it.
void OpenRawDump(DefectImage& image) {
  // The size note takes the raw dump's number, so the two files of one image pair up by name.
  const int n = NextDumpNumber("RGBD%04d.raw");
  image.state.rawDump = OpenDump("RGBD%04d.raw", n);
  if (!image.state.rawDump) return;
  char name[32];
  std::snprintf(name, sizeof name, "Size%04d.txt", n);
  if (DumpFile size{std::fopen(name, "wb")})
    std::fprintf(size.get(), "Width : %d\nHeight : %d\n\n", int(image.window.width), int(image.window.height));
}

// Writes each row mirrored left to right and keeps the high byte of each sample: with a width of
// 4, output pixel 0 comes from input pixel 3, and a sample of 0x1234 is written as 0x12.
void DumpChartStrip(DefectImage& image, const DefectStrip& strip) {
  std::FILE* f = image.state.chartDump.get();
  uint8_t* row = image.state.chartRow.get();
  // The streaming thread alone opens the chart dump; in a whole-image run with output both
  // pointers are null and nothing is written.
  if (!f || !row) return;
  const uint32_t width = image.window.width;
  for (uint32_t y = 0; y < strip.lines; ++y) {
    const uint16_t* line = strip.pixels + size_t(y) * width * kPixelSamples;
    for (uint32_t x = 0; x < width; ++x) {
      const uint16_t* px = line + size_t(width - 1 - x) * kPixelSamples;
      for (int c = 0; c < kPixelSamples; ++c) row[size_t(x) * kPixelSamples + c] = uint8_t(px[c] >> 8);
    }
    std::fwrite(row, 1, size_t(width) * kPixelSamples, f);
  }
}

// The film's edges in the window, from the frame's border scaled to the
// read's resolution.
void DeriveImageEdges(DefectImage& image) {
  DefectImageState& s = image.state;
  // Without a border record the edges and the ramp keep their defaults, and PrepareDefectStrip
  // skips both steps that use them.
  s.masking = image.border != nullptr;
  if (!s.masking) return;
  const ScanJob& job = *image.job;
  const TVXScanParams& p = *job.params;
  const BaseImageAbility& a = job.ability;
  const ResolutionStepValue step =
      ResolutionStep(uint16_t(a.full.resolution), IsFinalScan(*job.action), image.window.resolution);
  const double ratio = FocusRatio(a);
  const FilmBorderRecord scaled = ScaleBorderRecord(analysis::LoadFilmBorderRecord(image.border), step.value(),
                                                    IsMediumFormat(p.filmFormatBit), ratio);
  const ImageSize area = ScaledSize(a, step);
  MaskWindow w;
  // A negative size is clamped before the cast, which would otherwise turn it into a huge unsigned
  // area.
  w.areaWidth = uint32_t(std::max(area.width, 0));
  w.areaHeight = uint32_t(std::max(area.height, 0));
  w.x0 = image.window.x;
  w.y0 = image.window.y;
  w.width = image.window.width;
  w.height = image.window.height;
  w.mirrored = job.ext.bottomUp != 0;
  DeriveFilmEdges(scaled, w, &s.edges);
  s.ramp = EdgeRampFor(job.ext, p.filmFormatBit, step.value(), ratio, scaled);
}

// The samples are interleaved, so the channel pointers lie 2 bytes apart and channels[0] is the
// buffer's own address. StreamImage depends on that when it pushes channels[0] back as the buffer.
// With a count of 3 the fourth pointer is left untouched.
void Channels(uint8_t* buffer, int count, void* channels[4]) {
  for (int c = 0; c < count; ++c) channels[c] = buffer + 2 * c;
}

}  // namespace

uint8_t* FrameBorderRecord(ScannerPrefsBlock* prefs, int32_t frame) {
  if (!IsStoredFrame(frame)) return nullptr;
  static_assert(kBorderRecordsAt + analysis::kFilmBorderRecordBytes * kStoredFrames == kScratchAreaSize,
                "the border records fill the scratch area");
  // scratchRest is taken to begin after the 28 bytes of film kinds, hence the offset of 32 - 28 =
  // 4. Frame 2, for example, starts at 4 + 2 × 96 = 196 there, which is byte 224 of the scratch
  // area.
  return prefs->scratchRest + (kBorderRecordsAt - kScratchKindsBytes) +
         analysis::kFilmBorderRecordBytes * size_t(frame);
}

int32_t DefectSetup(ScanJob& job, bool wholeImage, bool prescanRead, uint32_t width, uint32_t height,
                    uint16_t resolution, uint32_t stripLines, DVEXResult* answer) {
  const TVXScanParams& p = *job.params;
  DefectSetupFacts f;
  f.colour = IsColourKind(p.filmKind);
  f.negative = IsNegativeKind(p.filmKind);
  f.level = p.defectRemovalLevel;
  f.wholeImage = wholeImage;
  f.prescanRead = prescanRead;
  f.width = width;
  f.height = height;
  f.stripLines = stripLines;
  f.resolution = resolution;
  // Going through 16 bits avoids sign extension: a frame number of -1 becomes 65535, not
  // 4294967295.
  f.frame = uint32_t(uint16_t(p.frameNumber));
  DVEXInitRecord record;
  FillDefectInitRecord(f, &record);
  std::memset(answer, 0, sizeof *answer);
  // The size is set after the clearing and before init, which receives the answer record with it
  // filled in.
  answer->size = DVEX_RESULT_SIZE;
  const DvexBinding& d = job.context->dvex;
  if (!d.init) return TVX_ERR_DEFECT_REMOVAL;
  const int32_t result = DefectInitResult(d.init(d.instance, &record, answer));
  // The library is ended after every failure, so it holds no half-made
  // image.
  if (result) d.end(d.instance);
  return result;
}

void PrepareDefectStrip(DefectImage& image, const DefectStrip& strip) {
  ScanJob& job = *image.job;
  const uint32_t width = image.window.width;
  if (GlassChart(job)) {
    // The dump has to come before the loop below, which overwrites the infrared samples; the file
    // thus holds the infrared as it was read.
    if (!strip.wholeImage) DumpChartStrip(image, strip);
    const size_t samples = size_t(width) * strip.lines * kPixelSamples;
    for (size_t i = 3; i < samples; i += kPixelSamples) strip.pixels[i] = kChartInfrared;
    return;
  }
  // Measuring comes before DeriveImageEdges because the edges are computed from the stored record;
  // the other way round, the first strip would be masked with the old border. When the measurement
  // returns non-zero the stored record stays as it was.
  if (image.statisticsPass && image.border) {
    FilmBorderRecord record = analysis::LoadFilmBorderRecord(image.border);
    if (MeasureStripBorder(strip.pixels, width, strip.lines, job.device.holderState, &record) == 0)
      analysis::StoreFilmBorderRecord(record, image.border);
  }
  // Later strips reuse these edges, so the strip with firstLine 0 has to be the first one
  // prepared.
  if (strip.firstLine == 0) DeriveImageEdges(image);
  if (image.state.masking) {
    MaskInfrared(strip.pixels, width, strip.firstLine, strip.lines, image.state.edges);
    ApplyEdgeRamp(strip.pixels, width, strip.firstLine, strip.lines, image.window.x, image.state.edges,
                  image.state.ramp);
  }
  if (!IniSwitch(kSwitchRgbdRaw)) return;
  if (strip.firstLine == 0) OpenRawDump(image);
  // Written after masking and ramp, so the dump shows the samples that the library gets. It is
  // closed with the strip that reaches the window's last line.
  if (std::FILE* f = image.state.rawDump.get()) {
    std::fwrite(strip.pixels, kPixelBytes, size_t(width) * strip.lines, f);
    if (strip.firstLine + strip.lines >= image.window.height) image.state.rawDump.reset();
  }
}

int32_t DefectWholeImage(ScanJob& job, uint16_t* input, uint16_t* output) {
  const TVXAbilityTriple& pre = job.ability.prescan;
  DefectImage image;
  image.job = &job;
  image.window.width = uint32_t(pre.pixelsPerLine);
  image.window.height = uint32_t(pre.lines);
  image.window.resolution = uint16_t(pre.resolution);
  image.window.mode = TVX_READ_PRESCAN;
  image.statisticsPass = true;
  image.border = FrameBorderRecord(&job.context->prefs, job.params->frameNumber);
  DVEXResult answer;
  // The strip height is the full image height, so one input buffer, and one output buffer if
  // wanted, covers the whole prescan.
  if (const int32_t e = DefectSetup(job, output == nullptr, true, image.window.width, image.window.height,
                                    image.window.resolution, image.window.height, &answer))
    return e;
  const DvexBinding& d = job.context->dvex;
  if (const int32_t b = d.begin(d.instance, answer.minInputBuffers, answer.minOutputBuffers)) {
    d.end(d.instance);
    return BeginResult(b);
  }
  void* channels[4];
  if (output) {
    Channels(reinterpret_cast<uint8_t*>(output), 3, channels);
    // The output buffer is queued before any processing; for a statistics-only run none is queued
    // and none is fetched afterwards.
    if (!d.queueOutput(d.instance, channels)) {
      d.end(d.instance);
      return TVX_ERR_DEFECT_REMOVAL;
    }
  }
  if (d.needInput(d.instance)) {
    DefectStrip strip;
    strip.wholeImage = output == nullptr;
    strip.pixels = input;
    strip.lines = image.window.height;
    PrepareDefectStrip(image, strip);
    Channels(reinterpret_cast<uint8_t*>(input), 4, channels);
    if (!d.queueInput(d.instance, channels)) {
      d.end(d.instance);
      return TVX_ERR_DEFECT_REMOVAL;
    }
  }
  while (!d.complete(d.instance)) d.process(d.instance);
  if (output && !d.dequeueOutput(d.instance, channels)) {
    d.end(d.instance);
    return TVX_ERR_DEFECT_REMOVAL;
  }
  d.end(d.instance);
  // Reached on success only, so a failed run leaves the frame's recorded film kind unchanged.
  SetDefectStatisticsKind(&job.context->prefs, job.params->filmKind, job.params->frameNumber);
  return 0;
}

namespace {

// Waits for a buffer of `queue` in steps of half a second: 0, or 8 when the
// worker is stopped meanwhile.
int32_t WaitForBuffer(CWorkerThread* worker, DefectBufferQueue* queue, uint8_t** buffer) {
  for (;;) {
    // The stop request is looked at before each wait, so it wins even over a buffer that is ready,
    // and it is noticed after one wait of 500 ms at the latest.
    if (worker->IsStopped()) return TVX_CANCELLED;
    if (queue->Take(kStripWaitMs, buffer)) return 0;
  }
}

int32_t TakeInputStrip(CWorkerThread* worker, DefectStreamJob& job, DefectImage& image, uint32_t firstLine) {
  uint8_t* buffer = nullptr;
  if (const int32_t e = WaitForBuffer(worker, job.filled, &buffer)) return e;
  DefectStrip strip;
  strip.pixels = reinterpret_cast<uint16_t*>(buffer);
  strip.firstLine = firstLine;
  strip.lines = std::min<uint32_t>(uint32_t(job.plan.stripLines), image.window.height - firstLine);
  PrepareDefectStrip(image, strip);
  void* channels[4];
  Channels(buffer, 4, channels);
  const DvexBinding& d = job.job->context->dvex;
  return d.queueInput(d.instance, channels) ? 0 : TVX_ERR_DEFECT_REMOVAL;
}

int32_t TakeOutputBuffer(CWorkerThread* worker, DefectStreamJob& job) {
  uint8_t* buffer = nullptr;
  if (const int32_t e = WaitForBuffer(worker, job.emptyOut, &buffer)) return e;
  void* channels[4];
  Channels(buffer, 3, channels);
  const DvexBinding& d = job.job->context->dvex;
  return d.queueOutput(d.instance, channels) ? 0 : TVX_ERR_DEFECT_REMOVAL;
}

// One turn returns used input, feeds a strip, passes on finished output, supplies an empty output
// buffer and lets the library work. The line counters advance by whole strips, so for 1000 lines
// in strips of 300 they end at 1200; they are compared with the height and never used as exact
// counts.
int32_t StreamImage(CWorkerThread* worker, DefectStreamJob& job, DefectImage& image) {
  const DvexBinding& d = job.job->context->dvex;
  const uint32_t lines = image.window.height;
  const uint32_t step = uint32_t(job.plan.stripLines);
  uint32_t linesIn = 0, linesOut = 0;
  void* channels[4];
  if (!d.complete(d.instance)) {
    do {
      // Used strips go back before the wait for a filled one below, since the reader may need that
      // very buffer to fill the next strip.
      if (d.dequeueInput(d.instance, channels)) job.emptied->Push(static_cast<uint8_t*>(channels[0]));
      // Once all lines are in, the thread no longer waits for input, even if the library still
      // asks, because no further strip would arrive.
      if (d.needInput(d.instance) && linesIn < lines) {
        if (const int32_t e = TakeInputStrip(worker, job, image, linesIn)) return e;
        linesIn += step;
      }
      // Finished output is handed on before the wait for an empty buffer, as the consumer refills
      // emptyOut from the buffers it receives here.
      if (d.dequeueOutput(d.instance, channels)) {
        linesOut += step;
        job.processed->Push(static_cast<uint8_t*>(channels[0]));
      }
      if (d.needOutput(d.instance))
        if (const int32_t e = TakeOutputBuffer(worker, job)) return e;
      d.process(d.instance);
    } while (!d.complete(d.instance));
  }
  // The library can report completion while finished buffers are still queued; they are drained
  // here, and a missing one is an error, not a short image.
  while (linesOut < lines) {
    if (!d.dequeueOutput(d.instance, channels)) return TVX_ERR_DEFECT_REMOVAL;
    linesOut += step;
    job.processed->Push(static_cast<uint8_t*>(channels[0]));
  }
  return 0;
}

}  // namespace

// Expects DefectSetup to have been made for this window and strip height, since the procedure
// starts directly with begin.
void DefectStreamThread(CWorkerThread* worker, void* argument) {
  DefectStreamJob& job = *static_cast<DefectStreamJob*>(argument);
  ScanJob& scan = *job.job;
  const DvexBinding& d = scan.context->dvex;
  DefectImage image;
  image.job = &scan;
  image.window = scan.window;
  image.statisticsPass = scan.window.mode == TVX_READ_PRESCAN;
  image.border = FrameBorderRecord(&scan.context->prefs, scan.params->frameNumber);
  // Each failure takes this path: the other workers are told to stop, so none keeps waiting for
  // strips, the library is ended, and the code is stored for the caller to read after joining.
  auto fail = [&](int32_t code) {
    StopAllWorkers();
    d.end(d.instance);
    job.result = code;
  };
  if (job.plan.stripLines <= 0) return fail(TVX_ERR_DEFECT_REMOVAL);
  if (const int32_t b = d.begin(d.instance, uint32_t(job.plan.stripCount), uint32_t(job.plan.lineBuffers)))
    return fail(BeginResult(b));
  if (GlassChart(scan)) {
    image.state.chartDump = OpenDump("Image%04d.raw", NextDumpNumber("Image%04d.raw"));
    // Unlike the raw dump, the chart's file is required, and the scan fails when it cannot be
    // opened.
    if (!image.state.chartDump) return fail(TVX_ERR_FILE_OPEN);
    image.state.chartRow.reset(new (std::nothrow) uint8_t[size_t(image.window.width) * kPixelSamples]);
    if (!image.state.chartRow) return fail(TVX_ERR_MEMORY);
  }
  if (const int32_t e = StreamImage(worker, job, image)) return fail(e);
  d.end(d.instance);
  image.state.chartDump.reset();
  if (image.statisticsPass)
    SetDefectStatisticsKind(&scan.context->prefs, scan.params->filmKind, scan.params->frameNumber);
  job.result = 0;
}

}  // namespace tvx::scanlib
