// The main program's imaging as this program uses it: the output ICC block
// read from this program's preference words, and the banner bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CMemFile.h"
#include "Dib.h"
#include "EasyPreferences.h"
#include "EasyTestSupport.h"
#include "FilmSelection.h"
#include "OutputProfile.h"
#include "Preferences.h"

namespace {

// Runs the export into a memory file and hands back what landed there. The writer's own count goes
// out through written, so a caller can hold it against the real number of bytes.
std::vector<uint8_t> BlockFor(const char* path, uint32_t* written) {
  CMemFile file(1024);
  *written = WriteExportIccBlock(file, path, ColourLibraryOutputProfileCalls(), easy::EasyIccPreferenceWords());
  // Writing leaves the position at the end, so without the rewind the read would find nothing.
  file.SeekToBegin();
  std::vector<uint8_t> bytes(size_t(file.GetLength()));
  if (!bytes.empty()) file.Read(bytes.data(), UINT(bytes.size()));
  return bytes;
}

TEST(EasyIccBlock, JpegGetsTheHeaderTiffTheProfileAndBmpNothing) {
  EasyGlobals globals;
  CPreferences& prefs = easy::GetPreferences();
  prefs.Word(easy::kPrefColourMatching) = 1;
  prefs.Word(easy::kPrefOutputColourSpace) = 5;  // Adobe RGB
  // The main program's words at these places say otherwise: they are not
  // read.
  ::GetPreferences().SetDefaults();
  ::GetPreferences().Word(kPrefColourMatching) = 0;
  ::GetPreferences().Word(kPrefFadedColour) = 1;

  uint32_t size = 0;
  // The first call only asks for the size, which the buffer for the second call needs.
  ASSERT_EQ(GetOutputProfileSize(size, ColourLibraryOutputProfileCalls(), easy::EasyIccPreferenceWords()), 0);
  ASSERT_GT(size, 128u);
  std::vector<uint8_t> profile(size);
  ASSERT_EQ(GetOutputProfile(profile.data(), size, ColourLibraryOutputProfileCalls(), easy::EasyIccPreferenceWords()),
            0);

  // A profile embedded in a JPEG is preceded by these 14 bytes: the name with its closing zero,
  // then the chunk's number and the chunk count, here 1 of 1.
  const uint8_t header[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  struct Case {
    const char* path;
    bool jpeg;
    bool written;
  };
  // The case of the extension does not matter, but its spelling does: "x.jpeg" gets the bare
  // profile, as a TIFF does, and only "jpg" brings the header.
  for (const Case& c : {Case{"x.jpg", true, true}, Case{"x.JPG", true, true}, Case{"x.tif", false, true},
                        Case{"x.jpeg", false, true}, Case{"x.bmp", false, false}, Case{"x.BMP", false, false}}) {
    SCOPED_TRACE(c.path);
    uint32_t written = 0;
    const std::vector<uint8_t> block = BlockFor(c.path, &written);
    EXPECT_EQ(written, block.size());
    if (!c.written) {
      EXPECT_TRUE(block.empty());
      continue;
    }
    std::vector<uint8_t> expected;
    if (c.jpeg) expected.assign(header, header + sizeof header);
    expected.insert(expected.end(), profile.begin(), profile.end());
    EXPECT_TRUE(block == expected);
  }
  ::GetPreferences().SetDefaults();
}

TEST(EasyIccBlock, EachConditionOfThisProgramsWordsKeepsTheBlockOut) {
  EasyGlobals globals;
  struct Case {
    const char* what;
    int word;
    int32_t value;
    FilmTypeCode film;
  };
  // The last row is the control: it sets the same word as the monochrome row, yet the block is
  // written, so there it is the film that keeps it out.
  for (const Case& c : {Case{"matching off", easy::kPrefColourMatching, 0, kFilmColourPositive},
                        Case{"restoration on", easy::kPrefFadedColour, 1, kFilmColourPositive},
                        Case{"shadow/highlight on", easy::kPrefShadowHighlight, 1, kFilmColourNegative},
                        Case{"monochrome film", easy::kPrefGrainReduction, 1, kFilmMonoPositive},
                        Case{"grain reduction alone", easy::kPrefGrainReduction, 1, kFilmColourNegative}}) {
    SCOPED_TRACE(c.what);
    easy::GetPreferences().SetDefaults();
    easy::GetPreferences().Word(easy::kPrefColourMatching) = 1;
    // This comes after matching is switched on, so that the first row can switch it off again. The
    // defaults above undo the previous row.
    easy::GetPreferences().Word(c.word) = c.value;
    // The film type is not passed to the writer, which takes it from the current selection.
    SetCurrentFilmSelection(kFormat35mm, 1, c.film);
    uint32_t written = 0;
    BlockFor("x.tif", &written);
    const bool expected = std::string(c.what) == "grain reduction alone";
    EXPECT_EQ(written > 0, expected);
  }
}

TEST(EasyBanner, TheBannerIsCopiedToTheOriginAsLargeAsTheBitmap) {
  CDib banner;
  ASSERT_TRUE(banner.LoadFromResource(kBannerBitmapId));
  const SIZE bannerSize = banner.GetSize();
  // The banner must be larger than the 12 x 6 control bitmap. Otherwise the untouched pixels
  // checked at the end could not show that the control bitmap sets the painted size.
  ASSERT_GT(bannerSize.cx, 12);
  ASSERT_GT(bannerSize.cy, 6);
  CDib canvas;
  ASSERT_TRUE(canvas.Create({bannerSize.cx + 10, bannerSize.cy + 10}, 24, nullptr, nullptr, RGB(1, 2, 3)));
  CDib control;
  ASSERT_TRUE(control.Create({12, 6}, 24, nullptr, nullptr, RGB(0, 0, 0)));
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas.m_hObject);
    // Another id that names no bitmap paints nothing.
    EXPECT_FALSE(control.PaintBannerBitmap(dc, 4242));
    EXPECT_TRUE(control.PaintBannerBitmap(dc));
    CDib empty;
    EXPECT_FALSE(empty.PaintBannerBitmap(dc));
    SelectObject(dc, old);
    DeleteDC(dc);
    // GDI may hold drawing back in a batch; the flush completes it before the pixels are read.
    GdiFlush();
  }
  // The first and last pixel of the 12 x 6 area and one inside it match the banner at the same
  // place, so it is cut off and not scaled.
  for (const POINT p : {POINT{0, 0}, POINT{11, 5}, POINT{5, 3}})
    EXPECT_EQ(canvas.GetPixelColor(p.x, p.y), banner.GetPixelColor(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_EQ(canvas.GetPixelColor(12, 0), int32_t(RGB(1, 2, 3)));
  EXPECT_EQ(canvas.GetPixelColor(0, 6), int32_t(RGB(1, 2, 3)));
}

}  // namespace
