// The easy-mode program's cache bitmaps: its half-resolution prescans and
// 132-pixel thumbnails in its own cache folder, and the loaders with their
// placeholders and flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CacheFolder.h"
#include "Dib.h"
#include "EasyFilmHolderTable.h"
#include "EasyFrameCache.h"
#include "EasyPreferences.h"
#include "EasyTestSupport.h"
#include "PathUtilities.h"
#include "TestHome.h"

namespace {

// A 24-bit (or 8-bit grey) picture whose pixels tell where they are.
void Picture(CDib& dib, SIZE size, int32_t bits = 24) {
  ASSERT_TRUE(dib.Create(size, bits, nullptr, nullptr, RGB(0, 0, 0)));
  for (LONG y = 0; y < size.cy; ++y)
    for (LONG x = 0; x < size.cx; ++x) {
      uint8_t* p = dib.GetBits() + y * dib.GetStride() + (bits / 8) * x;
      p[0] = uint8_t(40 + x * 150 / size.cx);
      if (bits == 24) {
        p[1] = uint8_t(40 + y * 150 / size.cy);
        p[2] = 100;
      }
    }
}

class EasyFrameCache : public testing::Test {
protected:
  EasyFrameCache() {
    UseProgramRegistryKey();
    EXPECT_NE(OpenEasyScanner(), nullptr);
    fake.IdleState().holderState = 2;
    fake.IdleState().frameCount = 6;
    easy::CreateDefaultFilmFrame();
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourPositive, 6);
  }
  ~EasyFrameCache() override { easy::ReleaseFilmHolderTable(); }

  std::string Cache(const char* name) const { return home.Path(std::string("Prefs\\EasyScan\\Cache\\") + name); }

  EasyGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
  TestHome home;
};

TEST_F(EasyFrameCache, ThumbnailsAre132PixelsWideAndGreyIsWidened) {
  struct Case {
    SIZE picture;
    int32_t bits;
    SIZE thumbnail;
  };
  for (const Case& c : {Case{{600, 400}, 24, {132, 88}}, Case{{400, 600}, 24, {132, 198}},
                        Case{{3, 1}, 24, {132, 44}}, Case{{600, 400}, 8, {132, 88}}}) {
    SCOPED_TRACE(std::to_string(c.picture.cx) + "x" + std::to_string(c.picture.cy) + "/" + std::to_string(c.bits));
    CDib picture;
    Picture(picture, c.picture, c.bits);
    easy::StoreIndexThumbnail(kFormat35mm, 1, picture, FALSE);
    EXPECT_TRUE(PathEntryExists(Cache("IDX_S_02_135.bmp").c_str()));
    EXPECT_FALSE(PathEntryExists(Cache("IDX02_135.bmp").c_str()));
    const SIZE recorded = easy::GetFrameImageSize(kFormat35mm, 1);
    EXPECT_EQ(recorded.cx, c.thumbnail.cx);
    EXPECT_EQ(recorded.cy, c.thumbnail.cy);
    CDib back;
    ASSERT_EQ(easy::LoadIndexCacheBitmap(kFormat35mm, 1, back, TRUE), 1);
    EXPECT_EQ(back.GetSize().cx, c.thumbnail.cx);
    EXPECT_EQ(back.GetSize().cy, c.thumbnail.cy);
    ASSERT_EQ(back.GetBitCount(), 24);
    if (c.bits == 8) {
      const int32_t colour = back.GetPixelColor(66, 44);
      EXPECT_EQ(colour & 0xFF, (colour >> 8) & 0xFF);
      EXPECT_EQ(colour & 0xFF, (colour >> 16) & 0xFF);
    }
  }
  // Outside the list nothing is written.
  CDib picture;
  Picture(picture, {60, 40});
  easy::StoreIndexThumbnail(kFormat35mm, 6, picture, FALSE);
  easy::StoreIndexThumbnail(kFormat35mm, -1, picture, FALSE);
  EXPECT_FALSE(PathEntryExists(Cache("IDX_S_07_135.bmp").c_str()));
}

TEST_F(EasyFrameCache, WithoutAFileTheFormatsPlaceholderStandsIn) {
  struct Case {
    FilmFormatCode format;
    LONG height;
    UINT picture;  // the program's picture that stands in
  };
  for (const Case& c : {Case{kFormatAps, 60, 1004}, Case{kFormat35mm, 70, 1003}}) {
    CDib dib;
    ASSERT_EQ(easy::LoadIndexCacheBitmap(c.format, 0, dib, FALSE), 1);
    EXPECT_EQ(dib.GetSize().cx, 105);
    EXPECT_EQ(dib.GetSize().cy, c.height);
    CDib shipped;
    ASSERT_TRUE(shipped.LoadFromResource(c.picture));
    ASSERT_EQ(shipped.GetSize().cy, dib.GetSize().cy);
    for (LONG y = 0; y < c.height; ++y) {
      ASSERT_EQ(0, std::memcmp(shipped.GetBits() + size_t(y) * shipped.GetStride(),
                               dib.GetBits() + size_t(y) * dib.GetStride(), size_t(105 * 3)))
          << "row " << y << " of the placeholder is not the shipped picture " << c.picture;
    }
    EXPECT_EQ(easy::LoadIndexImage(c.format, 0, dib, FALSE), 1);
    EXPECT_EQ(easy::LoadIndexCacheBitmap(c.format, 0, dib, TRUE), 0);
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(easy::LoadIndexThumbnail(c.format, 0, dib, TRUE, TRUE), 0);
  }
}

