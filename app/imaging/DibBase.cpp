/*
 * Wraps one GDI bitmap handle and one palette handle, deleting whatever is held when it is
 * replaced or no longer wanted; only Detach gives a bitmap up undeleted.
 */
#include "DibBase.h"

BOOL CDibBitmapHandle::Attach(HGDIOBJ handle) {
  // Refused before anything is deleted, so a null handle leaves the current bitmap in place.
  if (!handle) return FALSE;
  DeleteObject();
  m_hObject = handle;
  return TRUE;
}

HGDIOBJ CDibBitmapHandle::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CDibBitmapHandle::DeleteObject() {
  if (!m_hObject) return FALSE;
  const BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

int CDibBitmapHandle::GetBitmap(BITMAP* bitmap) const {
  return m_hObject ? ::GetObjectA(m_hObject, sizeof(BITMAP), bitmap) : 0;
}

CDibPaletteHandle::~CDibPaletteHandle() {
  if (m_hObject) ::DeleteObject(m_hObject);
}

BOOL CDibPaletteHandle::CreatePalette(const LOGPALETTE* palette) {
  if (m_hObject) ::DeleteObject(m_hObject);
  m_hObject = ::CreatePalette(palette);
  return m_hObject != nullptr;
}

int CDibPaletteHandle::GetEntryCount() const {
  WORD count = 0;
  // For a palette, GetObject writes just a WORD holding the number of entries.
  return m_hObject && ::GetObjectA(m_hObject, sizeof count, &count) ? count : 0;
}

UINT CDibPaletteHandle::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
  return m_hObject ? ::GetPaletteEntries(GetSafeHandle(), start, count, entries) : 0;
}
