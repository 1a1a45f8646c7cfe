/*
 * Takes scanner calibration from measured lines to the correction tables built for a scan window,
 * with the calibration folder held in memory. Sample planes come in groups of four (red, green,
 * blue, infrared): 0 to 3 are the infrared-mode darks, 4 to 7 the normal darks, 8 to 11 and 12 to
 * 15 the matching gains, 16 to 19 the current dark. Measured lines fill the planes, four binary
 * files carry the first sixteen, and the tables are averaged out of them. The tests share no
 * state, so they can run in any order.
 */
#include "CalibrationFiles.h"
#include "CalibrationPlanes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tvx::base {
namespace {

// Channel buffer 0 with every sample its own recognisable value.
struct Planes {
  // A sample that still reads 0xEEEE (61166) was not written; pattern values up to plane 19 end at
  // 19999, so they cannot be mistaken for it. Keep this member before `view`, whose initializer
  // takes data.data().
  std::vector<uint16_t> data = std::vector<uint16_t>(kPlanesBytes / 2, 0xEEEE);
  CalibrationPlanes view{data.data(), kPlanesBytes};
  // Puts the plane number in the thousands and the sample index modulo 1000 below it: 16005 is
  // plane 16 at sample 5, but also at 1005 or 2005. An expected value thus names its plane, not
  // which thousand of the line it came from.
  void Pattern() {
    for (int p = 0; p < kPlaneCount; ++p)
      for (uint32_t i = 0; i < kPlaneSamples; ++i)
        view.plane(p)[i] = uint16_t(p * 1000 + i % 1000);
  }
};

// Keeps the files in a map, so a test can copy a whole folder, spoil the copy and still have the
// original. `folderOk` and `refuse` make the folder or the writing of one named file fail.
class MemoryFolder : public CalibrationFolder {
 public:
  bool EnsureFolder() override { return folderOk; }
  bool ReadFile(const char* name, std::vector<uint8_t>* data) override {
    auto it = files.find(name);
    // A missing file leaves `*data` as it was, while an empty file is read successfully as zero
    // bytes; the loader has to judge the length itself.
    if (it == files.end()) return false;
    *data = it->second;
    return true;
  }
  bool WriteFile(const char* name, const uint8_t* data, size_t size) override {
    // Noted before the refusal below, so `order` lists attempts, and a refused name appears there
    // without an entry in `files`.
    order.push_back(name);
    if (std::string(name) == refuse) return false;
    files[name].assign(data, data + size);
    return true;
  }
  bool folderOk = true;
  std::string refuse;
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> order;
};

// The gain is 64,000 x 16,384 / white, held at 64,000. White 16384 gives exactly that limit, so
// darker whites share it; 40000 gives 26,214.4 and so 26214.
TEST(ShadingGain, FromWhiteSample) {
  const struct {
    uint16_t white;
    uint16_t gain;
  } cases[] = {{100, 64000}, {16383, 64000}, {16384, 64000}, {32768, 32000},
               {40000, 26214}, {65535, 16000},
               // 52,428.8 and 20,971.52 before rounding: to nearest, not down.
               {20000, 52429}, {50000, 20972}};
  for (const auto& c : cases) EXPECT_EQ(ShadingGain(c.white), c.gain) << c.white;
}

// The buffer starts as 0xEEEE throughout, so zeros can come only from ZeroPlanes, and the loop
// covers the whole buffer rather than one plane.
TEST(CalibrationPlanes, ZeroedWhenAllocated) {
  Planes p;
  p.view.ZeroPlanes();
  for (uint16_t s : p.data) ASSERT_EQ(s, 0);
}

// Sample k of channel c sits at 4 x k + c of the line and goes to sample k of plane c, so plane 3
// at 552 holds 2211. CopyReference interleaves the planes again, darks from 0 to 3 and whites from
// 8 to 11. With its last argument true it starts at CCD pixel 552, which makes the first dark
// 2208; with false it copies all 5400 pixels from pixel 0.
TEST(CalibrationPlanes, DeinterleaveAndCopyReference) {
  Planes p;
  std::vector<uint16_t> line(5400 * 4);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t(i);
  Deinterleave(p.view, kPlaneIrDark, line.data(), 5400, 4);
  EXPECT_EQ(p.view.plane(0)[1], 4);
  EXPECT_EQ(p.view.plane(3)[552], 552 * 4 + 3);
  for (int c = 0; c < 4; ++c)
    for (uint32_t i = 0; i < kPlaneSamples; ++i) p.view.plane(8 + c)[i] = uint16_t(c * 10000 + i);

  std::vector<uint16_t> dark(5400 * 4), white(5400 * 4);
  EXPECT_EQ(CopyReference(p.view, dark.data(), white.data(), 5400, true), kApsCcdPixels);
  EXPECT_EQ(dark[0], 552 * 4);
  EXPECT_EQ(dark[3], 552 * 4 + 3);
  EXPECT_EQ(white[1], 10000 + 552);
  EXPECT_EQ(white[(2135) * 4 + 3], 30000 + 552 + 2135);
  EXPECT_EQ(CopyReference(p.view, dark.data(), white.data(), 5400, false), 5400u);
  EXPECT_EQ(white[5399 * 4 + 2], 20000 + 5399);
}

// Four planes of 5400 two-byte samples make 43,200 bytes, and each plane takes 10,800, so plane 5
// begins at byte 10800. The two odd values mark the first and last sample of the file and show the
// low byte coming first.
TEST(CalibrationFile, BytesAreLittleEndianPlaneAfterPlane) {
  Planes p;
  p.Pattern();
  p.view.plane(4)[0] = 0x1234;
  p.view.plane(7)[5399] = 0xABCD;
  const std::vector<uint8_t> bytes = EncodeCalibrationFile(p.view, kPlaneDark);
  ASSERT_EQ(bytes.size(), 43200u);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[10800], uint8_t((5000 + 0) & 0xFF));  // plane 5, sample 0
  EXPECT_EQ(bytes[43198], 0xCD);
  EXPECT_EQ(bytes[43199], 0xAB);
}

