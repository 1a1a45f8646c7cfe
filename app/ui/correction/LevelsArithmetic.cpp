// The levels arithmetic of the tone-curve palette: the input slider's
// middle marker against the gamma, and the black, grey and white pickers.
#include <cmath>
#include <cstdint>

#include "Palettes.h"

namespace {

// The largest gamma the levels keep (the middle marker next to the black
// one); a grey point picked at a channel value of 0 would need an infinite
// one and gets this instead.
constexpr int32_t kMaxGamma = 400;

// The channel number doubles as the byte position, so 0 reads the lowest byte, red in 0x00BBGGRR.
// The master gets the plain average, rounded down: 10, 20 and 31 give 20.
int32_t ByteOf(uint32_t colour, int channel) {
  if (channel == kToneMaster) {
    return int32_t(((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) / 3);
  }
  return int32_t((colour >> (8 * channel)) & 0xFF);
}

// Extends the line through white and the picked point (u, v) to output 0 when u exceeds v,
// otherwise to input 0. With white at 255/255, u = 40 and v = 10 give input black 7650 / 245 = 31.
void BlackPoint(LevelsChannel& e, int32_t u, int32_t v) {
  e.inputBlack = 0;
  e.outputBlack = 0;
  if (uint32_t(u) > uint32_t(v)) {
    e.inputBlack = e.outputWhite == v ? 0 : (e.outputWhite * u - e.inputWhite * v) / (e.outputWhite - v);
  } else {
    e.outputBlack = u == e.inputWhite ? 0 : (e.outputWhite * u - e.inputWhite * v) / (u - e.inputWhite);
  }
  // The upper test comes first because white - 2 can itself be negative, which the test after it
  // turns into 0.
  if (e.outputBlack > 255) e.outputBlack = e.outputWhite - 2;
  if (e.outputBlack < 0) e.outputBlack = 0;
  if (e.inputBlack > 255) e.inputBlack = e.inputWhite - 2;
  if (e.inputBlack < 0) e.inputBlack = 0;
}

// Mirrors BlackPoint: the line runs from black through the picked point to 255. With black at 0/0,
// u = 240 and v = 200 give output white 255 * 200 / 240 = 212. A zero divisor yields 256, which
// the limits below cut to 255.
void WhitePoint(LevelsChannel& e, int32_t u, int32_t v) {
  e.inputWhite = 255;
  e.outputWhite = 255;
  if (uint32_t(u) > uint32_t(v)) {
    e.outputWhite = u == e.inputBlack ? 256 : e.outputBlack + (255 - e.inputBlack) * (v - e.outputBlack) / (u - e.inputBlack);
  } else {
    e.inputWhite = v == e.outputBlack ? 256 : e.inputBlack + (u - e.inputBlack) * (255 - e.outputBlack) / (v - e.outputBlack);
  }
  if (e.outputWhite > 255) e.outputWhite = 255;
  if (e.outputWhite < 0) e.outputWhite = e.outputBlack + 2;
  if (e.inputWhite > 255) e.inputWhite = 255;
  if (e.inputWhite < 0) e.inputWhite = e.inputBlack + 2;
}

// Input white stays at least input black + 2; at the top the black moves
// down instead.
void KeepGap(LevelsChannel& e) {
  if (e.inputWhite > e.inputBlack + 1) return;
  // Black 254 with white 255 ends as 252 and 254, since black + 2 would pass 255.
  if (e.inputBlack > 253) {
    e.inputWhite = e.inputBlack;
    e.inputBlack -= 2;
  } else {
    e.inputWhite = e.inputBlack + 2;
  }
}

}  // namespace

// The marker lies below white by half the range times the root of gamma / 100: over 0 to 255,
// gamma 100 gives 127 and 400 lands on black.
int32_t MiddleFromGamma(const LevelsChannel& levels, int32_t gamma) {
  return int32_t(levels.inputWhite - std::sqrt(gamma / 100.0) * (levels.inputWhite - levels.inputBlack) * 0.5);
}

// Inverts MiddleFromGamma, truncating: 127 over 0 to 255 gives 100. A marker above white or an
// empty range gives 0, which also avoids a division by zero.
int32_t GammaFromMiddle(const LevelsChannel& levels, int32_t middle) {
  if (levels.inputWhite - middle < 0 || levels.inputWhite == levels.inputBlack) return 0;
  const double ratio = (levels.inputWhite - middle) / ((levels.inputWhite - levels.inputBlack) * 0.5);
  return int32_t(ratio * ratio * 100.0);
}

void ApplyPickerToLevels(CorrectionLevels& levels, int32_t command, uint32_t colour, uint32_t blackTarget,
                         uint32_t whiteTarget, bool colourFilm) {
  if (command == kPickerGrey) {
    const int32_t red = ByteOf(colour, kToneRed), green = ByteOf(colour, kToneGreen), blue = ByteOf(colour, kToneBlue);
    // The weights add up to 1024, so the shift by 10 keeps y within 0 to 255.
    const int32_t y = (307 * red + 604 * green + 113 * blue) >> 10;
    for (int channel = kToneRed; channel <= kToneBlue; ++channel) {
      LevelsChannel& entry = levels.channel[channel];
      const int32_t value = ByteOf(colour, channel);
      // At these ends log(y / 255) is infinite or zero and gives no usable ratio, so gamma stays
      // neutral.
      if ((y & 0xFF) == 0 || (y & 0xFF) == 255) {
        entry.gamma = 100;
      } else if (value == 0) {
        entry.gamma = kMaxGamma;
      } else {
        // Chosen so that the channel's value raised to 100 / gamma lands on y: value 100 with y
        // 128 gives 135.
        entry.gamma = int32_t(std::log(value / 255.0) * 100.0 / std::log(y / 255.0));
      }
    }
    return;
  }
  if (command != kPickerBlack && command != kPickerWhite) return;
  const uint32_t target = command == kPickerBlack ? blackTarget : whiteTarget;
  const int first = colourFilm ? kToneRed : kToneMaster, last = colourFilm ? kToneBlue : kToneMaster;
  for (int channel = first; channel <= last; ++channel) {
    LevelsChannel& entry = levels.channel[channel];
    const int32_t u = ByteOf(colour, channel), v = ByteOf(target, channel);
    if (command == kPickerBlack) {
      BlackPoint(entry, u, v);
    } else {
      WhitePoint(entry, u, v);
    }
    KeepGap(entry);
    // This discards a gamma set by the grey picker, so a grey point has to be picked after black
    // and white.
    entry.gamma = 100;
  }
}
