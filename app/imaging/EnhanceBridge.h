// The automatic enhancement of bitmaps and image records through the
// enhancement library PBrelnik20: the pixels are wrapped as a library
// image, enhanced automatically or by the presets an enhancement flag word
// chooses (CAutoEnhanceSetting), and copied back when the library's image
// still has the destination's layout.
//
// The library is started and ended around every single enhancement, so
// calls must not overlap; each runs on its caller's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CorrectionSettings.h"
#include "Dib.h"
#include "ImageData.h"
#include "ImagingStrings.h"
#include "PBrelnik20.h"

// The library's calls the bridge makes; tests put their own in their place.
struct EnhancementCalls {
  decltype(&BqInit) init;
  decltype(&BqDeinit) deinit;
  decltype(&BqCreateImage) createImage;
  decltype(&BqEnhance) enhance;
  decltype(&BqEnhancePresetSceneParam) enhancePreset;
  decltype(&BqGetImageInfo) getImageInfo;
  decltype(&BqGetImageBits) getImageBits;
  decltype(&BqDeleteImage) deleteImage;
};
const EnhancementCalls& EnhancementLibraryCalls();

// The flag word 0x80000000 runs the automatic enhancement; any other word
// the presets of its groups (colour 0x1..0x4 gives 1..3, brightness and
// contrast 0x8..0x40 gives 5..8, scene 0x80..0x1000 gives 10..15; the
// highest bit set in a group wins, 0 where none is), each at full strength.
void ApplyEnhanceFlags(BqImage image, uint32_t word, const EnhancementCalls& calls = EnhancementLibraryCalls());

// Enhances a 24-bit bitmap into a 24-bit destination of the same size (the
// source itself may be the destination). TRUE when done or when the word is
// 0 (then the library is not called); FALSE when anything fails, with the
// destination as it was.
BOOL EnhanceDib(const CDib& source, CDib& destination, uint32_t word,
                const EnhancementCalls& calls = EnhancementLibraryCalls());

// The same for a record of 3 channels of 8 bits (types 11 and 16) into a
// record of the same layout (the source itself may be the destination),
// under the wait cursor. A record whose pixels are not one block (a
// temporary file, a section too large to map whole) is enhanced through one
// mapped copy; FALSE when that copy cannot be had, so that the caller can
// tell the user the picture was not enhanced (IDS_ENHANCEMENT_NOT_APPLIED).
BOOL EnhanceImage(CImageData& source, CImageData& destination, uint32_t word,
                  const EnhancementCalls& calls = EnhancementLibraryCalls());
