// The image actions end to end: index scan, prescan and final scan through
// TVXLib6813.dll, the real base library and the simulated scanner.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ByteOrder.h"
#include "ProcAddress.h"
#include "DarkAreaSmoothing.h"
#include "ReadPlan.h"
#include "RowConversions.h"
#include "ScanTestSupport.h"
#include "TVXBaseLib.h"

namespace tvx::scanlib::testing {
namespace {

using tvx::base::testing::ReadBytes;

class ScanActions : public ScanFixture {
 protected:
  // Closes the scanner (which writes its preferences file) and the library.
  void Close() {
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    lib_.libEnd();
  }
};

constexpr size_t kRawRecords = 20824;  // offset of the raw-data store records in the block
constexpr size_t kRawRecordSize = 44;

bool StoreRecordValid(const std::vector<uint8_t>& prefs, int frame) {
  return prefs.at(kRawRecords + kRawRecordSize * frame + 39) == 1;
}

TEST_F(ScanActions, AnIndexScanDeliversEveryFrameAsItsOwnBlock) {
  Open();
  ScanRecorder program;
  TVXScanParams p = ScanParams(TVX_ACTION_INDEX_SCAN, 3);
  ASSERT_EQ(Run(program, TVX_ACTION_INDEX_SCAN, &p), 0);
  ASSERT_EQ(program.blocks.size(), 6u);
  const uint8_t percents[] = {16, 33, 50, 66, 83, 100};
  for (size_t i = 0; i < 6; ++i) {
    const ScanRecorder::Block& b = program.blocks[i];
    EXPECT_EQ(b.width, 666) << i;
    EXPECT_EQ(b.lines, 990) << i;
    EXPECT_EQ(b.first, 0) << i;
    EXPECT_EQ(b.last, 1) << "every frame is the last block of its frame";
    EXPECT_EQ(b.bytes, 1);
    EXPECT_EQ(b.channels, 3);
    EXPECT_EQ(b.current, int16_t(i + 1));
    EXPECT_EQ(b.total, 6);
    EXPECT_EQ(b.percent, percents[i]) << i;
    if (i) {
      EXPECT_NE(b.hash, program.blocks[i - 1].hash) << "each frame its own picture";
    }
  }
  EXPECT_EQ(p.frameNumber, 6) << "the frame number stays at the last frame";
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> prefs = ReadBytes(PrefsFile());
  for (int f = 0; f <= 6; ++f) EXPECT_TRUE(StoreRecordValid(prefs, f)) << "frame " << f;
  for (int f = 1; f <= 6; ++f)
    EXPECT_EQ(ReadBytes(StoreFile(f)).size(), 666u * 990 * 3 * 2) << "the thumbnail of frame " << f;
}

// A crash while a scan overwrites the store files: whatever moment it
// comes, the preferences file on disk must not call a store valid whose
// file holds new or partial rows, or the next run replays wrong pixels.
// The first delivered block stands for the moment of the crash: the store
// file of frame 1 has been overwritten, the others are about to be.
TEST_F(ScanActions, TheStoreIsMarkedInvalidOnDiskBeforeItsFileIsOverwritten) {
  Open();
  ScanRecorder first;
  TVXScanParams p = ScanParams(TVX_ACTION_INDEX_SCAN, 3);
  ASSERT_EQ(Run(first, TVX_ACTION_INDEX_SCAN, &p), 0);
  Close();
  for (int f = 1; f <= 6; ++f) ASSERT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), f)) << f;

  Open();
  ScanRecorder again;
  std::vector<uint8_t> atCrash;
  again.onData = [&](const TVXStatusRecord&) {
    if (atCrash.empty()) atCrash = ReadBytes(PrefsFile());
  };
  again.cancelAtBlock = 1;
  p = ScanParams(TVX_ACTION_INDEX_SCAN, 3);
  EXPECT_EQ(Run(again, TVX_ACTION_INDEX_SCAN, &p), 8);
  ASSERT_FALSE(atCrash.empty());
  for (int f = 1; f <= 6; ++f) EXPECT_FALSE(StoreRecordValid(atCrash, f)) << "frame " << f;

  // The same for a prescan that makes a frame's store anew.
  TVXScanParams prescan = ScanParams(TVX_ACTION_PRESCAN, 2);
  prescan.sampleMode = 1;
  ScanRecorder stored;
  ASSERT_EQ(Run(stored, TVX_ACTION_PRESCAN, &prescan), 0);
  Close();
  ASSERT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), 2));
  Open();
  prescan = ScanParams(TVX_ACTION_PRESCAN, 2);
  prescan.sampleMode = 1;
  prescan.filmKind = TVX_FILM_COLOUR_POSITIVE;  // other conditions: the frame is scanned anew
  ScanRecorder renewed;
  atCrash.clear();
  renewed.onData = again.onData;
  ASSERT_EQ(Run(renewed, TVX_ACTION_PRESCAN, &prescan), 0);
  ASSERT_FALSE(atCrash.empty());
  EXPECT_FALSE(StoreRecordValid(atCrash, 2));
  Close();
  EXPECT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), 2)) << "valid again once the scan ended well";
}

