/*
 * Pins the numeric codes for film formats and film kinds, and the conversions between them in both
 * directions. Each table row gives an input, the code expected for it and what that code converts
 * back to, which differs from the input where the code cannot hold everything.
 */
#include "FilmCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(FilmCodes, FourCharacterCodesHoldTheFirstCharacterMostSignificant) {
  // The bytes are ASCII: 0x33 is '3', 0x35 is '5' and 0x6D is 'm', so the text reads left to right
  // in the hexadecimal number.
  EXPECT_EQ(kFormat35mm, 0x33356D6Du);
  EXPECT_EQ(kFilmColourPositive, 0x43506F73u);
}

TEST(FilmCodes, FormatBitsAndBack) {
  struct Case {
    FilmFormatCode format;
    int32_t bit;
    FilmFormatCode back;
  };
  const Case cases[] = {
      {kFormat35mm, 1, kFormat35mm},   {kFormatB645, 2, kFormatB645}, {kFormatB660, 4, kFormatB660},
      {kFormatB670, 8, kFormatB670},   {kFormatB680, 16, kFormatB680}, {kFormatB690, 32, kFormatB690},
      {kFormatAps, 64, kFormatAps},    {kFormatUniB, 128, kFormatUniB}, {kFormatUniA, 256, kFormatUniA},
      // A scan area keeps no bit of its own for these.
      {kFormatApss, 1, kFormat35mm},   {kFormatSlideFeeder, 1, kFormat35mm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanAreaFormatBit(c.format), c.bit) << std::hex << c.format;
    EXPECT_EQ(FormatCodeOfBit(c.bit), c.back) << c.bit;
  }
  // 512 is the next bit after the last one in the table and falls back to 35 mm.
  EXPECT_EQ(FormatCodeOfBit(512), kFormat35mm);
}

TEST(FilmCodes, FilmKindsAndBack) {
  struct Case {
    FilmFormatCode format;
    int32_t glass;
    FilmTypeCode type;
    int32_t kind;
    int32_t glassBack;
  };
  // A medium format without glass adds 65536 to the kind: colour negative 6 becomes 65542. The
  // automatic and extended types do not carry that flag, so their glass option reads back as 1
  // although 0 went in.
  const Case cases[] = {
      {kFormat35mm, 1, kFilmColourNegative, 6, 1},
      {kFormat35mm, 0, kFilmColourNegative, 6, 1},  // glass only matters on medium formats
      {kFormatB645, 0, kFilmColourNegative, 65542, 0},
      {kFormatB690, 0, kFilmColourPositive, 65541, 0},
      {kFormatB660, 0, kFilmMonoNegative, 65546, 0},
      {kFormatB670, 0, kFilmMonoPositive, 65545, 0},
      {kFormatB680, 1, kFilmColourPositive, 5, 1},
      {kFormatB645, 0, kFilmAuto, 0x20000, 1},
      {kFormatB645, 0, kFilmColourExtended, 256, 1},
      {kFormatB645, 0, kFilmMonoExtended, 512, 1},
      {kFormat35mm, 1, kFilmMonoPositive, 9, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilmKindOf(c.format, c.glass, c.type), c.kind) << std::hex << c.type;
    EXPECT_EQ(FilmTypeOfKind(c.kind), c.type) << c.kind;
    EXPECT_EQ(GlassOptionOfKind(c.kind), c.glassBack) << c.kind;
  }
  // Codes without a kind of their own are monochrome positive film.
  EXPECT_EQ(FilmKindOf(kFormat35mm, 1, MakeFourCharCode("Xyzw")), 9);
  EXPECT_EQ(FilmTypeOfKind(0), kFilmColourNegative);
  EXPECT_EQ(FilmTypeOfKind(1024), kFilmColourPositive);
  EXPECT_EQ(FilmTypeOfKind(7), kFilmMonoPositive);
}

// The two properties are independent: 6 is both colour and negative, 5 only colour, 10 only
// negative and 9 neither.
TEST(FilmCodes, ColourAndNegativeKinds) {
  for (int32_t kind : {5, 6, 256, 65541, 65542}) EXPECT_TRUE(IsColorFilmKind(kind)) << kind;
  for (int32_t kind : {0, 9, 10, 512, 1024, 0x20000, 65545}) EXPECT_FALSE(IsColorFilmKind(kind)) << kind;
  for (int32_t kind : {6, 10, 512, 65542, 65546}) EXPECT_TRUE(IsNegativeFilmKind(kind)) << kind;
  for (int32_t kind : {5, 9, 256, 65541, 0x20000}) EXPECT_FALSE(IsNegativeFilmKind(kind)) << kind;
}

}  // namespace
