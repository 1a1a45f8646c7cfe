// Scans with infrared defect removal, end to end through the real base
// library, the defect-removal library and the simulated scanner: what they
// read, what they deliver, and that a frame's statistics prescan is read
// once per frame and film kind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CSDCCoreBase.h"
#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

class DefectScans : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    Open();
  }
  static TVXScanParams WithDefectRemoval(int32_t code, int16_t frame, int32_t level = 7) {
    TVXScanParams p = ScanParams(code, frame);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    p.defectRemovalLevel = level;
    return p;
  }
  // What the device was asked to read while the program was called.
  struct Reads {
    bool statisticsPrescan = false;   // a prescan-resolution window with infrared during the action
    uint16_t dataResolution = 0;      // the window while blocks came
    uint32_t dataWidth = 0;
    uint8_t dataInfrared = 0;
  };
  static void Watch(ScanRecorder& program, Reads* reads) {
    program.onData = [reads](const TVXStatusRecord&) {
      const auto s = sim::Snapshot(0);
      reads->dataResolution = s.windowXRes;
      reads->dataWidth = s.windowWidth;
      reads->dataInfrared = s.windowInfrared;
    };
  }
  // Runs an action and notes in `reads` whether a statistics prescan was
  // read during it, from the windows the device took.
  int32_t RunWatched(ScanRecorder& program, int32_t code, TVXScanParams* p, Reads* reads) {
    const WindowWatch windows;
    const int32_t result = Run(program, code, p);
    for (const sim::WindowRecord& w : windows.Taken())
      if (w.scans && w.xRes == 675 && w.infrared) reads->statisticsPrescan = true;
    return result;
  }
  static uint32_t Lines(const ScanRecorder& program) {
    uint32_t lines = 0;
    for (const auto& b : program.blocks) lines += uint32_t(b.lines);
    return lines;
  }
};

TEST_F(DefectScans, AFullResolutionFinalScanDeliversTheFrameAndReadsItsStatisticsOnce) {
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_FINAL_SCAN, 2);
  p.width = 5328;
  p.height = 7920;
  p.resolution = 5400;
  ScanRecorder first;
  Reads reads;
  Watch(first, &reads);
  ASSERT_EQ(RunWatched(first, TVX_ACTION_FINAL_SCAN, &p, &reads), 0);
  ASSERT_FALSE(first.blocks.empty());
  for (const auto& b : first.blocks) {
    EXPECT_EQ(b.width, 5328);
    EXPECT_EQ(b.channels, 3);
  }
  EXPECT_EQ(Lines(first), 7920u);
  EXPECT_EQ(first.blocks.back().last, 1);
  EXPECT_TRUE(reads.statisticsPrescan) << "the frame's statistics come from a prescan first";
  EXPECT_EQ(reads.dataResolution, 5400);
  EXPECT_EQ(reads.dataInfrared, 1);

  // The frame has its statistics now: the second scan reads the frame only.
  ScanRecorder second;
  Reads again;
  Watch(second, &again);
  ASSERT_EQ(RunWatched(second, TVX_ACTION_FINAL_SCAN, &p, &again), 0);
  EXPECT_FALSE(again.statisticsPrescan);
  EXPECT_EQ(Lines(second), 7920u);
}

TEST_F(DefectScans, ALowResolutionFinalScanReadsAtAQuarterAndIsResampled) {
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_FINAL_SCAN, 3);
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  ScanRecorder program;
  Reads reads;
  Watch(program, &reads);
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
  // The read is 1332 pixels at 1350 dpi (the device may take it at a
  // multiple of that resolution for the base library to reduce).
  ASSERT_NE(reads.dataResolution, 0);
  EXPECT_EQ(reads.dataWidth * 1350, 1332u * reads.dataResolution);
  EXPECT_EQ(reads.dataInfrared, 1);
  for (const auto& b : program.blocks) EXPECT_EQ(b.width, 1184);
  EXPECT_EQ(Lines(program), 1760u);
  int32_t next = 0;
  for (const auto& b : program.blocks) {
    EXPECT_EQ(b.first, next);
    next += b.lines;
  }
  EXPECT_EQ(program.blocks.back().last, 1);
}

// Reads that feed defect removal get the same per-channel gains as the
// others: the picture keeps its colour.
TEST_F(DefectScans, DefectRemovalKeepsTheChannelMeans) {
  auto means = [&](bool defects, double out[3]) {
    TVXScanParams p = defects ? WithDefectRemoval(TVX_ACTION_FINAL_SCAN, 1) : ScanParams(TVX_ACTION_FINAL_SCAN, 1);
    p.bytesPerSample = 2;
    p.width = 1184;
    p.height = 1760;
    p.resolution = 1200;
    double sum[3] = {};
    uint64_t pixels = 0;
    ScanRecorder program;
    program.onData = [&](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint16_t*>(s.pixels);
      const size_t n = size_t(s.pixelsPerLine) * s.lineCount;
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += px[i * 3 + c];
      pixels += n;
    };
    ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
    ASSERT_GT(pixels, 0u);
    for (int c = 0; c < 3; ++c) out[c] = sum[c] / double(pixels);
  };
  double off[3], on[3];
  means(false, off);
  means(true, on);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(on[c] / off[c], 1.0, 0.02) << c << ": " << on[c] << " vs " << off[c];
}

