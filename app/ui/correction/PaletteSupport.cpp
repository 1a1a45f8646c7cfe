#include "PaletteSupport.h"

#include "CString.h"
#include "CWinApp.h"
#include "CorrectionResources.h"
#include "Dib.h"
#include "WindowHelpers.h"

HICON LoadProgramIcon(UINT id, int size) {
  return static_cast<HICON>(
      ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_SHARED));
}

CRect DlgItemRect(CWnd* dialog, UINT id) {
  RECT rect{};
  HWND child = dialog->GetDlgItemHandle(int(id));
  if (child == nullptr) return CRect(rect);
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  return CRect(rect);
}

void DrawFramedBitmap(HDC dc, const CDib& bitmap, const RECT& frame) {
  HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  ::FrameRect(dc, &frame, black);
  if (!bitmap.IsValid()) return;
  const SIZE size = bitmap.GetSize();
  const RECT source{0, 0, size.cx, size.cy};
  const RECT inside{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
  bitmap.Draw(dc, source, inside, nullptr, TRUE);
}

void ShowTooManySelected(CWnd* owner) {
  (void)owner;
  AfxMessageBox(UINT(IDS_TOO_MANY_SELECTED), MB_OK | MB_ICONINFORMATION);
}

LRESULT CDrawnStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && m_painter) {
    PAINTSTRUCT paint;
    ::BeginPaint(m_hWnd, &paint);
    ::EndPaint(m_hWnd, &paint);
    m_painter();
    return 0;
  }
  if (message == WM_ERASEBKGND && m_painter) return 1;
  return CStatic::WindowProc(message, wParam, lParam);
}

CButtonIcons::~CButtonIcons() {
  for (HICON icon : m_icons) ::DestroyIcon(icon);
}

void CButtonIcons::Set(CWnd* dialog, UINT id, UINT iconId, int size) {
  HICON icon = static_cast<HICON>(
      ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(iconId), IMAGE_ICON, size, size, 0));
  if (icon == nullptr) return;
  m_icons.push_back(icon);
  ::SendDlgItemMessageA(dialog->m_hWnd, int(id), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}
