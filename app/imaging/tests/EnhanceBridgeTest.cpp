/*
 * Checks how EnhanceDib and EnhanceImage drive the enhancement library. They take a table of
 * calls, and the tests hand them one whose entries note in g_record what was asked and then pass
 * on to the real library, so both the calls and the changed pixels can be checked. Two fields of
 * g_record work the other way and make the library appear to misreport its row length or refuse
 * the copy. The fixture clears g_record before each test; a test that loops over cases and counts
 * calls has to clear it again itself.
 */
#include "EnhanceBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CString.h"
#include "TestBitmaps.h"

namespace {

// What the bridge asked of the library, recorded by calls that pass on to
// the real library.
struct Record {
  int inits = 0, deinits = 0, creates = 0, deletes = 0, automatic = 0;
  // Stays -1 until an image is created, so a layout left over from nowhere cannot pass for a real
  // one.
  int32_t layout = -1;
  std::vector<int32_t> preset;  // colour, strength, tone, strength, scene, strength
  int32_t extraRowBytes = 0;    // added to the row length the library reports
  // Makes getImageBits fail without touching the buffer it was given.
  bool refuseCopy = false;
};
// The recording lambdas capture nothing, so they reach their counts through this one object.
Record g_record;

EnhancementCalls RecordingCalls() {
  // Starts from the real table, so an entry not replaced below goes straight to the library.
  EnhancementCalls calls = EnhancementLibraryCalls();
  calls.init = [] {
    ++g_record.inits;
    return BqInit();
  };
  calls.deinit = [] {
    ++g_record.deinits;
    return BqDeinit();
  };
  calls.createImage = [](int32_t w, int32_t h, int32_t c, int32_t b, int32_t row, double x, double y, int32_t r1,
                         int32_t layout, int32_t r2, const void* pixels, BqImage* image) {
    ++g_record.creates;
    g_record.layout = layout;
    return BqCreateImage(w, h, c, b, row, x, y, r1, layout, r2, pixels, image);
  };
  calls.enhance = [](BqImage image, int32_t a, int32_t b) {
    ++g_record.automatic;
    return BqEnhance(image, a, b);
  };
  calls.enhancePreset = [](BqImage image, int32_t c, int32_t cs, int32_t t, int32_t ts, int32_t s, int32_t ss,
                           int32_t r1, int32_t r2) {
    g_record.preset = {c, cs, t, ts, s, ss};
    return BqEnhancePresetSceneParam(image, c, cs, t, ts, s, ss, r1, r2);
  };
  calls.getImageInfo = [](BqImage image, int32_t* w, int32_t* h, int32_t* c, int32_t* b, int32_t* row, double* x,
                          double* y, int32_t* r1, int32_t* r2, int32_t* r3) {
    // The library answers first and the extra bytes are added after, so the bridge sees a row
    // longer than the real one.
    const int32_t result = BqGetImageInfo(image, w, h, c, b, row, x, y, r1, r2, r3);
    *row += g_record.extraRowBytes;
    return result;
  };
  calls.getImageBits = [](BqImage image, void* pixels) {
    return g_record.refuseCopy ? int32_t(BQ_BAD_ARGUMENT) : BqGetImageBits(image, pixels);
  };
  calls.deleteImage = [](BqImage image) {
    ++g_record.deletes;
    return BqDeleteImage(image);
  };
  return calls;
}

class EnhanceBridge : public testing::Test {
protected:
  // Counts from an earlier test would otherwise add up with those of the next.
  void SetUp() override { g_record = Record{}; }
  const EnhancementCalls calls = RecordingCalls();
};

// A dull, bluish picture the enhancement visibly changes.
CDib DullBitmap() {
  // Blue runs from 110 to 139, above green and red. At 37 pixels a row takes 111 bytes and is
  // padded to 112, so padding takes part in the tests.
  return test::PaintedBitmap({37, 21}, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(110 + (x + y) % 30);
    p[1] = uint8_t(90 + x % 25);
    p[2] = uint8_t(80 + y % 20);
  });
}

// A record of the type and store holding a dull picture; the same bytes in
// every store.
void MakeDullRecord(CImageData& record, int32_t mode, int32_t type, int32_t width = 301, int32_t height = 203) {
  // A failed ASSERT leaves this helper but not the test that called it. The TRUE after the type
  // fixes the row order; the test of a destination the other way up passes FALSE there.
  ASSERT_TRUE(record.Create(mode, {width, height}, type, TRUE, nullptr, nullptr, 300.0f, 300.0f, 100, FALSE));
  for (int32_t y = 0; y < height; ++y) {
    // Starts as zeros, so the bytes after the last pixel are the same in every store and whole
    // rows can be compared.
    std::vector<uint8_t> row(record.GetRowLength());
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x] = uint8_t(100 + (x * 7 + y) % 40);
      row[3 * x + 1] = uint8_t(90 + (x + 3 * y) % 30);
      row[3 * x + 2] = uint8_t(120 + (x ^ y) % 20);
    }
    ASSERT_TRUE(record.WritePixels(0, y, row.data(), row.size()));
  }
}

