// The restoration library's host callbacks as the scanner library serves
// them: rows from the scanned stream (with the re-read window at the
// region's end), from a whole-frame file still being written, from and to
// planar work files, output blocks for delivery, the stop request in every
// wait, and the run's memory table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "RestorationCallbacks.h"
#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

// Runs `body` on a worker so that the callbacks have a stop request to
// look at; returns its result.
struct OnWorker {
  std::function<int32_t()> body;
  int32_t result = -99;
};
void RunBody(CWorkerThread*, void* argument) {
  auto* w = static_cast<OnWorker*>(argument);
  w->result = w->body();
}

// Interleaved 16-bit RGB rows of a region `width` wide, sample value
// (row * 1000 + x * 3 + c) & 0xFFFF.
uint16_t Value(uint32_t row, uint32_t x, uint32_t c) { return uint16_t(row * 1000 + x * 3 + c); }

class ScannedInput : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 40, kRows = 200, kStrip = 50;
  void SetUp() override {
    rowBuffer_.resize(kWidth * 6 * 60);
    h_.rowBuffer = rowBuffer_.data();
    h_.rowBufferSize = uint32_t(rowBuffer_.size());
    h_.queues = &queues_;
    h_.kind = kMorvScannedInput;
    h_.width = kWidth + 20;
    h_.height = kRows + 30;
    const int32_t region[4] = {int32_t(kWidth) + 10, 10, 30, int32_t(kRows) + 30};
    std::copy(region, region + 4, h_.region);
    queues_.items = &items_;
    queues_.freeInput = &freeInput_;
    for (uint32_t s = 0; s < kRows / kStrip; ++s) {
      strips_[s].resize(kStrip * kWidth * 3);
      for (uint32_t r = 0; r < kStrip; ++r)
        for (uint32_t x = 0; x < kWidth; ++x)
          for (uint32_t c = 0; c < 3; ++c) strips_[s][(r * kWidth + x) * 3 + c] = Value(s * kStrip + r, x, c);
    }
  }
  void Feed(uint32_t s) {
    items_.Push(MorvRowItem{kWidth, kStrip, s * kStrip, reinterpret_cast<uint8_t*>(strips_[s].data()),
                            s + 1 == kRows / kStrip});
  }
  // Reads image rows [top, bottom) at columns [left, right).
  int32_t Read(int32_t left, int32_t right, int32_t top, int32_t bottom, std::vector<uint16_t>* out) {
    out->assign(size_t(right - left) * (bottom - top) * 3, 0);
    const MORVRect r{right, left, top, bottom};
    return ReadRows(&r, out->data(), &h_);
  }
  void ExpectRows(const std::vector<uint16_t>& out, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    const uint32_t pixels = uint32_t(right - left), rows = uint32_t(bottom - top);
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t x = 0; x < pixels; ++x)
          ASSERT_EQ(out[(c * rows + i) * pixels + x], Value(top - 30 + i, left - 10 + x, c)) << i << "," << x;
  }
  std::vector<uint8_t> rowBuffer_;
  std::vector<uint16_t> strips_[kRows / kStrip];
  MorvItemQueue items_{8};
  StripBufferQueue freeInput_{8};
  MorvQueues queues_;
  MorvImageHandle h_;
};

TEST_F(ScannedInput, RowsComeFromTheStripsInOrderAndStripsGoBack) {
  for (uint32_t s = 0; s < 4; ++s) Feed(s);
  std::vector<uint16_t> out;
  ASSERT_EQ(Read(12, 45, 30, 100, &out), 0);   // across the first two strips, a part of each row
  ExpectRows(out, 12, 45, 30, 100);
  uint8_t* back = nullptr;
  ASSERT_TRUE(freeInput_.Take(0, &back));
  EXPECT_EQ(back, reinterpret_cast<uint8_t*>(strips_[0].data())) << "the used strip went back";
  EXPECT_FALSE(freeInput_.Take(0, &back));
}

TEST_F(ScannedInput, RowsBeforeTheCurrentStripAreGoneExceptTheRegionsLast48) {
  for (uint32_t s = 0; s < 4; ++s) Feed(s);
  std::vector<uint16_t> out;
  ASSERT_EQ(Read(10, 50, 30, 131, &out), 0);             // up to region row 100: strip 2 is current
  EXPECT_EQ(Read(10, 50, 120, 125, &out), kMorvRowsGone) << "10 rows before the current strip";
  ASSERT_EQ(Read(10, 50, 131, 230, &out), 0);             // to the end
  ASSERT_EQ(Read(10, 50, 230 - 48, 230, &out), 0) << "the last 48 rows are served again";
  ExpectRows(out, 10, 50, 230 - 48, 230);
  EXPECT_EQ(Read(10, 50, 30 + 149, 30 + 151, &out), kMorvRowsGone) << "before the last strip and the 48";
}

