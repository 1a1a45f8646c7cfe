// The enhancement itself, on compact 8-bit three-channel pixels. Every step
// is a global table per channel, built from statistics that treat the three
// channels alike, plus a per-pixel saturation that treats the outer two
// channels alike; so swapping the first and third channel, or reordering the
// rows, before the enhancement gives the same result as doing so after it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pbrelnik {

// What one enhancement does; the neutral values change nothing.
struct EnhanceRecipe {
  // Levels: the darkest and brightest `clip` fraction of all samples is
  // clipped and the rest spread to 0..255, by `stretch` (0..1) of the way,
  // never by more than `maxGain`.
  double stretch = 0.0;
  double clip = 0.002;
  double maxGain = 4.0;
  // Cast correction judged on the picture's greys (the cluster of small
  // colour offsets nearest to neutral): each channel's mean over them moves
  // `cast` (0..1) of the way to the mean of all three, by a gamma limited to
  // exp(+-castCap); neutral greys are left as they are. Deviations up to
  // `castDeadband` count as the picture's own colour.
  double cast = 0.0;
  double castCap = 0.0;
  double castDeadband = 0.0;
  // Mid-tone: the overall mean moves `midtone` of the way to `midtoneTarget`,
  // unless it is already within `midtoneDeadband`; gamma limited to
  // exp(+-midtoneCap).
  double midtone = 0.0;
  double midtoneTarget = 0.46;
  double midtoneDeadband = 0.0;
  double midtoneCap = 0.0;
  // Fixed tone shapes: a gamma (above 1 darkens), a shadow lift that leaves
  // the highlights (v + lift x v x (1 - v)^2), an S-curve contrast (negative
  // softens).
  double gamma = 1.0;
  double shadowLift = 0.0;
  double contrast = 0.0;
  // Saturation factor; pixels whose middle channel (green in either order)
  // dominates take `greenSaturation` instead when it is not 0.
  double saturation = 1.0;
  double greenSaturation = 0.0;
  // Automatic saturation: below this mean chroma (0..1) the saturation is
  // raised toward `autoSaturationMax`; 0 switches it off.
  double autoSaturationBelow = 0.0;
  double autoSaturationMax = 1.0;
};

// The automatic enhancement.
EnhanceRecipe AutoRecipe();

// The recipe of three presets (0 = none in a group), each weakened by its
// strength (3 = full, 0 = none). False for an unknown preset number.
bool PresetRecipe(int32_t colour, int32_t colourStrength, int32_t brightness, int32_t brightnessStrength,
                  int32_t scene, int32_t sceneStrength, EnhanceRecipe* recipe);

// Enhances `pixelCount` pixels of three 8-bit samples in place.
void Enhance(uint8_t* pixels, size_t pixelCount, const EnhanceRecipe& recipe);

}  // namespace pbrelnik
