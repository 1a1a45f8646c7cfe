/*
 * Owns GDI handles and creates the pens, bitmaps, brushes, fonts, palettes and regions behind
 * them. The creators pass a fresh handle to Adopt, which stores it if the object is empty and
 * deletes it otherwise, so an object must be emptied before it can be created again. Deletion runs
 * through DeleteObject, which first takes the handle out of the device context recorded in
 * m_selectedInto, preferring to put back the object kept in m_replaced. Stock objects are marked
 * by m_stock and are let go without being deleted.
 */
#include "CGdiObject.h"

#include "CDC.h"
#include "CString.h"
#include "Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// What takes an object's place in a device context when it must be deleted
// while still selected there.
HGDIOBJ StockReplacement(UINT type) {
  // Types not listed, such as bitmaps, get null, and the caller then selects nothing in their
  // place.
  switch (type) {
    case OBJ_PEN:
      return ::GetStockObject(BLACK_PEN);
    case OBJ_BRUSH:
      return ::GetStockObject(WHITE_BRUSH);
    case OBJ_FONT:
      return ::GetStockObject(SYSTEM_FONT);
    case OBJ_PAL:
      return ::GetStockObject(DEFAULT_PALETTE);
    default:
      return nullptr;
  }
}

}  // namespace

// The selection record moves with the handle, so the new owner does the deselecting, and the
// emptied source has nothing left to delete.
CGdiObject::CGdiObject(CGdiObject&& other) noexcept
    : m_hObject(std::exchange(other.m_hObject, nullptr)),
      m_stock(std::exchange(other.m_stock, false)),
      m_selectedInto(std::exchange(other.m_selectedInto, nullptr)),
      m_replaced(std::exchange(other.m_replaced, nullptr)) {}

CGdiObject& CGdiObject::operator=(CGdiObject&& other) noexcept {
  // Without this test a self-move would delete the very handle it is meant to keep.
  if (this != &other) {
    DeleteObject();
    m_hObject = std::exchange(other.m_hObject, nullptr);
    m_stock = std::exchange(other.m_stock, false);
    m_selectedInto = std::exchange(other.m_selectedInto, nullptr);
    m_replaced = std::exchange(other.m_replaced, nullptr);
  }
  return *this;
}

CGdiObject::~CGdiObject() { DeleteObject(); }

// On success the object owns the handle and will delete it. On FALSE, for a null handle or an
// object already in use, ownership stays with the caller.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (m_hObject || !object) return FALSE;
  m_hObject = object;
  m_stock = false;
  return TRUE;
}

// Hands the handle to the caller without deselecting or deleting it; if it is still selected in a
// device context, that is now the caller's concern.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  m_stock = false;
  m_selectedInto = nullptr;
  m_replaced = nullptr;
  return object;
}

// The system object already exists when this is called, so a refusal must delete it or the handle
// would leak. The object held before stays untouched.
BOOL CGdiObject::Adopt(HGDIOBJ created) {
  if (!created) return FALSE;
  if (m_hObject) {
    ::DeleteObject(created);
    return FALSE;
  }
  m_hObject = created;
  m_stock = false;
  return TRUE;
}

// GDI does not delete a pen, brush or font that is still selected in a device context, so the
// handle is replaced there first. This must run while m_hObject is still valid, because its type
// decides which current object to compare.
void CGdiObject::DeselectBeforeDeletion() {
  HDC dc = m_selectedInto;
  m_selectedInto = nullptr;
  if (!dc) return;
  const UINT type = ::GetObjectType(m_hObject);
  // A device context that is gone (or was never this object's) answers null.
  if (::GetCurrentObject(dc, type) != m_hObject) return;
  // The remembered object may have been deleted in the meantime; its type is checked again, and a
  // stock object of the same type steps in if it no longer fits.
  HGDIOBJ replacement = m_replaced && ::GetObjectType(m_replaced) == type ? m_replaced : StockReplacement(type);
  if (replacement) ::SelectObject(dc, replacement);
}

// Returns FALSE for an empty object. The handle is forgotten even when the system refuses the
// deletion, so the object can be used again either way.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL deleted = TRUE;
  if (!m_stock) {
    DeselectBeforeDeletion();
    deleted = ::DeleteObject(m_hObject);
  }
  m_hObject = nullptr;
  m_stock = false;
  m_replaced = nullptr;
  return deleted;
}

BOOL CGdiObject::CreateStockObject(int index) {
  if (m_hObject) return FALSE;
  m_hObject = ::GetStockObject(index);
  // An index the system does not know gives null, which leaves the object empty and returns FALSE.
  m_stock = m_hObject != nullptr;
  return m_stock;
}

