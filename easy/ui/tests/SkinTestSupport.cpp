/*
 * Writes one-colour bitmaps into throwaway folders, then works windows with the real mouse and
 * reads back what the screen shows. The mouse and screen helpers pump the calling thread's queue,
 * so its windows can react and paint before the next step. A click is MouseTo, MouseDown and
 * MouseUp in that order, because the button events carry no position.
 */
#include "SkinTestSupport.h"

#include <atomic>
#include <cstdio>

#include "CFile.h"
#include "Dib.h"

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  char name[MAX_PATH];
  // The process id keeps test programs running side by side apart, the counter the folders within
  // one: process 812 gets skin_test_812_0, then skin_test_812_1. GetTempPathA ends its path with a
  // backslash.
  std::snprintf(name, sizeof name, "%sskin_test_%lu_%d", temp, ::GetCurrentProcessId(), counter++);
  m_path = name;
  ::CreateDirectoryA(m_path, nullptr);
}

TempFolder::~TempFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(File("*"), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The search also finds "." and "..", which this test skips. Keep only plain files here:
      // RemoveDirectoryA removes nothing but an empty folder.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileA(File(found.cFileName));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(m_path);
}

CString TempFolder::File(const char* name) const { return m_path + "\\" + name; }

bool WriteSolidBitmap(const char* path, int width, int height, COLORREF colour) {
  CDib picture;
  if (!picture.Create({width < 1 ? 1 : width, height < 1 ? 1 : height}, 24, nullptr, nullptr, colour)) return false;
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
  return picture.WriteBmp(file, 72.0f) != FALSE;
}

bool WritePart(const TempFolder& folder, const char* name, int width, int height, COLORREF colour) {
  return WriteSolidBitmap(folder.File(name), width, height, colour);
}

void PumpMessages(DWORD milliseconds) { tvx::uitest::ServeMessagesFor(milliseconds); }

void MouseTo(HWND window, int x, int y) {
  POINT point = {x, y};
  ::ClientToScreen(window, &point);
  ::SetCursorPos(point.x, point.y);
  PumpMessages(30);
}

namespace {

void SendButton(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof input);
  PumpMessages(60);
}

}  // namespace

void MouseDown() { SendButton(MOUSEEVENTF_LEFTDOWN); }
void MouseUp() { SendButton(MOUSEEVENTF_LEFTUP); }

COLORREF ScreenPixel(HWND window, int x, int y) {
  // Pending paints run first, then GdiFlush completes this thread's batched drawing before the
  // pixel is read.
  PumpMessages(20);
  ::GdiFlush();
  POINT point = {x, y};
  ::ClientToScreen(window, &point);
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = ::GetPixel(screen, point.x, point.y);
  ::ReleaseDC(nullptr, screen);
  return colour;
}

void ShowInFront(HWND window) {
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages(50);
}

bool CaptureAsShown(HWND window, tvx::uitest::Picture* picture, const char* name) {
  PumpMessages(100);
  bool ok = tvx::uitest::CaptureWindowAsShown(window, picture);
  if (ok && name) ok = tvx::uitest::SavePicture(*picture, tvx::uitest::ScreenshotPath("easy_ui", name));
  return ok;
}
