// The film geometry of a scan: the native frame of each scanner resolution
// class and film format, the reduction factor between native and input
// resolution in 1/256 steps, and the recalculation of a scan area's sizes
// after each kind of change (unit, resolutions, magnification, input or
// output size, crop) under the two aspect locks.
//
// All arithmetic is plain double; every conversion of a real value to an
// integer truncates toward zero (and is held inside the field's range), so
// that the results are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// Units of the sizes: what one unit is per inch is UnitFactor().
enum GeometryUnit : uint16_t {
  kUnitPixel = 1,
  kUnitMillimetre = 2,
  kUnitCentimetre = 3,
  kUnitInch = 4,
  kUnitPica = 5,
  kUnitPoint = 6,
};

// The request's mode word: the low 12 bits name what changed; 0x1000 is the
// frame's centring flag.
enum GeometryMode : uint16_t {
  kModeUnit = 1,
  kModeInputResolution = 2,
  kModeOutputResolution = 4,
  kModeMagnification = 8,
  kModeInputSize0 = 16,
  kModeInputSize1 = 32,
  kModeOutputSize0 = 64,
  kModeOutputSize1 = 128,
  kModeCrop0 = 256,
  kModeCrop1 = 512,
  kModeCropBoth = 768,
  kModeHalfSizeConversion = 0x400,
  kModeMask = 0x0FFF,
  kModeCentred = 0x1000,
};

// The geometry block of a scan area, in the order of its stored record (the
// scanner type and the reserved word are not stored). Index 0 and 1 of every
// pair: axisSwap 0 makes index 0 the device's x axis, 1 makes it index 1.
struct GeometryRequest {
  uint32_t scannerType;       // model code of the scanner
  uint8_t inputLock;          // the input (film) size is locked
  uint8_t outputLock;         // the output size and the pixel counts are locked
  uint8_t halfSizePreview;    // the preview was scanned at half resolution
  uint8_t axisSwap;
  int32_t filmFormatBit;
  int32_t filmKind;           // library film kind
  uint32_t pixelWidth;        // along the device's x axis
  uint32_t pixelHeight;       // along the device's y axis
  uint16_t mode;              // GeometryMode
  uint16_t unit;              // GeometryUnit
  uint16_t inputResolution;   // dpi the scanner reads at
  uint16_t outputResolution;  // dpi written into the image
  uint16_t magnification;     // percent
  uint16_t previewExtent[2];  // preview image size in preview pixels
  uint16_t previewResolution; // preview dpi (coded, PreviewResolutionValue)
  uint16_t cropSize[2];       // crop width and height in preview pixels
  uint16_t cropOrigin[2];     // crop left and top
  double inputSize[2];        // film area in the unit
  double outputSize[2];       // printed size in the unit
  double sizeMm[2];           // film area in millimetres
  uint32_t dataSize;          // bytes at 8 bits per channel
  uint32_t reserved;
};
TVX_ASSERT_SIZE(GeometryRequest, 104);
TVX_ASSERT_OFFSET(GeometryRequest, inputLock, 4);
TVX_ASSERT_OFFSET(GeometryRequest, filmFormatBit, 8);
TVX_ASSERT_OFFSET(GeometryRequest, pixelWidth, 16);
TVX_ASSERT_OFFSET(GeometryRequest, mode, 24);
TVX_ASSERT_OFFSET(GeometryRequest, previewExtent, 34);
TVX_ASSERT_OFFSET(GeometryRequest, cropSize, 40);
TVX_ASSERT_OFFSET(GeometryRequest, cropOrigin, 44);
TVX_ASSERT_OFFSET(GeometryRequest, inputSize, 48);
TVX_ASSERT_OFFSET(GeometryRequest, sizeMm, 80);
TVX_ASSERT_OFFSET(GeometryRequest, dataSize, 96);

// Native geometry of a resolution class and film format.
struct NativeGeometry {
  uint16_t resolution;         // N, dpi
  uint32_t frameX, frameY;     // the full frame in native pixels
  uint32_t smallestFactor;     // always 1
  uint32_t largestFactor;      // Fmax
  uint16_t previewX, previewY; // the table's preview extent...
  uint16_t previewResolution;  // ...and resolution (coded)
};

// False when the scanner type has no table entry for the format. With
// halfSize the preview values of the high-resolution types (8, 11, 12, 13)
// are halved.
bool GetNativeGeometry(uint32_t scannerType, int32_t formatBit, bool halfSize,
                       NativeGeometry* native);

// 352 stands for 352.5 (2820 / 8) and 337 for 337.5 (half of 675).
double PreviewResolutionValue(uint16_t resolution);
// 295, 445, 487 and 607 stand for the halves of the odd full-size previews
// 591, 891, 975 and 1215.
double PreviewExtentValue(uint16_t extent);
// Units per inch; 1 for the pixel unit and any unknown unit.
double UnitFactor(uint16_t unit);

// N / input resolution in whole 256ths, never above that quotient, held
// within [smallest, largest].
double ComputeReductionFactor(uint32_t inputResolution, uint32_t nativeResolution,
                              uint32_t smallest, uint32_t largest);

// Recalculates the request after the change its mode names. +1 or -1 when a
// limit was met (the size panel reloads every field on +1), 0 otherwise. A
// mode the request's lock family does not handle, or a scanner type and
// format without native geometry, returns 0 and leaves the request alone.
// Mode 0x400 converts the crop between full- and half-size preview.
int16_t ComputeScanGeometry(GeometryRequest& request);

// Scales crop size and origin from the half-size to the full-size preview
// (half-size flag clear) or back (flag set).
void ComputeResolutionGeometry(GeometryRequest& request);

// pixel width x pixel height, x 3 for a colour film kind.
void ComputeDataSize(GeometryRequest& request);

// A zoomed prescan: the resolution at which the crop fills the table's
// preview extent, and the crop's place at that resolution.
struct AreaToDeviceRequest {
  uint32_t scannerType;
  int32_t filmFormatBit;
  uint16_t previewResolution;  // coded
  uint16_t cropSize[2];
  uint16_t cropOrigin[2];
  int32_t offset[2];           // added to the crop origin of the same index
  // Results.
  int32_t originX, originY;    // at the new resolution
  uint32_t sizeX, sizeY;       // from crop size 1 and 0
  uint16_t resolution;         // the zoomed preview's resolution
  uint16_t nativeResolution;   // N
  uint32_t frameX, frameY;     // the native frame
};
// False (results untouched) without native geometry or for an empty crop.
bool ConvertAreaToDevice(AreaToDeviceRequest& request);

// The scan origin of a crop at the input resolution.
struct OutputOriginRequest {
  uint32_t scannerType;
  int32_t filmFormatBit;
  uint16_t inputResolution;
  uint16_t previewResolution;  // coded
  uint16_t cropOrigin[2];      // index 1 goes with x, index 0 with y
  int32_t offsetX, offsetY;
  uint32_t pixelWidth, pixelHeight;
  // Results, held so that the scan stays inside the native frame.
  int32_t originX, originY;
};
// False (results untouched) without native geometry or preview resolution.
bool ConvertOutputGeometry(OutputOriginRequest& request);

// A preview value of a high-resolution model (types 8, 11, 12, 13) at half
// resolution, and back; other types keep the value. Doubling restores the
// odd full-size values (type 8: 295, 445, 607; types 11 to 13: 337, 487
// double to twice plus one).
int32_t HalveForHighResType(uint32_t scannerType, int32_t value);
int32_t DoubleForHighResType(uint32_t scannerType, int32_t value);
