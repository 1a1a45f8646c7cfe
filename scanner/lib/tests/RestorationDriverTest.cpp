// The restoration passes as the scanner library drives them: over the
// work files and the row streams, a frame restored by the driver gives the
// rows the restoration library gives through its own in-memory host; and
// the driver's result codes for a library or a callback that fails, a
// stop request, and the checks before a pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "MorvClock.h"
#include "MorvTestHost.h"
#include "RestorationDriver.h"
#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

using morvtest::HostImage;

// A request for 0 bytes still asks malloc for one, so a null block can only mean that memory ran
// out, and that gives -1.
int32_t TVX_CDECL HostAllocate(TVXMemoryRequest* r) {
  r->block = std::malloc(r->size ? r->size : 1);
  return r->block ? 0 : -1;
}
void TVX_CDECL HostRelease(TVXMemoryRequest* r) { std::free(r->block); }

// The restoration library's exports, linked in, as the scanner binds them.
void BindEngine(MORVHandle session, MorvBinding& b) {
  // The binding only borrows the session: the fixture that made it with MORVNew deletes it in
  // TearDown.
  b.instance = session;
  b.init = MORVInit;
  b.setStatisticsImageInfo = MORVSetStatisticsImageInfo;
  b.begin = MORVBegin;
  b.end = MORVEnd;
  b.abort = MORVAbort;
  b.process = MORVProcess;
  b.complete = MORVComplete;
}

// A faded, grainy colour negative: a smooth scene with per-channel levels
// pulled together, and noise.
uint16_t FrameSample(uint32_t x, uint32_t y, uint32_t c) {
  // The noise is a hash of the coordinates, not a random sequence, so the same pixel has the same
  // value whenever it is asked for. The kept frame, the strips and the reference images can each
  // be generated on their own and still agree.
  uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
  h = (h ^ (h >> 13)) * 1274126177u;
  const double noise = double(h % 2001) - 1000.0;
  // With these levels the clamp below is never reached. Channel 0 has a scene of 11000 to 29000,
  // which becomes 18600 to 29400 after the 0.6 and the 12000, and 17600 to 30400 with noise; each
  // further channel lies 1800 higher.
  const double scene = 20000.0 + 9000.0 * std::sin(x / 70.0) * std::cos(y / 90.0) + 3000.0 * c;
  return uint16_t(std::lround(std::fmin(std::fmax(scene * 0.6 + 12000.0 + noise, 0.0), 65535.0)));
}

// Halved by kSub this gives a statistics input of 520 x 520, just large enough: a width or height
// of 511 is refused in a test below. A smaller frame would fail before any pass ran.
constexpr uint32_t kFull = 1040;   // the kept whole frame, as scanned
constexpr uint32_t kSub = 2;       // the statistics input takes every second pixel and row

