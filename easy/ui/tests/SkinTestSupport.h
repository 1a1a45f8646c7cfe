// Helpers of the skin tests: skin folders written by the test, pictures of
// one colour, the real mouse, and what the screen shows.
#pragma once

#include <windows.h>

#include <string>

#include "CString.h"
#include "UiDriver.h"

// A fresh folder under the temporary folder, removed with its files.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const CString& Path() const { return m_path; }
  // folder\name
  CString File(const char* name) const;

private:
  CString m_path;
};

// A 24-bit bitmap file of one colour.
bool WriteSolidBitmap(const char* path, int width, int height, COLORREF colour);
// A part file of one colour in the folder; its size is the rectangle's
// (at least 1 x 1).
bool WritePart(const TempFolder& folder, const char* name, int width, int height, COLORREF colour);

// Runs the thread's queued messages for a while.
void PumpMessages(DWORD milliseconds = 0);

// The real mouse: the cursor moved to a client point of the window, and the
// left button pressed or released there (system input, as a user's hand
// makes it), each followed by a pump of the queue.
void MouseTo(HWND window, int x, int y);
void MouseDown();
void MouseUp();

// What the screen shows at a client point of the window (0x00BBGGRR).
COLORREF ScreenPixel(HWND window, int x, int y);

// The window brought to the front and painted in full.
void ShowInFront(HWND window);

// What the screen shows of a window now, after the thread's queue has run
// (under Wine a window's last painting reaches the screen only when its
// thread next looks at its queue, so a picture taken straight after a
// repaint can miss the control painted last). Saved under
// screenshots/easy_ui/<name>.bmp when a name is given.
bool CaptureAsShown(HWND window, tvx::uitest::Picture* picture, const char* name = nullptr);
