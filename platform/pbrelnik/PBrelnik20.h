// PBrelnik20: the automatic image enhancement library that the programs link
// by name. Our stand-in enhances 8-bit, three-channel pictures with global
// tables only (a levels stretch, the colour presets' capped cast correction judged on the greys, a
// mid-tone gamma, saturation), so that the result does not depend on the
// channel order (B, G, R or R, G, B) or the row order (bottom-up or top-down)
// of the caller's pixels, neither of which the caller tells it.
//
// All functions are cdecl with undecorated names. Calls are serialised by a
// process-wide lock; `BqInit` and `BqDeinit` bracket each enhancement.
#ifndef PBRELNIK20_H
#define PBRELNIK20_H

#include <cstdint>

#include "TVXTypes.h"

#if defined(PBRELNIK_BUILD)
#define BQ_API extern "C" __declspec(dllexport)
#else
#define BQ_API extern "C" __declspec(dllimport)
#endif

// A library image: a copy of the caller's pixels. 0 is no image.
typedef struct BqImageRecord* BqImage;

enum BqStatus : int32_t {
  BQ_OK = 0,
  BQ_BAD_ARGUMENT = -1,   // unknown image, unsupported geometry or preset
  BQ_NO_MEMORY = -2,
  BQ_NOT_INITIALISED = -3,
};

// Presets of `BqEnhancePresetSceneParam`; 0 in a group is no preset.
enum BqColourPreset : int32_t {
  BQ_COLOUR_NONE = 0,
  BQ_COLOUR_SLIGHT_CAST = 1,
  BQ_COLOUR_STRONG_CAST = 2,
  BQ_COLOUR_FULL_CAST = 3,  // full neutralisation (not offered by the programs)
};
enum BqBrightnessPreset : int32_t {
  BQ_TONE_NONE = 0,
  BQ_TONE_BACKLIT = 5,
  BQ_TONE_UNDEREXPOSED = 6,
  BQ_TONE_OVEREXPOSED = 7,
  BQ_TONE_LOW_CONTRAST = 8,
};
enum BqScenePreset : int32_t {
  BQ_SCENE_NONE = 0,
  BQ_SCENE_PERSON = 10,
  BQ_SCENE_PERSON_FAIR = 11,
  BQ_SCENE_PERSON_DARK = 12,
  BQ_SCENE_NIGHT = 13,
  BQ_SCENE_TREES_FLOWERS = 14,
  BQ_SCENE_SEA_SKY = 15,
};

BQ_API int32_t TVX_CDECL BqInit(void);
// Ends the bracket; images still held are deleted.
BQ_API int32_t TVX_CDECL BqDeinit(void);

// Copies width x height pixels of `channels` (3) samples of `bits` (8) from
// rows `rowBytes` apart. `layout` (5 or 6) and the two reserved words are
// accepted as given. On failure *image is 0.
BQ_API int32_t TVX_CDECL BqCreateImage(int32_t width, int32_t height, int32_t channels, int32_t bits,
                                       int32_t rowBytes, double xResolution, double yResolution,
                                       int32_t reserved1, int32_t layout, int32_t reserved2,
                                       const void* pixels, BqImage* image);

// Automatic enhancement.
BQ_API int32_t TVX_CDECL BqEnhance(BqImage image, int32_t reserved1, int32_t reserved2);

// Enhancement by presets; each strength word is 3 from the programs (the
// full preset), 0 to 2 weaken it.
BQ_API int32_t TVX_CDECL BqEnhancePresetSceneParam(BqImage image, int32_t colour, int32_t colourStrength,
                                                   int32_t brightness, int32_t brightnessStrength,
                                                   int32_t scene, int32_t sceneStrength, int32_t reserved1,
                                                   int32_t reserved2);

// The geometry given to BqCreateImage; the three words at the end are 0.
BQ_API int32_t TVX_CDECL BqGetImageInfo(BqImage image, int32_t* width, int32_t* height, int32_t* channels,
                                        int32_t* bits, int32_t* rowBytes, double* xResolution,
                                        double* yResolution, int32_t* reserved1, int32_t* reserved2,
                                        int32_t* reserved3);

// Copies the pixels back in the caller's layout (rows `rowBytes` apart);
// the padding bytes at the end of each row are not written.
BQ_API int32_t TVX_CDECL BqGetImageBits(BqImage image, void* pixels);

BQ_API int32_t TVX_CDECL BqDeleteImage(BqImage image);

#endif  // PBRELNIK20_H
