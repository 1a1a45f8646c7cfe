#include "PaletteSupport.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CString.h"
#include "CWinApp.h"
#include "ControlSupport.h"
#include "CorrectionResources.h"
#include "Dib.h"
#include "WindowHelpers.h"
#include "WindowTable.h"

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

CButtonIcons::~CButtonIcons() = default;  // the icons are kept for the process

namespace {

// The icon drawn on the button face, each pixel turned grey and moved
// two thirds of the way to the face colour.
std::unique_ptr<CDib> MakeGreyedIcon(HICON icon, int size) {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  auto greyed = std::make_unique<CDib>();
  if (!greyed->Create(SIZE{size, size}, 32, nullptr, nullptr, face) || greyed->GetBits() == nullptr) return nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, greyed->m_hObject);
  ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  ::GdiFlush();
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  const int faceGrey = (GetRValue(face) + GetGValue(face) + GetBValue(face)) / 3;
  for (int y = 0; y < size; ++y) {
    uint8_t* pixel = greyed->GetBits() + size_t(y) * size_t(greyed->GetStride());
    for (int x = 0; x < size; ++x, pixel += 4) {
      const int grey = (pixel[0] + pixel[1] + pixel[2]) / 3;
      pixel[0] = pixel[1] = pixel[2] = uint8_t((grey + 2 * faceGrey) / 3);
    }
  }
  return greyed;
}

// The toggles painted while disabled: each button's procedure before
// ours, its holder and its id, process-wide (palettes run on threads of
// their own). Kept here rather than through the common controls' subclass
// helper, which reads a window property, a round trip to the window
// server under Wine, two or three times for every message the button gets.
struct Toggle {
  WNDPROC previous;
  const void* holder;
  UINT id;
};

using ToggleTable = CWindowTable<Toggle>;

ToggleTable& Toggles() {
  static ToggleTable* table = new ToggleTable;  // outlives every static window object
  return *table;
}

}  // namespace

void CButtonIcons::Set(CWnd* dialog, UINT id, UINT iconId, int size) {
  HICON icon = LoadKeptIcon(iconId, size);
  if (icon == nullptr) return;
  // A button given another icon (the crop page's focus tool, when its
  // preference changes) draws the new one from now on, enabled or not.
  Entry entry{id, icon, MakeGreyedIcon(icon, size), size};
  const auto same = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
  if (same != m_entries.end()) {
    *same = std::move(entry);
  } else {
    m_entries.push_back(std::move(entry));
  }
  HWND button = dialog->GetDlgItemHandle(int(id));
  ::SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  Toggle existing{};
  if (button != nullptr && (::GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW &&
      !Toggles().Find(button, existing)) {
    // The record comes first: the button's next message must find it.
    Toggles().Set(button, {reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(button, GWLP_WNDPROC)), this, id});
    const WNDPROC previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DisabledToggleProc)));
    if (previous == nullptr) {
      Toggles().Erase(button);
    } else {
      Toggles().Set(button, {previous, this, id});
    }
  }
}

const CButtonIcons::Entry* CButtonIcons::Find(UINT id) const {
  for (const Entry& entry : m_entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void CButtonIcons::DrawFace(HDC dc, RECT rect, const Entry& entry, bool pushed, bool disabled) {
  ::DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const int shift = pushed ? 1 : 0;
  const int x = (rect.left + rect.right - entry.size) / 2 + shift;
  const int y = (rect.top + rect.bottom - entry.size) / 2 + shift;
  if (disabled && entry.greyed) {
    const RECT whole{0, 0, entry.size, entry.size};
    entry.greyed->Draw(dc, whole, RECT{x, y, x + entry.size, y + entry.size}, nullptr, TRUE);
  } else {
    ::DrawIconEx(dc, x, y, entry.icon, entry.size, entry.size, 0, nullptr, DI_NORMAL);
  }
}

bool CButtonIcons::DrawButton(const DRAWITEMSTRUCT& item) const {
  const Entry* entry = Find(item.CtlID);
  if (entry == nullptr || item.CtlType != ODT_BUTTON) return false;
  DrawFace(item.hDC, item.rcItem, *entry, (item.itemState & ODS_SELECTED) != 0, (item.itemState & ODS_DISABLED) != 0);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = item.rcItem;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(item.hDC, &focus);
  }
  return true;
}

LRESULT CALLBACK CButtonIcons::DisabledToggleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Toggle toggle{};
  if (!Toggles().Find(window, toggle)) return ::DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    const LRESULT result = ::CallWindowProcA(toggle.previous, window, message, wParam, lParam);
    Toggles().Erase(window);
    return result;
  }
  if ((message == WM_PAINT || message == WM_PRINTCLIENT) && !::IsWindowEnabled(window)) {
    const Entry* entry = static_cast<const CButtonIcons*>(toggle.holder)->Find(toggle.id);
    if (entry != nullptr) {
      PAINTSTRUCT paint{};
      HDC dc = message == WM_PAINT ? ::BeginPaint(window, &paint) : reinterpret_cast<HDC>(wParam);
      RECT client{};
      ::GetClientRect(window, &client);
      const bool checked = ::SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
      DrawFace(dc, client, *entry, checked, true);
      if (message == WM_PAINT) ::EndPaint(window, &paint);
      return 0;
    }
  }
  return ::CallWindowProcA(toggle.previous, window, message, wParam, lParam);
}
