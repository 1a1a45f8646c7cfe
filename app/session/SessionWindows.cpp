#include "SessionWindows.h"


namespace session {

namespace {

struct Collect {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  Collect* collect = reinterpret_cast<Collect*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == collect->processId && IsWindowVisible(window)) collect->found.push_back(window);
  return TRUE;
}

// 0x00RRGGBB, as pictures hold colours.
uint32_t PictureColour(COLORREF colour) {
  return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
}

}  // namespace

std::vector<HWND> WindowsOf(DWORD processId) {
  Collect collect{processId, {}};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&collect));
  return collect.found;
}

HWND FindWindowOf(DWORD processId, const std::string& caption, int controlId) {
  for (HWND window : WindowsOf(processId)) {
    if (ui::WindowText(window) != caption) continue;
    if (controlId && !ui::FindControl(window, controlId)) continue;
    return window;
  }
  return nullptr;
}

bool IsFileDialog(HWND window) { return ui::ClassName(window) == "#32770" && ui::FileDialogNameBox(window); }

HWND FindFileDialogOf(DWORD processId) {
  for (HWND window : WindowsOf(processId))
    if (IsFileDialog(window)) return window;
  return nullptr;
}

bool IsMessageBox(HWND window) {
  // A message box: a dialog with the static text 0xFFFF and nothing but
  // its icon (0x440) and its answer buttons (IDOK to IDCONTINUE) beside
  // it; a program's own dialog with an unnamed static has other controls
  // too.
  if (ui::ClassName(window) != "#32770" || !GetDlgItem(window, 0xFFFF)) return false;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id != 0xFFFF && id != 0x440 && (id < IDOK || id > IDCONTINUE)) return false;
  }
  return true;
}

HWND FindMessageBoxOf(DWORD processId) {
  for (HWND window : WindowsOf(processId))
    if (IsMessageBox(window)) return window;
  return nullptr;
}

bool ClickWithKeys(HWND window, int x, int y, WPARAM keys) {
  if (!window || !IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
  const LPARAM point = MAKELPARAM(x, y);
  return PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, point) &&
         PostMessageA(window, WM_LBUTTONUP, keys, point);
}

bool ClickMiddle(HWND control) {
  RECT rect;
  if (!control || !GetClientRect(control, &rect)) return false;
  return ui::ClickAt(control, rect.right / 2, rect.bottom / 2);
}

std::string TextOf(HWND control) { return control ? ui::WindowText(control) : std::string(); }

void ClickTab(HWND tabs, int x) {
  DWORD_PTR ignored = 0;
  const LPARAM point = MAKELPARAM(x, 8);
  SendMessageTimeoutA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, point, SMTO_NORMAL, 10000, &ignored);
  SendMessageTimeoutA(tabs, WM_LBUTTONUP, 0, point, SMTO_NORMAL, 10000, &ignored);
}

int VisitTabs(HWND tabs, const std::function<void(int index)>& onTab) {
  const int count = int(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return 0;
  std::vector<bool> seen(size_t(count), false);
  int current = int(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
  int visited = 0;
  if (current >= 0 && current < count) {
    seen[size_t(current)] = true;
    ++visited;
    onTab(current);
  }
  RECT client;
  GetClientRect(tabs, &client);
  // The tabs lie side by side in the top row; step across it and see which
  // tab each click chose. The tab control starts no loop of its own on a
  // click, so the click is sent: the page has changed when it returns.
  for (int x = 4; x < client.right && visited < count; x += 16) {
    ClickTab(tabs, x);
    const int now = int(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    current = now;
    if (now >= 0 && now < count && !seen[size_t(now)]) {
      seen[size_t(now)] = true;
      ++visited;
      onTab(now);
    }
  }
  return visited;
}

std::vector<GalleryCell> ReadGallery(HWND gallery) {
  std::vector<GalleryCell> cells;
  ui::Picture picture;
  if (!ui::CaptureWindow(gallery, &picture)) return cells;
  RECT window, client;
  GetWindowRect(gallery, &window);
  GetClientRect(gallery, &client);
  POINT origin = {0, 0};
  ClientToScreen(gallery, &origin);
  const int ox = origin.x - window.left, oy = origin.y - window.top;
  auto at = [&](int x, int y) -> uint32_t {
    x += ox;
    y += oy;
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0xFF000000u;
    return picture.At(x, y);
  };
  constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
  const uint32_t highlight = PictureColour(GetSysColor(COLOR_HIGHLIGHT));
  const uint32_t face = PictureColour(GetSysColor(COLOR_BTNFACE));
  // The first cell's size: its right and bottom edges are the first dark
  // pixels inside its top and left edges.
  if (at(0, 0) != kWhite) return cells;
  int cellW = 0, cellH = 0;
  for (int x = 1; x < client.right && !cellW; ++x)
    if (at(x, 1) == kBlack) cellW = x + 1;
  for (int y = 1; y < client.bottom && !cellH; ++y)
    if (at(1, y) == kBlack) cellH = y + 1;
  if (cellW < 8 || cellH < 8) return cells;
  for (int top = 0; top + cellH <= client.bottom; top += cellH) {
    for (int left = 0; left + cellW <= client.right; left += cellW) {
      GalleryCell cell;
      cell.rect = {left, top, left + cellW, top + cellH};
      const uint32_t fill = at(left + 1, top + 1);
      cell.item = at(left, top) == kWhite && at(left + cellW - 1, top + cellH - 1) == kBlack &&
                  (fill == highlight || fill == face);
      cell.selected = cell.item && fill == highlight;
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
          cell.samples.push_back(at(left + cellW / 4 + i * cellW / 10, top + cellH / 3 + j * cellH / 10));
      // A picture, not the grey top-to-bottom shading of a frame without
      // a thumbnail: some colour, a change along a row, or no change down
      // the cell either (a night sky's black, which a shading never is).
      bool varied = false, shaded = false;
      for (size_t k = 0; k < cell.samples.size() && !varied; ++k) {
        const uint32_t c = cell.samples[k];
        const bool grey = (c >> 16 & 0xFF) == (c >> 8 & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF);
        varied = !grey || (k % 5 != 0 && c != cell.samples[k - 1]);
        shaded |= k >= 5 && c != cell.samples[k - 5];
      }
      cell.picture = cell.item && (varied || !shaded);
      cells.push_back(cell);
    }
  }
  return cells;
}

}  // namespace session
