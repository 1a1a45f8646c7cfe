/*
 * Checks the arithmetic that ties together resolution, magnification, crop, pixel counts and
 * physical sizes. Many tests build a type 13 request, change the fields of interest, let
 * ComputeScanGeometry update it in place and read the fields back; a nonzero result tells that a
 * value was held to a limit. In the two-element arrays index 0 is y and index 1 is x. Much of the
 * expected arithmetic rests on the 35 mm frame of type 13: 5328 x 7920 native pixels at 5400 dpi
 * against a preview of 666 x 990, eight native pixels to each preview pixel.
 */
#include "FilmGeometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GeometryTestRequests.h"

namespace {

// Comparing the raw bytes covers every field, so a field added to the request later is checked
// without a change here.
bool SameBytes(const GeometryRequest& a, const GeometryRequest& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FilmGeometry, ReductionFactorIsWholeSixtyFourthsNeverAboveTheQuotient) {
  struct Case {
    uint32_t input;
    double factor;
  };
  // The fraction is cut to 256ths, not rounded: 5400 / 4000 is 1.35, or 345.6 / 256, and 345 / 256
  // is expected. An input above 5400 stays at factor 1, and an input of 0 gives the largest
  // factor, not a division by zero.
  const Case cases[] = {
      {5400, 1.0},           {2700, 2.0},          {4000, 1.0 + 89.0 / 256},
      {3000, 1.0 + 204.0 / 256}, {1350, 4.0},      {337, 16.0},  // 16.02 is above the largest
      {6000, 1.0},           {0, 16.0},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeReductionFactor(c.input, 5400, 1, 16), c.factor) << c.input;
}

TEST(FilmGeometry, NativeTableAndHalfSizePreview) {
  NativeGeometry g{};
  ASSERT_TRUE(GetNativeGeometry(13, 1, false, &g));
  EXPECT_EQ(g.resolution, 5400);
  EXPECT_EQ(g.frameX, 5328u);
  EXPECT_EQ(g.frameY, 7920u);
  EXPECT_EQ(g.largestFactor, 16u);
  EXPECT_EQ(g.previewX, 666);
  EXPECT_EQ(g.previewResolution, 675);
  ASSERT_TRUE(GetNativeGeometry(13, 1, true, &g));
  EXPECT_EQ(g.previewX, 333);
  EXPECT_EQ(g.previewY, 495);
  // 675 / 2 is cut to 337 in the integer field. PreviewResolutionValue puts the lost half back, so
  // calculations can use 337.5.
  EXPECT_EQ(g.previewResolution, 337);
  EXPECT_EQ(PreviewResolutionValue(337), 337.5);
  // The 2820 class has no half-size preview; types 11 and 13 only 35 mm.
  ASSERT_TRUE(GetNativeGeometry(6, 64, true, &g));
  EXPECT_EQ(g.resolution, 2820);
  EXPECT_EQ(g.previewX, 240);
  EXPECT_EQ(g.previewResolution, 352);
  ASSERT_TRUE(GetNativeGeometry(4, 8, false, &g));
  EXPECT_EQ(g.largestFactor, 40u);
  ASSERT_TRUE(GetNativeGeometry(6, 8, false, &g));
  EXPECT_EQ(g.resolution, 1128);
  EXPECT_FALSE(GetNativeGeometry(13, 64, false, &g));
  EXPECT_FALSE(GetNativeGeometry(12, 256, false, &g));
}

TEST(FilmGeometry, FullFrameCropGivesTheNativeFrameAtEachResolution) {
  // At 5400 dpi the factor is 1, so 666 x 990 preview pixels times 8 give the whole native frame.
  // In the pixel unit the sizes carry an extra 0.001 over the count. Magnification is input over
  // output resolution in percent, here 5400 * 100 / 300 = 1800, and the data size takes three
  // bytes per pixel.
  GeometryRequest r = Type13Request(kUnitPixel, 5400, kModeInputResolution);
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  EXPECT_EQ(r.pixelWidth, 5328u);
  EXPECT_EQ(r.pixelHeight, 7920u);
  EXPECT_EQ(r.outputSize[1], 5328.001);
  EXPECT_EQ(r.inputSize[0], 7920.001);
  EXPECT_DOUBLE_EQ(r.sizeMm[1], 5328.0 / 5400 * 25.4);
  EXPECT_EQ(r.magnification, 1800);
  EXPECT_EQ(r.dataSize, 5328u * 7920u * 3u);

  r = Type13Request(kUnitPixel, 2700, kModeInputResolution);
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  EXPECT_EQ(r.pixelWidth, 2664u);
  EXPECT_EQ(r.pixelHeight, 3960u);
}

TEST(FilmGeometry, ResolutionLimitsGiveTheirSigns) {
  struct Case {
    uint16_t unit, mode, input, output;
    int16_t result;
    uint16_t heldInput, heldOutput;
  };
  // The lowest input resolution is the native one over the largest factor, 5400 / 16 = 337.5, cut
  // to 337. Output is held to 36 through 4000 dpi. The result is -1 for a value raised to its
  // minimum, 1 for one lowered to its maximum and 0 for one within range.
  const Case cases[] = {
      {kUnitPixel, kModeInputResolution, 300, 300, -1, 337, 300},
      {kUnitPixel, kModeInputResolution, 6000, 300, 1, 5400, 300},
      {kUnitMillimetre, kModeInputResolution, 300, 300, -1, 337, 300},
      {kUnitMillimetre, kModeOutputResolution, 2700, 35, -1, 2700, 36},
      {kUnitMillimetre, kModeOutputResolution, 2700, 4001, 1, 2700, 4000},
      {kUnitMillimetre, kModeOutputResolution, 2700, 400, 0, 2700, 400},
  };
  for (const Case& c : cases) {
    GeometryRequest r = Type13Request(c.unit, c.input, c.mode);
    r.outputResolution = c.output;
    EXPECT_EQ(ComputeScanGeometry(r), c.result) << c.mode << " " << c.input << " " << c.output;
    EXPECT_EQ(r.inputResolution, c.heldInput);
    EXPECT_EQ(r.outputResolution, c.heldOutput);
    // The integer division truncates: 337 * 100 / 300 gives 112.
    EXPECT_EQ(r.magnification, c.heldInput * 100 / c.heldOutput);
  }
}

TEST(FilmGeometry, SmallestOutputSizeIsRaised) {
  // One pixel at 4000 dpi is 0.00025 inch.
  GeometryRequest r = Type13Request(kUnitInch, 5400, kModeOutputResolution);
  r.outputResolution = 4000;
  r.pixelWidth = 1;
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  // The size is raised to a floor of 0.0101 while the count stays at one pixel, and the result is
  // still 0, so this correction is not reported to the caller.
  EXPECT_EQ(r.outputSize[1], 0.0101);
  EXPECT_EQ(r.pixelWidth, 1u);
  EXPECT_DOUBLE_EQ(r.outputSize[0], 7920.0 / 4000);
}

TEST(FilmGeometry, UnhandledModesAndFormatsLeaveTheRequestAlone) {
  struct Case {
    uint16_t unit, mode;
    uint8_t inputLock, outputLock;
    int32_t formatBit;
  };
  // Each row pairs a mode with a unit, lock or format for which no rule applies. The result is 0
  // as for a successful calculation, so only the byte comparison shows that nothing was written.
  const Case cases[] = {
      {kUnitPixel, kModeMagnification, 0, 0, 1},     // no magnification rule in pixels
      {kUnitPixel, kModeOutputResolution, 0, 1, 1},
      {kUnitMillimetre, kModeOutputSize0, 0, 1, 1},  // output lock: sizes are fixed
      {kUnitMillimetre, kModeCrop1, 1, 0, 1},        // input lock: the crop is fixed
      {kUnitMillimetre, kModeMagnification, 1, 1, 1},
      {kUnitMillimetre, 3, 0, 0, 1},                 // not a mode at all
      {kUnitMillimetre, kModeInputResolution, 0, 0, 64},  // type 13 knows no APS
  };
  for (const Case& c : cases) {
    GeometryRequest r = Type13Request(c.unit, 1000, c.mode);
    r.inputLock = c.inputLock;
    r.outputLock = c.outputLock;
    r.filmFormatBit = c.formatBit;
    const GeometryRequest before = r;
    EXPECT_EQ(ComputeScanGeometry(r), 0) << c.mode;
    EXPECT_TRUE(SameBytes(r, before)) << c.mode;
  }
}

TEST(FilmGeometry, TypedPixelOutputSizeIsHeldToTheFrame) {
  GeometryRequest r = Type13Request(kUnitPixel, 5400, kModeOutputSize0);
  r.outputSize[0] = 9000;  // index 0 is the device's y axis: at most 7920
  EXPECT_EQ(ComputeScanGeometry(r), 1);
  EXPECT_EQ(r.pixelHeight, 7920u);
  EXPECT_EQ(r.outputSize[0], 7920.001);
  // 7920 native pixels at 8 to a preview pixel are 990.
  EXPECT_EQ(r.cropSize[0], 990);

  r = Type13Request(kUnitPixel, 5400, kModeOutputSize1);
  r.outputSize[1] = 0.2;
  EXPECT_EQ(ComputeScanGeometry(r), -1);
  EXPECT_EQ(r.pixelWidth, 1u);
  EXPECT_EQ(r.outputSize[1], 1.001);
  // One native pixel is an eighth of a preview pixel, yet the crop is kept at 1, not cut to 0.
  EXPECT_EQ(r.cropSize[1], 1);
}

TEST(FilmGeometry, CropBeyondThePreviewIsHeld) {
  GeometryRequest r = Type13Request(kUnitPixel, 2700, kModeCrop1);
  r.cropSize[1] = 700;
  EXPECT_EQ(ComputeScanGeometry(r), 1);
  EXPECT_EQ(r.cropSize[1], 666);
  // 666 * 8 native pixels at factor 2 give 2664.
  EXPECT_EQ(r.pixelWidth, 2664u);
  EXPECT_EQ(r.pixelHeight, 7920u);  // the other count is not touched
}

TEST(FilmGeometry, OutputLockedCropKeepsTheAspect) {
  // Counts 2664 x 3960 are locked; halving the crop doubles the resolution.
  GeometryRequest r = Type13Request(kUnitPixel, 2700, kModeCrop1);
  r.outputLock = 1;
  r.pixelWidth = 2664;
  r.pixelHeight = 3960;
  r.cropSize[1] = 333;
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  // 333 preview pixels cover 2664 native ones, exactly the locked count, so the factor falls to 1.
  // The other crop side follows from its own locked count: 3960 / 8 = 495.
  EXPECT_EQ(r.inputResolution, 5400);
  EXPECT_EQ(r.cropSize[0], 495);
  EXPECT_EQ(r.pixelWidth, 2664u);

  // The mode is set again so that the second call does not depend on what the first one left in
  // it.
  r.mode = kModeCrop1;
  r.cropSize[1] = 700;  // beyond the preview: held, and the factor follows
  EXPECT_EQ(ComputeScanGeometry(r), 1);
  EXPECT_EQ(r.cropSize[1], 666);
  // The held crop covers 5328 native pixels for 2664 locked ones: factor 2, hence 2700 dpi and a
  // height of 3960 * 2 / 8 = 990.
  EXPECT_EQ(r.inputResolution, 2700);
  EXPECT_EQ(r.cropSize[0], 990);
}

TEST(FilmGeometry, TypedOutputSizeSetsCountAndCrop) {
  GeometryRequest r = Type13Request(kUnitInch, 2700, kModeOutputSize1);
  // 900 percent matches 2700 dpi in and 300 dpi out; the fields must agree because the input size
  // is worked out from it.
  r.magnification = 900;
  r.outputSize[1] = 1.0;  // 300 pixels at 300 dpi
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  EXPECT_EQ(r.pixelWidth, 300u);
  EXPECT_DOUBLE_EQ(r.inputSize[1], 1.0 * 100 / 900 + 0.0001);
  EXPECT_EQ(r.cropSize[1], 75);  // 300 pixels at factor 2 over 8 native pixels a preview pixel
}

TEST(FilmGeometry, CropChangeInAPhysicalUnitSetsCountAndSizes) {
  GeometryRequest r = Type13Request(kUnitMillimetre, 2700, kModeCrop1);
  r.magnification = 900;
  r.cropSize[1] = 333;
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  // 333 * 8 / 2 = 1332 pixels, printed at 300 dpi as 4.44 inches or 112.776 mm. Dividing by the
  // ninefold magnification gives the size on film, to which 0.0001 is added.
  EXPECT_EQ(r.pixelWidth, 1332u);
  const double printed = 1332.0 / 300 * 25.4;
  EXPECT_DOUBLE_EQ(r.outputSize[1], printed);
  EXPECT_DOUBLE_EQ(r.inputSize[1], printed * 100 / 900 + 0.0001);
  EXPECT_DOUBLE_EQ(r.sizeMm[1], r.inputSize[1]);
  EXPECT_EQ(r.pixelHeight, 7920u);  // the other index is not touched
}

TEST(FilmGeometry, OutputLockedResolutionCannotNeedMoreThanThePreview) {
  // 2664 x 3960 pixels locked: at 5400 dpi they cover half the preview.
  GeometryRequest r = Type13Request(kUnitMillimetre, 5400, kModeInputResolution);
  r.outputLock = 1;
  r.pixelWidth = 2664;
  r.pixelHeight = 3960;
  EXPECT_EQ(ComputeScanGeometry(r), 0);
  // At factor 1 the locked 2664 pixels need 2664 / 8 = 333 preview pixels.
  EXPECT_EQ(r.cropSize[1], 333);
  EXPECT_EQ(r.cropSize[0], 495);
  EXPECT_EQ(r.magnification, 1800);
  EXPECT_DOUBLE_EQ(r.inputSize[0], 1.0 * 100 / 1800 + 0.0001);
  // At 1350 dpi they would need twice the preview: the crop is held to it
  // and the resolution follows from the crop.
  r.mode = kModeInputResolution;
  r.inputResolution = 1350;
  // Factor 4 would need 2664 * 4 / 8 = 1332 preview pixels where 666 exist. With the crop held at
  // 666 the factor becomes 2, and the result is -1 because the resolution ended above the one
  // asked for.
  EXPECT_EQ(ComputeScanGeometry(r), -1);
  EXPECT_EQ(r.cropSize[1], 666);
  EXPECT_EQ(r.inputResolution, 2700);
  EXPECT_EQ(r.cropSize[0], 990);
  EXPECT_EQ(r.pixelWidth, 2664u);
}

TEST(FilmGeometry, MagnificationAboveNativeIsHeld) {
  GeometryRequest r = Type13Request(kUnitMillimetre, 2700, kModeMagnification);
  r.magnification = 2000;  // 6000 dpi asked
  EXPECT_EQ(ComputeScanGeometry(r), 1);
  EXPECT_EQ(r.inputResolution, 5400);
  // The magnification is worked out again from the held resolution, 5400 * 100 / 300, so the two
  // stay consistent.
  EXPECT_EQ(r.magnification, 1800);
  EXPECT_EQ(r.pixelWidth, 5328u);
  EXPECT_EQ(r.pixelHeight, 7920u);
  EXPECT_DOUBLE_EQ(r.outputSize[0], 1.0 * 1800 * 0.01);
}

TEST(FilmGeometry, OutputLockedInputSizeNeverGivesAZeroMagnification) {
  // 0.01 printed against 10000 typed would be magnification 0, which the
  // next step divides by.
  GeometryRequest r = Type13Request(kUnitMillimetre, 2700, kModeInputSize0);
  r.outputLock = 1;
  // With a magnification of 1 percent the input resolution is a hundredth of this, 400 dpi, which
  // still lies above the lowest input of 337. A usual output of 300 dpi would give only 3.
  r.outputResolution = 40000;
  r.pixelWidth = r.pixelHeight = 100;
  r.outputSize[0] = 0.01;
  r.inputSize[0] = 10000;
  EXPECT_EQ(ComputeScanGeometry(r), 1);
  EXPECT_EQ(r.magnification, 1);
  EXPECT_EQ(r.inputResolution, 400);
  EXPECT_DOUBLE_EQ(r.inputSize[1], 1.0 * 100 / 1 + 0.0001);
}

TEST(FilmGeometry, BothLockedResolutionFollowsTheMagnification) {
  GeometryRequest r = Type13Request(kUnitMillimetre, 300, kModeInputResolution);
  r.inputLock = r.outputLock = 1;
  r.magnification = 1000;  // 300 dpi in would print at 30 dpi
  EXPECT_EQ(ComputeScanGeometry(r), -1);
  // 300 * 100 / 1000 = 30 dpi is below the minimum of 36. With both sides locked the magnification
  // must survive, so the output is raised to 36 and the input is worked back from it: 36 * 1000 /
  // 100 = 360.
  EXPECT_EQ(r.outputResolution, 36);
  EXPECT_EQ(r.inputResolution, 360);
  EXPECT_EQ(r.magnification, 1000);
}

TEST(FilmGeometry, HalfSizePreviewConversion) {
  struct Case {
    uint32_t type;
    int32_t formatBit;
    uint8_t halfSize;
    uint16_t cropY, cropX;  // crop sizes at index 0 and 1 (x)
    uint16_t wantY, wantX;
  };
  // A halfSize of 0 converts up and 1 converts down. Types 8 and 13 work with a factor of two,
  // while the type 6 rows use about three quarters down and four thirds up: 312 gives 234 and 100
  // gives 133.
  const Case cases[] = {
      {8, 1, 0, 438, 295, 876, 591},  // not 590: 295 stands for 295.5
      {8, 1, 1, 876, 591, 438, 295},
      {13, 1, 0, 487, 333, 975, 666},
      {13, 1, 1, 990, 666, 495, 333},
      {6, 8, 1, 517, 312, 388, 234},
      {6, 2, 0, 232, 100, 310, 133},
      {6, 64, 0, 416, 100, 555, 133},
  };
  for (const Case& c : cases) {
    GeometryRequest r{};
    r.scannerType = c.type;
    r.filmFormatBit = c.formatBit;
    r.axisSwap = 1;
    r.halfSizePreview = c.halfSize;
    r.mode = kModeHalfSizeConversion;
    r.cropSize[0] = c.cropY;
    r.cropSize[1] = c.cropX;
    r.cropOrigin[0] = 21;
    EXPECT_EQ(ComputeScanGeometry(r), 0);
    EXPECT_EQ(r.cropSize[0], c.wantY) << c.type << " " << c.cropY;
    EXPECT_EQ(r.cropSize[1], c.wantX) << c.type << " " << c.cropX;
  }
  // Crop origins are checked through a direct call. With the half-size flag at zero they simply
  // double.
  GeometryRequest r{};
  r.scannerType = 13;
  r.cropOrigin[0] = 21;
  r.cropOrigin[1] = 5;
  ComputeResolutionGeometry(r);
  EXPECT_EQ(r.cropOrigin[0], 42);
  EXPECT_EQ(r.cropOrigin[1], 10);
}

TEST(FilmGeometry, ScanOriginStaysInsideTheFrame) {
  OutputOriginRequest o{};
  o.scannerType = 13;
  o.filmFormatBit = 1;
  o.inputResolution = 2700;
  o.previewResolution = 675;
  o.cropOrigin[0] = 100;  // y
  o.cropOrigin[1] = 50;   // x
  o.pixelWidth = 1000;
  o.pixelHeight = 1000;
  ASSERT_TRUE(ConvertOutputGeometry(o));
  // 2700 / 675 makes 4 scan pixels from each preview pixel, so x 50 becomes 200 and y 100 becomes
  // 400.
  EXPECT_EQ(o.originX, 200);
  EXPECT_EQ(o.originY, 400);
  o.cropOrigin[1] = 600;  // 2400 + 1000 would pass 5328 / 2
  o.offsetY = -10;
  ASSERT_TRUE(ConvertOutputGeometry(o));
  // At factor 2 the frame is 2664 pixels wide, so a width of 1000 allows an origin of at most
  // 1664. The offset counts in preview pixels: (100 - 10) * 4 = 360.
  EXPECT_EQ(o.originX, 1664);
  EXPECT_EQ(o.originY, 360);
  // The preview resolution is the divisor of that scale, so zero has to be refused.
  o.previewResolution = 0;
  EXPECT_FALSE(ConvertOutputGeometry(o));
}

TEST(FilmGeometry, ZoomedAreaFillsThePreview) {
  AreaToDeviceRequest a{};
  a.scannerType = 13;
  a.filmFormatBit = 1;
  a.previewResolution = 675;
  a.cropSize[0] = 495;
  a.cropSize[1] = 333;
  a.cropOrigin[0] = 10;
  a.cropOrigin[1] = 20;
  ASSERT_TRUE(ConvertAreaToDevice(a));
  // The crop is half the preview in each direction, so twice 675 dpi fills it. Sizes and origins
  // scale by the same 2.
  EXPECT_EQ(a.resolution, 1350);
  EXPECT_EQ(a.sizeX, 666u);
  EXPECT_EQ(a.sizeY, 990u);
  EXPECT_EQ(a.originX, 40);
  EXPECT_EQ(a.originY, 20);
  EXPECT_EQ(a.nativeResolution, 5400);
  // A tiny crop would need more than the native resolution.
  a.cropSize[0] = a.cropSize[1] = 10;
  ASSERT_TRUE(ConvertAreaToDevice(a));
  EXPECT_EQ(a.resolution, 5400);
  EXPECT_EQ(a.sizeX, 80u);
  a.cropSize[0] = 0;
  EXPECT_FALSE(ConvertAreaToDevice(a));
}

TEST(FilmGeometry, HalvingAndDoublingPreviewValues) {
  // Halving drops the half of 337.5, and doubling must restore it for the values that stand for
  // one. Which values do depends on the type: 337 returns to 675 for type 13 but gives 674 for
  // type 8, where 295 is such a value. Type 6 passes through unchanged both ways.
  EXPECT_EQ(HalveForHighResType(13, 675), 337);
  EXPECT_EQ(DoubleForHighResType(13, 337), 675);
  EXPECT_EQ(DoubleForHighResType(13, 338), 676);
  EXPECT_EQ(DoubleForHighResType(13, 487), 975);
  EXPECT_EQ(DoubleForHighResType(8, 295), 591);
  EXPECT_EQ(DoubleForHighResType(8, 337), 674);
  EXPECT_EQ(HalveForHighResType(6, 5400), 5400);
  EXPECT_EQ(DoubleForHighResType(6, 337), 337);
}

}  // namespace
