// The scanner object's geometry answers for a model-13 scanner (the fake
// library's 35 mm ability).
#include <gtest/gtest.h>

#include <vector>

#include "FrameSetting.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerTestSupport.h"

namespace {

class ScannerGeometry : public testing::Test {
protected:
  void SetUp() override {
    ResetScannerGlobals();
    // The tests below write this preference, which outlives the fixture, so each test starts from
    // the full-size preview.
    GetPreferences().Word(kPrefSmallPrescan) = 0;
    ASSERT_EQ(ChooseAndCreateScanner(), 1);
    scanner = GetCurrentScanner();
  }
  void TearDown() override {
    // The scanner goes while the fake library still exists, since fixture members are destroyed
    // only after TearDown.
    DeleteScannersAndUnloadLibrary();
    ResetScannerGlobals();
  }

  RecordingMessageSink sink;
  FakeScannerLibrary fake;
  CScanner* scanner = nullptr;
};

TEST_F(ScannerGeometry, PreviewGeometryOfA35mmFrame) {
  struct Case {
    int32_t halfSize;
    uint16_t extent0, extent1, resolution;
  };
  // Half size halves each value in whole numbers: 990 to 495, 666 to 333, and 675 to 337 with the
  // half dropped.
  for (const Case& c : {Case{0, 990, 666, 675}, Case{1, 495, 333, 337}}) {
    SCOPED_TRACE(c.halfSize);
    GetPreferences().Word(kPrefSmallPrescan) = c.halfSize;
    CScanArea area;
    // A leftover origin from an earlier crop; the call must put it back to 0, as the crop then
    // covers the whole preview.
    area.Geometry().cropOrigin[0] = 17;
    EXPECT_EQ(scanner->GetPreviewGeometry(kFormat35mm, area), 0);
    const GeometryRequest& g = area.Geometry();
    EXPECT_EQ(g.halfSizePreview, c.halfSize);
    EXPECT_EQ(g.axisSwap, 1);
    EXPECT_EQ(g.unit, kUnitPixel);
    EXPECT_EQ(g.inputResolution, 1350);
    EXPECT_EQ(g.pixelWidth, 1332u);   // 5328 at a quarter of 5400 dpi
    EXPECT_EQ(g.pixelHeight, 1980u);  // 7920
    EXPECT_EQ(g.previewExtent[0], c.extent0);
    EXPECT_EQ(g.previewExtent[1], c.extent1);
    EXPECT_EQ(g.cropSize[0], c.extent0);
    EXPECT_EQ(g.cropSize[1], c.extent1);
    EXPECT_EQ(g.cropOrigin[0], 0);
    EXPECT_EQ(g.previewResolution, c.resolution);
    EXPECT_EQ(g.outputResolution, 300);
    // A percentage: 1350 / 300 is 4.5, hence 450.
    EXPECT_EQ(g.magnification, 450);
    // Index 0 runs along the pixel height and index 1 along the pixel width, the same order as the
    // preview extents (990, 666).
    EXPECT_EQ(g.inputSize[0], 1980.0);
    EXPECT_EQ(g.outputSize[1], 1332.0);
    // Three bytes a pixel, 7,912,080 in all. The half-size preview changes neither this nor the
    // pixel counts.
    EXPECT_EQ(g.dataSize, 1332u * 1980u * 3u);
  }
}

TEST_F(ScannerGeometry, ImageSizesAreUpright) {
  const SIZE b = scanner->GetMaxImageSizeB(kFormat35mm);
  EXPECT_EQ(b.cx, 990);
  EXPECT_EQ(b.cy, 666);
  const SIZE c = scanner->GetMaxImageSizeC(kFormat35mm);
  EXPECT_EQ(c.cx, 990);
  const SIZE half = scanner->GetMaxImageSizeScaled(kFormat35mm, TRUE);
  EXPECT_EQ(half.cx, 495);
  EXPECT_EQ(half.cy, 333);
  EXPECT_EQ(scanner->GetMaxResolution(kFormat35mm), 675);
  CFrameSetting frame;
  frame.m_area.Geometry().pixelWidth = 2664;
  frame.m_area.Geometry().pixelHeight = 3960;
  const SIZE record = scanner->GetRecordSizePair(frame);
  // The pair swaps the stored sides: a pixel width of 2664 and height of 3960 come back as cx 3960
  // and cy 2664.
  EXPECT_EQ(record.cx, 3960);
  EXPECT_EQ(record.cy, 2664);
}

TEST_F(ScannerGeometry, OutputGeometryPlacesTheCropAtTheInputResolution) {
  CFrameSetting frame;
  GeometryRequest& g = frame.m_area.Geometry();
  g.inputResolution = 2700;  // a factor of 2: the frame is 2664 x 3960
  g.pixelWidth = 1000;
  g.pixelHeight = 1500;
  g.cropOrigin[0] = 100;  // y
  g.cropOrigin[1] = 200;  // x
  scanner->ComputeOutputGeometry(frame);
  // The crop is in preview pixels at 675 dpi and the scan runs at 2700, a factor of 4: 200 becomes
  // 800 for x and 100 becomes 400 for y.
  EXPECT_EQ(frame.m_scanOriginX, 800);
  EXPECT_EQ(frame.m_scanOriginY, 400);
  // A crop that would run past the frame's edge is moved back inside.
  g.cropOrigin[1] = 600;
  scanner->ComputeOutputGeometry(frame);
  // 600 * 4 is 2400, and 1000 more pixels would end at 3400, past the width of 2664. The origin
  // moves back to 1664 and the crop keeps its size.
  EXPECT_EQ(frame.m_scanOriginX, 2664 - 1000);
}

TEST_F(ScannerGeometry, FrameGeometryCentresTheCropWhenAsked) {
  CFrameSetting frame;
  GeometryRequest& g = frame.m_area.Geometry();
  // Cleared so that the check for 13 proves the call fills in the current scanner's type.
  g.scannerType = 0;
  g.cropSize[0] = 200;
  g.cropSize[1] = 300;
  frame.m_centring = 1;
  frame.m_centringRect = RECT{100, 50, 500, 650};
  scanner->ComputeFrameGeometry(frame);
  EXPECT_EQ(g.scannerType, 13u);
  // Left edge plus half the rectangle's width of 400, less half the crop's 200, gives 200. The
  // line below does the same with heights 600 and 300 and also gives 200.
  EXPECT_EQ(g.cropOrigin[0], 100 + 200 - 100);
  EXPECT_EQ(g.cropOrigin[1], 50 + 300 - 150);
  // Never left of or above the preview.
  frame.m_centringRect = RECT{0, 0, 100, 100};
  scanner->ComputeFrameGeometry(frame);
  EXPECT_EQ(g.cropOrigin[0], 0);
  EXPECT_EQ(g.cropOrigin[1], 0);
}

TEST_F(ScannerGeometry, PreviewGeometryConvertsToAndFromTheHalfSizePreview) {
  CFrameSetting frame;
  frame.m_zoomX = 100;
  frame.m_zoomY = 60;
  CScanArea& area = frame.m_area;
  area.m_measureX = 32;
  area.m_measureWidth = 600;
  GetPreferences().Word(kPrefSmallPrescan) = 1;
  scanner->ComputePreviewGeometry(frame);
  // A reference into the frame's area, so the checks after the second call read the new values
  // through it.
  const GeometryRequest& g = area.Geometry();
  EXPECT_EQ(g.halfSizePreview, 1);
  EXPECT_EQ(g.previewExtent[0], 495);
  EXPECT_EQ(g.previewExtent[1], 333);
  EXPECT_EQ(g.previewResolution, 337);
  EXPECT_EQ(frame.m_zoomX, 50);
  EXPECT_EQ(frame.m_zoomY, 30);
  EXPECT_EQ(area.m_measureX, 16);
  EXPECT_EQ(area.m_measureWidth, 300);
  // And back: the odd halves come back whole.
  GetPreferences().Word(kPrefSmallPrescan) = 0;
  scanner->ComputePreviewGeometry(frame);
  EXPECT_EQ(g.previewExtent[0], 990);
  EXPECT_EQ(g.previewExtent[1], 666);
  // Doubling 337 would give 674, so the full-size resolution cannot be had by doubling the halved
  // one.
  EXPECT_EQ(g.previewResolution, 675);
  EXPECT_EQ(frame.m_zoomX, 100);
  EXPECT_EQ(area.m_measureWidth, 600);
}

// A bottom-up bitmap of a picture with dark mount bands: 9 columns on the
// left, 4 on the right, 7 rows at the top and at the bottom.
std::vector<uint8_t> MountedPicture(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t rowBytes) {
  // 0xEE is brighter than both the mount (10) and the picture (128), so a search that read the
  // padding as pixels would meet a third level.
  std::vector<uint8_t> bits(size_t(rowBytes) * height, 0xEE);  // row padding
  for (int32_t y = 0; y < height; ++y) {
    // y counts from the top of the picture, so y = 0 is written to the last row of the buffer.
    uint8_t* row = bits.data() + size_t(height - 1 - y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      const bool mount = x < 9 || x >= width - 4 || y < 7 || y >= height - 7;
      for (int32_t c = 0; c < bytesPerPixel; ++c) row[x * bytesPerPixel + c] = mount ? 10 : 128;
    }
  }
  return bits;
}

TEST_F(ScannerGeometry, CropAreaOfGreyAndColourPreviews) {
  const int32_t width = 201, height = 120;
  struct Case {
    FilmTypeCode type;
    int32_t bitsPerPixel;
  };
  for (const Case& c : {Case{kFilmMonoPositive, 8}, Case{kFilmMonoPositive, 24}, Case{kFilmColourPositive, 24}}) {
    SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bits");
    const int32_t bytes = c.bitsPerPixel / 8;
    // Rows are rounded up to four bytes: 201 grey pixels take 204 bytes and 201 colour pixels, 603
    // bytes, take 604. The odd width makes sure there is padding at both depths.
    const int32_t rowBytes = (width * bytes + 3) & ~3;
    const std::vector<uint8_t> bits = MountedPicture(width, height, bytes, rowBytes);
    CFrameSetting frame(kFormat35mm, 1, c.type, 0);
    // Starts at values no result can have, so an edge left unwritten would fail the checks.
    RECT crop{-1, -1, -1, -1};
    ASSERT_TRUE(scanner->DetectCropArea(frame, BitmapView{bits.data(), width, height, c.bitsPerPixel, rowBytes},
                                        &crop, FALSE));
    // Each band less the two lines the search leaves.
    EXPECT_EQ(crop.left, 7);
    EXPECT_EQ(crop.top, 5);
    // The right band starts at column 197, and two more make 199. At the bottom the band starts at
    // row 113, which gives 115.
    EXPECT_EQ(crop.right, width - 2);
    EXPECT_EQ(crop.bottom, height - 5);
  }
  RECT crop{1, 1, 1, 1};
  CFrameSetting frame;
  EXPECT_FALSE(scanner->DetectCropArea(frame, BitmapView{nullptr, 0, 0, 24, 0}, &crop, FALSE));
  // A view without pixels is refused, yet the rectangle is still written: its right edge goes from
  // 1 to 0, so callers cannot count on their old rectangle after a failure.
  EXPECT_EQ(crop.right, 0);
}

}  // namespace
