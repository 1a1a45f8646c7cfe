/*
 * Checks that frame settings and their scan area survive being stored, copied, reset and
 * recalculated. A helper fills a frame with distinctive values, and the record tests write it to a
 * real file, then compare raw bytes or read it back into another frame. The remaining tests drive
 * the objects directly and look at the geometry they end up with. A fake geometry host stands in
 * for the scanner: it is never handed to a frame, yet its settings and call counters show that the
 * frames reach it, so tests that depend on it declare it before they build one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "FrameSetting.h"
#include "ScanArea.h"
#include "TestHome.h"

namespace {

// A file in a fresh data folder holding the bytes given.
class RecordFiles : public testing::Test {
protected:
  // Uses a different file name from Written, so a test can hold this record open for reading while
  // it writes another frame out. A second call replaces the first record.
  std::string Write(const Bytes& bytes) {
    const std::string path = home.Path("record.bin");
    WriteFileBytes(path, bytes);
    return path;
  }
  Bytes Written(const CFrameSetting& frame) {
    const std::string path = home.Path("written.bin");
    CFile file;
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // Bytes cannot do.
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_TRUE(frame.Write(file));
    // Closed before the file is read back, so that everything written is on disk and the open
    // handle does not get in the way.
    file.Close();
    return ReadFileBytes(path);
  }
  TestHome home;
  FakeGeometryHost host;
};

// Gives nearly every stored field a value of its own, so that two swapped or misplaced fields show
// up as a wrong number. The preview extent and resolution are left as the constructor obtained
// them from the fake host, so a host must exist when this is called.
CFrameSetting FrameWithEveryField() {
  CFrameSetting f(kFormat35mm, 1, kFilmColourNegative, 4);
  f.m_exposureAreaCheck = 1;
  f.m_exposureMeasured = 1;
  f.m_focusDone = 1;
  f.m_autoCropMode = 2;
  f.m_reserved = 0x5A;
  f.m_scanOriginX = 1234;
  f.m_scanOriginY = 2345;
  // Negative on purpose: as a signed 16-bit value, -17 must be stored as 0xFFEF and come back with
  // its sign.
  f.m_manualFocusPosition = -17;
  f.m_zoomPreview = 1;
  f.m_zoomX = 40;
  f.m_zoomY = 60;
  f.m_exposure.m_red = 0.5;
  f.m_exposure.m_green = -0.25;
  f.m_exposure.m_blue = 1.75;
  f.m_exposure.m_master = -2.0;
  f.m_fadedColourLevel = 4;
  f.m_grainLevel = 70;
  f.m_shadowLevel = 33;
  f.m_highlightLevel = 12;
  f.m_shadowHighlightThreshold = 200;
  f.m_sampleMode = 3;
  GeometryRequest& g = f.m_area.Geometry();
  g.inputLock = 1;
  g.outputLock = 1;
  g.halfSizePreview = 1;
  g.pixelWidth = 2664;
  g.pixelHeight = 3960;
  g.mode = kModeCrop1 | kModeCentred;
  g.unit = kUnitMillimetre;
  g.inputResolution = 2700;
  g.outputResolution = 350;
  g.magnification = 771;
  g.cropSize[0] = 901;
  g.cropSize[1] = 601;
  g.cropOrigin[0] = 11;
  g.cropOrigin[1] = 22;
  g.inputSize[0] = 36.25;
  g.inputSize[1] = 24.5;
  g.outputSize[0] = 279.5;
  g.outputSize[1] = 188.875;
  g.sizeMm[0] = 36.0;
  g.sizeMm[1] = 24.0;
  g.dataSize = 2664u * 3960u * 3u;
  // The rectangle is kept as origin and size, so these edges are stored as 5, 6, 500 and 700.
  f.m_area.SetMeasureRect(RECT{5, 6, 505, 706});
  return f;
}

// Pins the file format byte by byte. The integer and double tables together cover all 176 bytes
// without a gap, so a field that is added, widened or padded by the compiler breaks the test, as
// it would break records already stored.
TEST_F(RecordFiles, FrameSettingRecordLayout) {
  const Bytes bytes = Written(FrameWithEveryField());
  ASSERT_EQ(bytes.size(), 176u);
  struct Field {
    size_t offset;
    int bytes;
    uint64_t value;
  };
  // Each entry is offset, width in bytes and expected value. The 4-byte field at offset 14 is not
  // aligned, so the record cannot be a plain image of a naturally aligned structure. The 990, 666
  // and 675 at offsets 102 to 106 come from the fake host.
  const Field fields[] = {
      {0, 4, 1},       {4, 1, 1},        {5, 1, 1},       {6, 1, 2},        {7, 1, 0x5A},
      {8, 2, 1234},    {10, 2, 2345},    {12, 2, 0xFFEF}, {14, 4, 1},       {18, 4, 40},
      {22, 4, 60},     {58, 2, 4},       {60, 2, 70},     {62, 2, 33},      {64, 2, 12},
      {66, 2, 200},    {68, 4, 3},
      // The scan area from offset 72.
      {72, 1, 1},      {73, 1, 1},       {74, 1, 1},      {75, 1, 1},       {76, 4, 1},
      {80, 4, 6},      {84, 4, 2664},    {88, 4, 3960},   {92, 2, 0x1200},  {94, 2, 2},
      {96, 2, 2700},   {98, 2, 350},     {100, 2, 771},   {102, 2, 990},    {104, 2, 666},
      {106, 2, 675},   {108, 2, 901},    {110, 2, 601},   {112, 2, 11},     {114, 2, 22},
      {164, 4, 2664u * 3960u * 3u},      {168, 2, 5},     {170, 2, 6},      {172, 2, 500},
      {174, 2, 700},
  };
  for (const Field& f : fields) {
    uint64_t v = 0;
    // Puts the value together lowest byte first, whatever the byte order of the machine: D2 04 at
    // offset 8 gives 0x04D2, which is 1234.
    for (int i = 0; i < f.bytes; ++i) v |= uint64_t(bytes[f.offset + i]) << (8 * i);
    EXPECT_EQ(v, f.value) << "offset " << f.offset;
  }
  const double doubles[][2] = {{26, 0.5},    {34, -0.25},  {42, 1.75},     {50, -2.0},
                               {116, 36.25}, {124, 24.5},  {132, 279.5},   {140, 188.875},
                               {148, 36.0},  {156, 24.0}};
  // The offsets share an array of doubles with the values, hence the cast; they are small whole
  // numbers, so it is exact.
  for (const auto& d : doubles) EXPECT_EQ(tvx::LoadLEDouble(bytes.data() + size_t(d[0])), d[1]) << d[0];
}

TEST_F(RecordFiles, FrameSettingReadsBackEveryStoredField) {
  const CFrameSetting original = FrameWithEveryField();
  const Bytes bytes = Written(original);
  // Starts with another film type and frame number than the original, so a field that Read leaves
  // alone cannot match by chance.
  CFrameSetting read(kFormat35mm, 1, kFilmMonoPositive, 9);
  read.ToneTable(1)[7] = 99;
  CFile file;
  ASSERT_TRUE(file.Open(Write(bytes).c_str(), CFile::modeRead));
  ASSERT_TRUE(read.Read(file));
  // Everything stored comes back: the same record once written again.
  EXPECT_EQ(Written(read), bytes);
  EXPECT_EQ(read.m_area.GetFilmType(), kFilmColourNegative);
  EXPECT_EQ(read.m_manualFocusPosition, -17);
  EXPECT_EQ(read.m_exposure.m_master, -2.0);
  // What the record does not hold stays as it was.
  EXPECT_EQ(read.m_frameNumber, 9);
  // The tone tables are not part of the 176 bytes, so the mark set before reading must still be
  // there.
  EXPECT_EQ(read.ToneTable(1)[7], 99);
  EXPECT_EQ(read.m_area.Geometry().scannerType, 13u);
}

TEST_F(RecordFiles, ShortRecordsFailAndChangeNothing) {
  const Bytes bytes = Written(FrameWithEveryField());
  // An empty file, one that ends inside the scan area (which starts at 72), and one a single byte
  // short. The last two catch a reader that stores fields before it knows the record is complete.
  for (size_t cut : {size_t(0), size_t(100), size_t(175)}) {
    CFrameSetting frame(kFormat35mm, 1, kFilmColourPositive, 2);
    const Bytes before = Written(frame);
    CFile file;
    ASSERT_TRUE(file.Open(Write(Bytes(bytes.begin(), bytes.begin() + cut)).c_str(), CFile::modeRead));
    EXPECT_FALSE(frame.Read(file)) << cut;
    file.Close();
    // Comparing the written records checks every stored field at once, not just a chosen few.
    EXPECT_EQ(Written(frame), before) << cut;
  }
  // The scan area alone: 104 bytes, whole or not at all.
  CScanArea area;
  const GeometryRequest before = area.Geometry();
  CFile file;
  ASSERT_TRUE(file.Open(Write(Bytes(bytes.begin() + 72, bytes.begin() + 72 + 103)).c_str(), CFile::modeRead));
  EXPECT_FALSE(area.Read(file));
  EXPECT_EQ(std::memcmp(&area.Geometry(), &before, sizeof before), 0);
  // The same CFile object and the same path are used again below, so the short record has to be
  // closed first.
  file.Close();
  ASSERT_TRUE(file.Open(Write(Bytes(bytes.begin() + 72, bytes.end())).c_str(), CFile::modeRead));
  EXPECT_TRUE(area.Read(file));
  EXPECT_EQ(area.Geometry().cropSize[0], 901);
  EXPECT_EQ(area.m_measureHeight, 700);
}

TEST(FrameSetting, ResetGivesIdentityTablesAndDefaults) {
  FakeGeometryHost host;
  CFrameSetting f(kFormat35mm, 1, kFilmColourPositive, 3);
  f.ToneTable(2)[255] = 0;
  f.m_grainLevel = 0;
  f.m_exposure.m_red = 1.0;
  f.m_spare[4] = 9;
  f.Reset(kFormat35mm, 1, kFilmMonoNegative);
  // An identity table maps each sample to itself; both ends and the middle are sampled, and entry
  // 255 of the last table was spoiled beforehand.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(f.ToneTable(c)[0], 0);
    EXPECT_EQ(f.ToneTable(c)[128], 128);
    EXPECT_EQ(f.ToneTable(c)[255], 255);
  }
  EXPECT_EQ(f.m_identityTables, 1);
  EXPECT_EQ(f.m_spare[4], 0);
  EXPECT_EQ(f.m_fadedColourLevel, 2);
  EXPECT_EQ(f.m_grainLevel, 50);
  EXPECT_EQ(f.m_shadowLevel, 50);
  EXPECT_EQ(f.m_highlightLevel, 0);
  EXPECT_EQ(f.m_shadowHighlightThreshold, 127);
  EXPECT_EQ(f.m_exposure.m_red, 0.0);
  // The frame number is not a setting to be reset; it stays as constructed.
  EXPECT_EQ(f.m_frameNumber, 3);
  EXPECT_EQ(f.m_area.GetFilmType(), kFilmMonoNegative);
  // The scanner's preview geometry, and the default measurement rectangle.
  EXPECT_EQ(f.m_area.Geometry().previewResolution, 675);
  const RECT m = f.m_area.GetMeasureRect();
  EXPECT_EQ(m.left, 32);
  EXPECT_EQ(m.top, 32);
  // The default rectangle lies 32 pixels inside the 990 x 666 preview on every side, giving a
  // right edge of 958 and a bottom edge of 634.
  EXPECT_EQ(m.right, 32 + 990 - 64);
  EXPECT_EQ(m.bottom, 32 + 666 - 64);
}

TEST(FrameSetting, CopiesCarryEverything) {
  FakeGeometryHost host;
  CFrameSetting original = FrameWithEveryField();
  original.ToneTable(0)[10] = 200;
  original.m_centring = 1;
  original.m_centringRect = RECT{1, 2, 3, 4};
  original.m_area.Geometry().scannerType = 8;
  CFrameSetting copy(original);
  CFrameSetting assigned;
  assigned.CopyFrom(original);
  // The copy constructor and CopyFrom must agree, so both results go through the same checks.
  // Unlike a stored record, a copy also carries the tone tables, the frame number, the centring
  // rectangle and the scanner type.
  for (const CFrameSetting* f : {&copy, &assigned}) {
    EXPECT_EQ(f->ToneTable(0)[10], 200);
    EXPECT_NE(f->ToneTable(0), original.ToneTable(0));  // its own tables
    EXPECT_EQ(f->m_frameNumber, 4);
    EXPECT_EQ(f->m_centringRect.bottom, 4);
    EXPECT_EQ(f->m_area.Geometry().scannerType, 8u);
    EXPECT_EQ(std::memcmp(&f->m_area.Geometry(), &original.m_area.Geometry(), sizeof(GeometryRequest)), 0);
    EXPECT_EQ(f->m_area.m_measureWidth, 500);
  }
}

TEST(ScanArea, CopyFromTakesTheSizesButNotTheScannerOrPreview) {
  FakeGeometryHost host;
  CScanArea source = FrameWithEveryField().m_area;
  // These three are made to differ from what the target gets from the host; otherwise a wrongly
  // copied value would look the same as a kept one.
  source.Geometry().scannerType = 8;
  source.Geometry().previewExtent[0] = 1;
  source.Geometry().filmFormatBit = 64;
  CScanArea target(kFormat35mm, 1, kFilmColourPositive);
  const GeometryRequest before = target.Geometry();
  const int16_t measureWidth = target.m_measureWidth;
  target.CopyFrom(source);
  const GeometryRequest& t = target.Geometry();
  EXPECT_EQ(t.pixelWidth, 2664u);
  EXPECT_EQ(t.inputLock, 1);
  EXPECT_EQ(t.filmKind, 6);
  EXPECT_EQ(t.mode, kModeCrop1 | kModeCentred);
  EXPECT_EQ(t.magnification, 771);
  EXPECT_EQ(t.cropOrigin[1], 22);
  EXPECT_EQ(t.outputSize[1], 188.875);
  EXPECT_EQ(t.dataSize, source.Geometry().dataSize);
  // The source holds 36.0 here, so the zero shows that the millimetre size is not taken over.
  EXPECT_EQ(t.sizeMm[0], 0.0);
  EXPECT_EQ(t.scannerType, before.scannerType);
  EXPECT_EQ(t.filmFormatBit, before.filmFormatBit);
  EXPECT_EQ(t.previewExtent[0], before.previewExtent[0]);
  EXPECT_EQ(t.previewResolution, before.previewResolution);
  EXPECT_EQ(target.m_measureWidth, measureWidth);
}

TEST(ScanArea, FilmCodesAndGlass) {
  FakeGeometryHost host;
  CScanArea medium(kFormatB645, 0, kFilmColourNegative);
  // Colour negative film gives 6, and glass option 0 adds 65536 to it; the frame built with option
  // 1 stores plain 6.
  EXPECT_EQ(medium.Geometry().filmKind, 65542);
  EXPECT_EQ(medium.GetGlassOption(), 0);
  EXPECT_EQ(medium.GetFilmFormat(), kFormatB645);
  EXPECT_EQ(medium.GetFilmType(), kFilmColourNegative);
  EXPECT_EQ(host.lastFormat, kFormatB645);
  CScanArea apss(kFormatApss, 1, kFilmColourPositive);
  EXPECT_EQ(apss.Geometry().filmFormatBit, 1);
  EXPECT_EQ(apss.Geometry().scannerType, 13u);
}

TEST(ScanArea, DataSizeText) {
  FakeGeometryHost host;
  struct Case {
    FilmTypeCode type;
    uint32_t width, height;
    int kind;
    const char* text;
  };
  // Bytes are width x height, times three for colour, times two for kind 16 and divided by eight
  // for kind 1. For example 2000 x 3000 x 3 is 18,000,000, and divided by 1,048,576 that is 17.17,
  // shown as 17.2MB; 100 x 100 is 10,000 bytes, or 9.77 KB, shown rounded as 10KB.
  const Case cases[] = {
      {kFilmColourPositive, 2000, 3000, 8, "17.2MB"},
      {kFilmMonoPositive, 2000, 3000, 8, "5.7MB"},
      {kFilmMonoNegative, 100, 100, 8, "10KB"},
      {kFilmMonoPositive, 16, 16, 8, "256B"},
      {kFilmMonoPositive, 32, 32, 8, "1024B"},  // exactly 1024 stays in bytes
      {kFilmColourExtended, 1000, 1000, 16, "5.7MB"},
      {kFilmMonoPositive, 80, 80, 1, "800B"},
      {kFilmAuto, 100, 100, 8, "29KB"},  // the scanner detected colour negative film
  };
  for (const Case& c : cases) {
    CScanArea area(kFormat35mm, 1, c.type);
    area.Geometry().pixelWidth = c.width;
    area.Geometry().pixelHeight = c.height;
    EXPECT_STREQ(area.FormatDataSize(c.kind), c.text) << c.width << "x" << c.height;
  }
  // With automatic film the detected type decides the number of channels: the same 100 x 100
  // pixels drop from 30,000 bytes to 10,000.
  host.detected = kFilmMonoPositive;
  CScanArea automatic(kFormat35mm, 1, kFilmAuto);
  automatic.Geometry().pixelWidth = automatic.Geometry().pixelHeight = 100;
  EXPECT_STREQ(automatic.FormatDataSize(8), "10KB");
}

TEST(ScanArea, GeometryModes) {
  struct Case {
    int mode, swap;
    uint16_t word;
    int result;
  };
  // For words 16, 32, 128, 256 and 512 the result is the word itself; for the others it is 1
  // without swap and 0 with it. Swap can also change the word, as mode 3 gives 16 or 32. Modes 0,
  // 11 and 20 fall back to word 1.
  const Case cases[] = {
      {1, 0, 2, 1},     {2, 1, 4, 0},     {3, 0, 16, 16},   {3, 1, 32, 32},   {4, 0, 32, 32},
      {5, 0, 8, 1},     {6, 1, 128, 128}, {7, 0, 128, 128}, {8, 1, 512, 512}, {12, 0, 256, 256},
      {15, 0, 512, 512}, {13, 1, 256, 256}, {10, 0, 768, 1}, {19, 1, 768, 0}, {0, 0, 1, 1},
      {11, 1, 1, 0},    {20, 0, 1, 1},
  };
  CScanArea area;
  for (const Case& c : cases) {
    // Cleared each round, because the call is expected to set it to 1 whichever swap value is
    // passed.
    area.Geometry().axisSwap = 0;
    EXPECT_EQ(area.SetGeometryMode(c.mode, c.swap), c.result) << c.mode;
    EXPECT_EQ(area.Geometry().mode, c.word) << c.mode;
    EXPECT_EQ(area.Geometry().axisSwap, 1);
  }
}

TEST(ScanArea, RectanglesAndSizeBlocks) {
  CScanArea area;
  area.SetCropRect(RECT{10, 20, 110, 170});
  EXPECT_EQ(area.Geometry().cropOrigin[0], 10);
  EXPECT_EQ(area.Geometry().cropSize[0], 100);
  EXPECT_EQ(area.Geometry().cropSize[1], 150);
  const RECT crop = area.GetCropRect();
  EXPECT_EQ(crop.right, 110);
  EXPECT_EQ(crop.bottom, 170);
  const double in[2] = {12.5, 8.25}, out[2] = {100.0, 66.0};
  area.SetSizeBlockA(in);
  area.SetSizeBlockB(out);
  double a[2], b[2];
  area.GetSizeBlockA(a);
  area.GetSizeBlockB(b);
  EXPECT_EQ(a[1], 8.25);
  EXPECT_EQ(b[0], 100.0);
  EXPECT_EQ(area.Geometry().outputSize[1], 66.0);
}

TEST(FrameSetting, ZoomedCropGoesBackToTheWholePreview) {
  FakeGeometryHost host;
  host.halfSize = true;  // the zoomed prescan's preview is at 337(.5) dpi
  CFrameSetting f(kFormat35mm, 1, kFilmColourPositive, 1);
  // Only the constructor sees the half-size preview; the recalculation below must get the full 675
  // dpi one.
  host.halfSize = false;
  GeometryRequest& g = f.m_area.Geometry();
  ASSERT_EQ(g.previewResolution, 337);
  f.m_zoomPreview = 1;
  f.m_zoomX = 50;  // scan origin order: goes with the crop's y
  f.m_zoomY = 30;
  g.cropOrigin[0] = 10;
  g.cropOrigin[1] = 20;
  g.cropSize[0] = 100;
  g.cropSize[1] = 70;
  f.m_centring = 1;
  f.RecomputeGeometry();
  // 675 / 337 per term, each truncated.
  EXPECT_EQ(g.cropOrigin[0], 10 * 675 / 337 + 30 * 675 / 337);
  // In numbers, the y origin is 40 + 100 = 140 and the x origin above is 20 + 60 = 80; the crop
  // size becomes 200 x 140.
  EXPECT_EQ(g.cropOrigin[1], 20 * 675 / 337 + 50 * 675 / 337);
  EXPECT_EQ(g.cropSize[0], 100 * 675 / 337);
  EXPECT_EQ(g.cropSize[1], 70 * 675 / 337);
  EXPECT_EQ(g.previewResolution, 675);
  EXPECT_EQ(g.previewExtent[0], 990);
  // The crop is now in whole-preview coordinates, so the zoom offset must not remain to be added
  // again.
  EXPECT_EQ(f.m_zoomPreview, 0);
  EXPECT_EQ(f.m_zoomX, 0);
  EXPECT_EQ(f.m_centring, 0);
}

TEST(FrameSetting, ZoomWindowFromAnotherFramesCrop) {
  FakeGeometryHost host;
  CFrameSetting source(kFormat35mm, 1, kFilmColourPositive, 1);
  source.m_scanOriginX = 600;
  source.m_scanOriginY = 801;
  source.m_area.Geometry().inputResolution = 1350;
  source.m_area.Geometry().pixelWidth = 400;
  source.m_area.Geometry().pixelHeight = 500;
  CFrameSetting zoomed(kFormat35mm, 1, kFilmColourPositive, 1);
  zoomed.SetZoomFromCrop(source, FALSE);
  const GeometryRequest& g = zoomed.m_area.Geometry();
  EXPECT_EQ(zoomed.m_zoomX, 600);
  EXPECT_EQ(zoomed.m_zoomY, 801);
  EXPECT_EQ(g.previewResolution, 1350);
  // The axes are exchanged: the source's pixel height of 500 becomes the first extent and its
  // width of 400 the second. The crop then covers the whole zoomed preview from origin 0.
  EXPECT_EQ(g.previewExtent[0], 500);
  EXPECT_EQ(g.cropSize[0], 500);
  EXPECT_EQ(g.previewExtent[1], 400);
  EXPECT_EQ(g.cropOrigin[0], 0);
  zoomed.SetZoomFromCrop(source, TRUE);  // halved on a type-13 scanner
  // Worked out afresh from the source, not from the previous call's result; 801 / 2 is truncated
  // to 400.
  EXPECT_EQ(zoomed.m_zoomY, 400);
  EXPECT_EQ(g.previewResolution, 675);
  EXPECT_EQ(g.cropSize[1], 200);
}

TEST(FrameSetting, ScannerRecalculations) {
  FakeGeometryHost host;
  CFrameSetting f;
  host.frameGeometryResult = -1;
  f.m_centring = 1;
  // The host's failure code is passed straight back, but the mode word has already been set, with
  // the centred bit added because centring is on.
  EXPECT_EQ(f.SetGeometryMode(8, 1), -1);
  EXPECT_EQ(f.m_area.Geometry().mode, kModeCrop1 | kModeCentred);
  EXPECT_EQ(host.frameGeometryCalls, 1);
  f.m_centring = 0;
  // The host would still answer -1, so the 0 and the unchanged call count show that it was not
  // asked this time.
  EXPECT_EQ(f.SetGeometryMode(0, 0), 0);
  EXPECT_EQ(f.m_area.Geometry().mode, kModeUnit);
  EXPECT_EQ(host.frameGeometryCalls, 1);
  f.ComputeOutputGeometry();
  f.ComputePreviewGeometry();
  EXPECT_EQ(host.outputGeometryCalls, 1);
  EXPECT_EQ(host.previewGeometryCalls, 1);
  f.m_zoomPreview = 1;
  EXPECT_EQ(f.IsZoomPreview(), 1);
  host.zoomPreview = false;
  // The frame's own flag is still 1; the answer also needs the host to agree.
  EXPECT_EQ(f.IsZoomPreview(), 0);
}

}  // namespace
