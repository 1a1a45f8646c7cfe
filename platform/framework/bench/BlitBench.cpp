// Blit rate (not a test): a 666 x 990 24-bit DIB section (a preview's size)
// copied into a window 1,000 times through the framework's device contexts
// and through plain gdi32, once with one device context for all copies and
// once with a device context per copy (as a paint handler gets one). The
// two forms take turns in slices of 50 copies, so that both meet the same
// moments of a busy machine; each form's rate is its copies over its own
// time.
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
constexpr int kSlice = 50;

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
double Time(Blits blits, int count) {
  const double start = Seconds();
  blits(count);
  GdiFlush();
  return Seconds() - start;
}

// Both forms in turns of a slice each; their rates, in copies per second.
// The display finishes a slice's copies after the slice has returned, so a
// slice that follows the other form's is slowed by it: the order changes
// every turn (A B B A A B ...), so each form follows the other equally often.
// One untimed slice of each comes first: the window's first copies also set
// up its surface, which would be charged to whichever form went first.
template <typename First, typename Second>
void RatesInTurns(First first, Second second, double* firstRate, double* secondRate) {
  Time(first, kSlice);
  Time(second, kSlice);
  double firstTime = 0, secondTime = 0;
  for (int turn = 0; turn * kSlice < kBlits; ++turn) {
    if (turn % 2 == 0) {
      firstTime += Time(first, kSlice);
      secondTime += Time(second, kSlice);
    } else {
      secondTime += Time(second, kSlice);
      firstTime += Time(first, kSlice);
    }
  }
  *firstRate = kBlits / firstTime;
  *secondRate = kBlits / secondTime;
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
    const double time = strcmp(only, "cdc") == 0 ? Time(frameworkShared, count) : Time(plainShared, count);
    printf("%s: %d blits, %.0f blits/s\n", only, count, count / time);
    return 0;
  }
  double rates[4] = {};
  RatesInTurns(plainShared, frameworkShared, &rates[1], &rates[0]);
  RatesInTurns(frameworkEach, plainEach, &rates[2], &rates[3]);
  printf("%d x %d 24-bit DIB section to a window, %d blits each way, in turns of %d\n", kWidth, kHeight, kBlits,
         kSlice);
  printf("one device context:   CDC %.0f blits/s, gdi32 %.0f blits/s, CDC / gdi32 = %.3f\n", rates[0], rates[1],
         rates[0] / rates[1]);
  printf("device context each:  CDC %.0f blits/s, gdi32 %.0f blits/s, CDC / gdi32 = %.3f\n", rates[2], rates[3],
         rates[2] / rates[3]);
  return 0;
}
