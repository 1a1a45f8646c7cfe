/*
 * Wraps GDI calls on the device context in m_hDC and pairs each way of obtaining a context with
 * its own release. Selections are also noted in the selected object, while the mapping methods
 * pass straight through and return the previous setting. Paint, client and window contexts are
 * obtained and saved in the constructor, then restored and released in the destructor. Created and
 * metafile contexts hold one handle at a time and give it up through Detach before it is deleted
 * or closed.
 */
#include "CDC.h"

#include "CWnd.h"

#include <algorithm>

namespace {

// A null window becomes a null handle, which GetDC and GetWindowDC take to mean the whole screen.
HWND WindowOf(CWnd* window) { return window ? window->m_hWnd : nullptr; }

}  // namespace

bool CDC::IsMetafile() const {
  DWORD type = GetObjectType();
  return type == OBJ_METADC || type == OBJ_ENHMETADC;
}

HGDIOBJ CDC::SelectNoted(CGdiObject* object) {
  if (!object || !object->m_hObject) return nullptr;
  HGDIOBJ previous = ::SelectObject(m_hDC, object->m_hObject);
  // GDI reports failure as null, or as HGDI_ERROR for regions. Neither can be selected back later,
  // so neither is noted.
  if (!previous || previous == HGDI_ERROR) return nullptr;
  object->NoteSelection(m_hDC, previous);
  return previous;
}

HPEN CDC::SelectObject(CPen* pen) { return static_cast<HPEN>(SelectNoted(pen)); }
HBRUSH CDC::SelectObject(CBrush* brush) { return static_cast<HBRUSH>(SelectNoted(brush)); }
HFONT CDC::SelectObject(CFont* font) { return static_cast<HFONT>(SelectNoted(font)); }
HBITMAP CDC::SelectObject(CBitmap* bitmap) { return static_cast<HBITMAP>(SelectNoted(bitmap)); }

// Palettes need their own GDI call, as the general SelectObject does not take them. The palette is
// only selected here; realizing it is left to the caller.
HPALETTE CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  if (!palette || !palette->m_hObject) return nullptr;
  HPALETTE previous = ::SelectPalette(m_hDC, *palette, forceBackground);
  if (previous) palette->NoteSelection(m_hDC, previous);
  return previous;
}

CPoint CDC::SetBrushOrg(int x, int y) {
  // Starts at zero, so a failed call returns 0,0, which looks the same as a real origin of 0,0.
  // The other origin and extent methods work the same way.
  POINT previous = {};
  ::SetBrushOrgEx(m_hDC, x, y, &previous);
  return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT previous = {};
  ::SetWindowOrgEx(m_hDC, x, y, &previous);
  return previous;
}

CPoint CDC::GetWindowOrg() const {
  POINT origin = {};
  ::GetWindowOrgEx(m_hDC, &origin);
  return origin;
}

CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  POINT previous = {};
  ::OffsetWindowOrgEx(m_hDC, dx, dy, &previous);
  return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  POINT previous = {};
  ::SetViewportOrgEx(m_hDC, x, y, &previous);
  return previous;
}

CPoint CDC::GetViewportOrg() const {
  POINT origin = {};
  ::GetViewportOrgEx(m_hDC, &origin);
  return origin;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT previous = {};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &previous);
  return previous;
}

CSize CDC::SetWindowExt(int cx, int cy) {
  SIZE previous = {};
  ::SetWindowExtEx(m_hDC, cx, cy, &previous);
  return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
  SIZE previous = {};
  ::SetViewportExtEx(m_hDC, cx, cy, &previous);
  return previous;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT previous = {};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  // An opaque text output of nothing fills the rectangle with the background
  // colour: the fastest solid fill, and no brush to make.
  COLORREF previous = ::SetBkColor(m_hDC, color);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, previous);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
  // Right and bottom lie just outside the fill: x = 10 with width 5 gives right = 15 and colours
  // columns 10 to 14.
  RECT rect = {x, y, x + width, y + height};
  FillSolidRect(&rect, color);
}

