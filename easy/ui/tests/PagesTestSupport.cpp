/*
 * Backs the page tests with a host dialog, the program's folder, message pumping and bitmap files.
 * The host registers itself as the application's main window while it lives and logs commands
 * before the dialog handles them.
 */
#include "PagesTestSupport.h"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "CWinApp.h"
#include "TestIds.h"
#include "UiDriver.h"

CPagesHost::CPagesHost() {
  Create(IDD_PAGES_TEST_WIZARD, nullptr);
  SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  AfxGetApp()->m_pMainWnd = this;
}

CPagesHost::~CPagesHost() {
  // Another window may have become the main window since; that one stays registered.
  if (AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
  if (m_hWnd) DestroyWindow();
}

void CPagesHost::FitTo(CWnd& page) {
  CRect pageRect, window, client;
  page.GetWindowRect(&pageRect);
  GetWindowRect(&window);
  GetClientRect(&client);
  // Window minus client size is the frame: a 400-wide page in a 416-wide window with a 410-wide
  // client gives 406.
  SetWindowPos(nullptr, 0, 0, pageRect.Width() + window.Width() - client.Width(),
               pageRect.Height() + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

BOOL CPagesHost::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) m_commands.push_back(LOWORD(wParam));
  return CDialog::OnCommand(wParam, lParam);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // Without a backslash, npos + 1 wraps to 0 and the result is empty.
  return folder.substr(0, folder.rfind('\\') + 1);
}

SkinnedHome::SkinnedHome() {
  std::string why;
  EXPECT_TRUE(InstallSuite(&why)) << why;
}

void Pump(DWORD milliseconds) { tvx::uitest::ServeMessagesFor(milliseconds); }

bool SaveScreenshot(HWND window, const char* name) {
  // Lets pending paint messages run before the capture.
  Pump(50);
  return tvx::uitest::SaveWindowBitmap(window, tvx::uitest::ScreenshotPath("easy_pages", name));
}

bool BitmapFileSize(const std::string& path, int* width, int* height) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[26] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
    return false;
  // Assembles little-endian bytes; a negative height marks top-down rows, so its sign is dropped.
  const auto word = [&](int at) {
    return int32_t(uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
                   uint32_t(header[at + 3]) << 24);
  };
  *width = word(18);
  *height = word(22) < 0 ? -word(22) : word(22);
  return true;
}
