// The plane descriptors the frame-border search reads a preview bitmap by.
#include <gtest/gtest.h>

#include "FrameBorderSearch.h"
#include "Scanner.h"

namespace {

TEST(EasyPlaneDescriptors, TopRowFirstForColourAndGrey) {
  // 5 x 4 pixels: 24-bit rows of 16 bytes, grey rows of 8.
  BorderSearchPlane planes[3] = {};
  ASSERT_TRUE(CScanner::GetTableDescriptors(BitmapView{nullptr, 5, 4, 24, 16}, planes));
  const int32_t colour[3][3] = {{50, 3, -16}, {49, 3, -16}, {48, 3, -16}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(planes[c].offset, colour[c][0]);
    EXPECT_EQ(planes[c].xStep, colour[c][1]);
    EXPECT_EQ(planes[c].lineStep, colour[c][2]);
  }
  // A grey pixel is one byte: stepping three would read past the row.
  ASSERT_TRUE(CScanner::GetTableDescriptors(BitmapView{nullptr, 5, 4, 8, 8}, planes));
  for (const BorderSearchPlane& p : planes) {
    EXPECT_EQ(p.offset, 24);
    EXPECT_EQ(p.xStep, 1);
    EXPECT_EQ(p.lineStep, -8);
  }
  planes[0].offset = 7;
  EXPECT_FALSE(CScanner::GetTableDescriptors(BitmapView{nullptr, 5, 4, 16, 16}, planes));
  EXPECT_EQ(planes[0].offset, 7);
}

}  // namespace