TEST_F(ScannedInput, AStopRequestEndsTheWaitWith4) {
  OnWorker w;
  std::vector<uint16_t> out(40 * 3);
  w.body = [&] {
    h_.worker = CurrentWorker();
    const MORVRect r{50, 10, 30, 31};
    return ReadRows(&r, out.data(), &h_);
  };
  CWorkerThread worker;
  ASSERT_EQ(worker.Start(RunBody, &w), 0);
  worker.Resume();
  Sleep(200);
  worker.Stop();
  worker.Wait();
  EXPECT_EQ(w.result, kMorvStopped);
}

class FileCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { ResetWorkFileSlots(); }
  void TearDown() override {
    CloseWorkFileSlots();
    std::string path;
    for (int32_t kind : {kWorkEntire, kWorkStatistics, kWorkPadded})
      if (WorkFileName(1, kind, TVX_ACTION_FINAL_SCAN, &path) == 0) DeleteFileA(path.c_str());
  }
  tvx::base::testing::DataFolder folder_;
};

// The statistics pass reads every g-th pixel of every g-th row of the
// whole-frame file while pass 1 is still appending to it: a row at a time
// from the file's view, or as many rows as the row buffer holds in one
// transfer (at 4096 pixels a row, one that goes to the file beside the
// view).
TEST_F(FileCallbacks, StatisticsInputWaitsForTheRowsItNeeds) {
  constexpr uint32_t kFullH = 12, g = 2;
  struct Case {
    uint32_t fullWidth;
    bool wholeFrameBuffer;
  };
  for (const Case& c : {Case{16, false}, Case{16, true}, Case{4096, true}}) {
    SCOPED_TRACE(::testing::Message() << c.fullWidth << " pixels, whole-frame buffer " << c.wholeFrameBuffer);
    const uint32_t fullW = c.fullWidth, w = fullW / g;
    ResetWorkFileSlots();
    ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, fullW * kFullH * 6), 0);
    MorvItemQueue notes(16);
    MorvQueues queues;
    queues.items = &notes;
    std::vector<uint8_t> rowBuffer(c.wholeFrameBuffer ? fullW * kFullH * 6 : fullW * 6);
    MorvImageHandle h;
    h.rowBuffer = rowBuffer.data();
    h.rowBufferSize = uint32_t(rowBuffer.size());
    h.queues = &queues;
    h.kind = kWorkEntire;
    h.subsampling = g;
    h.width = fullW / g;
    h.height = kFullH / g;
    OnWorker reader;
    std::vector<uint16_t> out(w * 6 * 3);
    reader.body = [&] {
      h.worker = CurrentWorker();
      const MORVRect r{int32_t(w), 0, 0, 6};
      return ReadRows(&r, out.data(), &h);
    };
    CWorkerThread worker;
    ASSERT_EQ(worker.Start(RunBody, &reader), 0);
    worker.Resume();
    // Pass 1: four rows at a time, a notification after each.
    std::vector<uint16_t> rows(4 * fullW * 3);
    for (uint32_t first = 0; first < kFullH; first += 4) {
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t x = 0; x < fullW; ++x)
          for (uint32_t ch = 0; ch < 3; ++ch) rows[(r * fullW + x) * 3 + ch] = Value(first + r, x, ch);
      ASSERT_EQ(WriteWorkFile(kWorkEntire, rows.data(), uint32_t(rows.size() * 2), int64_t(first) * fullW * 6,
                              kFromStart),
                0);
      notes.Push(MorvRowItem{fullW, 4, first, nullptr, first + 4 == kFullH});
      Sleep(20);
    }
    worker.Wait();
    ASSERT_EQ(reader.result, 0);
    for (uint32_t ch = 0; ch < 3; ++ch)
      for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(out[(ch * 6 + y) * w + x], Value(y * g, x * g, ch));
    CloseWorkFileSlots();
  }
}

TEST_F(FileCallbacks, PlanarFilesRoundTripAndAFailedTransferGivesItsCode) {
  constexpr int32_t kW = 20, kH = 10;
  ASSERT_EQ(OpenWorkFile(1, kWorkPadded, TVX_ACTION_FINAL_SCAN, kW * kH * 3 * 2), 0);
  std::vector<uint8_t> rowBuffer(kW * 2 * 200);
  MorvImageHandle h;
  h.rowBuffer = rowBuffer.data();
  h.rowBufferSize = uint32_t(rowBuffer.size());
  h.kind = kWorkPadded;
  h.width = kW;
  h.height = kH;
  std::vector<uint16_t> in(3 * 4 * 7);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 37 + 5);
  const MORVRect part{12, 5, 3, 7};   // 7 pixels, 4 rows
  ASSERT_EQ(WriteRows(&part, in.data(), &h), 0);
  std::vector<uint16_t> back(in.size());
  ASSERT_EQ(ReadRows(&part, back.data(), &h), 0);
  EXPECT_EQ(back, in);
  // Plane 1, row 4, column 6 lies where a planar reader expects it.
  uint16_t sample = 0;
  ASSERT_EQ(ReadWorkFile(kWorkPadded, &sample, 2, (1 * kW * kH + 4 * kW + 6) * 2, kFromStart), 0);
  EXPECT_EQ(sample, in[(1 * 4 + 1) * 7 + 1]);
  const MORVRect outside{20, 0, 9, 11};
  EXPECT_EQ(ReadRows(&outside, back.data(), &h), kMorvReadFailed);
  if (WorkFileMapped(kWorkPadded)) {
    EXPECT_EQ(WriteRows(&outside, back.data(), &h), kMorvWriteFailed);
  }
}

