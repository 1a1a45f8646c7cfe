// Message dispatch rate: sends WM_COMMAND messages to a window whose handler
// sits in the base class's map, one level below the window's own, and prints
// how many the framework dispatches per second. Two kinds are timed: a
// command without a control (menu, accelerator, internal command), which
// first asks the update handlers, and a button's click.
#include "Framework.h"

#include <cstdio>

namespace {

constexpr int kMessages = 100000;
constexpr UINT kCommand = 32793;  // an internal command of the main window
constexpr UINT kButton = 2695;

class CBenchBase : public CWnd {
public:
  long m_commands = 0;
  long m_clicks = 0;

protected:
  void OnCommandHandler() { ++m_commands; }
  void OnButton() { ++m_clicks; }
  void OnOther() {}
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchBase, CWnd)
  ON_COMMAND(32768, OnOther)
  ON_COMMAND(32775, OnOther)
  ON_COMMAND(32783, OnOther)
  ON_COMMAND(32784, OnOther)
  ON_COMMAND(kCommand, OnCommandHandler)
  ON_BN_CLICKED(kButton, OnButton)
  ON_WM_TIMER()
  ON_WM_SIZE()
END_MESSAGE_MAP()

// The window's own map, whose entries the look-up passes first.
class CBenchWindow : public CBenchBase {
protected:
  void OnOther2() {}
  void OnUpdateOther(CCmdUI* state) { state->Enable(TRUE); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchWindow, CBenchBase)
  ON_COMMAND(32786, OnOther2)
  ON_COMMAND(32787, OnOther2)
  ON_COMMAND(32792, OnOther2)
  ON_UPDATE_COMMAND_UI(32787, OnUpdateOther)
  ON_UPDATE_COMMAND_UI(32792, OnUpdateOther)
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
END_MESSAGE_MAP()

// The least a window procedure can do with the message.
LRESULT CALLBACK BareProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) return 0;
  return ::DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateBareWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &BareProcedure;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "DispatchBenchBare";
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

double Rate(HWND window, WPARAM wParam, LPARAM lParam) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < kMessages; ++i) ::SendMessageA(window, WM_COMMAND, wParam, lParam);
  QueryPerformanceCounter(&end);
  return kMessages / Seconds(start, end);
}

}  // namespace

int main() {
  CBenchWindow window;
  if (!window.CreateEx(0, nullptr, "Dispatch bench", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr)) {
    std::fprintf(stderr, "cannot create the window\n");
    return 1;
  }
  HWND button = ::CreateWindowExA(0, "BUTTON", "index", WS_CHILD, 0, 0, 50, 20, window.m_hWnd,
                                  reinterpret_cast<HMENU>(UINT_PTR(kButton)), nullptr, nullptr);
  // A bare window procedure for comparison: the cost of SendMessage itself.
  HWND plain = CreateBareWindow();

  Rate(window.m_hWnd, kCommand, 0);  // warm-up
  const double commands = Rate(window.m_hWnd, kCommand, 0);
  const double clicks = Rate(window.m_hWnd, MAKEWPARAM(kButton, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  const double bare = Rate(plain, kCommand, 0);
  std::printf("%d WM_COMMAND messages, handler in the base map of two\n", kMessages);
  std::printf("  command without control: %10.0f per second (%ld handled)\n", commands, window.m_commands);
  std::printf("  button click:             %10.0f per second (%ld handled)\n", clicks, window.m_clicks);
  std::printf("  bare window procedure:    %10.0f per second (no framework)\n", bare);
  ::DestroyWindow(plain);
  return 0;
}