TEST_F(DefectScans, APrescanRunsTheStatisticsPassOnItsOwnRead) {
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_PRESCAN, 4);
  ScanRecorder program;
  Reads reads;
  Watch(program, &reads);
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(Lines(program), 990u);
  for (const auto& b : program.blocks) {
    EXPECT_EQ(b.width, 666);
    EXPECT_EQ(b.channels, 3);
  }
  EXPECT_EQ(reads.dataInfrared, 1);
}

// The prescan's whole-image path end to end: the analysis image, gains
// applied, corrected as one image into the frame that is toned and
// delivered. Against the same prescan of the film without dust, defect
// removal takes most of the dust's error away and leaves clean film as it
// was.
TEST_F(DefectScans, APrescanIsDeliveredWithItsDustRemoved) {
  const RawDevice raw;  // three prescans compared sample for sample
  struct Image {
    std::vector<uint16_t> samples;
  };
  // The film as the other tests expect it, whatever ends this one.
  struct KeepFilm {
    sim::FilmSettings film = sim::Film();
    ~KeepFilm() { sim::SetFilm(film); }
  } keep;
  auto prescan = [&](bool dust, bool removal, Image* image) {
    auto film = keep.film;
    film.defects = dust ? 1 : 0;
    sim::SetFilm(film);
    TVXScanParams p = removal ? WithDefectRemoval(TVX_ACTION_PRESCAN, 2, 10) : ScanParams(TVX_ACTION_PRESCAN, 2);
    p.bytesPerSample = 2;
    ScanRecorder program;
    program.onData = [image](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint16_t*>(s.pixels);
      const size_t n = size_t(s.pixelsPerLine) * s.lineCount * s.channels;
      const size_t at = size_t(s.firstLine) * s.pixelsPerLine * s.channels;
      if (image->samples.size() < at + n) image->samples.resize(at + n);
      std::copy(px, px + n, image->samples.begin() + ptrdiff_t(at));
    };
    ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
    ASSERT_EQ(image->samples.size(), size_t(666) * 990 * 3);
  };
  Image clean, off, on;
  prescan(false, false, &clean);
  prescan(true, false, &off);
  prescan(true, true, &on);
  if (HasFatalFailure()) return;
  // Dust is where the dusty prescan leaves the clean one by more than 2,000
  // levels over the three channels.
  double inOff = 0, inOn = 0, outOff = 0, outOn = 0;
  uint64_t inside = 0, outside = 0;
  for (size_t i = 0; i < clean.samples.size(); i += 3) {
    double eOff = 0, eOn = 0;
    for (int c = 0; c < 3; ++c) {
      eOff += std::abs(int(off.samples[i + c]) - int(clean.samples[i + c]));
      eOn += std::abs(int(on.samples[i + c]) - int(clean.samples[i + c]));
    }
    if (eOff > 2000) {
      inOff += eOff, inOn += eOn, ++inside;
    } else {
      outOff += eOff, outOn += eOn, ++outside;
    }
  }
  ASSERT_GT(inside, 100u) << "the film must carry dust";
  EXPECT_LT(inOn, 0.2 * inOff) << "inside the dust: " << inOff / (3.0 * inside) << " -> " << inOn / (3.0 * inside);
  EXPECT_LT(outOn / (3.0 * outside), outOff / (3.0 * outside) + 5.0) << "clean film stays as it was";
}

// With the ini's "RGBDRaw" switch on, each image handed to the library is
// dumped raw (R, G, B, IR of 16 bits) with a note of its size, under the
// lowest number not yet taken; a dump that cannot be made is skipped and the
// scan goes on.
class DefectDumps : public DefectScans {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    ini_ = folder_.Home() + "\\QS_Varo88_2.ini";
    WritePrivateProfileStringA("TVXLib", "RGBDRaw", "2", ini_.c_str());
    Open();
    GetCurrentDirectoryA(MAX_PATH, previous_);
    dumps_ = folder_.Home() + "\\Dumps";
    CreateDirectoryA(dumps_.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(dumps_.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryA(previous_);
    for (int n = 0; n < 8; ++n)
      for (const char* pattern : {"\\RGBD%04d.raw", "\\Size%04d.txt"}) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, n);
        const std::string path = dumps_ + name;
        if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
      }
    RemoveDirectoryA(dumps_.c_str());
    DeleteFileA(ini_.c_str());
    DefectScans::TearDown();
  }
  std::string Path(const char* pattern, int n) const {
    char name[32];
    std::snprintf(name, sizeof name, pattern, n);
    return dumps_ + "\\" + name;
  }
  static int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return int64_t(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
  }
  static std::string Text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
      std::fclose(f);
    }
    return text;
  }
  std::string ini_, dumps_;
  char previous_[MAX_PATH] = {};
};

