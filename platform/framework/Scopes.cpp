/*
 * Scope objects that change a device context or stop a timer in the constructor and undo or finish
 * that in the destructor. Each destructor acts only on what its constructor managed to do, so a
 * failed or skipped step needs no handling by the caller. The device context must outlive the
 * scope, and scopes nested on one context must end in reverse order, or an inner one puts back a
 * stale object.
 */
#include "Scopes.h"

#include "CWnd.h"

#include <vector>

CGdiObjectSelector::CGdiObjectSelector(CDC* dc, CGdiObject* object) : m_dc(dc->m_hDC) {
  if (object && object->m_hObject) m_previous = ::SelectObject(m_dc, object->m_hObject);
}

CGdiObjectSelector::~CGdiObjectSelector() {
  // Null means nothing was selected and HGDI_ERROR that selecting failed; neither is an object to
  // put back.
  if (m_previous && m_previous != HGDI_ERROR) ::SelectObject(m_dc, m_previous);
}

CGdiHandleSelector::CGdiHandleSelector(HDC dc, HGDIOBJ object) : m_dc(dc) {
  if (object) m_previous = ::SelectObject(m_dc, object);
}

CGdiHandleSelector::~CGdiHandleSelector() {
  if (m_previous && m_previous != HGDI_ERROR) ::SelectObject(m_dc, m_previous);
}

CBitmapSelector::CBitmapSelector(CDC* dc, HBITMAP bitmap) : m_dc(dc->m_hDC) {
  if (bitmap && !dc->IsMetafile()) m_previous = ::SelectObject(m_dc, bitmap);
}

CBitmapSelector::~CBitmapSelector() {
  if (m_previous && m_previous != HGDI_ERROR) ::SelectObject(m_dc, m_previous);
}

CPaletteSelector::CPaletteSelector(CDC* dc, CPalette* palette, BOOL background, BOOL realize)
    : m_dc(dc->m_hDC), m_background(background) {
  // Without RC_PALETTE the device has no palette to switch, so m_previous is left alone and the
  // destructor has nothing to restore.
  if (!palette || !palette->m_hObject || dc->IsMetafile() || !(dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE)) return;
  m_previous = ::SelectPalette(m_dc, *palette, background);
  if (realize) ::RealizePalette(m_dc);
}

CPaletteSelector::~CPaletteSelector() {
  if (m_previous) ::SelectPalette(m_dc, m_previous, m_background);
}

CClipRegionScope::CClipRegionScope(CDC* dc, const RECT& rect, int mode) : m_dc(dc) {
  // The old clip region must be saved before the new one is combined with it.
  SaveCurrent();
  CRgn region;
  if (region.CreateRectRgnIndirect(&rect)) dc->SelectClipRgn(&region, mode);
}

CClipRegionScope::CClipRegionScope(CDC* dc, const CRgn* region, int mode) : m_dc(dc) {
  SaveCurrent();
  if (region && region->m_hObject) dc->SelectClipRgn(region, mode);
}

void CClipRegionScope::SaveCurrent() {
  // GetClipRgn fills a region that already exists, so an empty one is made first. Deleting it
  // afterwards is the mark for "no clip region", which the destructor turns into a null selection.
  if (!m_saved.CreateRectRgn(0, 0, 0, 0)) return;
  // 1: there is a clip region, copied into the saved one; 0: none.
  if (::GetClipRgn(m_dc->m_hDC, m_saved) != 1) m_saved.DeleteObject();
}

CClipRegionScope::~CClipRegionScope() { m_dc->SelectClipRgn(m_saved.m_hObject ? &m_saved : nullptr); }

CScaledClipRegion::CScaledClipRegion(CDC* dc, const CRgn* logicalRegion, int mode) : m_dc(dc) {
  if (!logicalRegion || !logicalRegion->m_hObject) return;
  // Called without a buffer, GetRegionData returns the size needed.
  const int bytes = logicalRegion->GetRegionData(nullptr, 0);
  if (bytes <= 0) return;
  std::vector<BYTE> data(static_cast<size_t>(bytes));
  auto* regionData = reinterpret_cast<RGNDATA*>(data.data());
  if (logicalRegion->GetRegionData(regionData, bytes) != bytes || regionData->rdh.nCount == 0) return;
  CRect logical;
  logicalRegion->GetRgnBox(&logical);
  // Both extents are divisors below.
  if (logical.Width() <= 0 || logical.Height() <= 0) return;
  CRect device = logical;
  dc->LPtoDP(&device);
  // Scale about the logical origin, then move to where the origin lands.
  POINT origin = {0, 0};
  dc->LPtoDP(&origin);
  XFORM transform = {};
  // Clip regions are in device units. If 100 logical units span 200 pixels and the origin lands on
  // pixel 50, eM11 is 2 and logical x 10 goes to 10 * 2 + 50 = 70.
  transform.eM11 = float(device.Width()) / float(logical.Width());
  transform.eM22 = float(device.Height()) / float(logical.Height());
  transform.eDx = float(origin.x);
  transform.eDy = float(origin.y);
  CRgn scaled;
  if (!scaled.CreateFromData(&transform, bytes, regionData)) return;
  m_selected = dc->SelectClipRgn(&scaled, mode) != ERROR;
}

CScaledClipRegion::~CScaledClipRegion() {
  if (m_selected) m_dc->SelectClipRgn(nullptr);
}

COffscreenDC::COffscreenDC(CDC* target, const RECT& rect) : m_target(target), m_rect(rect) {
  m_rect.NormalizeRect();
  if (m_rect.IsRectEmpty() || !m_memory.CreateCompatibleDC(target) ||
      !m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height())) {
    return;
  }
  m_previous = ::SelectObject(m_memory, m_bitmap);
  // Lets the caller draw with the target's coordinates: with left at 30, a point at x 35 falls on
  // bitmap column 5.
  m_memory.SetWindowOrg(m_rect.left, m_rect.top);
  m_ready = true;
}

COffscreenDC::~COffscreenDC() {
  if (!m_ready) return;
  // Back to a zero origin, so that the copy reads from the bitmap's own corner. The bitmap is
  // selected out last, before the members holding it are destroyed.
  m_memory.SetWindowOrg(0, 0);
  m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), &m_memory, 0, 0, SRCCOPY);
  ::SelectObject(m_memory, m_previous);
}

CTimerPause::CTimerPause(CWnd* window, UINT_PTR id, UINT periodMs)
    : m_window(window ? window->m_hWnd : nullptr), m_id(id), m_periodMs(periodMs) {
  if (m_window) ::KillTimer(m_window, m_id);
}

CTimerPause::~CTimerPause() {
  // The window may have been destroyed during the pause, hence the kept handle and the test. The
  // timer starts a full new period and reports by WM_TIMER, as no callback is given.
  if (m_window && ::IsWindow(m_window)) ::SetTimer(m_window, m_id, m_periodMs, nullptr);
}