// The store's invalid mark cannot reach the disk (the preferences file
// cannot be replaced: here a folder where its new copy is written): the
// file on disk still calls the old copy valid, so the store file must not
// be overwritten. The prescan under other conditions is read and delivered
// all the same; a later prescan under the first conditions replays the
// first picture, not rows of the second.
TEST_F(ScanActions, AStoreWhoseMarkCannotBeWrittenIsLeftAsItIs) {
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 2);
  p.sampleMode = 1;  // the program allows the raw-data store
  ScanRecorder first;
  ASSERT_EQ(Run(first, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(first.blocks.size(), 1u);
  Close();
  ASSERT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), 2));
  const std::vector<uint8_t> stored = ReadBytes(StoreFile(2));

  Open();
  const std::string blocked = PrefsFile() + ".new";
  ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
  TVXScanParams other = ScanParams(TVX_ACTION_PRESCAN, 2);
  other.sampleMode = 1;
  other.filmKind = TVX_FILM_COLOUR_POSITIVE;  // other conditions: the frame is read anew
  const uint32_t commands = sim::CommandCount(0);
  ScanRecorder renewed;
  ASSERT_EQ(Run(renewed, TVX_ACTION_PRESCAN, &other), 0);
  ASSERT_EQ(renewed.blocks.size(), 1u) << "the frame delivered";
  EXPECT_NE(renewed.blocks[0].hash, first.blocks[0].hash);
  const auto log = CommandsSince(commands);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsImageRead)) << "read from the film";
  EXPECT_TRUE(ReadBytes(StoreFile(2)) == stored) << "the store file was overwritten";
  Close();  // its write fails too: the disk keeps the first conditions
  RemoveDirectoryA(blocked.c_str());
  ASSERT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), 2));

  Open();
  p = ScanParams(TVX_ACTION_PRESCAN, 2);
  p.sampleMode = 1;
  ScanRecorder replayed;
  ASSERT_EQ(Run(replayed, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(replayed.blocks.size(), 1u);
  EXPECT_EQ(replayed.blocks[0].hash, first.blocks[0].hash) << "the first picture";
}

TEST_F(ScanActions, AnUnchangedFrameIsPrescannedOnceAndThenServedFromTheStore) {
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 2);
  p.sampleMode = 1;  // the program allows the raw-data store
  ScanRecorder first;
  ASSERT_EQ(Run(first, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(first.blocks.size(), 1u);
  EXPECT_EQ(p.prescanFlag, 1) << "the library switched the store on";
  EXPECT_EQ(p.exposureSecondFlag, 1);

  const uint32_t commands = sim::CommandCount(0);
  ScanRecorder second;
  ASSERT_EQ(Run(second, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(second.blocks.size(), 1u);
  EXPECT_EQ(second.blocks[0].hash, first.blocks[0].hash) << "the same picture";
  EXPECT_EQ(second.blocks[0].width, 666);
  EXPECT_EQ(second.blocks[0].lines, 990);
  EXPECT_EQ(second.blocks[0].last, 1);
  for (const auto& cdb : CommandsSince(commands)) {
    EXPECT_FALSE(IsImageRead(cdb)) << "no image READ";
    EXPECT_FALSE(IsHolderMove(cdb)) << "no film move";
  }
  // Another frame is scanned.
  TVXScanParams other = ScanParams(TVX_ACTION_PRESCAN, 3);
  other.sampleMode = 1;
  ScanRecorder third;
  const uint32_t before = sim::CommandCount(0);
  ASSERT_EQ(Run(third, TVX_ACTION_PRESCAN, &other), 0);
  const auto log = CommandsSince(before);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsHolderMove));
  EXPECT_NE(third.blocks.at(0).hash, first.blocks[0].hash);
}

// A store file damaged after its frame was stored (cut short, gone, a
// folder in its place), or one that cannot be written at all: the prescan
// reads the film and delivers the frame, and the record calls the store
// valid only when its file holds the frame.
TEST_F(ScanActions, AStoreFileThatCannotBeReadOrWrittenMeansTheFilmIsReadAgain) {
  const auto cut = [](const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    tvx::base::testing::WriteBytes(path, bytes);
  };
  const auto folder = [](const std::string& path) {
    DeleteFileA(path.c_str());
    CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  };
  const auto removed = [](const std::string& path) { DeleteFileA(path.c_str()); };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    bool storedFirst;  // the frame went to the store before the damage
    bool validAfter;
  };
  const Case cases[] = {
      {"cut short", cut, true, true},
      {"gone", removed, true, true},
      {"a folder in its place", folder, true, false},
      {"a folder before the first prescan", folder, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 2);
    p.sampleMode = 1;  // the program allows the raw-data store
    if (c.storedFirst) {
      ScanRecorder first;
      ASSERT_EQ(Run(first, TVX_ACTION_PRESCAN, &p), 0);
      Close();
      ASSERT_TRUE(StoreRecordValid(ReadBytes(PrefsFile()), 2));
      Open();
    }
    c.damage(StoreFile(2));
    const uint32_t commands = sim::CommandCount(0);
    ScanRecorder again;
    EXPECT_EQ(Run(again, TVX_ACTION_PRESCAN, &p), 0);
    ASSERT_EQ(again.blocks.size(), 1u) << "the frame delivered";
    EXPECT_EQ(again.blocks[0].width, 666);
    EXPECT_EQ(again.blocks[0].lines, 990);
    const auto log = CommandsSince(commands);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsImageRead)) << "read from the film";
    Close();
    EXPECT_EQ(StoreRecordValid(ReadBytes(PrefsFile()), 2), c.validAfter);
    if (c.validAfter) {
      EXPECT_EQ(ReadBytes(StoreFile(2)).size(), 666u * 990 * 3 * 2);
    }
    RemoveDirectoryA(StoreFile(2).c_str());
    RemoveScanFiles();
    DeleteFileA(PrefsFile().c_str());
  }
}

