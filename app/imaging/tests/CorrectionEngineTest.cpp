/*
 * Checks the correction stages on whole bitmaps and image records. The central test runs
 * ApplyCorrectionToDib and then repeats its stages one by one, so it fixes both their order and
 * the parameters handed to each. The others cover the identity record, a bitmap depth the engine
 * does not process, the automatic settings, and sharpening into each kind of image store.
 */
#include "CorrectionEngine.h"
#include "TestBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

CDib Picture(SIZE size) {
  return test::PaintedBitmap(size, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(x * 9 + y);
    p[1] = uint8_t(x * 3 + y * 5);
    p[2] = uint8_t(200 - x - y * 2);
  });
}

// Heights and strides are compared first, so that the memcmp length is valid for both bitmaps. It
// covers whole rows, so padding bytes have to match too: 31 pixels use 93 bytes of a 96-byte row.
bool SameBits(const CDib& a, const CDib& b) {
  const PixelBuffer x = a.StoredView(), y = b.StoredView();
  return x.height == y.height && x.stride == y.stride &&
         std::memcmp(x.pixels, y.pixels, size_t(x.stride) * size_t(x.height)) == 0;
}

TEST(CorrectionEngine, IdentityCorrectionCopiesThePicture) {
  const CDib source = Picture({31, 17});
  CDib destination;
  ASSERT_TRUE(destination.Create({31, 17}, 24, nullptr, nullptr, 0));
  CCorrection c;
  for (const BOOL colour : {TRUE, FALSE}) {
    ApplyCorrectionToDib(colour, source, destination, 120, c);
    EXPECT_TRUE(SameBits(source, destination));
  }
}

TEST(CorrectionEngine, PreviewPipelineRunsEveryStage) {
  const CDib source = Picture({40, 30});
  CCorrection c;
  c.m_contrast = 20;
  c.m_hue = 45;
  c.m_selective[kGroupRed].magenta = 30;
  c.m_unsharpAmount = 200;
  c.m_unsharpRadius = 10;
  c.m_previewReferenceWidth = 900;  // a preview of half the saved width: half the radius
  EXPECT_EQ(PreviewUnsharpRadius(c), 5);
  CDib destination;
  ASSERT_TRUE(destination.Create({40, 30}, 24, nullptr, nullptr, 0));
  ApplyCorrectionToDib(TRUE, source, destination, 100, c);
  // The same stages by hand.
  CDib expected(source);
  ToneLut lut;
  BuildCorrectionLut(true, lut, 100, c);
  // The first stage reads the source and writes the copy; the later ones work in place on its
  // result. Swapping stages changes the pixels, because each rounds and clamps what the one before
  // left.
  ApplyLutToDib(source, expected, lut, FALSE);
  ApplyHueSaturationToDib(expected, expected, 45, 0, 0, FALSE);
  const PixelBuffer v = expected.StoredView();
  SelectiveColorRows(v.pixels, false, 40, 30, 8, v.stride, c);
  // Takes the scaled radius 5, not the stored 10, as the preview does.
  ASSERT_EQ(ApplyUnsharpMaskToDib(expected, expected, 200, 5, c.m_unsharpThreshold, c.m_unsharpMinimumLevel), 1);
  EXPECT_TRUE(SameBits(expected, destination));
  // Guards against a match in which no stage did anything.
  EXPECT_FALSE(SameBits(source, destination));
  c.m_previewReferenceWidth = 100;  // a tiny preview still sharpens a little
  // In proportion the radius would be 10 x 100 / 1800, below 1, so it is held at 1. A reference
  // width of 0 turns the scaling off.
  EXPECT_EQ(PreviewUnsharpRadius(c), 1);
  c.m_previewReferenceWidth = 0;
  EXPECT_EQ(PreviewUnsharpRadius(c), 10);
}

TEST(CorrectionEngine, OtherDepthsAreLeftAlone) {
  CDib eight;
  ASSERT_TRUE(eight.Create({4, 4}, 8, nullptr, nullptr, 0xFFFFFF));
  const CDib copy(eight);
  ToneLut lut;
  lut.SetIdentity();
  // An entry that would change full-scale samples if the table were applied, so equal bits show
  // that the 8-bit bitmap was skipped.
  lut.table[kToneMaster][255] = 0;
  ApplyLutToDib(copy, eight, lut, FALSE);
  EXPECT_TRUE(SameBits(copy, eight));
  EXPECT_EQ(AverageLuminance(eight), 0);
  EXPECT_EQ(ApplyUnsharpMaskToDib(copy, eight, 100, 10, 2, 16), 0);
}

TEST(CorrectionEngine, AutomaticSettingsOnBitmaps) {
  const CDib source = Picture({20, 20});
  CCorrection c;
  c.m_hue = 10;
  AutoSaturation(source, 100, c);
  EXPECT_EQ(c.m_hue, 0);
  EXPECT_GE(c.m_saturation, -100);
  AutoContrast(source, AverageLuminance(source), c);
  // At this size blue spans 0..190, green 0..152 and red 143..200, which leaves room to stretch.
  EXPECT_GT(c.m_contrast, 0);
}

TEST(CorrectionEngine, UnsharpMaskThroughEveryStore) {
  std::vector<std::vector<uint8_t>> results;
  // Only the destination's store varies; the source is on the heap each time, so the three results
  // must agree byte for byte.
  for (const int32_t mode : {CImageData::kHeap, CImageData::kMapped, CImageData::kTemporaryFile}) {
    CImageData source, destination;
    ASSERT_TRUE(source.Create(CImageData::kHeap, {123, 77}, kImageRgb16, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
    for (int32_t y = 0; y < 77; ++y) {
      uint8_t* row = source.GetRowAddress(y);
      for (uint32_t i = 0; i < source.GetRowLength(); ++i) row[i] = uint8_t((i * 31 + y * 17) ^ (i >> 3));
    }
    ASSERT_TRUE(destination.Create(mode, {123, 77}, kImageRgb16, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
    ASSERT_EQ(ApplyUnsharpMaskToImage(source, destination, 150, 20, 2, 16), 1);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < 77; ++y) {
      // The address is fetched anew for each row and its bytes copied at once, since a file-backed
      // store may move its window on the next access. Only the 123 x 6 = 738 sample bytes count,
      // not any padding.
      const uint8_t* row = destination.GetRowAddress(y);
      bytes.insert(bytes.end(), row, row + 123 * 6);
    }
    results.push_back(bytes);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

}  // namespace
