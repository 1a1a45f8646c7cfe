/*
 * Checks the image type table, the row length arithmetic and the row access built on both. A
 * layout is made from type, size and orientation, and a reference joins it to a byte store; rows
 * are then addressed from the top of the picture whichever way they are stored. Bad types,
 * oversized images and ranges outside the image yield zeros or null pointers, which callers have
 * to check.
 */
#include "ImageRows.h"

#include <gtest/gtest.h>

#include "TestImages.h"

namespace {

TEST(ImageTypes, TableOfTypes) {
  struct Row {
    int32_t type;
    ImageTypeInfo info;
  };
  // The fields are channels, bits per sample, palette entries, bitmap bit count and bitmap
  // colours. Three-bit samples go into a 4-bit bitmap with 16 colours, and types outside the table
  // give zeros.
  const Row rows[] = {
      {1, {1, 1, 2, 1, 2}},    {3, {1, 3, 8, 4, 16}},  {5, {1, 5, 32, 8, 256}}, {9, {3, 5, 0, 16, 0}},
      {10, {1, 16, 0, 8, 256}}, {13, {3, 16, 0, 24, 0}}, {14, {1, 8, 0, 8, 256}}, {18, {3, 16, 0, 24, 0}},
      {0, {0, 0, 0, 0, 0}},    {19, {0, 0, 0, 0, 0}},   {-3, {0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    const ImageTypeInfo i = GetImageTypeInfo(r.type);
    EXPECT_EQ(i.channels, r.info.channels) << r.type;
    EXPECT_EQ(i.bitsPerSample, r.info.bitsPerSample) << r.type;
    EXPECT_EQ(i.paletteEntries, r.info.paletteEntries) << r.type;
    EXPECT_EQ(i.dibBitCount, r.info.dibBitCount) << r.type;
    EXPECT_EQ(i.dibColors, r.info.dibColors) << r.type;
  }
}

TEST(ImageTypes, RowLengths) {
  EXPECT_EQ(ImageLayout::Make(kImageBgr8, 1, 1, true, false).rowLength, 4u);
  EXPECT_EQ(ImageLayout::Make(kImageBgr8, 1, 1, true, true).rowLength, 3u);
  // Five pixels of 6 bytes make 30, padded to a multiple of four.
  EXPECT_EQ(ImageLayout::Make(kImageRgb16, 5, 1, true, false).rowLength, 32u);
  EXPECT_EQ(ImageLayout::Make(kImagePalette1, 33, 1, true, false).rowLength, 8u);
  // 15-bit pixels are not widened by the record (the bitmap stride is).
  EXPECT_EQ(ImageLayout::Make(kImageColor15BlueFirst, 32, 1, true, false).rowLength, 60u);
  // The bitmap stride counts 15-bit pixels as 16 bits, 32 x 2 = 64 bytes, against 32 x 15 / 8 = 60
  // in the record.
  EXPECT_EQ(DibStride(32, 15), 64u);
  EXPECT_EQ(DibImageSize(100000, 100000, 32), 40000000000ull);
  // An image that cannot be addressed in 32 bits gets no row length.
  EXPECT_EQ(ImageLayout::Make(kImageRgb16, 60000, 60000, true, false).rowLength, 0u);
  EXPECT_EQ(ImageLayout::Make(77, 10, 10, true, false).rowLength, 0u);
}

TEST(ImageTypes, PixelsPerMetre) {
  // The result is truncated, not rounded: 96 / 0.0254 = 3779.53 gives 3779.
  EXPECT_EQ(PixelsPerMetre(96.0f), 3779);
  EXPECT_EQ(PixelsPerMetre(300.0f), 11811);
  EXPECT_EQ(PixelsPerMetre(200.0f), 7874);
}

TEST(ImageRows, BottomUpRowZeroIsTheLastStoredRow) {
  for (const bool bottomUp : {true, false}) {
    const ImageLayout l = ImageLayout::Make(kImageGray8, 3, 4, bottomUp, false);
    CHeapBuffer store(l.ImageBytes());
    // Each stored row carries its storage index in its first byte, which shows below which row a
    // lookup reached.
    for (int32_t row = 0; row < 4; ++row) store.Data()[row * l.rowLength] = uint8_t(row);
    const ImageRef ref{&store, l};
    EXPECT_EQ(ref.Row(0)[0], bottomUp ? 3 : 0);
    EXPECT_EQ(ref.Row(3)[0], bottomUp ? 0 : 3);
    EXPECT_EQ(ref.Pixels(2, 1, 1), ref.Row(1) + 2);
  }
}

TEST(ImageRows, AccessOutsideTheImageGivesNull) {
  const ImageLayout l = ImageLayout::Make(kImageRgb8, 4, 2, true, false);
  CHeapBuffer store(l.ImageBytes());
  const ImageRef ref{&store, l};
  EXPECT_EQ(ref.Row(2), nullptr);
  EXPECT_EQ(ref.Row(-1), nullptr);
  // Two pixels from column 3 would pass the width of 4, so the whole span is refused even though
  // the store holds more bytes there.
  EXPECT_EQ(ref.Pixels(3, 0, 2), nullptr);
  EXPECT_NE(ref.Pixels(3, 0, 1), nullptr);
  EXPECT_EQ(store.GetPointer(l.ImageBytes() - 1, 2), nullptr);
  // A store smaller than the layout is not a valid record.
  CHeapBuffer small(l.ImageBytes() - 1);
  EXPECT_FALSE((ImageRef{&small, l}.IsValid()));
}

}  // namespace