// A film with more frames than the per-frame tables hold: the APS adapter
// reports up to 40. This scanner has no image ability for APS film, so the
// scans end before they read, but only after the library has cleared the
// frame's marks and store record; for frames 7 and up nothing may be
// written (past the tables lie the film-base levels and the last focus).
TEST_F(ScanActions, FramesBeyondTheTablesAreNeverWritten) {
  Open();
  // A focus run in the strip holder leaves a last focus position to keep.
  TVXFocusRunParams focus{};
  focus.filmFormatBit = TVX_FORMAT_35MM;
  focus.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  focus.frameNumber = 1;
  ScanRecorder thirty;
  thirty.onFocus = [](TVXFocusRecord& r) {
    if (r.position == 30) r.done = 1;
    r.position = 30;
  };
  ASSERT_EQ(Run(thirty, TVX_ACTION_FOCUS_RUN, &focus), 0);
  sim::SetHolder(0, 1, 25);
  sim::SetHolderType(0, 0);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> before = ReadBytes(PrefsFile());
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  const struct {
    int32_t code;
    int16_t frame;
    int32_t result;
  } cases[] = {
      {TVX_ACTION_INDEX_SCAN, 1, TVX_ERR_HOLDER_FORMAT},
      {TVX_ACTION_PRESCAN, 7, TVX_ERR_HOLDER_FORMAT},
      {TVX_ACTION_PRESCAN, 9, TVX_ERR_HOLDER_FORMAT},
      {TVX_ACTION_FINAL_SCAN, 9, TVX_ERR_HOLDER_FORMAT},
      {TVX_ACTION_FINAL_SCAN, 40, TVX_ERR_NO_SUCH_FRAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + ", frame " + std::to_string(c.frame));
    TVXScanParams p = ScanParams(c.code, c.frame);
    p.filmFormatBit = TVX_FORMAT_APS;
    ScanRecorder program;
    EXPECT_EQ(Run(program, c.code, &p), c.result);
    EXPECT_TRUE(program.blocks.empty());
  }
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> after = ReadBytes(PrefsFile());
  EXPECT_EQ(int16_t(after.at(21138) | after.at(21139) << 8), -30) << "the last focus position";
  EXPECT_EQ(after, before) << "the stored block is as it was";
}