TEST_F(DefectDumps, ThePrescanIsDumpedUnderTheNextFreeNumber) {
  for (int n : {0, 1}) {
    std::FILE* f = std::fopen(Path("RGBD%04d.raw", n).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_PRESCAN, 4);
  ScanRecorder program;
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(FileSize(Path("RGBD%04d.raw", 0)), 0) << "a dump already there is left alone";
  EXPECT_EQ(FileSize(Path("RGBD%04d.raw", 2)), int64_t(666) * 990 * 8);
  EXPECT_EQ(Text(Path("Size%04d.txt", 2)), "Width : 666\nHeight : 990\n\n");
  EXPECT_EQ(FileSize(Path("Size%04d.txt", 0)), -1) << "the size note takes the dump's number";
}

TEST_F(DefectDumps, ADumpThatCannotBeMadeIsSkipped) {
  // A folder by the first free name: it cannot be opened as a file at all.
  ASSERT_TRUE(CreateDirectoryA(Path("RGBD%04d.raw", 0).c_str(), nullptr));
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_PRESCAN, 4);
  ScanRecorder program;
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(Lines(program), 990u);
  for (int n : {0, 1}) EXPECT_EQ(FileSize(Path("Size%04d.txt", n)), -1) << n << ": no dump was made";
}

// On clean film the engine changes nothing but what its density round
// trip changes: the delivered window of a full-resolution scan is the
// image the library handed the engine (its dump), through the round trip.
// The device applies the base library's shading correction, as a scanner
// does: the simulated CCD's raw pixels carry a response pattern of about
// 1 % across the line, which stripes the infrared and makes the engine
// take a tenth of the pixels for faint defects.
TEST_F(DefectDumps, CleanFilmComesBackAsItsDensityRoundTrip) {
  struct Keep {
    sim::FilmSettings film = sim::Film();
    sim::DeviceModel model = sim::GetDeviceModel();
    ~Keep() {
      sim::SetFilm(film);
      sim::SetDeviceModel(model);
    }
  } keep;
  auto film = keep.film;
  film.defects = 0;
  sim::SetFilm(film);
  auto model = keep.model;
  model.shading = 1;
  model.exposureTime = 0;
  sim::SetDeviceModel(model);
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_FINAL_SCAN, 2, 10);
  p.bytesPerSample = 2;
  p.originX = 1800;
  p.originY = 3000;
  p.width = 640;
  p.height = 480;
  p.resolution = 5400;
  std::vector<uint16_t> delivered;
  ScanRecorder program;
  program.onData = [&](const TVXStatusRecord& s) {
    const auto* px = static_cast<const uint16_t*>(s.pixels);
    const size_t n = size_t(s.pixelsPerLine) * s.lineCount * s.channels;
    const size_t at = size_t(s.firstLine) * s.pixelsPerLine * s.channels;
    if (delivered.size() < at + n) delivered.resize(at + n);
    std::copy(px, px + n, delivered.begin() + ptrdiff_t(at));
  };
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
  const size_t pixels = size_t(p.width) * size_t(p.height);
  ASSERT_EQ(delivered.size(), pixels * 3);
  // The window's dump is the last one (the statistics prescan's comes first).
  std::vector<uint16_t> input(pixels * 4);
  bool found = false;
  for (int n = 7; n >= 0 && !found; --n) {
    if (FileSize(Path("RGBD%04d.raw", n)) != int64_t(pixels * 8)) continue;
    std::FILE* f = std::fopen(Path("RGBD%04d.raw", n).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    found = std::fread(input.data(), 8, pixels, f) == pixels;
    std::fclose(f);
  }
  ASSERT_TRUE(found) << "the window was dumped";
  CSDCCoreBase scale;
  SDCCoreParams block{};
  block.bits = 16;
  ASSERT_EQ(scale.Init(block), 1);
  size_t changed = 0, moved = 0;
  for (size_t i = 0; i < pixels; ++i) {
    bool pixelChanged = false;
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = input[i * 4 + c];
      const int32_t index = std::min<int32_t>(int32_t(scale.DensityTable()[v] + 0.5f), scale.TableTop());
      const int32_t trip = scale.SampleTable()[index];
      const int32_t out = delivered[i * 3 + c];
      pixelChanged = pixelChanged || std::abs(out - trip) > 1;
      moved += out != v;
    }
    changed += pixelChanged;
  }
  scale.Release();
  EXPECT_LE(changed, pixels / 1000) << changed << " of " << pixels << " pixels left their round trip";
  EXPECT_GT(moved, pixels) << "the round trip moves most samples a little: the output went through it";
}

