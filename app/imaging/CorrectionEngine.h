// The correction engine on the program's bitmaps and image records: the
// tone, colour and sharpening tools of the kernels applied to a CDib (the
// previews) or a CImageData (the saved scans).
#pragma once

#include <windows.h>

#include <cstdint>

#include "ColorCorrection.h"
#include "Correction.h"
#include "CorrectionPipeline.h"
#include "Dib.h"
#include "ImageData.h"
#include "ToneEngine.h"
#include "UnsharpMask.h"

// Tone: both bitmaps 24-bit and of one size, else nothing happens.
void ApplyLutToDib(const CDib& source, CDib& destination, const ToneLut& lut, BOOL marking);
void ApplyBccToDib(const CDib& source, CDib& destination, int32_t balanceRed, int32_t balanceGreen,
                   int32_t balanceBlue, int32_t contrast, int32_t brightness, int32_t pivot, BOOL marking);
BOOL ApplyLutToImage(CImageData& source, CImageData& destination, const ToneLut& lut);
// The preview pipeline.
void ApplyCorrectionToDib(BOOL colour, const CDib& source, CDib& destination, int32_t pivot,
                          const CCorrection& correction);
// 0 for a bitmap that is not 24-bit.
int32_t AverageLuminance(const CDib& bitmap);
void AutoContrast(const CDib& bitmap, int32_t pivot, CCorrection& correction);

// Colour.
void ApplyHueSaturationToDib(const CDib& source, CDib& destination, int32_t hue, int32_t saturation,
                             int32_t lightness, BOOL marking);
BOOL ApplyHueSaturationToImage(CImageData& source, CImageData& destination, int32_t hue, int32_t saturation,
                               int32_t lightness, BOOL marking);
// Shows the wait cursor while it measures.
void AutoSaturation(const CDib& bitmap, int32_t pivot, CCorrection& correction);
BOOL ApplySelectiveColorToImage(CImageData& image, const CCorrection& correction);

// Sharpening: the destination bitmap in place (the source is not read);
// a record in place whatever its store.
int ApplyUnsharpMaskToDib(const CDib& source, CDib& destination, int32_t amount, int32_t radius,
                          int32_t threshold, int32_t minimumLevel);
int UnsharpMaskImage(const UnsharpParams& params, CImageData& image);
// Copies the source's pixels into the destination first when they are two
// records.
int ApplyUnsharpMaskToImage(CImageData& source, CImageData& destination, int32_t amount, int32_t radius,
                            int32_t threshold, int32_t minimumLevel);