// Goes row by row through GetRowAddress and copies a row before asking for the next, so it works
// alike for heap, mapped and temporary-file records.
std::vector<uint8_t> RowsOf(CImageData& record) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < record.GetHeight(); ++y) {
    const uint8_t* row = record.GetRowAddress(y);
    bytes.insert(bytes.end(), row, row + record.GetRowLength());
  }
  return bytes;
}

// The whole buffer in stored order, padding included.
std::vector<uint8_t> BitsOf(const CDib& dib) {
  return std::vector<uint8_t>(dib.GetBits(), dib.GetBits() + size_t(dib.GetStride()) * size_t(dib.GetSize().cy));
}

TEST_F(EnhanceBridge, WordZeroChangesNothingAndLeavesTheLibraryAlone) {
  CDib dib = DullBitmap();
  const std::vector<uint8_t> before = BitsOf(dib);
  // With no flag set there is nothing to do, which counts as success; the library is not even
  // started.
  EXPECT_TRUE(EnhanceDib(dib, dib, 0, calls));
  CImageData record;
  MakeDullRecord(record, CImageData::kHeap, kImageRgb8);
  EXPECT_TRUE(EnhanceImage(record, record, 0, calls));
  EXPECT_EQ(g_record.inits, 0);
  EXPECT_EQ(g_record.creates, 0);
  EXPECT_EQ(BitsOf(dib), before);
}

TEST_F(EnhanceBridge, FlagWordsChooseTheAutomaticEnhancementOrThePresets) {
  struct Case {
    uint32_t word;
    int32_t colour, tone, scene;  // -1: the automatic enhancement
  };
  // In these cases the presets follow from the bit number: colour is bit + 1, tone bit + 2, scene
  // bit + 3. So 0x4 (bit 2) gives colour 3, 0x20 (bit 5) tone 7 and 0x1000 (bit 12) scene 15. A
  // group without a bit gives 0, and 0x8 with 0x40 gives tone 8, from the higher one.
  const Case cases[] = {
      {0x80000000u, -1, -1, -1},
      {0x20u | 0x4u | 0x1000u, 3, 7, 15},
      {0x1u | 0x4u, 3, 0, 0},  // the highest bit of a group wins
      {0x2u, 2, 0, 0},
      {0x8u | 0x40u | 0x80u, 0, 8, 10},
      {0x10u | 0x400u, 0, 6, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    g_record = Record{};
    CDib dib = DullBitmap();
    ASSERT_TRUE(EnhanceDib(dib, dib, c.word, calls));
    // One library bracket and one image per enhancement.
    EXPECT_EQ(g_record.inits, 1);
    EXPECT_EQ(g_record.deinits, 1);
    EXPECT_EQ(g_record.creates, 1);
    EXPECT_EQ(g_record.deletes, 1);
    EXPECT_EQ(g_record.layout, 5);
    if (c.colour < 0) {
      EXPECT_EQ(g_record.automatic, 1);
      EXPECT_TRUE(g_record.preset.empty());
    } else {
      EXPECT_EQ(g_record.automatic, 0);
      // All three strengths are 3, also for a group whose preset is 0.
      EXPECT_EQ(g_record.preset, (std::vector<int32_t>{c.colour, 3, c.tone, 3, c.scene, 3}));
    }
  }
}

TEST_F(EnhanceBridge, ABitmapIsEnhancedIntoItselfOrAnother) {
  CDib source = DullBitmap();
  const std::vector<uint8_t> original = BitsOf(source);
  // Starts out equal to the source, so a difference afterwards can only come from the enhancement.
  CDib destination = DullBitmap();
  ASSERT_TRUE(EnhanceDib(source, destination, kEnhanceAutomatic, calls));
  EXPECT_EQ(BitsOf(source), original);
  EXPECT_NE(BitsOf(destination), original);
  ASSERT_TRUE(EnhanceDib(source, source, kEnhanceAutomatic, calls));
  // Working in place gives the same bytes as writing to a second bitmap.
  EXPECT_EQ(BitsOf(source), BitsOf(destination));
  // Only 24-bit bitmaps of the same size.
  CDib grey;
  // The same size as the pictures above, so the depth alone is the reason for the refusal.
  ASSERT_TRUE(grey.Create({37, 21}, 8, nullptr, nullptr, 0x808080));
  EXPECT_FALSE(EnhanceDib(grey, grey, kEnhanceAutomatic, calls));
  CDib smaller = test::PaintedBitmap({36, 21}, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 9; });
  const std::vector<uint8_t> smallerBefore = BitsOf(smaller);
  EXPECT_FALSE(EnhanceDib(source, smaller, kEnhanceAutomatic, calls));
  EXPECT_EQ(BitsOf(smaller), smallerBefore);
}

