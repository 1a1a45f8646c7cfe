// The tests' host: a modeless dialog of the test thread that the controls
// are created in, recording every custom notification they send it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "CDialog.h"
#include "CWinApp.h"
#include "ControlSupport.h"

#include "TestResources.h"

struct Notification {
  HWND from;
  UINT_PTR id;
  UINT code;
  LPARAM data;
};

class CHostDialog : public CDialog {
public:
  CHostDialog();
  ~CHostDialog() override;

  std::vector<Notification> m_received;
  // Codes of the received notifications of one control (0: all).
  std::vector<UINT> Codes(UINT_PTR id = 0) const;
  // Data of the received notifications of one control.
  std::vector<LPARAM> Data(UINT_PTR id) const;
  // The answer the gallery's rename check (1028) gets: 1 accepts.
  int m_acceptRename = 1;
  // Captions the gallery had when it asked (1028).
  void Clear() { m_received.clear(); }

  // Command notifications from controls (code, id), e.g. BN_CLICKED.
  std::vector<std::pair<UINT, UINT>> m_commands;

protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Message-pump the test thread for a while, so posted work runs.
void PumpMessages(DWORD milliseconds = 0);
// Client-relative mouse messages sent to a window the way the system sends
// them (flags in wParam, the point packed in lParam).
void SendMouse(CWnd* window, UINT message, int x, int y, UINT flags = 0);
// Where a screenshot goes: <build>/screenshots/app_ui_controls/<name>.bmp;
// the picture is taken of the window as the screen shows it.
void Screenshot(HWND window, const char* name);
// What a window paints reaches the virtual display a little later: the
// window is painted in full, the thread looks at its queue for a while, then
// the picture is read from the screen.
void ShootWhenShown(HWND window, const char* name);
// The same without painting the window first: what helpers drew straight
// into a control's device context stays in the picture.
void ScreenshotAsShown(HWND window, const char* name);
// The pixels a window paints, rendered into a memory device context
// (WM_PRINTCLIENT); 0x00BBGGRR colours, rows from the top.
struct Rendering {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Rendering RenderClient(CWnd* window);

// Rectangles in failure messages.
#include <ostream>
inline void PrintTo(const CRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
