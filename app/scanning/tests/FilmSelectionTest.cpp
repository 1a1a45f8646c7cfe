/*
 * Checks the film selection shared by the whole program: its starting values, and what the getters
 * return after a set.
 */
#include "FilmSelection.h"

#include <gtest/gtest.h>

namespace {

// Taken while the program starts, before any test sets the selection.
const FilmFormatCode kInitialFormat = GetCurrentFilmFormat();
const int32_t kInitialGlass = GetCurrentGlassOption();
const FilmTypeCode kInitialType = GetCurrentFilmType();

// Compares the saved constants, not fresh getter calls, so test order doesn't matter.
TEST(FilmSelection, StartsAt35mmWithoutGlassOnColourPositive) {
  EXPECT_EQ(kInitialFormat, kFormat35mm);
  EXPECT_EQ(kInitialGlass, 1);
  EXPECT_EQ(kInitialType, kFilmColourPositive);
}

// A glass option of 3 reads back as 1, while 0 stays 0. The last call restores the starting
// selection, which outlives the test.
TEST(FilmSelection, StoresAllThreeAndNormalisesTheGlassOption) {
  SetCurrentFilmSelection(kFormatB645, 0, kFilmAuto);
  EXPECT_EQ(GetCurrentFilmFormat(), kFormatB645);
  EXPECT_EQ(GetCurrentGlassOption(), 0);
  EXPECT_EQ(GetCurrentFilmType(), kFilmAuto);  // not resolved here
  SetCurrentFilmSelection(kFormat35mm, 3, kFilmColourNegative);
  EXPECT_EQ(GetCurrentGlassOption(), 1);
  EXPECT_EQ(GetCurrentFilmType(), kFilmColourNegative);
  SetCurrentFilmSelection(kInitialFormat, kInitialGlass, kInitialType);
}

}  // namespace