TEST(OutputRows, BlocksNeverSpanTwoCallsAndAnEmptyRectangleQueuesNothing) {
  constexpr uint32_t kPixels = 6;
  std::vector<uint8_t> buffers[3];
  StripBufferQueue freeOutput(3);
  MorvOutputQueue filled(8);
  for (auto& b : buffers) {
    b.resize(kPixels * 3 * 2 * 4);
    freeOutput.Push(b.data());
  }
  MorvQueues queues;
  queues.freeOutput = &freeOutput;
  queues.filledOutput = &filled;
  MorvImageHandle h;
  h.kind = kMorvOutput;
  h.queues = &queues;
  h.rowsPerBlock = 4;
  std::vector<uint16_t> planar(3 * 6 * kPixels);
  for (size_t i = 0; i < planar.size(); ++i) planar[i] = uint16_t(i);
  const MORVRect empty{int32_t(kPixels), 0, 6, 6};
  ASSERT_EQ(WriteRows(&empty, planar.data(), &h), 0);
  MorvOutputBlock block;
  EXPECT_FALSE(filled.Take(0, &block));
  const MORVRect six{int32_t(kPixels), 0, 0, 6};
  ASSERT_EQ(WriteRows(&six, planar.data(), &h), 0);
  ASSERT_TRUE(filled.Take(0, &block));
  EXPECT_EQ(block.rows, 4u);
  // Interleaved: pixel 1 of row 0 holds the three planes' samples.
  const auto* samples = reinterpret_cast<const uint16_t*>(block.buffer);
  EXPECT_EQ(samples[3], planar[1]);
  EXPECT_EQ(samples[4], planar[6 * kPixels + 1]);
  EXPECT_EQ(samples[5], planar[2 * 6 * kPixels + 1]);
  ASSERT_TRUE(filled.Take(0, &block));
  EXPECT_EQ(block.rows, 2u) << "the call's last row closes the block";
  EXPECT_FALSE(filled.Take(0, &block));
}

// The program's allocator as the table sees it.
std::map<void*, uint32_t>& Live() {
  static std::map<void*, uint32_t> live;
  return live;
}
int32_t TVX_CDECL CountingAllocate(TVXMemoryRequest* r) {
  r->block = std::malloc(r->size ? r->size : 1);
  Live()[r->block] = r->size;
  return 0;
}
void TVX_CDECL CountingRelease(TVXMemoryRequest* r) {
  Live().erase(r->block);
  std::free(r->block);
}

TEST(MemoryTable, FreedEntriesAreReusedAndTwentyHeldRefuseTheNext) {
  ResetMemoryTable(CountingAllocate, CountingRelease);
  std::vector<void*> blocks;
  for (int i = 0; i < 30; ++i) {   // more allocations in a run than entries, with frees between
    void* b = nullptr;
    ASSERT_EQ(AllocateBlock(&b, 64), 0) << i;
    if (i % 2) ASSERT_EQ(FreeBlock(b), 0);
    else blocks.push_back(b);
  }
  EXPECT_EQ(MemoryTableBlocks(), 15);
  for (int i = 0; i < 5; ++i) {
    void* b = nullptr;
    ASSERT_EQ(AllocateBlock(&b, 8), 0);
  }
  void* refused = nullptr;
  EXPECT_EQ(AllocateBlock(&refused, 8), 1) << "all 20 entries hold blocks";
  int unknown = 0;
  EXPECT_EQ(FreeBlock(&unknown), 0);
  EXPECT_EQ(Live().size(), 20u) << "an unknown pointer frees nothing";
  uint32_t granted = 0;
  EXPECT_EQ(GrantBandMemory(10, 20, 30, &granted), 0);
  EXPECT_EQ(granted, 20u);
  FreeMemoryTable();
  EXPECT_TRUE(Live().empty());
  EXPECT_EQ(MemoryTableBlocks(), 0);
}

}  // namespace
}  // namespace tvx::scanlib