// Each file is written with four planes, but loading takes three from the normal ones, so planes 7
// and 15 keep their 0xEEEE. Plane 16, the current dark, belongs to none of the files.
TEST(CalibrationFiles, SaveThenLoadRoundTripsAndSkipsUnusedPlanes) {
  Planes saved;
  saved.Pattern();
  MemoryFolder folder;
  EXPECT_EQ(SaveCalibrationFiles(folder, saved.view, false), 4);
  EXPECT_EQ(folder.order, (std::vector<std::string>{
                              "IRdarkAvgofNormal.bin", "NormaldarkAvgofNormal.bin",
                              "IRwhiteAvgofNormal.bin", "NormalwhiteAvgofNormal.bin"}));
  for (const auto& f : folder.files) EXPECT_EQ(f.second.size(), 43200u) << f.first;

  Planes loaded;
  ASSERT_TRUE(LoadCalibrationFiles(folder, loaded.view));
  for (int p = 0; p < 16; ++p) {
    const bool unused = p == 7 || p == 15;
    // A step of 97 looks at 56 samples of each plane, from 0 to 5335, at changing offsets within
    // the pattern's thousands.
    for (uint32_t i = 0; i < kPlaneSamples; i += 97)
      ASSERT_EQ(loaded.view.plane(p)[i], unused ? 0xEEEE : saved.view.plane(p)[i]) << p;
  }
  EXPECT_EQ(loaded.view.plane(16)[0], 0xEEEE);
}

