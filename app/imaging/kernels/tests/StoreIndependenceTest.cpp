// Every engine stage on a record gives the same bytes whichever store
// holds it: the heap block, or a store that hands out one short-lived
// window at a time.
#include <gtest/gtest.h>

#include <functional>

#include "ColorCorrection.h"
#include "TestImages.h"
#include "ToneEngine.h"
#include "UnsharpMask.h"

namespace {

using Stage = std::function<bool(const ImageRef&)>;

CorrectionSettings Busy() {
  CorrectionSettings c;
  c.m_contrast = 30;
  c.m_brightness = -10;
  c.m_balanceBlue = 20;
  for (int i = 0; i < 256; ++i) c.m_toneA.table[kToneMaster][i] = (i * i) / 255;
  c.m_hue = 25;
  c.m_saturation = 40;
  c.m_lightness = -5;
  c.m_selective[kGroupRed] = {30, 0, -20, 10};
  c.m_selective[kGroupYellow] = {0, 15, 0, 0};
  return c;
}

TEST(StoreIndependence, EveryStageGivesTheSameBytes) {
  const CorrectionSettings c = Busy();
  ToneLut lut;
  BuildCorrectionLut(true, lut, 100, c);
  const std::pair<const char*, Stage> stages[] = {
      {"lut", [&](const ImageRef& r) { return ApplyLutToImage(r, r, lut); }},
      {"hue", [&](const ImageRef& r) { return ApplyHueSaturationToImage(r, r, c.m_hue, c.m_saturation, c.m_lightness, false); }},
      {"selective", [&](const ImageRef& r) { return ApplySelectiveColorToImage(r, c); }},
      {"unsharp", [&](const ImageRef& r) { return UnsharpMaskImage({150, 12, 2, 16}, r) == 1; }},
  };
  for (const int32_t type : {kImageRgb8, kImageRgb16, kImageBgr8, kImageBgr16, kImageGray8, kImageGray16})
    for (const bool bottomUp : {true, false})
      for (const auto& [name, stage] : stages) {
        test::RecordPair pair(type, 45, 38, bottomUp, uint32_t(type * 7 + bottomUp));
        ASSERT_TRUE(stage(pair.Heap())) << name << " " << type;
        ASSERT_TRUE(stage(pair.Windowed())) << name << " " << type;
        EXPECT_EQ(pair.windowed.Bytes(), pair.HeapBytes()) << name << " " << type << " " << bottomUp;
      }
}

TEST(StoreIndependence, SeparateSourceAndDestinationRecords) {
  const CorrectionSettings c = Busy();
  ToneLut lut;
  BuildCorrectionLut(true, lut, 100, c);
  for (const int32_t type : {kImageRgb16, kImageBgr8}) {
    // Source bottom-up in the windowed store, destination top-down on the
    // heap: the picture keeps its orientation.
    test::RecordPair source(type, 30, 20, true, 11), reference(type, 30, 20, true, 11);
    const ImageLayout topDown = ImageLayout::Make(type, 30, 20, false, false);
    CHeapBuffer destination(topDown.ImageBytes());
    const ImageRef out{&destination, topDown};
    ASSERT_TRUE(ApplyLutToImage(source.Windowed(), out, lut));
    ASSERT_TRUE(ApplyLutToImage(reference.Heap(), reference.Heap(), lut));
    ASSERT_TRUE(ApplyHueSaturationToImage(out, out, 10, 10, 10, false));
    ASSERT_TRUE(ApplyHueSaturationToImage(reference.Heap(), reference.Heap(), 10, 10, 10, false));
    for (int32_t y = 0; y < 20; ++y)
      EXPECT_TRUE(std::equal(out.Row(y), out.Row(y) + topDown.PixelBytes(), reference.Heap().Row(y))) << y;
    // The source record itself is not written.
    EXPECT_EQ(source.windowed.Bytes(), source.bytes);
  }
  // Geometry that differs is refused.
  test::RecordPair a(kImageRgb8, 10, 10, true, 1), b(kImageRgb8, 10, 11, true, 1);
  EXPECT_FALSE(ApplyLutToImage(a.Heap(), b.Heap(), lut));
}

}  // namespace