// Holds one session, one set of facts and one row buffer for both passes. The statistics pass has
// to come first, because the processing pass works from what it leaves behind, and two passes must
// not run at once on the shared buffer.
class RestorationPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    morvtest::ResetHost();
    ResetWorkFileSlots();
    ResetMemoryTable(HostAllocate, HostRelease);
    session_ = MORVNew(MORV_TYPE_PTZ8);
    ASSERT_NE(session_, nullptr);
    BindEngine(session_, morv_);
    rowBuffer_.resize(kFull * 392 + 18816);
    facts_.mode = kRestorationKapPyx;
    facts_.actionCode = TVX_ACTION_FINAL_SCAN;
    facts_.frame = 2;
    facts_.negative = true;
    facts_.fadedColour = true;
    facts_.grainReduction = true;
    facts_.kapAmount = 50;
    facts_.grainAmount = 60;
    facts_.resolution = 2820;
    facts_.inputWidth = kFull / kSub;
    facts_.inputHeight = kFull / kSub;
    facts_.subsampling = kSub;
    facts_.frameWidth = kFull;
    facts_.frameHeight = kFull;
    // The order is right, left, top, bottom, with right and bottom exclusive: 420 - 100 = 320
    // columns and 250 - 50 = 200 rows.
    const int32_t area[4] = {420, 100, 50, 250};   // 320 x 200
    std::copy(area, area + 4, facts_.area);
    // The facts are copied into each pass's arguments, but this pointer is copied with them, so
    // the size the statistics pass stores in size_ is there for the processing pass.
    facts_.statisticsSize = &size_;
  }
  void TearDown() override {
    // The slots are closed before the files are deleted, and the folder goes last because
    // RemoveDirectoryA removes only an empty one.
    CloseWorkFileSlots();
    FreeMemoryTable();
    MORVDelete(session_);
    morv::SetTickSource(nullptr, nullptr);
    std::string folder;
    if (WorkFolder(&folder) == 0) {
      for (const char* name : {"Entire.raw", "Stat02.raw", "WorkImage.raw"}) DeleteFileA((folder + name).c_str());
      RemoveDirectoryA(folder.c_str());
    }
  }
  void WriteWholeFrame() {
    ASSERT_EQ(OpenWorkFile(2, kWorkEntire, TVX_ACTION_FINAL_SCAN, uint64_t(kFull) * kFull * 6), 0);
    std::vector<uint16_t> row(kFull * 3);
    for (uint32_t y = 0; y < kFull; ++y) {
      for (uint32_t x = 0; x < kFull; ++x)
        for (uint32_t c = 0; c < 3; ++c) row[x * 3 + c] = FrameSample(x, y, c);
      // Each row goes in at the cursor, so the rows must be written in order from the top; 1040
      // rows of 6240 bytes fill the 6489600 bytes the file was opened for.
      ASSERT_EQ(WriteWorkFile(kWorkEntire, row.data(), kFull * 6, 0, kFromCursor), 0);
    }
  }
  // Takes a copy of the facts as they are now, so a test must change facts_ or morv_ before it
  // starts a pass. The row buffer and the binding are passed by pointer and must outlive the
  // worker.
  MorvThreadArgs Args() {
    MorvThreadArgs a;
    a.morv = &morv_;
    a.facts = facts_;
    a.rowBuffer = rowBuffer_.data();
    a.rowBufferSize = uint32_t(rowBuffer_.size());
    a.pollProgress = false;
    return a;
  }
  // The statistics pass over the kept frame: one notification, all rows.
  int32_t StatisticsPass() {
    MorvItemQueue notes(4);
    MorvThreadArgs args = Args();
    args.queues.items = &notes;
    // The note carries no buffer, since the rows are already in the whole-frame file, and it is
    // marked as the last, so the pass has no further rows to wait for.
    notes.Push(MorvRowItem{kFull, kFull, 0, nullptr, true});
    CWorkerThread worker;
    // The result -1 means only that the worker did not start. Once it runs, it uses notes and args
    // on this stack frame, so Wait must come before the return.
    if (worker.Start(StatisticsPassThread, &args)) return -1;
    worker.Resume();
    worker.Wait();
    return args.result;
  }
  // The processing pass fed strips of the area, draining output blocks:
  // the delivered rows (interleaved 16-bit RGB).
  int32_t ProcessingPass(std::vector<uint16_t>* delivered, CWorkerThread** running = nullptr) {
    const uint32_t w = uint32_t(facts_.area[0] - facts_.area[1]), h = uint32_t(facts_.area[3] - facts_.area[2]);
    constexpr uint32_t kStrip = 64, kBlock = 48;
    std::vector<std::vector<uint16_t>> strips;
    for (uint32_t first = 0; first < h; first += kStrip) {
      // The last strip is shorter when the height is no multiple of 64: 200 rows give strips of
      // 64, 64, 64 and 8.
      std::vector<uint16_t> s(size_t(std::min(kStrip, h - first)) * w * 3);
      for (uint32_t r = 0; r * w * 3 < s.size(); ++r)
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t c = 0; c < 3; ++c)
            s[(r * w + x) * 3 + c] = FrameSample(x + facts_.area[1], first + r + facts_.area[2], c);
      strips.push_back(std::move(s));
    }
    // Four blocks of at most 48 rows hold 192 of the 200 rows, so the pass can finish only if the
    // loop below hands emptied blocks back.
    std::vector<std::vector<uint16_t>> outputs(4, std::vector<uint16_t>(size_t(kBlock) * w * 3));
    MorvItemQueue items(16);
    StripBufferQueue freeInput(16), freeOutput(4);
    MorvOutputQueue filled(8);
    for (auto& o : outputs) freeOutput.Push(reinterpret_cast<uint8_t*>(o.data()));
    // All strips are queued before the worker starts. Nothing here takes used strips from
    // freeInput, whose 16 places are ample for the four.
    for (uint32_t i = 0; i < strips.size(); ++i)
      items.Push(MorvRowItem{w, uint32_t(strips[i].size() / (w * 3)), i * kStrip,
                             reinterpret_cast<uint8_t*>(strips[i].data()), i + 1 == strips.size()});
    MorvThreadArgs args = Args();
    args.rowsPerBlock = kBlock;
    args.queues = MorvQueues{&freeInput, &freeOutput, &filled, &items};
    CWorkerThread worker;
    if (worker.Start(ProcessingPassThread, &args)) return -1;
    if (running) *running = &worker;
    worker.Resume();
    delivered->clear();
    uint32_t rows = 0, idle = 0;
    while (rows < h) {
      MorvOutputBlock block;
      if (!filled.Take(500, &block)) {
        // The count is not reset by a block that arrives, so the limit is on the waiting of the
        // whole run, not on one gap. A pass that fails early thus leaves fewer rows in delivered,
        // and its code is still returned.
        if (++idle > 240) break;   // two minutes without output: the pass has ended
        continue;
      }
      const auto* samples = reinterpret_cast<const uint16_t*>(block.buffer);
      // The rows are copied out before the buffer goes back to freeOutput, because the pass may
      // fill it again at once.
      delivered->insert(delivered->end(), samples, samples + size_t(block.rows) * block.pixels * 3);
      rows += block.rows;
      freeOutput.Push(block.buffer);
    }
    worker.Wait();
    return args.result;
  }
  tvx::base::testing::DataFolder folder_;
  MORVHandle session_ = nullptr;
  MorvBinding morv_;
  MorvPassFacts facts_;
  StoredImageSize size_{};
  std::vector<uint8_t> rowBuffer_;
};