// A short or missing file, or a missing folder, means a new calibration; a
// short file changes none of its planes.
TEST(CalibrationFiles, ShortMissingFilesAndMissingFolderCountAsMissing) {
  Planes saved;
  saved.Pattern();
  MemoryFolder full;
  SaveCalibrationFiles(full, saved.view, false);

  struct Case {
    const char* name;
    void (*spoil)(MemoryFolder&);
    // First plane of the spoiled file. The loop also looks at the plane two further on, the third,
    // because the fourth plane of a normal file is not loaded even from a good file and would
    // prove nothing.
    int untouchedPlane;
  };
  const Case cases[] = {
      {"short IR white", [](MemoryFolder& f) { f.files["IRwhiteAvgofNormal.bin"].resize(43199); },
       kPlaneIrGain},
      {"missing normal dark", [](MemoryFolder& f) { f.files.erase("NormaldarkAvgofNormal.bin"); },
       kPlaneDark},
      {"empty IR dark", [](MemoryFolder& f) { f.files["IRdarkAvgofNormal.bin"].clear(); },
       kPlaneIrDark},
      {"no folder", [](MemoryFolder& f) { f.folderOk = false; }, kPlaneGain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, since `spoil` changes the folder it is given and the faults
    // would otherwise add up.
    MemoryFolder folder = full;
    c.spoil(folder);
    Planes loaded;
    EXPECT_FALSE(LoadCalibrationFiles(folder, loaded.view));
    EXPECT_EQ(loaded.view.plane(c.untouchedPlane)[0], 0xEEEE);
    EXPECT_EQ(loaded.view.plane(c.untouchedPlane + 2)[5399], 0xEEEE);
  }
  // The normal files are read 32,400 bytes long: that much is enough.
  MemoryFolder trimmed = full;
  // 32,400 bytes are three planes of 10,800. Plane 14 is the third of this file, so its sample 999
  // lies inside what is left, at byte 23,598.
  trimmed.files["NormalwhiteAvgofNormal.bin"].resize(32400);
  Planes loaded;
  EXPECT_TRUE(LoadCalibrationFiles(trimmed, loaded.view));
  EXPECT_EQ(loaded.view.plane(14)[999], saved.view.plane(14)[999]);
}

// Eight writes are attempted and one is refused, hence 7. WhiteIR.txt is still written after its
// binary file was refused, because a dump is made from the planes and not from the file. A dump
// has one line per CCD pixel and stops after 5328 of them, so the last line shows sample 5327,
// which the pattern stores as 327.
TEST(CalibrationFiles, TextDumpsFollowTheirFilesAndUnwritableFilesAreSkipped) {
  Planes p;
  p.Pattern();
  p.view.plane(4)[0] = 1;
  p.view.plane(5)[0] = 22;
  p.view.plane(6)[0] = 333;
  MemoryFolder folder;
  folder.refuse = "IRwhiteAvgofNormal.bin";
  EXPECT_EQ(SaveCalibrationFiles(folder, p.view, true), 7);
  EXPECT_EQ(folder.order,
            (std::vector<std::string>{"IRdarkAvgofNormal.bin", "NormaldarkAvgofNormal.bin",
                                      "Black.txt", "BlackIR.txt", "IRwhiteAvgofNormal.bin",
                                      "NormalwhiteAvgofNormal.bin", "White.txt", "WhiteIR.txt"}));
  const std::vector<uint8_t>& black = folder.files["Black.txt"];
  const std::string text(black.begin(), black.end());
  EXPECT_EQ(text.substr(0, 24), "1, 22, 333\n4001, 5001, 6");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5328);
  EXPECT_EQ(text.substr(text.size() - 17), "4327, 5327, 6327\n");
  const std::string ir = CalibrationDump(p.view, kPlaneIrGain, 4);
  EXPECT_EQ(ir.substr(0, 24), "8000, 9000, 10000, 11000");
  EXPECT_EQ(ir[24], '\n');

  MemoryFolder noFolder;
  noFolder.folderOk = false;
  EXPECT_EQ(SaveCalibrationFiles(noFolder, p.view, true), 0);
}

TEST(CalibrationState, FromTheDeviceByte) {
  const uint8_t cases[][2] = {{0, 2}, {1, 0}, {2, 3}, {3, 2}, {4, 4}, {5, 2}, {255, 2}};
  for (const auto& c : cases) EXPECT_EQ(CalibrationStateFromDevice(c[0]), c[1]) << int(c[0]);
}

