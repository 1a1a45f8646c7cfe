// Small functions shared by the image path and the device model.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::base {

// The value times the gain (rounded, within low..high) when the gain is
// above 1.0; otherwise the value unchanged.
unsigned ApplyGain(unsigned value, double gain, unsigned low, unsigned high);

struct ResolutionStepResult {
  double step;       // whole part plus fraction / 256
  uint16_t packed;   // whole part + 256 x fraction
};
ResolutionStepResult ResolutionStep(int wholeOnly, uint16_t code, uint16_t base);

bool IsColourKind(int kind);
bool Bit1(int value);
unsigned MaxOfThree(unsigned a, unsigned b, unsigned c);
bool HasFactor142(const double three[3]);

// Replaces trailing spaces and zero bytes by 0, from the last byte back.
void TrimTrailingBlanks(char* text, int length);

uint16_t SwapBytes16(uint16_t v);
uint32_t SwapBytes32(uint32_t v);

// The data folder's ini file ("QS_Varo88_2.ini"); -1 (and an empty path)
// when the data folder is not named or the path does not fit, 0 with the
// path written.
int IniFilePath(char* path, size_t size);

}  // namespace tvx::base
