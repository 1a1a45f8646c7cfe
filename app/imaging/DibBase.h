// The two system objects a bitmap owns: its bitmap handle and its logical
// palette. They offer the calls of the framework's CBitmap and CPalette
// that CDib uses (Attach, Detach, DeleteObject, GetSafeHandle, GetBitmap;
// CreatePalette, GetEntryCount, GetPaletteEntries), so that CDib moves onto
// the framework's classes by changing the two names below.
#pragma once

#include <windows.h>

class CDibBitmapHandle {
public:
  CDibBitmapHandle() = default;
  CDibBitmapHandle(const CDibBitmapHandle&) = delete;
  CDibBitmapHandle& operator=(const CDibBitmapHandle&) = delete;
  virtual ~CDibBitmapHandle() { DeleteObject(); }

  BOOL Attach(HGDIOBJ handle);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HBITMAP GetSafeHandle() const { return static_cast<HBITMAP>(m_hObject); }
  operator HBITMAP() const { return GetSafeHandle(); }
  int GetBitmap(BITMAP* bitmap) const;

  HGDIOBJ m_hObject = nullptr;
};

class CDibPaletteHandle {
public:
  CDibPaletteHandle() = default;
  CDibPaletteHandle(const CDibPaletteHandle&) = delete;
  CDibPaletteHandle& operator=(const CDibPaletteHandle&) = delete;
  virtual ~CDibPaletteHandle();

  BOOL CreatePalette(const LOGPALETTE* palette);
  int GetEntryCount() const;
  UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
  HPALETTE GetSafeHandle() const { return static_cast<HPALETTE>(m_hObject); }
  operator HPALETTE() const { return GetSafeHandle(); }

  HGDIOBJ m_hObject = nullptr;
};

// What CDib derives from and owns.
using CDibBase = CDibBitmapHandle;
using CDibPalette = CDibPaletteHandle;