// The same window `w` is changed from step to step, so each block inherits the switches set before
// it; reordering the blocks changes the expected values. An entry k averages `ccdFactor` CCD
// pixels from x5400 + k x ccdFactor: with 10 and 2, entry 3 covers pixels 16 and 17.
TEST(CorrectionTables, SourcesLayoutsAndSwitches) {
  Planes p;
  p.Pattern();
  CorrectionTables t;
  CorrectionWindow w;
  w.devicePixels = 100;
  w.ccdFactor = 2;
  w.x5400 = 10;
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  ASSERT_EQ(t.dark[0].size(), 100u);
  EXPECT_EQ(t.dark[0][0], 4010);    // mean of 4010 and 4011 (truncated)
  EXPECT_EQ(t.dark[2][3], 6016);    // plane 6, CCD pixels 16 and 17
  EXPECT_EQ(t.white[1][0], 13010);  // plane 13

  w.aps = true;
  w.ccdFactor = 1;
  w.x5400 = 0;
  w.imageRead = true;
  w.blackCorrection = false;
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  EXPECT_EQ(t.dark[1][0], 0);
  EXPECT_EQ(t.white[0][0], 12552);  // APS windows start at CCD pixel 552

  w.aps = false;
  w.blackCorrection = true;
  w.irTwoBufferMode = true;
  w.shadingCorrection = false;
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  // Two-buffer mode doubles the tables: 100 infrared entries, carried by channel 0 alone, then 100
  // colour entries.
  ASSERT_EQ(t.dark[0].size(), 200u);
  EXPECT_EQ(t.dark[0][5], 19005);    // current-dark infrared first
  EXPECT_EQ(t.dark[1][5], 0);
  EXPECT_EQ(t.dark[0][105], 16005);  // then red
  EXPECT_EQ(t.dark[2][105], 18005);
  // Unit white everywhere, infrared included; green and blue carry no
  // infrared part.
  for (size_t i = 0; i < 200; ++i) {
    ASSERT_EQ(t.white[0][i], kUnitGain) << i;
    ASSERT_EQ(t.white[1][i], i < 100 ? 0 : kUnitGain) << i;
    ASSERT_EQ(t.white[2][i], i < 100 ? 0 : kUnitGain) << i;
  }

  w.imageRead = false;
  w.shadingCorrection = true;
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  // Without `imageRead` the darks come from the stored infrared-mode planes (3 for infrared, 0 for
  // red) instead of the current dark in 16 to 19.
  EXPECT_EQ(t.dark[0][5], 3005);
  EXPECT_EQ(t.white[0][5], 11005);
  EXPECT_EQ(t.white[0][105], 8005);

  // 100 pixels from 5301 pass the line's end: those take its last sample
  // rather than what follows the plane.
  w.x5400 = 5301;
  // Entry 98 is CCD pixel 5399, the last; entry 99 would be 5400 and repeats it. The colour half
  // ends the same way at entry 199.
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  EXPECT_EQ(t.dark[0][98], 3399);
  EXPECT_EQ(t.dark[0][99], 3399);
  EXPECT_EQ(t.dark[0][199], 399);
  EXPECT_EQ(t.white[2][199], 10399);
  w.ccdFactor = 8;
  w.x5400 = 5392;
  ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
  EXPECT_EQ(t.dark[0][100], 395);  // (392 + 393 + ... + 399) / 8, the last 8 of the line
  EXPECT_EQ(t.dark[0][101], 399);  // wholly past the end

  CalibrationPlanes none(nullptr, 0);
  EXPECT_FALSE(BuildCorrectionTables(none, w, &t));
}

// Before the first calibration the gain planes are still zero: a window
// read then (the first frame's automatic focus) must not be sent white
// gains of 0, which would read every sample black; its darks stay 0.
TEST(CorrectionTables, PlanesNoCalibrationFilledGiveUnitWhites) {
  Planes p;
  p.view.ZeroPlanes();
  CorrectionTables t;
  CorrectionWindow w;
  w.devicePixels = 50;
  w.ccdFactor = 3;
  for (bool infrared : {false, true}) {
    w.irTwoBufferMode = infrared;
    ASSERT_TRUE(BuildCorrectionTables(p.view, w, &t));
    for (size_t i = 0; i < t.white[0].size(); ++i) {
      // With infrared on, the first 50 entries are the infrared half, where channels 1 and 2 stay
      // 0 even though channel 0 gets unit gain.
      const bool colour = !infrared || i >= 50;
      ASSERT_EQ(t.white[0][i], kUnitGain) << i;
      ASSERT_EQ(t.white[1][i], colour ? kUnitGain : 0) << i;
      ASSERT_EQ(t.white[2][i], colour ? kUnitGain : 0) << i;
      ASSERT_EQ(t.dark[0][i], 0) << i;
    }
  }
}

}  // namespace
}  // namespace tvx::base

