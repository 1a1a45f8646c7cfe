// Scope guards of the windows: each undoes in its destructor what its
// constructor changed. Declare the drawing object before the guard that
// selects it, so the guard puts the previous object back before the drawing
// object is deleted.
#pragma once

#include "CDC.h"
#include "CGdiObject.h"

#include <windows.h>

class CWnd;

// Selects a drawing object (pen, brush, font, bitmap) and selects the
// previous one back. A null or empty object selects nothing.
class CGdiObjectSelector {
public:
  CGdiObjectSelector(CDC* dc, CGdiObject* object);
  CGdiObjectSelector(const CGdiObjectSelector&) = delete;
  CGdiObjectSelector& operator=(const CGdiObjectSelector&) = delete;
  ~CGdiObjectSelector();

private:
  HDC m_dc;
  HGDIOBJ m_previous = nullptr;
};

// The same for a pen.
class CPenSelector : public CGdiObjectSelector {
public:
  CPenSelector(CDC* dc, CPen* pen) : CGdiObjectSelector(dc, pen) {}
};

// Selects a drawing object by its handle and the previous handle back.
class CGdiHandleSelector {
public:
  CGdiHandleSelector(HDC dc, HGDIOBJ object);
  CGdiHandleSelector(const CGdiHandleSelector&) = delete;
  CGdiHandleSelector& operator=(const CGdiHandleSelector&) = delete;
  ~CGdiHandleSelector();

private:
  HDC m_dc;
  HGDIOBJ m_previous = nullptr;
};

// Selects a bitmap's handle, except into a metafile (which records no
// bitmap selection), and the previous one back.
class CBitmapSelector {
public:
  CBitmapSelector(CDC* dc, HBITMAP bitmap);
  CBitmapSelector(const CBitmapSelector&) = delete;
  CBitmapSelector& operator=(const CBitmapSelector&) = delete;
  ~CBitmapSelector();

private:
  HDC m_dc;
  HGDIOBJ m_previous = nullptr;
};

// Selects a palette (in the background when asked) and realises it when
// asked, on a device that has palettes (RASTERCAPS has RC_PALETTE) and is no
// metafile; the previous palette is selected back.
class CPaletteSelector {
public:
  CPaletteSelector(CDC* dc, CPalette* palette, BOOL background, BOOL realize);
  CPaletteSelector(const CPaletteSelector&) = delete;
  CPaletteSelector& operator=(const CPaletteSelector&) = delete;
  ~CPaletteSelector();

private:
  HDC m_dc;
  HPALETTE m_previous = nullptr;
  BOOL m_background;
};

// Combines a rectangle or a region with the clip region by the mode
// (RGN_AND, RGN_COPY, ...); both are in device units, as clip regions are
// (CScaledClipRegion takes logical units). The end puts back the clip region that was
// there before, which for a device context without one removes clipping.
class CClipRegionScope {
public:
  CClipRegionScope(CDC* dc, const RECT& rect, int mode = RGN_AND);
  CClipRegionScope(CDC* dc, const CRgn* region, int mode = RGN_AND);
  CClipRegionScope(const CClipRegionScope&) = delete;
  CClipRegionScope& operator=(const CClipRegionScope&) = delete;
  ~CClipRegionScope();

private:
  void SaveCurrent();

  CDC* m_dc;
  CRgn m_saved;  // empty when there was no clip region
};

// A region given in logical units, scaled into device units for the clip
// region (a printer or print preview whose logical units are not pixels):
// the region's box in logical units and in device units (LPtoDP) give the
// scale and the offset; the rebuilt region is combined by the mode. A
// region without data clips nothing. The end removes the clip region.
class CScaledClipRegion {
public:
  CScaledClipRegion(CDC* dc, const CRgn* logicalRegion, int mode = RGN_AND);
  CScaledClipRegion(const CScaledClipRegion&) = delete;
  CScaledClipRegion& operator=(const CScaledClipRegion&) = delete;
  ~CScaledClipRegion();

private:
  CDC* m_dc;
  bool m_selected = false;
};

// Drawing off screen: a memory device context compatible with the target
// and a bitmap of the rectangle's size, whose window origin is the
// rectangle's top-left, so drawing uses the target's coordinates. The end
// copies the rectangle onto the target at the same place.
class COffscreenDC {
public:
  COffscreenDC(CDC* target, const RECT& rect);
  COffscreenDC(const COffscreenDC&) = delete;
  COffscreenDC& operator=(const COffscreenDC&) = delete;
  ~COffscreenDC();

  // The off-screen device context (the target itself when no memory could
  // be had, so drawing still reaches the screen).
  CDC* GetDC() { return m_ready ? &m_memory : m_target; }

private:
  CDC* m_target;
  CRect m_rect;
  CBitmap m_bitmap;  // deleted after the device context lets go of it
  CCreatedDC m_memory;
  HGDIOBJ m_previous = nullptr;
  bool m_ready = false;
};

// Stops a window timer for a while: the end sets it again with the same id
// and period.
class CTimerPause {
public:
  CTimerPause(CWnd* window, UINT_PTR id, UINT periodMs);
  CTimerPause(const CTimerPause&) = delete;
  CTimerPause& operator=(const CTimerPause&) = delete;
  ~CTimerPause();

private:
  HWND m_window;
  UINT_PTR m_id;
  UINT m_periodMs;
};