// The same frame through the library's own in-memory host.
std::vector<uint16_t> ReferenceRun(const MorvPassFacts& f) {
  MORVHandle h = MORVNew(MORV_TYPE_PTZ8);
  HostImage statsInput(kFull / kSub, kFull / kSub, 3);
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < kFull / kSub; ++y)
      for (uint32_t x = 0; x < kFull / kSub; ++x) statsInput.at(c, y, x) = FrameSample(x * kSub, y * kSub, c);
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.resolution = f.resolution;
  s.negativeFilm = 1;
  s.invertOutput = 1;
  // Row numbers count from 0, so the last row is the height less one; the whole input is in memory
  // from the start.
  s.lastAvailableInputRow = statsInput.height - 1;
  s.statisticsInput = statsInput.Whole();
  MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
  int32_t word = 0;
  EXPECT_EQ(MORVInit(h, &s, &info, &word), 0);
  // The statistics image can be made only now, as MORVInit reports its size, and the library must
  // be told of it before MORVBegin.
  HostImage statistics(info.statisticsWidth, info.statisticsHeight, 1);
  MORVImageDesc desc = statistics.Whole();
  EXPECT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  auto run = [&] {
    EXPECT_EQ(MORVBegin(h, &word), 0);
    uint32_t percent = 0;
    while (!MORVComplete(h)) EXPECT_EQ(MORVProcess(h, 200, &percent, &word), 0);
    MORVEnd(h, &word);
  };
  run();
  HostImage input(kFull, kFull, 3);
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < kFull; ++y)
      for (uint32_t x = 0; x < kFull; ++x) input.at(c, y, x) = FrameSample(x, y, c);
  const int32_t w = f.area[0] - f.area[1], hh = f.area[3] - f.area[2];
  // The margin image is 24 pixels larger on each side, 368 x 248 for an area of 320 x 200, and the
  // area's own pixels begin at (24, 24) in it.
  HostImage margin(w + 48, hh + 48, 3), output(w, hh, 3);
  MORVSettings p = morvtest::BaseSettings(MORV_PASS_PROCESSING);
  p.resolution = f.resolution;
  p.negativeFilm = 1;
  p.invertOutput = 1;
  p.lastAvailableInputRow = f.area[3] - 1;
  p.processingInput = input.Rect(f.area[1], f.area[2], f.area[0], f.area[3]);
  p.processingMargin = margin.Rect(24, 24, w + 24, hh + 24);
  p.processingStatistics = statistics.Whole();
  p.processingOutput = output.Whole();
  // These switches and the film settings above are fixed here, while the amounts come from the
  // facts. A change to the fixture's negative, fadedColour or grainReduction needs the same change
  // here, or the two runs no longer compare like with like.
  p.kapOn = 1;
  p.kapAmount = f.kapAmount;
  p.pyxOn = 1;
  p.pyxLevel = f.grainAmount;
  EXPECT_EQ(MORVInit(h, &p, &info, &word), 0);
  run();
  MORVDelete(h);
  std::vector<uint16_t> rows(size_t(w) * hh * 3);
  for (int32_t y = 0; y < hh; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) rows[(size_t(y) * w + x) * 3 + c] = output.at(c, y, x);
  return rows;
}