int CGdiObject::GetObject(int size, void* buffer) const {
  return m_hObject ? ::GetObjectA(m_hObject, size, buffer) : 0;
}

// ---- Pens ----

CPen::CPen(int style, int width, COLORREF color) {
  if (!CreatePen(style, width, color)) AfxThrowResourceException();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Adopt(::CreatePen(style, width, color)); }

BOOL CPen::CreatePenIndirect(const LOGPEN* logPen) { return Adopt(::CreatePenIndirect(logPen)); }

// ---- Bitmaps ----

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEA(id)); }

BOOL CBitmap::LoadBitmap(const char* name) { return Adopt(::LoadBitmapA(AfxGetResourceHandle(), name)); }

// The flag keeps the bitmap in the resource's own colour format as a DIB section instead of
// converting it to the screen's; the zero sizes take the resource's actual size.
BOOL CBitmap::LoadDIBSection(UINT id) {
  return Adopt(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Adopt(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bitmap) { return Adopt(::CreateBitmapIndirect(bitmap)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height);
}

// A null device context is allowed here, and the CDC overload passes null on for a null pointer.
BOOL CBitmap::CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (dc) return Adopt(::CreateCompatibleBitmap(dc, width, height));
  // Without a device context, one compatible with the screen (a memory
  // device context would give a monochrome bitmap).
  HDC screen = ::GetDC(nullptr);
  BOOL made = Adopt(::CreateCompatibleBitmap(screen, width, height));
  ::ReleaseDC(nullptr, screen);
  return made;
}

BOOL CBitmap::CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                               DWORD offset) {
  void* pixels = nullptr;
  BOOL made = Adopt(::CreateDIBSection(dc, info, usage, &pixels, section, offset));
  // The pixel memory belongs to the bitmap and goes with it. If creation or adoption failed, the
  // caller gets null rather than a pointer into a deleted section.
  if (bits) *bits = made ? pixels : nullptr;
  return made;
}

// The system fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it returns
// the smaller size of a BITMAP, so comparing sizes tells them apart.
BOOL CBitmap::GetDIBSection(DIBSECTION* section) const {
  if (!m_hObject) return FALSE;
  return ::GetObjectA(m_hObject, sizeof(DIBSECTION), section) == int(sizeof(DIBSECTION));
}

CSize CBitmap::GetBitmapSize() const {
  BITMAP bitmap = {};
  if (!GetBitmap(&bitmap)) return CSize();
  return CSize(bitmap.bmWidth, bitmap.bmHeight);
}

// ---- Brushes ----

CBrush::CBrush(COLORREF color) {
  if (!CreateSolidBrush(color)) AfxThrowResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Adopt(::CreateSolidBrush(color)); }

BOOL CBrush::CreateHatchBrush(int index, COLORREF color) { return Adopt(::CreateHatchBrush(index, color)); }

BOOL CBrush::CreatePatternBrush(const CBitmap* bitmap) {
  return bitmap && bitmap->m_hObject && Adopt(::CreatePatternBrush(*bitmap));
}

BOOL CBrush::CreatePatternBrush(const BYTE rows[8]) {
  // Monochrome bitmap rows are padded to 16 bits.
  WORD words[8];
  // The row lands in the low byte, which comes first in memory: 0x81 becomes the word 0x0081,
  // stored as 81 00, and the second byte is the padding.
  for (int i = 0; i < 8; ++i) words[i] = rows[i];
  CBitmap pattern;
  if (!pattern.CreateBitmap(8, 8, 1, 1, words)) return FALSE;
  // The brush keeps its own copy of the pattern.
  return CreatePatternBrush(&pattern);
}

BOOL CBrush::CreateSysColorBrush(int index) {
  // System colour brushes belong to the system and must not be deleted: a
  // solid brush of the colour serves instead.
  return CreateSolidBrush(::GetSysColor(index));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush) { return Adopt(::CreateBrushIndirect(logBrush)); }

// ---- Fonts ----