TEST_F(EasyFrameCache, OnlyTheHalfResolutionPrescanIsWritten) {
  CDib scan;
  Picture(scan, {300, 200});
  EXPECT_EQ(easy::SavePrescanToCache(kFormat35mm, 9, scan), -1);
  EXPECT_EQ(easy::SavePrescanToCache(kFormat35mm, -1, scan), -1);
  ASSERT_EQ(easy::SavePrescanToCache(kFormat35mm, 7, scan), -1);  // six frames: no number 7
  ASSERT_EQ(easy::SavePrescanToCache(kFormat35mm, 3, scan), 2);
  EXPECT_TRUE(PathEntryExists(Cache("PRE_S_03_135.bmp").c_str()));
  EXPECT_FALSE(PathEntryExists(Cache("PRE03_135.bmp").c_str()));
  // The frame's luminance byte: (307 R + 604 G + 113 B) >> 10 on average.
  EXPECT_NEAR(easy::GetFrameAverageLuminance(kFormat35mm, 2), (307 * 100 + 604 * 115 + 113 * 115) >> 10, 3);
  // This model keeps the prescan's size; the half-size form is read by
  // default, and no other form exists.
  CDib back;
  ASSERT_EQ(easy::LoadPrescanCacheBitmap(kFormat35mm, 2, back), 1);
  EXPECT_EQ(back.GetSize().cx, 300);
  EXPECT_EQ(back.GetSize().cy, 200);
  easy::GetPreferences().Word(easy::kPrefHalfSizePreview) = 0;
  EXPECT_EQ(easy::LoadPrescanCacheBitmap(kFormat35mm, 2, back), 0);
  EXPECT_TRUE(sink.boxes.empty());
}

// A folder in the file's place (a damaged data folder): the file cannot be
// created. That is no full disk: the prescan is kept in memory for the
// run and the scan goes on, without a box that would blame the disk.
TEST_F(EasyFrameCache, APrescanThatCannotBeWrittenIsKeptForTheRun) {
  MakeCacheFolder("");
  ASSERT_TRUE(CreateDirectoryA(Cache("PRE_S_02_135.bmp").c_str(), nullptr));
  CDib scan;
  Picture(scan, {30, 20});
  EXPECT_EQ(easy::SavePrescanToCache(kFormat35mm, 2, scan), 1);
  EXPECT_TRUE(sink.boxes.empty());
  CDib back;
  ASSERT_EQ(easy::LoadPrescanCacheBitmap(kFormat35mm, 1, back), 1);
  EXPECT_EQ(back.GetSize().cx, 30) << "as written: this model keeps the prescan's size";
  EXPECT_TRUE(PathEntryExists(Cache("PRE_S_02_135.bmp").c_str())) << "the folder left";
  easy::DeletePrescanCacheFiles(kFormat35mm, -1);
  RemoveDirectoryA(Cache("PRE_S_02_135.bmp").c_str());
}

TEST_F(EasyFrameCache, ThePreviewIsTurnedAndCorrectedAsAsked) {
  CDib scan;
  Picture(scan, {60, 40});
  ASSERT_EQ(easy::SavePrescanToCache(kFormat35mm, 1, scan), 0);
  easy::CFilmFrame* frame = easy::GetFilmFrame(kFormat35mm, 0);
  frame->SetOrientation(90, 0, 0);
  frame->GetCorrection().m_brightness = 60;
  // The correction's unsharp mask stays out of this program's previews.
  frame->GetCorrection().m_unsharpAmount = 300;
  struct Case {
    int flags;
    LONG width, height;
    bool corrected;
  };
  for (const Case& c : {Case{0, 60, 40, false}, Case{kPreviewRotate, 40, 60, false},
                        Case{kPreviewRotate | kPreviewCorrect, 40, 60, true},
                        Case{kPreviewCorrect, 60, 40, true}}) {
    SCOPED_TRACE(c.flags);
    CDib preview;
    ASSERT_EQ(easy::LoadFramePreview(kFormat35mm, 0, preview, c.flags), 1);
    EXPECT_EQ(preview.GetSize().cx, c.width);
    EXPECT_EQ(preview.GetSize().cy, c.height);
    // A flat middle area: brighter with the correction, and no sharpening
    // edges anywhere.
    const int32_t plain = scan.GetPixelColor(30, 20) & 0xFF;
    const int32_t x = c.width / 2, y = c.height / 2;
    const int32_t seen = preview.GetPixelColor(x, y) & 0xFF;
    if (c.corrected) {
      EXPECT_GT(seen, plain + 20);
    } else {
      EXPECT_NEAR(seen, plain, 4);
    }
  }
  EXPECT_EQ(easy::LoadFramePreview(kFormat35mm, 5, scan, 0), 0);  // no prescan cached
  EXPECT_EQ(easy::LoadFramePreview(kFormat35mm, 6, scan, 0), 0);  // no such frame
}

}  // namespace