// The read the library makes of a whole-frame 16-bit final scan of a colour
// negative without options: the default exposure values with the exposure
// words' gains, and the same values for the whole frame.
TVXImageReadParams WholeFrameRead(int16_t frame) {
  static TVXScanParams p;
  p = ScanParams(TVX_ACTION_FINAL_SCAN, frame);
  p.bytesPerSample = 2;
  p.width = 5328;
  p.height = 7920;
  p.resolution = 5400;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  ReadParamsInputs in;
  in.channels = 3;
  in.focusPosition = 0;
  ScannerExtInfo ext{};
  double d[3], g[3];
  const double zero[3] = {};
  DefaultExposureValues(1, 6, ext, d);
  ExposureGains(6, zero, 0.0, false, g);
  for (int c = 0; c < 3; ++c) {
    in.factorsA[c] = d[c] * g[c];
    in.factorsB[c] = d[c];
  }
  in.factorsA[3] = in.factorsB[3] = 0.9;
  in.window = ScanWindowRecord{0, 0, 5328, 7920, 5400, TVX_READ_FINAL};
  TVXImageReadParams read;
  FillImageReadParams(action, in, &read);
  return read;
}

// Row hashes of a read as a final scan's delivery makes them: dark areas
// smoothed (or not), then the gains (when given) as the store's delivery
// applies them.
struct DirectRows {
  DirectRows(uint32_t height, uint16_t resolution, bool smooth, const double* gains = nullptr)
      : hashes(height), resolution(resolution), smooth(smooth), gains(gains) {}
  std::vector<uint64_t> hashes;
  uint16_t resolution;
  bool smooth;
  const double* gains;
  std::vector<uint16_t> copy;
  uint32_t lines = 0;
  uint32_t smoothedRows = 0;
  static int32_t TVX_CDECL Line(int32_t, void* record, intptr_t user) {
    auto* d = reinterpret_cast<DirectRows*>(user);
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (!s->hasData) return 0;
    const size_t samples = size_t(s->pixelsPerLine) * s->channels;
    d->copy.assign(static_cast<const uint16_t*>(s->pixels), static_cast<const uint16_t*>(s->pixels) + samples);
    std::vector<uint16_t> row = d->copy;
    if (d->smooth)
      SmoothDarkRowReference(row.data(), d->copy.data(), uint32_t(s->pixelsPerLine), 3, kDarkThreshold16,
                             SmoothingTapsFor(d->resolution));
    d->smoothedRows += row != d->copy;
    if (d->gains) {
      const uint16_t* none[3] = {};
      GainLutRows(row.data(), none, size_t(s->pixelsPerLine), 3, false, d->gains);
    }
    d->hashes.at(size_t(s->firstLine)) = HashBytes(row.data(), samples * 2);
    ++d->lines;
    return 0;
  }
};

