// Drawing objects: pens, brushes, fonts, bitmaps, palettes and regions.
//
// Each object owns its handle: the destructor (or DeleteObject) deletes it.
// Attach adopts a handle made elsewhere (a DIB section from LoadImage or
// CreateDIBSection); Detach gives it back to the caller, who deletes it.
// An object that a CDC selected last and that is still selected in that
// device context when it is deleted is first replaced there by what the
// device context held before (or a stock object), so deleting it neither
// fails nor leaves a selected, undeletable handle behind.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "Geometry.h"

#include <windows.h>

#include <climits>
#include <cstddef>

class CDC;

class CGdiObject : public CObject {
public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  CGdiObject(CGdiObject&& other) noexcept;
  CGdiObject& operator=(CGdiObject&& other) noexcept;
  ~CGdiObject() override;

  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  // Takes over a handle made elsewhere; FALSE (and nothing taken) when the
  // object already holds one or the handle is null.
  BOOL Attach(HGDIOBJ object);
  // Gives the handle up without deleting it.
  HGDIOBJ Detach();
  // Deletes the handle; FALSE when there is none or the system refuses.
  BOOL DeleteObject();
  // A stock object of the system (never deleted).
  BOOL CreateStockObject(int index);

  // The object's description (LOGPEN, LOGBRUSH, LOGFONT, BITMAP, ...).
  int GetObject(int size, void* buffer) const;
  // OBJ_PEN, OBJ_BRUSH, ...; 0 without a handle.
  UINT GetObjectType() const { return m_hObject ? ::GetObjectType(m_hObject) : 0; }

protected:
  // Holds the new handle, or reports a failed creation. FALSE when the
  // object already held a handle (it is kept; the new one is deleted).
  BOOL Adopt(HGDIOBJ created);

private:
  friend class CDC;
  // Set by CDC::SelectObject: where the object was selected last and what
  // it replaced there.
  void NoteSelection(HDC dc, HGDIOBJ previous) {
    m_selectedInto = dc;
    m_replaced = previous;
  }
  void DeselectBeforeDeletion();

  bool m_stock = false;
  HDC m_selectedInto = nullptr;
  HGDIOBJ m_replaced = nullptr;
};

class CPen : public CGdiObject {
public:
  CPen() = default;
  // Raises CResourceException when the system refuses the pen.
  CPen(int style, int width, COLORREF color);
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }

  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN* logPen);
  int GetLogPen(LOGPEN* logPen) const { return GetObject(sizeof(LOGPEN), logPen); }
};

class CBitmap : public CGdiObject {
public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }

  // A bitmap resource of the resource module (AfxGetResourceHandle), made
  // compatible with the display.
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(const char* name);
  // The same resource as a DIB section, its pixels readable through GetDIBSection.
  BOOL LoadDIBSection(UINT id);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateBitmapIndirect(const BITMAP* bitmap);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateCompatibleBitmap(HDC dc, int width, int height);
  BOOL CreateCompatibleBitmap(std::nullptr_t, int width, int height) {
    return CreateCompatibleBitmap(HDC(nullptr), width, height);
  }
  // A DIB section; *bits (when given) receives its pixels.
  BOOL CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section = nullptr,
                        DWORD offset = 0);

  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  // FALSE for a device bitmap (or no bitmap).
  BOOL GetDIBSection(DIBSECTION* section) const;
  CSize GetBitmapSize() const;
  DWORD SetBitmapBits(DWORD count, const void* bits) { return ::SetBitmapBits(*this, count, bits); }
  DWORD GetBitmapBits(DWORD count, void* bits) const { return ::GetBitmapBits(*this, LONG(count), bits); }
};

class CBrush : public CGdiObject {
public:
  CBrush() = default;
  // A solid brush; raises CResourceException when the system refuses it.
  explicit CBrush(COLORREF color);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }

  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateHatchBrush(int index, COLORREF color);
  // A brush that repeats the bitmap (8 x 8 pixels for the classic patterns;
  // a monochrome one paints its 0 bits in the text colour and its 1 bits in
  // the background colour of the device context).
  BOOL CreatePatternBrush(const CBitmap* bitmap);
  // An 8 x 8 monochrome pattern, one byte per row, top row first (bit 7 is
  // the leftmost pixel).
  BOOL CreatePatternBrush(const BYTE rows[8]);
  BOOL CreateSysColorBrush(int index);
  BOOL CreateBrushIndirect(const LOGBRUSH* logBrush);
  int GetLogBrush(LOGBRUSH* logBrush) const { return GetObject(sizeof(LOGBRUSH), logBrush); }
};

class CFont : public CGdiObject {
public:
  // For CreateCopyOf: the source font's own value.
  static constexpr LONG kKeep = LONG_MIN;

  operator HFONT() const { return static_cast<HFONT>(m_hObject); }

  BOOL CreateFontIndirect(const LOGFONTA* logFont);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char* faceName);
  // A font of the given size in tenths of a point: its character height is
  // pointTenths / 720 of an inch in the device's pixels (LOGPIXELSY), in the
  // logical units of dc (the screen when dc is null).
  BOOL CreatePointFont(int pointTenths, const char* faceName, CDC* dc = nullptr);
  // As CreatePointFont, with logFont->lfHeight in tenths of a point.
  BOOL CreatePointFontIndirect(const LOGFONTA* logFont, CDC* dc = nullptr);
  // The source font (a window's WM_GETFONT font) with another height and/or
  // weight; kKeep keeps the source's value. FALSE when the source is no font.
  BOOL CreateCopyOf(HFONT source, LONG height = kKeep, LONG weight = kKeep);
  int GetLogFont(LOGFONTA* logFont) const { return GetObject(sizeof(LOGFONTA), logFont); }
};

class CPalette : public CGdiObject {
public:
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }

  BOOL CreatePalette(const LOGPALETTE* logPalette);
  BOOL CreateHalftonePalette(HDC dc);
  int GetEntryCount() const;
  UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
    return ::GetPaletteEntries(*this, start, count, entries);
  }
  UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries) {
    return ::SetPaletteEntries(*this, start, count, entries);
  }
  UINT GetNearestPaletteIndex(COLORREF color) const { return ::GetNearestPaletteIndex(*this, color); }
  BOOL ResizePalette(UINT entries) { return ::ResizePalette(*this, entries); }
  BOOL AnimatePalette(UINT start, UINT count, const PALETTEENTRY* entries) {
    return ::AnimatePalette(*this, start, count, entries);
  }
};

class CRgn : public CGdiObject {
public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }

  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* rect);
  // Corners rounded by an ellipse of the given width and height.
  BOOL CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
  BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
  BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
  // A region from its data (GetRegionData), transformed when a transform is given.
  BOOL CreateFromData(const XFORM* transform, int byteCount, const RGNDATA* data);
  // A copy of another region.
  BOOL CreateCopyOf(const CRgn& source);

  // Region results: NULLREGION, SIMPLEREGION, COMPLEXREGION, or ERROR.
  int CombineRgn(const CRgn* first, const CRgn* second, int mode);
  int CopyRgn(const CRgn* source);
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  void SetRectRgn(int left, int top, int right, int bottom) { ::SetRectRgn(*this, left, top, right, bottom); }
  int GetRgnBox(RECT* box) const { return ::GetRgnBox(*this, box); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL RectInRegion(const RECT* rect) const { return ::RectInRegion(*this, rect); }
  BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
  // The region's data; with a null buffer the size it needs.
  int GetRegionData(RGNDATA* data, int byteCount) const {
    return int(::GetRegionData(*this, DWORD(byteCount), data));
  }
};