void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight) {
  // The bottom-right colour owns the two corners where the edges meet.
  FillSolidRect(x, y, width - 1, 1, topLeft);
  FillSolidRect(x, y, 1, height - 1, topLeft);
  // For a 10 by 6 frame at 0,0 the top edge covers columns 0 to 8 and the left edge rows 0 to 4.
  // This column at x = 9 and the row at y = 5 run full length and take the corners 9,0 and 0,5.
  FillSolidRect(x + width - 1, y, 1, height, bottomRight);
  FillSolidRect(x, y + height - 1, width, 1, bottomRight);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

int CDC::DrawText(const char* text, int count, RECT* rect, UINT format) {
  // DT_MODIFYSTRING would let GDI write an ellipsis into the caller's const text, so the flag is
  // always removed.
  return ::DrawTextA(m_hDC, text, count, rect, format & ~UINT(DT_MODIFYSTRING));
}

int CDC::DrawTextEx(const char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
  // The cast is sound only because DT_MODIFYSTRING is masked out here too.
  return ::DrawTextExA(m_hDC, const_cast<char*>(text), count, rect, format & ~UINT(DT_MODIFYSTRING), params);
}

CSize CDC::GetTextExtent(const char* text, int count) const {
  SIZE size = {};
  ::GetTextExtentPoint32A(m_hDC, text, count, &size);
  return size;
}

// Asks the driver by escape first and falls back on the device capabilities. A size of 0 by 0
// means that neither knows a physical sheet.
CSize CDC::GetPhysicalPageSize() const {
  POINT size = {0, 0};
  int query = GETPHYSPAGESIZE;
  // Some drivers claim the escape and answer nothing.
  if (::Escape(m_hDC, QUERYESCSUPPORT, sizeof query, reinterpret_cast<const char*>(&query), nullptr) > 0 &&
      ::Escape(m_hDC, GETPHYSPAGESIZE, 0, nullptr, &size) > 0 && size.x > 0 && size.y > 0) {
    return CSize(size.x, size.y);
  }
  return CSize(std::max(0, GetDeviceCaps(PHYSICALWIDTH)), std::max(0, GetDeviceCaps(PHYSICALHEIGHT)));
}

BOOL CDC::GetPrintingOffset(POINT* offset) const {
  // The -1 start values expose a driver that reports success but writes nothing. An answer of 0,0
  // counts only if the device also reports a physical width.
  POINT answer = {-1, -1};
  int query = GETPRINTINGOFFSET;
  if (::Escape(m_hDC, QUERYESCSUPPORT, sizeof query, reinterpret_cast<const char*>(&query), nullptr) > 0 &&
      ::Escape(m_hDC, GETPRINTINGOFFSET, 0, nullptr, &answer) > 0 && answer.x >= 0 && answer.y >= 0 &&
      (answer.x > 0 || answer.y > 0 || GetDeviceCaps(PHYSICALWIDTH) > 0)) {
    *offset = answer;
    return TRUE;
  }
  // Without a physical sheet there is no offset on it either.
  if (GetDeviceCaps(PHYSICALWIDTH) <= 0 || GetDeviceCaps(PHYSICALHEIGHT) <= 0) return FALSE;
  offset->x = GetDeviceCaps(PHYSICALOFFSETX);
  offset->y = GetDeviceCaps(PHYSICALOFFSETY);
  return TRUE;
}

BOOL CDC::DevicePixelsToMillimetres(SIZE pixels, SIZE* millimetres) const {
  const int horizontalPixels = GetDeviceCaps(HORZRES);
  const int verticalPixels = GetDeviceCaps(VERTRES);
  if (horizontalPixels <= 0 || verticalPixels <= 0) return FALSE;
  // The product is taken in 64 bits so that large pixel counts cannot overflow, and the division
  // drops the fraction: 1201 pixels on a device 4800 pixels and 200 mm wide give 50 mm.
  millimetres->cx = LONG(LONGLONG(pixels.cx) * GetDeviceCaps(HORZSIZE) / horizontalPixels);
  millimetres->cy = LONG(LONGLONG(pixels.cy) * GetDeviceCaps(VERTSIZE) / verticalPixels);
  return TRUE;
}

// ---- Owning device contexts ----

CPaintDC::CPaintDC(CWnd* window) : CPaintDC(WindowOf(window)) {}

CPaintDC::CPaintDC(HWND window) : m_window(window) {
  m_hDC = ::BeginPaint(window, &m_ps);
  // The saved state lets the destructor deselect whatever was selected since, before the context
  // goes back to the system.
  m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CPaintDC::~CPaintDC() {
  if (m_hDC && m_saved) ::RestoreDC(m_hDC, m_saved);
  ::EndPaint(m_window, &m_ps);
}

CClientDC::CClientDC(CWnd* window) : CClientDC(WindowOf(window)) {}

CClientDC::CClientDC(HWND window) : m_window(window) {
  m_hDC = ::GetDC(window);
  m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CClientDC::~CClientDC() {
  if (!m_hDC) return;
  if (m_saved) ::RestoreDC(m_hDC, m_saved);
  ::ReleaseDC(m_window, m_hDC);
}

CWindowDC::CWindowDC(CWnd* window) : CWindowDC(WindowOf(window)) {}

CWindowDC::CWindowDC(HWND window) : m_window(window) {
  m_hDC = ::GetWindowDC(window);
  m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CWindowDC::~CWindowDC() {
  if (!m_hDC) return;
  if (m_saved) ::RestoreDC(m_hDC, m_saved);
  ::ReleaseDC(m_window, m_hDC);
}

// Takes ownership of dc even when it refuses it: if a context is already held, the new one is
// deleted. After FALSE from AttachCreated the caller must therefore not use or delete its handle.
BOOL CCreatedDC::Hold(HDC dc) {
  if (!dc) return FALSE;
  if (m_hDC) {
    ::DeleteDC(dc);
    return FALSE;
  }
  m_hDC = dc;
  return TRUE;
}

BOOL CCreatedDC::CreateCompatibleDC(HDC dc) { return Hold(::CreateCompatibleDC(dc)); }

BOOL CCreatedDC::CreateDC(const char* driver, const char* device, const char* output, const DEVMODEA* mode) {
  return Hold(::CreateDCA(driver, device, output, mode));
}

BOOL CCreatedDC::CreateIC(const char* driver, const char* device, const char* output, const DEVMODEA* mode) {
  return Hold(::CreateICA(driver, device, output, mode));
}

BOOL CCreatedDC::AttachCreated(HDC dc) { return Hold(dc); }

BOOL CCreatedDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// A recording still open is closed and its metafile handle deleted. To keep the result, call Close
// or CloseEnhanced first; the caller then owns the returned handle.
CMetaFileDC::~CMetaFileDC() {
  if (!m_hDC) return;
  if (m_enhanced) {
    ::DeleteEnhMetaFile(CloseEnhanced());
  } else {
    ::DeleteMetaFile(Close());
  }
}

BOOL CMetaFileDC::Create(const char* file) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateMetaFileA(file);
  m_enhanced = false;
  return m_hDC != nullptr;
}

BOOL CMetaFileDC::CreateEnhanced(const CDC* reference, const char* file, const RECT* bounds,
                                 const char* description) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateEnhMetaFileA(reference ? reference->m_hDC : nullptr, file, bounds, description);
  m_enhanced = true;
  return m_hDC != nullptr;
}

HMETAFILE CMetaFileDC::Close() {
  // The wrong kind of close returns null and leaves the recording open.
  if (!m_hDC || m_enhanced) return nullptr;
  return ::CloseMetaFile(Detach());
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
  if (!m_hDC || !m_enhanced) return nullptr;
  return ::CloseEnhMetaFile(Detach());
}