TEST_F(EnhanceBridge, ARecordIsEnhancedAlikeFromEveryStore) {
  CImageData heap;
  MakeDullRecord(heap, CImageData::kHeap, kImageRgb8);
  const std::vector<uint8_t> original = RowsOf(heap);
  ASSERT_TRUE(EnhanceImage(heap, heap, kEnhanceAutomatic, calls));
  // The heap result is the yardstick for the other stores, which have to match it byte for byte.
  const std::vector<uint8_t> enhanced = RowsOf(heap);
  ASSERT_NE(enhanced, original);
  EXPECT_EQ(g_record.layout, 5);

  for (int32_t mode : {int32_t(CImageData::kMapped), int32_t(CImageData::kTemporaryFile)}) {
    SCOPED_TRACE(mode);
    CImageData record;
    MakeDullRecord(record, mode, kImageRgb8);
    ASSERT_TRUE(EnhanceImage(record, record, kEnhanceAutomatic, calls));
    EXPECT_EQ(RowsOf(record), enhanced);
  }
  // A temporary-file record into a heap record and back.
  CImageData file, target;
  MakeDullRecord(file, CImageData::kTemporaryFile, kImageRgb8);
  MakeDullRecord(target, CImageData::kHeap, kImageRgb8);
  ASSERT_TRUE(EnhanceImage(file, target, kEnhanceAutomatic, calls));
  EXPECT_EQ(RowsOf(target), enhanced);
  EXPECT_EQ(RowsOf(file), original);
  // The target was enhanced just above and has to be made dull again; the file record still is, as
  // the line before shows.
  MakeDullRecord(target, CImageData::kHeap, kImageRgb8);
  ASSERT_TRUE(EnhanceImage(target, file, kEnhanceAutomatic, calls));
  EXPECT_EQ(RowsOf(file), enhanced);
}

TEST_F(EnhanceBridge, BlueFirstRecordsAreHandedAsTheirOwnLayoutKind) {
  CImageData record;
  MakeDullRecord(record, CImageData::kHeap, kImageBgr8);
  ASSERT_TRUE(EnhanceImage(record, record, kEnhanceAutomatic, calls));
  // A red-first record is handed over as 5, a blue-first one as 6.
  EXPECT_EQ(g_record.layout, 6);
}

TEST_F(EnhanceBridge, RecordsOtherThanThreeEightBitChannelsAreRefusedAtOnce) {
  for (int32_t type : {int32_t(kImageRgb16), int32_t(kImageGray8)}) {
    SCOPED_TRACE(type);
    CImageData record;
    ASSERT_TRUE(record.Create(CImageData::kHeap, {8, 8}, type, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
    EXPECT_FALSE(EnhanceImage(record, record, kEnhanceAutomatic, calls));
  }
  // The type is checked before the library is started, so nothing has to be undone.
  EXPECT_EQ(g_record.inits, 0);
}

TEST_F(EnhanceBridge, AFailedCopyLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    int32_t extraRowBytes;
    bool refuseCopy;
  };
  // A library image with other padding (its rows would run past the
  // destination's end), and a library that refuses the copy.
  for (const Case c : {Case{"padding", 4, false}, Case{"refused", 0, true}}) {
    SCOPED_TRACE(c.what);
    g_record = Record{};
    g_record.extraRowBytes = c.extraRowBytes;
    g_record.refuseCopy = c.refuseCopy;
    CImageData source, destination;
    MakeDullRecord(source, CImageData::kHeap, kImageRgb8);
    MakeDullRecord(destination, CImageData::kTemporaryFile, kImageRgb8);
    const std::vector<uint8_t> before = RowsOf(destination);
    EXPECT_FALSE(EnhanceImage(source, destination, kEnhanceAutomatic, calls));
    EXPECT_EQ(RowsOf(destination), before);
    // The image is deleted and the library closed on the failing path too. This is checked before
    // the bitmap below adds its own calls to the counts.
    EXPECT_EQ(g_record.deletes, 1);
    EXPECT_EQ(g_record.deinits, 1);

    CDib dib = DullBitmap();
    const std::vector<uint8_t> dibBefore = BitsOf(dib);
    EXPECT_FALSE(EnhanceDib(dib, dib, kEnhanceAutomatic, calls));
    EXPECT_EQ(BitsOf(dib), dibBefore);
  }
}

TEST_F(EnhanceBridge, ADestinationStoredTheOtherWayUpIsRefused) {
  CImageData source, destination;
  MakeDullRecord(source, CImageData::kHeap, kImageRgb8);
  // Size and type match the source and only the row order differs, so that must be what is
  // refused.
  ASSERT_TRUE(destination.Create(CImageData::kHeap, {301, 203}, kImageRgb8, FALSE, nullptr, nullptr, 300, 300, 100,
                                 FALSE));
  EXPECT_FALSE(EnhanceImage(source, destination, kEnhanceAutomatic, calls));
}

// Needs no library calls and so does without the fixture.
TEST(ImagingStrings, TheEnhancementMessageIsInTheStringTable) {
  CString text;
  ASSERT_TRUE(text.LoadString(IDS_ENHANCEMENT_NOT_APPLIED));
  EXPECT_NE(std::string(text).find("could not be enhanced"), std::string::npos);
}

}  // namespace
