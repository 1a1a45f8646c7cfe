// Prints how long the custom controls take to paint: the preview control
// with a full prescan (1,332 x 1,980) at several zooms, the gallery with 40
// APS thumbnails scrolled row by row, and the curve control's table
// rebuilt. Each figure is the mean of many repetitions after a first paint
// that builds what the control keeps between paints.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "CWinApp.h"
#include "CurveCtrl.h"
#include "Dib.h"
#include "GalleryCtrl.h"
#include "ImageCtrl.h"

namespace {

// A bare application object, constructed before main runs. Nothing below refers to it by name.
class CBenchApp : public CWinApp {};
CBenchApp theApp;

using Clock = std::chrono::steady_clock;

// Reads the clock at the moment of the call, so a figure covers everything between the caller's
// start and this expression. The double keeps fractions of a millisecond.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Paints the window now, from scratch.
void Repaint(CWnd& window) { window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// Empties this thread's message queue without waiting, so leftovers of an earlier step are not
// handled inside a later timed loop.
void Pump() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
}

// A picture with some detail, so the stretching has work to do.
void FillGradient(CDib& dib) {
  const PixelBuffer pixels = dib.TopDownView();
  for (int32_t y = 0; y < pixels.height; ++y) {
    uint8_t* row = pixels.Row(y);
    for (int32_t x = 0; x < pixels.width; ++x) {
      // Three bytes a pixel, so the bitmap must be 24-bit, as both callers create it. In a width
      // of 1332, x = 666 gives 666 * 255 / 1332 = 127.
      row[3 * x] = uint8_t(x * 255 / pixels.width);
      row[3 * x + 1] = uint8_t(y * 255 / pixels.height);
      // The exclusive or changes from one pixel to the next (x = 5, y = 3 gives 6), which adds
      // fine detail to the two smooth ramps.
      row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
    }
  }
}

void BenchPreview(CWnd& frame) {
  auto* dib = new CDib();
  dib->Create(SIZE{1332, 1980}, 24, nullptr, nullptr, RGB(255, 255, 255));
  FillGradient(*dib);
  CImageCtrl preview;
  preview.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &frame, 2356);
  preview.SetTool(CImageCtrl::kCrop);
  preview.SetImage(dib, TRUE);
  preview.SetCropRect(CRect(100, 100, 900, 1500));
  struct Zoom {
    const char* name;
    int32_t mode;
    int32_t scale;
  };
  // The scale counts hundredths of a percent: 2500 is 25 %, 100000 is 1000 %. The "fit" row has
  // mode 0 and the others mode 1, and its scale is handed over all the same.
  const Zoom zooms[] = {{"fit", 0, 10000},       {"zoom 25 %", 1, 2500},  {"zoom 50 %", 1, 5000},
                        {"zoom 100 %", 1, 10000}, {"zoom 200 %", 1, 20000}, {"zoom 1000 %", 1, 100000}};
  std::printf("Preview control, 1332 x 1980 bitmap in 800 x 600\n");
  for (const Zoom& zoom : zooms) {
    // A zoom change: the stretched copy is made again, then painted.
    auto first = Clock::now();
    preview.SetZoomMode(zoom.mode, TRUE);
    preview.SetScale(zoom.scale, TRUE);
    Repaint(preview);
    const double firstMs = MillisecondsSince(first);
    // Runs after firstMs is taken and before the next start, so messages left by the zoom change
    // count in neither figure.
    Pump();
    constexpr int kRuns = 60;
    auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) Repaint(preview);
    std::printf("  %-12s zoom change and paint %7.2f ms, then %6.2f ms a paint\n", zoom.name, firstMs,
                MillisecondsSince(start) / kRuns);
  }
  // Scrolling at 200 %: a line at a time.
  preview.SetZoomMode(1, TRUE);
  // The Repaint after this brings the control to 200 % before the clock starts, so the loop times
  // scrolling alone.
  preview.SetScale(20000, FALSE);
  Repaint(preview);
  constexpr int kScrolls = 60;
  auto start = Clock::now();
  for (int i = 0; i < kScrolls; ++i) {
    // Down on even and up on odd steps: the position stays within a line of where it began, and 60
    // steps cannot run into the end of the range. UpdateWindow then paints what the scroll
    // invalidated, inside the timed span.
    preview.SendMessage(WM_VSCROLL, i % 2 ? SB_LINEUP : SB_LINEDOWN);
    preview.UpdateWindow();
  }
  std::printf("  scroll a line at 200 %%: %6.2f ms\n", MillisecondsSince(start) / kScrolls);
}