// The base library's read of a frame, straight.
void ReadDirect(ScannerLibraryDll& lib, TVXImageReadParams read, DirectRows* rows) {
  auto baseAction =
      tvx::ProcAddress<PFN_TVXBaseAction>(GetModuleHandleA("TVXBaseLib6813.dll"), "TVXBaseAction");
  ASSERT_NE(baseAction, nullptr);
  int16_t frame = read.frameNumber;
  const TVXActionRecord move{TVX_ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
  ASSERT_EQ(lib.action(0, &move), 0);
  const TVXActionRecord action{TVX_ACTION_IMAGE_READ, &read, DirectRows::Line, reinterpret_cast<intptr_t>(rows)};
  ASSERT_EQ(baseAction(0, &action), 0);
  ASSERT_EQ(rows->lines, rows->hashes.size());
}

// Row hashes of what the program got.
std::function<void(const TVXStatusRecord&)> HashRowsInto(std::vector<uint64_t>* rows) {
  return [rows](const TVXStatusRecord& s) {
    const size_t row = size_t(s.pixelsPerLine) * s.channels * s.bytesPerSample;
    for (int32_t y = 0; y < s.lineCount; ++y)
      rows->at(size_t(s.firstLine + y)) = HashBytes(static_cast<const uint8_t*>(s.pixels) + y * row, row);
  };
}

TEST_F(ScanActions, AWholeFrameFinalScanIsTheBaseLibrarysReadInStripsOfTheBudget) {
  const RawDevice raw;  // the library's rows against a read of its own
  Open();
  ScanRecorder program;
  std::vector<uint64_t> delivered(7920);
  program.onData = HashRowsInto(&delivered);
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  p.bytesPerSample = 2;
  p.width = 5328;
  p.height = 7920;
  p.resolution = 5400;
  const DWORD start = GetTickCount();
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
  std::printf("whole-frame final scan: %lu ms\n", GetTickCount() - start);
  ASSERT_EQ(program.blocks.size(), 61u) << "7920 lines: 60 strips of 131 and the rest";
  uint8_t percent = 0;
  for (size_t i = 0; i < program.blocks.size(); ++i) {
    const ScanRecorder::Block& b = program.blocks[i];
    EXPECT_EQ(b.first, int32_t(131 * i));
    EXPECT_EQ(b.lines, i + 1 < program.blocks.size() ? 131 : 60);
    EXPECT_EQ(b.width, 5328);
    EXPECT_EQ(b.bytes, 2);
    EXPECT_EQ(b.last, i + 1 == program.blocks.size() ? 1 : 0);
    EXPECT_GE(b.percent, percent);
    percent = b.percent;
  }
  EXPECT_EQ(percent, 100);

  // The same read straight through the base library.
  DirectRows direct(7920, 5400, true);
  ReadDirect(lib_, WholeFrameRead(2), &direct);
  EXPECT_GT(direct.smoothedRows, 0u) << "the frame has dark areas to smooth";
  size_t differing = 0;
  for (size_t y = 0; y < 7920; ++y) differing += delivered[y] != direct.hashes[y];
  EXPECT_EQ(differing, 0u) << "rows equal the base library's, dark areas smoothed";
}

// A 64-bit program that answers the budget callback with its module handle
// (0x140000000, once cut to a 1 GB budget) gets strips of 4 MB as well: a
// 16-bit scan 5328 pixels wide comes in blocks of 131 lines, and no block of
// the program's memory is larger than the four strips of the pool.
TEST_F(ScanActions, AProgramAtA64BitImageBaseGetsStripsOfFourMegabytes) {
  if (sizeof(void*) != 8) GTEST_SKIP() << "a 32-bit program's module handle is its 4 MB";
  ASSERT_EQ(lib_.libInit(), 0);
  ASSERT_EQ(lib_.totalScanner(), 1);
  ASSERT_EQ(lib_.newScanner(0, &TestHost::CallbacksAt64BitImageBase()), 0);
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  p.bytesPerSample = 2;
  p.width = 5328;
  p.height = 1000;
  p.resolution = 5400;
  ScanRecorder program;
  TestHost::ForgetLargest();
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_EQ(program.blocks.size(), 8u) << "1000 lines: 7 strips of 131 and the rest";
  for (size_t i = 0; i + 1 < program.blocks.size(); ++i) EXPECT_EQ(program.blocks[i].lines, 131) << i;
  EXPECT_LE(TestHost::LargestBlock(), 4u * 4194304u);
}

TEST_F(ScanActions, ASixteenBitScanWithTheStoreKeepsSixteenBits) {
  const RawDevice raw;  // the library's rows against a read of its own
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 3);
  p.bytesPerSample = 2;
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  p.sampleMode = 1;  // the raw-data store: the exposure gains go in at delivery
  std::vector<uint64_t> delivered(1760), replayed(1760);
  ScanRecorder first;
  first.onData = HashRowsInto(&delivered);
  ASSERT_EQ(Run(first, TVX_ACTION_FINAL_SCAN, &p), 0);
  for (const auto& b : first.blocks) ASSERT_EQ(b.bytes, 2) << "16-bit samples, as the record says";
  const uint32_t commands = sim::CommandCount(0);
  ScanRecorder second;
  second.onData = HashRowsInto(&replayed);
  ASSERT_EQ(Run(second, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_EQ(second.blocks.size(), 1u) << "the frame replayed in one block";
  EXPECT_EQ(second.blocks[0].bytes, 2);
  EXPECT_EQ(second.blocks[0].lines, 1760);
  for (const auto& cdb : CommandsSince(commands)) EXPECT_FALSE(IsImageRead(cdb));

  // The read without the gains (the store keeps them out), the gains of
  // the exposure words applied at delivery.
  TVXImageReadParams read = WholeFrameRead(3);
  read.width = 1184;
  read.height = 1760;
  read.resolution = 1200;
  for (int c = 0; c < 3; ++c) read.exposureFactor[c] = read.exposureLimit[c];
  double gains[3];
  const double zero[3] = {};
  ExposureGains(6, zero, 0.0, false, gains);
  DirectRows smoothed(1760, 1200, true, gains), plain(1760, 1200, false, gains);
  ReadDirect(lib_, read, &smoothed);
  ReadDirect(lib_, read, &plain);
  size_t differing = 0, differingReplay = 0;
  for (size_t y = 0; y < 1760; ++y) {
    differing += delivered[y] != smoothed.hashes[y];
    differingReplay += replayed[y] != plain.hashes[y];
  }
  EXPECT_EQ(differing, 0u) << "scanned: smoothed, then the gains";
  EXPECT_EQ(differingReplay, 0u) << "replayed: the stored rows with the gains";
}

TEST_F(ScanActions, EightBitAndColourMatchedFinalScansComplete) {
  CopyProfiles();
  Open();
  // An 8-bit final scan of a positive: the device applies the tables.
  sim::SetFilm([] {
    sim::FilmSettings f = sim::Film();
    f.kind = sim::FilmKind::kPositive;
    return f;
  }());
  ScanRecorder eight;
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  p.filmKind = TVX_FILM_COLOUR_POSITIVE;
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  ASSERT_EQ(Run(eight, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_FALSE(eight.blocks.empty());
  EXPECT_EQ(eight.blocks.back().last, 1);
  EXPECT_EQ(eight.blocks[0].bytes, 1);
  uint32_t lines = 0;
  for (const auto& b : eight.blocks) lines += uint32_t(b.lines);
  EXPECT_EQ(lines, 1760u);

  // Colour matching into sRGB, 16-bit.
  std::vector<uint8_t> identity(256);
  for (int v = 0; v < 256; ++v) identity[v] = uint8_t(v);
  ScanRecorder matched;
  p.bytesPerSample = 2;
  p.optionFlags = TVX_OPTION_COLOUR_MATCHING | TVX_OPTION_TONE_TABLES;
  p.colourSpace = 24;
  for (int c = 0; c < 3; ++c) p.toneTable[c] = ToneTableRef{identity.data(), 0, 0};
  ASSERT_EQ(Run(matched, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_FALSE(matched.blocks.empty());
  EXPECT_EQ(matched.blocks[0].bytes, 2);
  EXPECT_EQ(matched.blocks.back().last, 1);
  // Without the scanner's profile the match cannot start.
  RemoveScanFiles();
  ScanRecorder missing;
  EXPECT_EQ(Run(missing, TVX_ACTION_FINAL_SCAN, &p), TVX_ERR_PROFILE_NOT_FOUND);
}

}  // namespace
}  // namespace tvx::scanlib::testing
