// Prints how fast TQKNOR converts 16-bit rows of a final scan's width, from
// the positive scanner profile into each output space.
// Usage: tqknor_benchmark (from the build's bin folder, beside Profile\).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TQKNOR.h"

int main() {
  char self[MAX_PATH];
  const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  const std::string profile = exe.substr(0, exe.find_last_of("\\/")) + "\\Profile\\QNTV88_2P.icc";
  constexpr int kWidth = 5328, kRows = 400;
  std::vector<uint16_t> in(size_t(kWidth) * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 4099u);
  for (int32_t code = TQK_SPACE_ADOBE_RGB; code <= TQK_SPACE_WIDE_GAMUT_RGB; ++code) {
    ColorMatchSetup s{};
    s.source = TQK_SPACE_PROFILE_FILE;
    s.sourcePath = profile.c_str();
    s.destination = code;
    s.mode = 2;
    s.bits = 16;
    s.width = kWidth;
    s.height = kRows;
    LARGE_INTEGER f, t0, t1, t2;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    if (TQKInit(&s) != 0) {
      std::printf("space %d: TQKInit failed\n", int(code));
      return 1;
    }
    QueryPerformanceCounter(&t1);
    for (int r = 0; r < kRows; ++r) TQKExec(in.data(), out.data());
    QueryPerformanceCounter(&t2);
    TQKEnd();
    const double init = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
    const double rows = double(t2.QuadPart - t1.QuadPart) / double(f.QuadPart);
    std::printf("space %d: init %.1f ms, %.1f Mpixel/s\n", int(code), init * 1e3, kWidth * double(kRows) / rows / 1e6);
  }
  return 0;
}