namespace tvx::base {
namespace {

// The gain is taken from the dark as measured: 41000 - 1000 gives 26214, whereas the smoothed 920
// would give 26162. Without dark lines the dark planes are left alone and the white is used whole.
TEST(ComputeCalibration, WhitesLessDarksBecomeGainsAndDarksAreSmoothed) {
  const uint32_t n = 400;
  for (bool withDark : {true, false}) {
    SCOPED_TRACE(withDark);
    Planes p;
    std::vector<uint16_t> normalWhite(n * 3, 41000), irWhite(n * 4, 41000);
    std::vector<uint16_t> normalDark(n * 3, 1000), irDark(n * 4, 1000);
    CalibrationLines lines;
    lines.pixels = n;
    lines.normalWhite = normalWhite.data();
    lines.irWhite = irWhite.data();
    if (withDark) {
      lines.normalDark = normalDark.data();
      lines.irDark = irDark.data();
    }
    ASSERT_EQ(ComputeCalibration(p.view, lines, BlackSettings{}), 0);
    // 64,000 × 16,384 / 40,000 with the dark taken off, else / 41,000.
    const uint16_t gain = withDark ? 26214 : 25575;
    const uint16_t dark = withDark ? 920 : 0xEEEE;  // 1000 − 16 − 64
    for (int plane : {0, 3, 4, 6}) EXPECT_EQ(p.view.plane(plane)[n - 1], dark) << plane;
    for (int plane : {8, 11, 12, 14}) EXPECT_EQ(p.view.plane(plane)[0], gain) << plane;
    EXPECT_EQ(p.view.plane(7)[0], 0xEEEE);
    EXPECT_EQ(p.view.plane(12)[n], 0xEEEE);  // past the line
  }
  Planes p;
  std::vector<uint16_t> w(5401 * 4);
  // One pixel more than a plane holds; the line has to be refused before anything is written past
  // a plane's end.
  CalibrationLines tooLong{5401, w.data(), w.data(), nullptr, nullptr};
  EXPECT_EQ(ComputeCalibration(p.view, tooLong, BlackSettings{}), kCodeBadLineDescription);
}

// The dark is stored as measured, without the offsets ComputeCalibration takes off. Infrared lines
// have four samples per pixel, so pixel 1 ends in 7; normal lines have three, so it ends in 5 and
// plane 19 is untouched.
TEST(MeasuredDark, GoesToTheModePlanesAndTheCurrentDark) {
  Planes p;
  std::vector<uint16_t> line(100 * 4);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t(i);
  StoreMeasuredDark(p.view, line.data(), 100, true);
  EXPECT_EQ(p.view.plane(3)[1], 7);
  EXPECT_EQ(p.view.plane(19)[1], 7);
  EXPECT_EQ(p.view.plane(16)[99], 396);
  Planes q;
  StoreMeasuredDark(q.view, line.data(), 100, false);
  EXPECT_EQ(q.view.plane(6)[1], 5);
  EXPECT_EQ(q.view.plane(18)[1], 5);
  EXPECT_EQ(q.view.plane(19)[1], 0xEEEE);
  EXPECT_EQ(q.view.plane(0)[1], 0xEEEE);
}

// The device sends the infrared first, one value at the start of each three-sample group, and then
// the colour triplets. For two pixels the infrared is at 0 and 3 and the colours start at 6; the
// other infrared-group samples are dropped.
TEST(MergeInfrared, EveryPixelGetsItsInfraredSampleTheLastIncluded) {
  const uint8_t device8[] = {90, 1, 2, 91, 3, 4, 10, 11, 12, 20, 21, 22};
  uint8_t out8[8] = {};
  MergeInfraredLine(device8, 2, out8);
  EXPECT_EQ(std::vector<uint8_t>(out8, out8 + 8),
            (std::vector<uint8_t>{10, 11, 12, 90, 20, 21, 22, 91}));
  const uint16_t device16[] = {9000, 0, 0, 1000, 2000, 3000};
  uint16_t out16[4] = {};
  MergeInfraredLine(device16, 1, out16);
  EXPECT_EQ(out16[3], 9000);
  EXPECT_EQ(out16[0], 1000);
}

}  // namespace
}  // namespace tvx::base