class RestorationPassesBothIo : public RestorationPasses, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The setting outlasts a test, so it is made before any work file is opened and taken back in
    // TearDown after the files are closed; otherwise later tests would run without mapping too.
    RefuseWorkFileMapping(GetParam());
    RestorationPasses::SetUp();
  }
  void TearDown() override {
    RestorationPasses::TearDown();
    RefuseWorkFileMapping(false);
  }
};

TEST_P(RestorationPassesBothIo, TheDriverChangesNothingTheLibraryComputes) {
  WriteWholeFrame();
  ASSERT_EQ(StatisticsPass(), 0);
  EXPECT_GT(size_.width, 0);
  EXPECT_EQ(MemoryTableBlocks(), 0) << "the library gave back what it took";
  std::vector<uint16_t> delivered;
  ASSERT_EQ(ProcessingPass(&delivered), 0);
  const std::vector<uint16_t> reference = ReferenceRun(facts_);
  ASSERT_EQ(delivered.size(), reference.size());
  EXPECT_TRUE(delivered == reference) << "the rows differ from the library's own host";
}

INSTANTIATE_TEST_SUITE_P(MappedAndPositioned, RestorationPassesBothIo, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PositionedIo" : "Mapped"; });

TEST_F(RestorationPasses, ARegionNarrowerThanTheMinimumIsWidened) {
  struct Case {
    int32_t start, end, size, minimum, wantStart, wantEnd;
  } cases[] = {
      {950, 1050, 2664, 512, 744, 1256},
      {10, 100, 2664, 512, 0, 512},       // not before the image's start
      {2600, 2650, 2664, 512, 2152, 2664},  // not past its end
      {100, 900, 2664, 512, 100, 900},    // wide enough
  };
  // The region grows about its middle and is then shifted inside the image: 950 to 1050 has its
  // middle at 1000 and becomes 744 to 1256, while 2600 to 2650 would reach 2881 and is moved back
  // to end at 2664.
  for (const Case& c : cases) {
    int32_t start = c.start, end = c.end;
    WidenRegion(&start, &end, c.size, c.minimum);
    EXPECT_EQ(start, c.wantStart) << c.start;
    EXPECT_EQ(end, c.wantEnd) << c.start;
  }
}

TEST_F(RestorationPasses, AStatisticsInputBelowTheMinimumGives2) {
  struct Case {
    int32_t mode, width, height, result;
  } cases[] = {{kRestorationKapPyx, 511, 600, TVX_ERR_PARAMETER},
               {kRestorationKapPyx, 600, 511, TVX_ERR_PARAMETER},
               {kRestorationZel, 15, 40, TVX_ERR_PARAMETER}};
  for (const Case& c : cases) {
    facts_.mode = c.mode;
    facts_.scanBytes = 1;
    facts_.inputWidth = c.width;
    facts_.inputHeight = c.height;
    EXPECT_EQ(StatisticsPass(), c.result) << c.width << "x" << c.height;
  }
}

TEST_F(RestorationPasses, AnUnwritableWorkFolderGives20) {
  WriteWholeFrame();
  CloseWorkFileSlots();
  folder_.BlockFolder();
  ResetWorkFileSlots();
  // The whole-frame slot is open from before; the statistics file cannot be made.
  EXPECT_EQ(StatisticsPass(), TVX_ERR_DISK_SPACE);
}

TEST(MorvErrors, TheErrorWordDecidesTheResult) {
  struct Case {
    int32_t result, word, code;
  } cases[] = {
      {MORV_ERR_CALLBACK, 1, TVX_ERR_MEMORY},   {MORV_ERR_CALLBACK, 2, TVX_ERR_FILE_OPEN},
      {-3, 3, TVX_ERR_DISK_SPACE},              {MORV_ERR_CALLBACK, 4, TVX_CANCELLED},
      {MORV_ERR_MEMORY, 5, TVX_ERR_MEMORY},     {MORV_ERR_BLOB, 0, TVX_ERR_RESTORATION},
  };
  // A word other than 0 settles the code whatever the result is, so -3 with word 3 is a disk space
  // error; with word 0 the blob error becomes the general restoration error.
  for (const Case& c : cases) EXPECT_EQ(MapMorvError(c.result, c.word), c.code) << c.result << "/" << c.word;
}

// A library whose processing fails as the test says.
int32_t g_failResult = 0, g_failWord = 0;
// The binding takes a plain function pointer, which can carry no state, so the test passes the
// result and the word through the two globals.
int32_t TVX_CDECL FailingProcess(MORVHandle, int32_t, uint32_t* percent, int32_t* error) {
  *percent = 10;
  *error = g_failWord;
  return g_failResult;
}

TEST_F(RestorationPasses, AFailingLibraryStepEndsThePassWithItsCode) {
  WriteWholeFrame();
  morv_.process = FailingProcess;
  struct Case {
    int32_t result, word, code;
  } cases[] = {{MORV_ERR_CALLBACK, 3, TVX_ERR_DISK_SPACE}, {MORV_ERR_MEMORY, 5, TVX_ERR_MEMORY}};
  // Both cases use the same session and the same kept frame, so the second also shows that a
  // failed pass leaves them fit for another.
  for (const Case& c : cases) {
    g_failResult = c.result;
    g_failWord = c.word;
    EXPECT_EQ(StatisticsPass(), c.code) << c.word;
  }
}

TEST_F(RestorationPasses, AStopRequestEndsTheProcessingPassWith8) {
  WriteWholeFrame();
  ASSERT_EQ(StatisticsPass(), 0);
  // No input arrives: the pass waits in its read callback until stopped.
  MorvItemQueue items(4);
  StripBufferQueue freeInput(4), freeOutput(4);
  MorvOutputQueue filled(4);
  MorvThreadArgs args = Args();
  args.rowsPerBlock = 16;
  args.queues = MorvQueues{&freeInput, &freeOutput, &filled, &items};
  CWorkerThread worker;
  ASSERT_EQ(worker.Start(ProcessingPassThread, &args), 0);
  worker.Resume();
  Sleep(300);
  // The time is taken before Stop, so the limit covers the request and the worker's whole way out.
  // The unsigned difference stays right when the tick count wraps.
  const DWORD stopped = GetTickCount();
  worker.Stop();
  worker.Wait();
  EXPECT_EQ(args.result, TVX_CANCELLED);
  EXPECT_LT(GetTickCount() - stopped, 1000u + 500u);
}

}  // namespace
}  // namespace tvx::scanlib
