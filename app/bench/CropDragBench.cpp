// How fast the crop page follows a crop drag and typing in the size panel
// (not a test). The page sits in a window of this process over a
// prescan-sized preview of frame 0, against the simulated scanner for the
// geometry; printed in milliseconds (median, 95th percentile, worst):
//  - a 200-step drag of the crop's bottom-right corner, each step from the
//    image control's crop notification to the size panel's reload (goal
//    below 10 ms), and the same step from the mouse move with the repaint
//    that follows it, and the size panel's reload alone;
//  - keystrokes in the size panel's output width field, each from the
//    character to the recalculated panel and crop frame (goal below 5 ms).
//
// Usage: app_crop_drag_bench [rounds]   (default 3; each figure is over all rounds)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchDataFolder.h"
#include "CWinApp.h"
#include "CropPage.h"
#include "PlaceholderWindows.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "Registry.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"
#include "ScanningStrings.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theApp;

constexpr int kDragSteps = 200;
constexpr int kOutputWidthEdit = 2224;

class CPrintingSink : public CMessageSink {
public:
  void Beep(UINT) override {}
  int Show(HWND, const char* text, const char*, UINT) override {
    std::fprintf(stderr, "message: %s\n", text);
    return IDCANCEL;
  }
};

struct NoMainWindow : CMainWindowLink {
  void SendCommand(UINT) override {}
};

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void Print(const char* what, std::vector<double> times) {
  if (times.empty()) {
    std::printf("%-58s no samples\n", what);
    return;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  std::printf("%-58s median %6.2f  95%% %6.2f  worst %6.2f  (%zu steps)\n", what, median, p95, times.back(),
              times.size());
}

// A picture of the preview's size: a rebate round a frame with a scene.
void StorePreview(CFilmFrame& frame) {
  const GeometryRequest& g = frame.GetFrameSetting().m_area.Geometry();
  CDib dib;
  dib.Create(SIZE{g.previewExtent[0], g.previewExtent[1]}, 24, nullptr, nullptr, RGB(0, 0, 0));
  const SIZE size = dib.GetSize();
  for (int y = size.cy / 12; y < size.cy - size.cy / 12; ++y) {
    uint8_t* row = dib.GetBits() + size_t(y) * size_t(dib.GetStride());
    for (int x = size.cx / 12; x < size.cx - size.cx / 12; ++x) {
      row[3 * x] = uint8_t(x * 255 / size.cx);
      row[3 * x + 1] = uint8_t(y * 255 / size.cy);
      row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
    }
  }
  SavePrescanToCache(kFormat35mm, frame.GetFrameNumber(), dib);
}

struct Figures {
  std::vector<double> notification, mouseAndPaint, keystroke, panelReload;
  int cropChanges = 0;
  int sizeReloads = 0;
};

void RunRound(CQSTrimPage& page, Figures& f) {
  CImageCtrl& image = page.Image();
  const SIZE shown = image.GetImage()->GetSize();
  POINT corner{}, centre{};
  image.ImageToClient(shown.cx, shown.cy, &corner);
  image.ImageToClient(shown.cx / 3, shown.cy / 3, &centre);
  corner.x -= 2;
  corner.y -= 2;

  // The drag through the mouse, each move painted before the next.
  const RECT before = GetFilmFrame(kFormat35mm, 0)->GetCropRect();
  image.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(corner.x, corner.y));
  for (int step = 1; step <= kDragSteps; ++step) {
    const int x = corner.x + (centre.x - corner.x) * step / kDragSteps;
    const int y = corner.y + (centre.y - corner.y) * step / kDragSteps;
    const double start = Now();
    image.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    ::RedrawWindow(page.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    f.mouseAndPaint.push_back(Now() - start);
  }
  image.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  Pump();
  const RECT after = GetFilmFrame(kFormat35mm, 0)->GetCropRect();
  if (after.right != before.right || after.bottom != before.bottom) ++f.cropChanges;

  // The same drag replayed as the control's notifications alone.
  const CString widthBefore = page.SizePanel().FieldText(CSizePanel::kOutWidth);
  for (int step = 0; step < kDragSteps; ++step) {
    const LONG right = shown.cx - (shown.cx * 2 / 3) * step / kDragSteps;
    const LONG bottom = shown.cy - (shown.cy * 2 / 3) * step / kDragSteps;
    image.m_cropRect = CRect(0, 0, right, bottom);
    image.m_hitZone = CImageCtrl::kZoneBottomRight;
    const double start = Now();
    SendNotifyToParent(&image, CImageCtrl::kNotifyCropChanging, reinterpret_cast<LPARAM>(&image.m_cropRect));
    f.notification.push_back(Now() - start);
  }
  SendNotifyToParent(&image, CImageCtrl::kNotifyCropDone, reinterpret_cast<LPARAM>(&image.m_cropRect));
  Pump();
  if (page.SizePanel().FieldText(CSizePanel::kOutWidth) != widthBefore) ++f.sizeReloads;

  // The size panel's own share of a step: its reload from the frame.
  CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
  for (int step = 0; step < kDragSteps; ++step) {
    const double start = Now();
    page.SizePanel().SetFrame(frame);
    f.panelReload.push_back(Now() - start);
  }

  // Typing output widths: each character recalculates.
  HWND edit = page.SizePanel().GetDlgItemHandle(kOutputWidthEdit);
  ::SetFocus(edit);
  for (const char* value : {"1200", "900", "2400", "1500", "640", "3000", "1024", "800"}) {
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    for (const char* c = value; *c; ++c) {
      const double start = Now();
      ::SendMessageA(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(*c)), 1);
      f.keystroke.push_back(Now() - start);
    }
    Pump();
  }
  // Leaving the field commits; the crop goes back to the whole preview.
  ::SetFocus(page.m_hWnd);
  Pump();
  page.SelectWholeImage();
  Pump();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  DataFolder data("tvx-crop-drag-bench-");
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_APP_REGISTRY_KEY);
  EnsurePrefsStandardFolder();
  CPrintingSink sink;
  SetMessageSink(&sink);
  CPreferences& prefs = GetPreferences();
  prefs.SetDefaults();
  prefs.Word(kPrefSmallPrescan) = 0;
  prefs.Word(kPrefFrameCountsPending) = 0;
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  if (ChooseAndCreateScanner() != 1 || !GetCurrentScanner()) {
    std::fprintf(stderr, "the simulated scanner did not open\n");
    return 1;
  }
  SetUpModelCapabilities();
  NoMainWindow link;
  CreateDefaultFilmFrame(&link);
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
  SelectCurrentFrame(kFormat35mm, 0);
  StorePreview(*GetFilmFrame(kFormat35mm, 0));

  Figures f;
  int result = 0;
  {
    CPlaceholderDialog host;
    CQSTrimPage page;
    if (!host.CreateOnTemplate(0, nullptr, false, "Crop drag bench") || !page.Create(&host, RECT{0, 0, 980, 600})) {
      std::fprintf(stderr, "the page could not be made\n");
      result = 1;
    } else {
      host.SetWindowPos(nullptr, 0, 0, 1000, 660, SWP_NOZORDER);
      host.ShowWindow(SW_SHOW);
      page.ShowWindow(SW_SHOW);
      Pump();
      if (!page.Image().GetImage()) {
        std::fprintf(stderr, "the page shows no preview\n");
        result = 1;
      } else {
        const SIZE shown = page.Image().GetImage()->GetSize();
        for (int round = 0; round < rounds; ++round) RunRound(page, f);
        std::printf("crop drag bench: %d rounds on a %ld x %ld preview, times in ms\n", rounds, shown.cx, shown.cy);
        Print("drag step, notification to size panel reloaded (< 10):", f.notification);
        Print("drag step, mouse move to crop frame and panel painted:", f.mouseAndPaint);
        Print("  of which the size panel's reload from the frame:", f.panelReload);
        Print("keystroke in output width, to panel and crop (< 5):", f.keystroke);
        if (f.cropChanges != rounds || f.sizeReloads != rounds) {
          std::printf("THE DRAG DID NOT REACH THE FRAME OR THE PANEL (%d, %d of %d)\n", f.cropChanges, f.sizeReloads,
                      rounds);
          result = 1;
        }
      }
      page.PrepareClose();
    }
  }
  ReleaseFilmHolderTable();
  DeleteScannersAndUnloadLibrary();
  SetMessageSink(nullptr);
  return result;
}