void BenchGallery(CWnd& frame) {
  CGalleryCtrl gallery;
  gallery.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 800, 600), &frame, 2160);
  CDib thumbnail;
  // An APS thumbnail (16:9 frame) at index size.
  thumbnail.Create(SIZE{213, 120}, 24, nullptr, nullptr, RGB(255, 255, 255));
  FillGradient(thumbnail);
  auto fill = Clock::now();
  for (int i = 0; i < 40; ++i) {
    std::string caption = "Frame " + std::to_string(i + 1);
    gallery.AddItem(thumbnail, caption.c_str(), FALSE);
  }
  // Taken before the cell size is set and anything is painted, so this is the cost of adding
  // alone, captions included.
  const double addMs = MillisecondsSince(fill);
  gallery.SetCellRect(CRect(0, 0, 160, 140));
  Repaint(gallery);
  constexpr int kRuns = 40;
  auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) Repaint(gallery);
  const double paintMs = MillisecondsSince(start) / kRuns;
  start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    // Four lines down, then four up: the 40 steps make five round trips and end where they
    // started.
    gallery.SendMessage(WM_VSCROLL, i % 8 < 4 ? SB_LINEDOWN : SB_LINEUP);
    gallery.UpdateWindow();
  }
  const double scrollMs = MillisecondsSince(start) / kRuns;
  std::printf("Gallery, 40 thumbnails of 213 x 120 in temporary files, 800 x 600\n");
  std::printf("  adding all 40 %7.2f ms; whole paint %6.2f ms; scroll a row %6.2f ms\n", addMs, paintMs, scrollMs);
}

void BenchCurve(CWnd& frame) {
  CCurveCtrl control;
  control.Create(CRect(0, 0, 258, 258), &frame, 2600);
  CCorrection correction;
  for (int c = 0; c < 4; ++c) {
    correction.m_curves[c].count = 52;
    // Inputs run 0, 5, 10 up to 255, and the outputs rise from 30 to 255 * 3 / 4 + 30 = 221, so
    // each value fits a byte.
    for (int i = 0; i < 52; ++i) correction.m_curves[c].points[i] = curve::Pack(i * 5, (i * 5 * 3 / 4) + 30);
    // The stored table is built from the same points, so SetCurve gets a record whose points and
    // tables agree.
    curve::BuildCurveTable(curve::PointList(correction.m_curves[c].points, correction.m_curves[c].points + 52),
                           correction.m_toneB.table[c]);
  }
  constexpr int kRuns = 2000;
  int32_t table[256];
  curve::PointList seven = {curve::Pack(0, 0),     curve::Pack(42, 60),   curve::Pack(84, 110),
                            curve::Pack(127, 150), curve::Pack(168, 190), curve::Pack(210, 230),
                            curve::Pack(255, 255)};
  auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) curve::BuildCurveTable(seven, table);
  // Milliseconds times 1000 over the number of runs gives the mean in microseconds.
  const double sevenUs = MillisecondsSince(start) * 1000 / kRuns;
  curve::PointList full(correction.m_curves[0].points, correction.m_curves[0].points + 52);
  start = Clock::now();
  for (int i = 0; i < kRuns; ++i) curve::BuildCurveTable(full, table);
  const double fullUs = MillisecondsSince(start) * 1000 / kRuns;
  start = Clock::now();
  constexpr int kSets = 200;
  // On the window's own thread SetCurve rebuilds the tables and redraws before it returns, so this
  // figure holds both the calculation and a paint.
  for (int i = 0; i < kSets; ++i) control.SetCurve(correction);
  const double setUs = MillisecondsSince(start) * 1000 / kSets;
  Repaint(control);
  start = Clock::now();
  for (int i = 0; i < kSets; ++i) Repaint(control);
  const double paintMs = MillisecondsSince(start) / kSets;
  std::printf("Curve control\n");
  std::printf("  curve table from 7 points %6.1f us, from 52 points %6.1f us\n", sevenUs, fullUs);
  std::printf("  four channels from a record (tables and paint) %6.1f us; paint %5.2f ms\n", setUs, paintMs);
}

}  // namespace

int main() {
  CWnd frame;
  // The frame must be visible and larger than the 800 x 600 controls: Windows sends no paint to a
  // child of a hidden window and clips what lies outside the parent's client area, which would
  // falsify the figures.
  frame.CreateEx(0, nullptr, "paint_bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 840, 660, nullptr, nullptr);
  frame.UpdateWindow();
  BenchPreview(frame);
  BenchGallery(frame);
  BenchCurve(frame);
  frame.DestroyWindow();
  return 0;
}
