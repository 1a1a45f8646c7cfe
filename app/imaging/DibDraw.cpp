// Drawing bitmaps: plain and stretched copies, resampled drawing, and the
// dithered copies that palette displays need.
#include <algorithm>

#include "Dib.h"
#include "DibInternal.h"
#include "GdiGuards.h"

namespace {


// Colour depth is the product of both values: a device with 4 planes of 1 bit each has 4 bits.
int32_t DisplayBits(HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES); }

}  // namespace

// True for a DIB section deeper than a display of at most 8 bits: a 24-bit section on an 8-bit
// display qualifies, an 8-bit one there does not.
BOOL CDib::DrawsDithered(int32_t displayBits, BOOL noDither) const {
  return IsDibSection() && !noDither && displayBits <= 8 && displayBits < GetBitCount();
}

BOOL CDib::Draw(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip, BOOL noDither) const {
  if (!IsValid() || !dc) return FALSE;
  if (DrawsDithered(DisplayBits(dc), noDither)) return DrawDithered(dc, sourceRect, destination, clip, 0);
  CSavedDC saved(dc);
  // Only palette devices need this. The palette must be selected before RealizePalette can map its
  // entries to the system palette, and both must come before the copy.
  if (m_palette && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    SelectPalette(dc, *m_palette, FALSE);
    RealizePalette(dc);
  }
  // RGN_AND intersects with the clipping already set in dc, so the region can narrow the drawn
  // area but not widen it.
  if (clip) ExtSelectClipRgn(dc, clip, RGN_AND);
  CMemoryDC memory(dc);
  SelectObject(memory, m_hObject);
  const SIZE size = GetSize();
  if (size.cx == RectWidth(destination) && size.cy == RectHeight(destination))
    return BitBlt(dc, destination.left, destination.top, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  // Drops surplus rows and columns when shrinking; the default mode would combine them with their
  // neighbours by AND and darken colour pictures.
  SetStretchBltMode(dc, COLORONCOLOR);
  return StretchBlt(dc, destination.left, destination.top, RectWidth(destination), RectHeight(destination), memory,
                    sourceRect.left, sourceRect.top, RectWidth(sourceRect), RectHeight(sourceRect), SRCCOPY);
}

BOOL CDib::DrawAt(HDC dc, const RECT& destination, HRGN clip, BOOL noDither) const {
  const SIZE size = GetSize();
  return Draw(dc, {0, 0, size.cx, size.cy}, destination, clip, noDither);
}

BOOL CDib::DrawResampled(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip,
                         DibResampling how) const {
  // Bicubic is let through for a bitmap that is no DIB section, but the test below then sends it
  // to the plain Draw; other methods fail for it.
  if (how != DibResampling::kMainBicubic && !IsDibSection()) return FALSE;
  const SIZE size = GetSize();
  if (IsDibSection() && GetBitCount() == 24 && (size.cx != RectWidth(destination) || size.cy != RectHeight(destination))) {
    CDib resampled;
    // The source rectangle is used up here, so the Draw that follows takes the result from 0,0 at
    // the destination's size.
    if (!resampled.CreateResampledWith(*this, destination, sourceRect, how)) return FALSE;
    return resampled.Draw(dc, {0, 0, RectWidth(destination), RectHeight(destination)}, destination, clip, FALSE);
  }
  return Draw(dc, sourceRect, destination, clip, FALSE);
}

// This bitmap supplies only the width and height to paint; the pixels come from the banner
// resource.
BOOL CDib::PaintBannerBitmap(HDC dc, UINT bannerId) const {
  if (!IsValid() || !dc) return FALSE;
  CDib banner;
  if (!banner.LoadFromResource(bannerId)) return FALSE;
  const SIZE size = GetSize();
  CMemoryDC memory(dc);
  SelectObject(memory, banner.m_hObject);
  return BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
}

// Scales the visible part first and dithers afterwards, so the dither pattern is made at its final
// size. A depth of 0 means the depth of dc; StretchFrom passes its target bitmap's depth instead.
BOOL CDib::DrawDithered(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip, int32_t depth) const {
  if (!IsValid() || !dc) return FALSE;
  RECT box{}, visible{};
  // Nothing visible counts as success, not as a failure to draw.
  if (GetClipBox(dc, &box) == ERROR || !IntersectRect(&visible, &destination, &box)) return TRUE;
  // 64-bit values keep the products below from overflowing, and the next test keeps the divisors
  // above zero.
  const int64_t dw = RectWidth(destination), dh = RectHeight(destination);
  if (dw <= 0 || dh <= 0) return TRUE;
  // Each edge moves by its clipped distance times source size over destination size. With source
  // 0..200 drawn to 0..100 and 25..75 visible, left is 0 + 25 * 200 / 100 = 50 and right is 200 -
  // 25 * 200 / 100 = 150.
  const int64_t sw = RectWidth(sourceRect), sh = RectHeight(sourceRect);
  // The part of the source that lands in the visible rectangle.
  const RECT part{LONG(sourceRect.left + (visible.left - destination.left) * sw / dw),
                  LONG(sourceRect.top + (visible.top - destination.top) * sh / dh),
                  LONG(sourceRect.right + (visible.right - destination.right) * sw / dw),
                  LONG(sourceRect.bottom + (visible.bottom - destination.bottom) * sh / dh)};
  CDib copy;
  if (!copy.CopyFromRect(*this, {0, 0, RectWidth(visible), RectHeight(visible)}, part, 0, TRUE)) return FALSE;
  const int32_t bits = depth ? depth : DisplayBits(dc);
  CDib dithered;
  // Two conversions exist: 24-bit to 8-bit, and to 1-bit. Other pairs of depths return FALSE with
  // nothing drawn.
  if (GetBitCount() == 24 && bits == 8) {
    if (!dithered.DitherToStandardPalette(copy)) return FALSE;
  } else if (bits == 1) {
    if (!dithered.DitherToMonochrome(copy)) return FALSE;
  } else {
    return FALSE;
  }
  // The final TRUE turns dithering off, so Draw copies the result instead of calling back into
  // this method.
  return dithered.Draw(dc, {0, 0, RectWidth(visible), RectHeight(visible)}, visible, clip, TRUE);
}

BOOL CDib::StretchFrom(const CDib& source, const RECT& destination, const RECT& sourceRect, HRGN clip,
                       BOOL noDither) {
  // Source and target must differ, because GDI allows a bitmap to be selected into only one device
  // context at a time.
  if (!IsValid() || !source.IsValid() || &source == this) return FALSE;
  BOOL ok;
  {
    CMemoryDC memory;
    SelectObject(memory, m_hObject);
    // Done before the clip region is selected, so the whole destination rectangle turns white,
    // including what the clip then keeps the picture out of.
    FillRect(memory, &destination, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (clip) SelectClipRgn(memory, clip);
    // Only a deep source going into a palette bitmap is dithered (error
    // diffusion): the system would map each pixel to its nearest palette
    // colour and band smooth tones. A palette source is copied into any
    // depth by the system: a deeper bitmap holds each of its colours exactly,
    // so dithering it would only add noise.
    if (!noDither && GetBitCount() <= 8 && source.GetBitCount() > 8) {
      ok = source.DrawDithered(memory, sourceRect, destination, clip, GetBitCount());
    } else {
      CMemoryDC from;
      SelectObject(from, source.m_hObject);
      if (RectWidth(destination) == RectWidth(sourceRect) && RectHeight(destination) == RectHeight(sourceRect)) {
        ok = BitBlt(memory, destination.left, destination.top, RectWidth(destination), RectHeight(destination), from,
                    sourceRect.left, sourceRect.top, SRCCOPY);
      } else {
        SetStretchBltMode(memory, COLORONCOLOR);
        ok = StretchBlt(memory, destination.left, destination.top, RectWidth(destination), RectHeight(destination), from,
                        sourceRect.left, sourceRect.top, RectWidth(sourceRect), RectHeight(sourceRect), SRCCOPY);
        // If the stretch fails, an unscaled copy from the source rectangle's top left corner is
        // tried, and its result is the one returned.
        if (!ok)
          ok = BitBlt(memory, destination.left, destination.top, RectWidth(destination), RectHeight(destination), from,
                      sourceRect.left, sourceRect.top, SRCCOPY);
      }
    }
  }
  // GDI may batch drawing calls; this finishes them before anyone reads the section's pixels
  // directly through memory.
  GdiFlush();
  return ok;
}