TEST_F(DefectScans, IndexScansAndMonochromeFilmReadNoInfrared) {
  TVXScanParams index = WithDefectRemoval(TVX_ACTION_INDEX_SCAN, 1);
  ScanRecorder indexProgram;
  Reads indexReads;
  Watch(indexProgram, &indexReads);
  ASSERT_EQ(Run(indexProgram, TVX_ACTION_INDEX_SCAN, &index), 0);
  EXPECT_EQ(indexProgram.blocks.size(), 6u);
  EXPECT_EQ(indexReads.dataInfrared, 0);

  TVXScanParams mono = WithDefectRemoval(TVX_ACTION_PRESCAN, 2);
  mono.filmKind = TVX_FILM_MONO_NEGATIVE;
  ScanRecorder monoProgram;
  Reads monoReads;
  Watch(monoProgram, &monoReads);
  ASSERT_EQ(Run(monoProgram, TVX_ACTION_PRESCAN, &mono), 0);
  EXPECT_EQ(monoReads.dataInfrared, 0);
  EXPECT_EQ(monoProgram.blocks.back().channels, 1);
}

// The defect-removal plan tries strips of 50 lines, then 40 and fewer. A
// try that cannot have its buffers gives back what it got, and only that:
// with the 50-line pool refused, an automatic-focus final scan with the
// program's tone tables still has its focus strip, tables and prescan
// image, goes on with 40-line strips and delivers, row for row, the image
// it delivers when memory is plenty.
TEST_F(DefectScans, ARefusedStripPoolKeepsTheActionsOtherBuffers) {
  const RawDevice raw;  // two reads of the frame compared bit for bit
  static uint8_t curve[256];
  for (int v = 0; v < 256; ++v) curve[v] = uint8_t(255.0 * std::sqrt(v / 255.0) + 0.5);
  constexpr uint32_t kWidth = 1200, kHeight = 600;
  TVXScanParams p = WithDefectRemoval(TVX_ACTION_FINAL_SCAN, 2);
  p.optionFlags |= TVX_OPTION_FOCUS | TVX_OPTION_TONE_TABLES;
  for (int c = 0; c < 3; ++c) p.toneTable[c] = ToneTableRef{curve, 0, 0};
  p.focusX = 2400, p.focusY = 3600;
  p.scanAfterFocus = 1;
  p.width = kWidth, p.height = kHeight, p.resolution = 5400;
  auto scan = [&](std::vector<uint64_t>* rows) {
    ScanRecorder program;
    rows->assign(kHeight, 0);
    program.onData = [rows](const TVXStatusRecord& s) {
      const size_t row = size_t(s.pixelsPerLine) * s.channels * s.bytesPerSample;
      for (int32_t y = 0; y < s.lineCount; ++y)
        rows->at(size_t(s.firstLine + y)) = HashBytes(static_cast<const uint8_t*>(s.pixels) + y * row, row);
    };
    TVXScanParams q = p;
    return Run(program, TVX_ACTION_FINAL_SCAN, &q);
  };
  // The first scan takes the frame's statistics: after it each try's pool
  // is sized by its strips alone.
  std::vector<uint64_t> reference;
  ASSERT_EQ(scan(&reference), 0);
  TestHost::ForgetRequests();
  ASSERT_EQ(scan(&reference), 0);
  // The 50-line pool: whole strips of 50 rows of four 16-bit channels.
  const uint32_t strip50 = 50 * kWidth * 8;
  uint32_t pool50 = 0;
  for (const uint32_t size : TestHost::Requests()) {
    if (size % strip50 == 0) {
      pool50 = size;
      break;
    }
  }
  ASSERT_NE(pool50, 0u) << "no 50-line pool asked for";
  const size_t live = TestHost::Live();

  TestHost::FailNextOfSize(pool50);
  TestHost::ForgetRequests();
  std::vector<uint64_t> refused;
  ASSERT_EQ(scan(&refused), 0);
  const std::vector<uint32_t> asked = TestHost::Requests();
  const auto failed = std::find(asked.begin(), asked.end(), pool50);
  ASSERT_NE(failed, asked.end()) << "the 50-line pool was not asked for";
  EXPECT_TRUE(std::any_of(failed + 1, asked.end(), [&](uint32_t size) { return size % (40 * kWidth * 8) == 0 && size < pool50; }))
      << "no 40-line pool after the refused one";
  EXPECT_TRUE(refused == reference) << "the image differs from the one with memory plenty";
  EXPECT_EQ(TestHost::Live(), live) << "every block given back";
}

}  // namespace
}  // namespace tvx::scanlib::testing
