// Records shared by the shadow/highlight functions: the method's parameters,
// the last-error record and the result codes.
#pragma once

#include <cstdint>

namespace morv {
namespace shadow {

// Results of the shadow/highlight family.
enum : int32_t {
  kUlwOk = 0,
  kUlwNoMemory = -1,     // work area too small
  kUlwBadData = -2,      // zero in a mask, empty range
  kUlwBadParameter = -3  // parameter out of range, function not set
};

// Turns the red, green and blue samples of one pixel into a mask value.
using UlwMaskValueFn = float (*)(float red, float green, float blue);

// The method's parameters; the engine core keeps one of them in its state.
struct UlwParams {
  float thresholdBase = 0.0f;   // smoothing threshold of pyramid level 1, levels
  float levelParameter = 0.0f;  // levels over which the threshold falls to 0; 0: not computed
  float asymmetry = 0.0f;       // darker neighbours lose weight faster by this much
  float dhGamma = 0.0f;         // exponent of the histogram tone curve
  float sbLumaGain = 0.0f;      // 0 .. 1: how far the mask may brighten the darkest areas
  float chromaGain = 0.0f;      // chroma scale of adjustMask
  float dhStrength = 0.0f;      // top value of the gamma table
  float gtValue = 0.0f;         // knee of the gamma table, 0 .. 1
  uint16_t anchorBin = 0;       // bin at which the tone curve is anchored
  uint32_t tableSize = 0;       // entries of the gamma table and histograms
  uint16_t maxLevel = 0;        // maximum level of the image
  UlwMaskValueFn maskValue = nullptr;
};

// The family's last failure. Nothing reads it back inside the engine; the
// whole-image drivers print it.
struct UlwLastError {
  int32_t code;
  char function[255];
  char message[256];
};

UlwLastError& LastError();
// Writes code, name and message into the record; returns the code.
int32_t ReportError(int32_t code, const char* function, const char* message);
// Clears code, function name and message.
void ClearLastError();

}  // namespace shadow
}  // namespace morv
