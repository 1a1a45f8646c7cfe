// Scope guards for the device contexts the bitmap class draws through.
#pragma once

#include <windows.h>

// The screen's device context, for making bitmaps compatible with the
// display.
class CScreenDC {
public:
  CScreenDC() : m_dc(GetDC(nullptr)) {}
  CScreenDC(const CScreenDC&) = delete;
  CScreenDC& operator=(const CScreenDC&) = delete;
  ~CScreenDC() {
    if (m_dc) ReleaseDC(nullptr, m_dc);
  }
  operator HDC() const { return m_dc; }

private:
  HDC m_dc;
};

// Everything a drawing routine selects or sets in a device context (palette,
// clip region, stretch mode, objects) is undone at the end of the scope.
class CSavedDC {
public:
  explicit CSavedDC(HDC dc) : m_dc(dc), m_state(SaveDC(dc)) {}
  CSavedDC(const CSavedDC&) = delete;
  CSavedDC& operator=(const CSavedDC&) = delete;
  ~CSavedDC() {
    if (m_state) RestoreDC(m_dc, m_state);
  }

private:
  HDC m_dc;
  int m_state;
};

// A memory device context compatible with another (the screen when none is
// given); what is selected into it is deselected before it is deleted.
class CMemoryDC {
public:
  explicit CMemoryDC(HDC compatible = nullptr)
      : m_dc(CreateCompatibleDC(compatible)), m_state(m_dc ? SaveDC(m_dc) : 0) {}
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;
  ~CMemoryDC() {
    if (!m_dc) return;
    if (m_state) RestoreDC(m_dc, m_state);
    DeleteDC(m_dc);
  }
  operator HDC() const { return m_dc; }

private:
  HDC m_dc;
  int m_state;
};
