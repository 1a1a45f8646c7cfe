#include "Helpers.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "HomePath.h"

namespace tvx::base {
namespace {

constexpr char kIniFile[] = "QS_Varo88_2.ini";

// Resolution codes whose step is always whole, or whole at one step size
// (the device's line timing cannot take a fraction there).
bool WholeStepOnly(uint16_t code, unsigned whole) {
  return code == 70 || ((code == 176 || code == 337) && whole == 16) || (code == 352 && whole == 8);
}

}  // namespace

unsigned ApplyGain(unsigned value, double gain, unsigned low, unsigned high) {
  if (!(gain > 1.0)) return value;
  const double scaled = std::floor(value * gain + 0.5);
  if (scaled <= low) return low;
  if (scaled >= high) return high;
  return unsigned(scaled);
}

ResolutionStepResult ResolutionStep(int wholeOnly, uint16_t code, uint16_t base) {
  // Code 0 has no step; it must not divide.
  const double step = code ? double(base) / code : 0.0;
  const double whole = std::floor(step);
  unsigned w = unsigned(whole) & 0xFF;
  unsigned f = unsigned((step - whole) * 256) & 0xFF;
  if (wholeOnly || WholeStepOnly(code, w)) f = 0;
  return ResolutionStepResult{w + f / 256.0, uint16_t(w + 256 * f)};
}

bool IsColourKind(int kind) { return (kind & 4) != 0 || kind == 256 || kind == 1024; }
bool Bit1(int value) { return (value & 2) != 0; }

unsigned MaxOfThree(unsigned a, unsigned b, unsigned c) {
  unsigned m = a > b ? a : b;
  return m > c ? m : c;
}

bool HasFactor142(const double three[3]) {
  return three[0] == 1.42 || three[1] == 1.42 || three[2] == 1.42;
}

void TrimTrailingBlanks(char* text, int length) {
  for (int i = length - 1; i >= 0 && (text[i] == ' ' || text[i] == 0); --i) text[i] = 0;
}

uint16_t SwapBytes16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
uint32_t SwapBytes32(uint32_t v) {
  return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

int IniFilePath(char* path, size_t size) {
  if (!path || !size) return -1;
  path[0] = 0;
  char home[257];
  ReadHomePath(home, 256);
  if (!home[0]) return -1;
  // A path that does not fit whole would name another file: no path, as
  // when the data folder is not named.
  const int n = std::snprintf(path, size, "%s\\%s", home, kIniFile);
  if (n < 0 || size_t(n) >= size) {
    path[0] = 0;
    return -1;
  }
  return 0;
}

}  // namespace tvx::base
