/*
 * Hosts the controls under test and gives the tests their tools. Notifications sent to the dialog
 * pass through OnNotify, which stores the codes 1001 to 1030 in m_received, and Codes and Data
 * later filter that list by control id. The free functions run the message queue, send mouse
 * messages, take screenshots or render a window into memory; the rendering reads pixels without
 * going through the screen.
 */
#include "HostDialog.h"

#include <gtest/gtest.h>

#include "UiDriver.h"

CHostDialog::CHostDialog() {
  Create(IDD_CONTROL_HOST, nullptr);
  ShowWindow(SW_SHOW);
  UpdateWindow();
}

CHostDialog::~CHostDialog() {
  // The window may already be gone by the time the host is destroyed.
  if (m_hWnd) DestroyWindow();
}

BOOL CHostDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  // The range is tested before the cast because other notifications may carry a different
  // structure behind their NMHDR; those go on to the base class.
  if (header->code >= 1001 && header->code <= 1030) {
    // Custom controls put their own handle in wParam.
    EXPECT_EQ(reinterpret_cast<HWND>(wParam), header->hwndFrom);
    const CtrlNotifyRecord* record = reinterpret_cast<const CtrlNotifyRecord*>(lParam);
    LPARAM data = record->data;
    m_received.push_back({header->hwndFrom, header->idFrom, header->code, data});
    if (header->code == 1028 && data != 0) {
      // The snapshot gallery's rename check: data points at the accept
      // flag. (The curve control's 1028 carries nothing.)
      if (header->idFrom == 2612) *reinterpret_cast<int32_t*>(data) = m_acceptRename;
    }
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CHostDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A nonzero lParam is the control's handle; menu and accelerator commands have 0 and are not
  // recorded.
  if (lParam) m_commands.push_back({UINT(HIWORD(wParam)), UINT(LOWORD(wParam))});
  return CDialog::OnCommand(wParam, lParam);
}

std::vector<UINT> CHostDialog::Codes(UINT_PTR id) const {
  std::vector<UINT> codes;
  for (const Notification& n : m_received) {
    if (id == 0 || n.id == id) codes.push_back(n.code);
  }
  return codes;
}

// Unlike in Codes, an id of 0 is no wildcard here.
std::vector<LPARAM> CHostDialog::Data(UINT_PTR id) const {
  std::vector<LPARAM> data;
  for (const Notification& n : m_received) {
    if (n.id == id) data.push_back(n.data);
  }
  return data;
}

void PumpMessages(DWORD milliseconds) { tvx::uitest::ServeMessagesFor(milliseconds); }

// Sending runs the handler before this returns, so a test can check the result without pumping.
void SendMouse(CWnd* window, UINT message, int x, int y, UINT flags) {
  window->SendMessage(message, flags, MAKELPARAM(x, y));
}

namespace {

std::string ScreenshotPath(const char* name) { return tvx::uitest::ScreenshotPath("app_ui_controls", name); }

}  // namespace

void Screenshot(HWND window, const char* name) {
  EXPECT_TRUE(tvx::uitest::SaveWindowBitmap(window, ScreenshotPath(name))) << name;
}

void ShootWhenShown(HWND window, const char* name) {
  // Painted in full, then given time to reach the display before the
  // picture is read back from the screen.
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ScreenshotAsShown(window, name);
}

void ScreenshotAsShown(HWND window, const char* name) {
  // Drawing reaches the display when the thread next looks at its queue.
  PumpMessages(100);
  tvx::uitest::Picture picture;
  EXPECT_TRUE(tvx::uitest::CaptureWindowAsShown(window, &picture)) << name;
  EXPECT_TRUE(tvx::uitest::SavePicture(picture, ScreenshotPath(name))) << name;
}

Rendering RenderClient(CWnd* window) {
  Rendering r;
  RECT client;
  window->GetClientRect(&client);
  r.width = client.right;
  r.height = client.bottom;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = r.width;
  // A negative height puts the top row first, and 32-bit rows have no padding, so pixel (x, y) is
  // at y * width + x.
  info.bmiHeader.biHeight = -r.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  // Paint handlers draw into the device context they are given.
  window->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  ::GdiFlush();
  r.pixels.resize(size_t(r.width) * size_t(r.height));
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < r.pixels.size(); ++i) {
    uint32_t v = p[i];
    // The bitmap holds 0x00RRGGBB and COLORREF is 0x00BBGGRR: 0x002080E0 becomes 0x00E08020.
    r.pixels[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return r;
}
