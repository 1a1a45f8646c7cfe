/*
 * Brings the pixel kernels to the program's bitmaps and image records. A CDib goes in as a view of
 * its 24-bit pixels, a CImageData as what its Ref() gives, and the kernels do the arithmetic on
 * those. A bitmap of another depth becomes an empty view, so the kernels, not the functions here,
 * decide what happens with it. The unsharp mask on a CDib differs: it takes the destination's
 * stored rows and checks the depth itself.
 */
#include "CorrectionEngine.h"

namespace {

// The wait cursor for the length of a measurement.
class CWaitCursorScope {
public:
  // SetCursor hands back the cursor it replaces, which is kept so that the destructor can put it
  // back.
  CWaitCursorScope() : m_previous(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514) /* IDC_WAIT */))) {}
  // A copy would restore the old cursor a second time, at the end of its own scope.
  CWaitCursorScope(const CWaitCursorScope&) = delete;
  CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
  ~CWaitCursorScope() { SetCursor(m_previous); }

private:
  HCURSOR m_previous;
};

// The 24-bit pixels of a bitmap, rows from the top; empty for any other
// bitmap.
PixelBuffer Bgr24(const CDib& bitmap) {
  // Rows from the top let a bottom-up and a top-down bitmap line up row by row; the stride is
  // negative for a bottom-up one. A device bitmap gives an empty view even at 24 bits.
  return bitmap.GetBitCount() == 24 ? bitmap.TopDownView() : PixelBuffer{};
}

}  // namespace

void ApplyLutToDib(const CDib& source, CDib& destination, const ToneLut& lut, BOOL marking) {
  ApplyLutToBgr24(Bgr24(source), Bgr24(destination), lut, marking != FALSE);
}

void ApplyBccToDib(const CDib& source, CDib& destination, int32_t balanceRed, int32_t balanceGreen,
                   int32_t balanceBlue, int32_t contrast, int32_t brightness, int32_t pivot, BOOL marking) {
  ApplyBccToBgr24(Bgr24(source), Bgr24(destination), balanceRed, balanceGreen, balanceBlue, contrast, brightness,
                  pivot, marking != FALSE);
}

BOOL ApplyLutToImage(CImageData& source, CImageData& destination, const ToneLut& lut) {
  // The Ref() arguments select the kernel's overload of the same name, so this is no call to
  // itself.
  return ApplyLutToImage(source.Ref(), destination.Ref(), lut);
}

void ApplyCorrectionToDib(BOOL colour, const CDib& source, CDib& destination, int32_t pivot,
                          const CCorrection& correction) {
  ApplyCorrectionToBgr24(colour != FALSE, Bgr24(source), Bgr24(destination), pivot, correction);
}

int32_t AverageLuminance(const CDib& bitmap) { return AverageLuminance(Bgr24(bitmap)); }

void AutoContrast(const CDib& bitmap, int32_t pivot, CCorrection& correction) {
  AutoContrast(Bgr24(bitmap), pivot, correction);
}

void ApplyHueSaturationToDib(const CDib& source, CDib& destination, int32_t hue, int32_t saturation,
                             int32_t lightness, BOOL marking) {
  ApplyHueSaturationToBgr24(Bgr24(source), Bgr24(destination), hue, saturation, lightness, marking != FALSE);
}

BOOL ApplyHueSaturationToImage(CImageData& source, CImageData& destination, int32_t hue, int32_t saturation,
                               int32_t lightness, BOOL marking) {
  return ApplyHueSaturationToImage(source.Ref(), destination.Ref(), hue, saturation, lightness, marking != FALSE);
}

void AutoSaturation(const CDib& bitmap, int32_t pivot, CCorrection& correction) {
  // Lives until the kernel returns or throws, so the old cursor comes back either way.
  CWaitCursorScope wait;
  AutoSaturation(Bgr24(bitmap), pivot, correction);
}

BOOL ApplySelectiveColorToImage(CImageData& image, const CCorrection& correction) {
  return ApplySelectiveColorToImage(image.Ref(), correction);
}

int ApplyUnsharpMaskToDib(const CDib&, CDib& destination, int32_t amount, int32_t radius, int32_t threshold,
                          int32_t minimumLevel) {
  // The stride is passed on as a size_t, so the view must have a positive one; StoredView gives
  // that for both row orders, TopDownView does not.
  const PixelBuffer pixels = destination.StoredView();
  // Tested before the bitmap: with nothing to sharpen the result is 1 even for an empty or 8-bit
  // destination.
  if (amount < 1) return 1;
  if (pixels.IsEmpty() || destination.GetBitCount() != 24) return 0;
  return UnsharpMaskBuffer({amount, radius, threshold, minimumLevel}, pixels.pixels, pixels.width, pixels.height,
                           size_t(pixels.stride), 3, 8);
}

int UnsharpMaskImage(const UnsharpParams& params, CImageData& image) { return UnsharpMaskImage(params, image.Ref()); }

int ApplyUnsharpMaskToImage(CImageData& source, CImageData& destination, int32_t amount, int32_t radius,
                            int32_t threshold, int32_t minimumLevel) {
  // With one record as both source and destination there is nothing to copy; a failed copy gives 0
  // before any sharpening.
  if (&source != &destination && !source.CopyPixelsTo(destination)) return 0;
  return UnsharpMaskImage({amount, radius, threshold, minimumLevel}, destination.Ref());
}
