#include "WizardWalk.h"

#include <cstdio>

#include "EasyScan_res.h"

namespace easywalk {

HWND ShownPageWith(HWND wizard, int controlId) {
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (::IsWindowVisible(page) && ::GetDlgItem(page, controlId)) return page;
  }
  return nullptr;
}

HWND WaitForPage(HWND wizard, int controlId) {
  HWND page = nullptr;
  ui::WaitFor([&] { return (page = ShownPageWith(wizard, controlId)) != nullptr; }, kWalkWaitMs);
  return page;
}

// The wizard of the program's process, led from the film-type page with the
// film's button to the index page and on until its index scan has ended
// (NEXT enabled); null when a step did not come (the failure then says
// which).
HWND OpenIndexPage(DWORD processId, int filmButton, std::string* failure) {
  ui::WindowQuery query;
  query.processId = processId;
  query.caption = kWizardCaption;
  const HWND wizard = ui::WaitForTopWindow(query, kWalkWaitMs);
  HWND page = wizard ? WaitForPage(wizard, filmButton) : nullptr;
  if (!page || !ui::Click(ui::FindControl(page, filmButton)) || !ui::Click(ui::FindControl(page, IDC_EASY_NEXT))) {
    *failure = wizard ? "the film-type page did not come" : "the wizard did not open";
    return nullptr;
  }
  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  const HWND next = page ? ui::FindControl(page, IDC_EASY_NEXT) : nullptr;
  if (!next || !ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kWalkWaitMs)) {
    *failure = page ? "the index scan did not end" : "the index page did not come";
    return nullptr;
  }
  return wizard;
}


HWND WaitForSaveDialog(DWORD processId) {
  HWND files = nullptr;
  ui::WaitFor([&] {
    ui::WindowQuery dialog;
    dialog.processId = processId;
    dialog.className = "#32770";
    files = ui::FindTopWindow(dialog);
    return files && ui::FileDialogNameBox(files) != nullptr;
  }, kWalkWaitMs);
  return files;
}


// The output page in save or print mode. The active mode's button is the
// disabled one, so a page that comes back in the wanted mode (the mode is
// remembered) needs no click; either way the page ends with it active.
bool ChooseMode(HWND page, int wantedId, int otherId) {
  const HWND wanted = ui::FindControl(page, wantedId);
  const HWND other = ui::FindControl(page, otherId);
  auto active = [&] { return !::IsWindowEnabled(wanted) && ::IsWindowEnabled(other); };
  // The page is made once: on a second visit it may still be hidden.
  if (!ui::WaitFor([&] { return ::IsWindowVisible(wanted) != FALSE; }, kWalkWaitMs)) return false;
  if (!ui::WaitFor([&] { return active() || ::IsWindowEnabled(wanted); }, kWalkWaitMs)) return false;
  if (!active() && !ui::Click(wanted)) return false;
  return ui::WaitFor(active, kWalkWaitMs);
}
// A size of a mode: the mode first, then the size's button. The page goes
// back to print mode whenever it is shown, and a loaded machine can deliver
// that after the mode was chosen: the mode is then chosen again.
bool ChooseSize(HWND page, int modeId, int otherId, int sizeId) {
  if (!ChooseMode(page, modeId, otherId)) return false;
  const HWND mode = ui::FindControl(page, modeId);
  const HWND size = ui::FindControl(page, sizeId);
  return ui::WaitFor(
      [&] {
        if (::IsWindowEnabled(mode)) ui::Click(mode);
        return ui::Click(size);
      },
      kWalkWaitMs);
}
bool ChooseSaveSize(HWND page, int sizeId) {
  return ChooseSize(page, IDC_EASY_SAVE_MODE, IDC_EASY_PRINT_MODE, sizeId);
}
bool ChoosePrintSize(HWND page, int sizeId) {
  return ChooseSize(page, IDC_EASY_PRINT_MODE, IDC_EASY_SAVE_MODE, sizeId);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}


// Whether a control shows a picture yet: more than a hundredth of its
// pixels differ from its corner's (a gallery or preview not yet painted
// is one colour).
bool ShowsPicture(HWND control) {
  ui::Picture picture;
  if (!ui::CaptureWindow(control, &picture) || picture.pixels.empty()) return false;
  size_t differing = 0;
  for (uint32_t pixel : picture.pixels) differing += pixel != picture.pixels.front();
  return differing * 100 > picture.pixels.size();
}

// The frame's cell in the gallery (cells of 144 x 160 inside margins of 10
// and 12; frames 1-based, first row).
bool ClickFrame(HWND gallery, int frame) { return ui::ClickAt(gallery, 10 + (frame - 1) * 144 + 72, 12 + 80); }


// The easy-mode program's cache bitmap of a frame's prescan, in its full
// ("PRE01_...") or half-resolution form ("PRE_S_01_...").
std::string PrescanCacheFile(const std::string& cacheFolder, int frame) {
  for (const char* form : {"\\PRE%02d_*.bmp", "\\PRE_S_%02d_*.bmp"}) {
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, form, frame);
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((cacheFolder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    ::FindClose(search);
    return cacheFolder + "\\" + found.cFileName;
  }
  return std::string();
}

}  // namespace easywalk