BOOL CFont::CreateFontIndirect(const LOGFONTA* logFont) { return Adopt(::CreateFontIndirectA(logFont)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName) {
  return Adopt(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

// lfHeight carries tenths of a point here, not logical units; CreatePointFontIndirect converts it.
// The zeroed structure keeps a terminator after a name cut to LF_FACESIZE - 1 characters.
BOOL CFont::CreatePointFont(int pointTenths, const char* faceName, CDC* dc) {
  LOGFONTA logFont = {};
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfHeight = pointTenths;
  if (faceName) {
    strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
  }
  return CreatePointFontIndirect(&logFont, dc);
}

namespace {

// The screen's pixels per inch down the page: fixed for the process (the
// system's resolution is read once at its start), so asked once. Asking
// means a screen device context and a device query, about a dozen round
// trips to the window server under Wine, and panels make their fonts as
// they open.
int ScreenPixelsPerInchY() {
  static const int pixels = [] {
    HDC screen = ::GetDC(nullptr);
    const int value = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return value;
  }();
  return pixels;
}

}  // namespace

// At 96 pixels per inch, 90 tenths (9 points) give 96 * 90 / 720 = 12, so lfHeight becomes -12.
// MulDiv rounds to the nearest: 85 tenths give 11.33, hence 11. The caller's structure is not
// changed.
BOOL CFont::CreatePointFontIndirect(const LOGFONTA* logFont, CDC* dc) {
  // Tenths of a point to device pixels (1 point = 1/72 inch), then to the
  // device context's logical units (the screen's are its pixels); a
  // negative height asks for the character height rather than the cell
  // height.
  LOGFONTA scaled = *logFont;
  if (dc) {
    // Two points are converted and subtracted so that the origin of the device context's mapping
    // cancels out and only its scale remains.
    POINT points[2] = {{0, 0}, {0, ::MulDiv(::GetDeviceCaps(dc->m_hDC, LOGPIXELSY), logFont->lfHeight, 720)}};
    ::DPtoLP(dc->m_hDC, points, 2);
    scaled.lfHeight = -std::abs(points[1].y - points[0].y);
  } else {
    scaled.lfHeight = -std::abs(::MulDiv(ScreenPixelsPerInchY(), logFont->lfHeight, 720));
  }
  return CreateFontIndirect(&scaled);
}

// Builds a separate font from the source's description, with kKeep leaving the height or weight as
// it is; the source stays with its owner.
BOOL CFont::CreateCopyOf(HFONT source, LONG height, LONG weight) {
  LOGFONTA logFont = {};
  if (!source || ::GetObjectA(source, sizeof logFont, &logFont) != int(sizeof logFont)) return FALSE;
  if (height != kKeep) logFont.lfHeight = height;
  if (weight != kKeep) logFont.lfWeight = weight;
  return CreateFontIndirect(&logFont);
}

// ---- Palettes ----

BOOL CPalette::CreatePalette(const LOGPALETTE* logPalette) { return Adopt(::CreatePalette(logPalette)); }

BOOL CPalette::CreateHalftonePalette(HDC dc) { return Adopt(::CreateHalftonePalette(dc)); }

// For a palette, GetObject yields just a 16-bit entry count, not a structure.
int CPalette::GetEntryCount() const {
  WORD count = 0;
  return m_hObject && ::GetObjectA(m_hObject, sizeof count, &count) ? int(count) : 0;
}

// ---- Regions ----

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Adopt(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Adopt(::CreateRectRgnIndirect(rect)); }

BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  return Adopt(::CreateRoundRectRgn(left, top, right, bottom, ellipseWidth, ellipseHeight));
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  return Adopt(::CreateEllipticRgn(left, top, right, bottom));
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  return Adopt(::CreatePolygonRgn(points, count, fillMode));
}

BOOL CRgn::CreateFromData(const XFORM* transform, int byteCount, const RGNDATA* data) {
  return Adopt(::ExtCreateRegion(transform, DWORD(byteCount), data));
}

// CombineRgn writes into an existing region, so an empty one is made first; that step also refuses
// an object already in use. If the copy then fails, the object keeps the empty region.
BOOL CRgn::CreateCopyOf(const CRgn& source) {
  if (!source.m_hObject || !CreateRectRgn(0, 0, 0, 0)) return FALSE;
  return CopyRgn(&source) != ERROR;
}

// This object must already hold a region, which receives the result. The return value is the kind
// of region made, or ERROR; an empty result is NULLREGION and not a failure.
int CRgn::CombineRgn(const CRgn* first, const CRgn* second, int mode) {
  return ::CombineRgn(*this, first ? HRGN(*first) : nullptr, second ? HRGN(*second) : nullptr, mode);
}

// The source is dereferenced and must not be null; RGN_COPY ignores the second region.
int CRgn::CopyRgn(const CRgn* source) { return ::CombineRgn(*this, *source, nullptr, RGN_COPY); }
