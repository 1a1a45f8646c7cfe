// Blit rate (not a test): a 666 x 990 24-bit DIB section (a preview's size)
// copied into a window 1,000 times through the framework's device contexts
// and through plain gdi32, once with one device context for all copies and
// once with a device context per copy (as a paint handler gets one). The
// two forms alternate in several rounds; the best round of each is printed.
//
//   framework_blit_bench [cdc | gdi32 [BLITS]]
//
// With cdc or gdi32 only that form runs, BLITS times with one device
// context, so that two whole runs can be timed against each other.
#include "Framework.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 666;
constexpr int kHeight = 990;
constexpr int kBlits = 1000;
constexpr int kRounds = 5;

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

template <typename Blits>
double Rate(Blits blits, int count) {
  const double start = Seconds();
  blits(count);
  GdiFlush();
  return count / (Seconds() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  const int count = argc > 2 ? std::max(1, atoi(argv[2])) : kBlits;
  if (only && strcmp(only, "cdc") != 0 && strcmp(only, "gdi32") != 0) {
    fprintf(stderr, "usage: framework_blit_bench [cdc | gdi32 [BLITS]]\n");
    return 2;
  }
  CWnd window;
  if (!window.CreateEx(0, nullptr, "Blit bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr)) {
    fprintf(stderr, "no window\n");
    return 1;
  }
  window.UpdateWindow();

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  CBitmap picture;
  if (!picture.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits)) {
    fprintf(stderr, "no DIB section\n");
    return 1;
  }
  const size_t stride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
  auto* bytes = static_cast<unsigned char*>(bits);
  for (size_t i = 0; i < stride * kHeight; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / stride);

  // One device context for all copies.
  auto frameworkShared = [&](int blits) {
    CClientDC dc(&window);
    CCreatedDC memory;
    memory.CreateCompatibleDC(&dc);
    CGdiObjectSelector selection(&memory, &picture);
    for (int i = 0; i < blits; ++i) dc.BitBlt(0, 0, kWidth, kHeight, &memory, 0, 0, SRCCOPY);
  };
  auto plainShared = [&](int blits) {
    HDC dc = GetDC(window.m_hWnd);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, picture.m_hObject);
    for (int i = 0; i < blits; ++i) BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(window.m_hWnd, dc);
  };
  // A device context per copy.
  auto frameworkEach = [&](int blits) {
    CCreatedDC memory;
    memory.CreateCompatibleDC(nullptr);
    CGdiObjectSelector selection(&memory, &picture);
    for (int i = 0; i < blits; ++i) {
      CClientDC dc(&window);
      dc.BitBlt(0, 0, kWidth, kHeight, &memory, 0, 0, SRCCOPY);
    }
  };
  auto plainEach = [&](int blits) {
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, picture.m_hObject);
    for (int i = 0; i < blits; ++i) {
      HDC dc = GetDC(window.m_hWnd);
      BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
      ReleaseDC(window.m_hWnd, dc);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
  };

  if (only) {
    const double rate = strcmp(only, "cdc") == 0 ? Rate(frameworkShared, count) : Rate(plainShared, count);
    printf("%s: %d blits, %.0f blits/s\n", only, count, rate);
    return 0;
  }
  double best[4] = {};
  for (int round = 0; round < kRounds; ++round) {
    best[0] = std::max(best[0], Rate(frameworkShared, kBlits));
    best[1] = std::max(best[1], Rate(plainShared, kBlits));
    best[2] = std::max(best[2], Rate(frameworkEach, kBlits));
    best[3] = std::max(best[3], Rate(plainEach, kBlits));
  }
  printf("%d x %d 24-bit DIB section to a window, %d blits, best of %d rounds\n", kWidth, kHeight, kBlits, kRounds);
  printf("one device context:   CDC %.0f blits/s, gdi32 %.0f blits/s, CDC / gdi32 = %.3f\n", best[0], best[1],
         best[0] / best[1]);
  printf("device context each:  CDC %.0f blits/s, gdi32 %.0f blits/s, CDC / gdi32 = %.3f\n", best[2], best[3],
         best[2] / best[3]);
  return 0;
}
