// Interface of the scanner base library TVXBaseLib6813: device commands,
// image reading line by line, calibration and the push-button functions.
//
// Every function is exported by name at a fixed ordinal. The scanner library
// imports the first eleven by ordinal, so the ordinals are part of the
// interface; 6 to 10, 14 to 20 and 24 to 30 are empty slots.
//
//   Ordinal  Name                            Convention
//    1       TVXBaseLibInit                  cdecl
//    2       TVXBaseLibEnd                   cdecl
//    3       TVXBaseNewScanner               cdecl
//    4       TVXBaseDeleteScanner            cdecl
//    5       TVXBaseAction                   cdecl
//   11       TVXBaseGetAvailableFilmFormat   cdecl
//   12       TVXBaseGetImageAbility          cdecl
//   13       TVXBaseGetState                 cdecl
//   21       TVXBaseGetTotalScanner          cdecl
//   22       TVXBaseGetScannerInfo           cdecl
//   23       TVXGetScannerExtInfo            cdecl
//   31       TVXInitialButton                stdcall
//   32       TVXReadPushButton               stdcall
//   33       TVXCheckPushButton              stdcall
//   34       TVXResetPushButton              stdcall
//
// The push-button functions are called by an outside push-button poller,
// which expects the system's standard convention for exported functions.

#ifndef TVX_BASE_LIB_H
#define TVX_BASE_LIB_H

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// ---------------------------------------------------------------------------
// Image ability of the base library
// ---------------------------------------------------------------------------

// 52 bytes. Four areas of a film format, then the gaps of an index scan.
// The fourth area is laid out field by field rather than as a padded triple:
// the two gap words follow its resolution directly, at offsets 46 and 48,
// where the scanner library reads them.
struct BaseImageAbility {
    TVXAbilityTriple full;        // largest area at full resolution
    TVXAbilityTriple prescan;
    TVXAbilityTriple index;       // one frame of an index scan
    int32_t focusPixelsPerLine;   // the area of focus strips (the full area)
    int32_t focusLines;
    int16_t focusResolution;
    int16_t indexGapOther;        // lines between index frames of a holder that is not a 6-frame strip
    int16_t indexGapSixFrame;     // the same for 6-frame strips
    uint16_t unused50;
};
TVX_ASSERT_SIZE(BaseImageAbility, 52);
TVX_ASSERT_OFFSET(BaseImageAbility, full, 0);
TVX_ASSERT_OFFSET(BaseImageAbility, prescan, 12);
TVX_ASSERT_OFFSET(BaseImageAbility, index, 24);
TVX_ASSERT_OFFSET(BaseImageAbility, focusPixelsPerLine, 36);
TVX_ASSERT_OFFSET(BaseImageAbility, focusLines, 40);
TVX_ASSERT_OFFSET(BaseImageAbility, focusResolution, 44);
TVX_ASSERT_OFFSET(BaseImageAbility, indexGapOther, 46);
TVX_ASSERT_OFFSET(BaseImageAbility, indexGapSixFrame, 48);

// ---------------------------------------------------------------------------
// Extended scanner information
// ---------------------------------------------------------------------------

// 80 bytes, filled by TVXGetScannerExtInfo. Bytes the base library does not
// write keep what the caller's record held.
struct ScannerExtInfo {
    uint32_t edgeRampFormats;     // film-format bits whose holders need the infrared edge ramp
    // Saturation times of red, green, blue and infrared from the exposure
    // store. For holders named in edgeRampFormats (none on this scanner) the
    // scanner library reads saturationTime[3] and reserved12[3] as the
    // widths of the edge ramp.
    uint16_t saturationTime[4];
    uint16_t reserved12[4];       // 0
    uint8_t channelCodes[4];      // 1, 2, 3, 4
    uint8_t reserved24[2];        // 5, 6
    uint8_t reserved26[4];        // 1, 2, 3, 4
    uint8_t bottomUp;             // 1 when images arrive bottom-up
    uint8_t eightBitFinalScan;    // 1 when 8-bit final-scan reads are possible
    uint8_t channelCount;         // channels delivered by an image read
    uint8_t focusSampleMode;      // selects the sample counts of the automatic focus
    uint8_t reserved34;
    uint8_t postScanMove;         // 1: move to position 3 after a scan
    uint8_t unused36[4];          // not written
    double referenceFactor[4];    // red, green, blue, infrared
    int32_t bitsPerSampleCode;    // 0 = 8, 1 = 10, 2 = 12, 3 = 14, any other value 16
    int16_t focusRange;           // range of the automatic focus search
    uint16_t unused78;            // not written
};
TVX_ASSERT_SIZE(ScannerExtInfo, 80);
TVX_ASSERT_OFFSET(ScannerExtInfo, edgeRampFormats, 0);
TVX_ASSERT_OFFSET(ScannerExtInfo, saturationTime, 4);
TVX_ASSERT_OFFSET(ScannerExtInfo, reserved12, 12);
TVX_ASSERT_OFFSET(ScannerExtInfo, channelCodes, 20);
TVX_ASSERT_OFFSET(ScannerExtInfo, reserved24, 24);
TVX_ASSERT_OFFSET(ScannerExtInfo, reserved26, 26);
TVX_ASSERT_OFFSET(ScannerExtInfo, bottomUp, 30);
TVX_ASSERT_OFFSET(ScannerExtInfo, eightBitFinalScan, 31);
TVX_ASSERT_OFFSET(ScannerExtInfo, channelCount, 32);
TVX_ASSERT_OFFSET(ScannerExtInfo, focusSampleMode, 33);
TVX_ASSERT_OFFSET(ScannerExtInfo, reserved34, 34);
TVX_ASSERT_OFFSET(ScannerExtInfo, postScanMove, 35);
TVX_ASSERT_OFFSET(ScannerExtInfo, unused36, 36);
TVX_ASSERT_OFFSET(ScannerExtInfo, referenceFactor, 40);
TVX_ASSERT_OFFSET(ScannerExtInfo, bitsPerSampleCode, 72);
TVX_ASSERT_OFFSET(ScannerExtInfo, focusRange, 76);

// ---------------------------------------------------------------------------
// Image read (action 0x1000)
// ---------------------------------------------------------------------------

enum TVXReadKind : int32_t {
    TVX_READ_FINAL = 0,
    TVX_READ_PRESCAN = 1,
    TVX_READ_INDEX = 2,
    TVX_READ_FOCUS_STRIP = 3      // also the scanner library's exposure strips
};

enum TVXChannelMode : int32_t {
    TVX_CHANNELS_WHITE_REFERENCE = 0,   // one calibration reference line
    TVX_CHANNELS_DARK_REFERENCE = 1,
    TVX_CHANNELS_RGB = 2,
    TVX_CHANNELS_RGB_INFRARED = 3,
    TVX_CHANNELS_GREY = 4,
    TVX_CHANNELS_GREY_INFRARED = 5
};

// Focus position that leaves the scanner at its default focus.
constexpr int16_t TVX_FOCUS_DEFAULT = -32768;

// 172 bytes on i686. Written by the scanner library, read by the base
// library's image read. The block ends 4 bytes short of a multiple of 8
// although it holds doubles, so on i686 it is packed to 4-byte alignment;
// every double still sits at an offset divisible by 8. On 64-bit targets
// the record keeps its natural alignment (its pointers must stay aligned).
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#endif
struct TVXImageReadParams {
    int32_t readKind;             // TVXReadKind
    int32_t filmFormatBit;        // 64 = APS
    int32_t filmKind;             // 9 and 10 monochrome, 6 and 10 negative
    int16_t frameNumber;          // 1 = first
    uint16_t reserved14;          // copied with the frame number from the scan parameters; not read
    int32_t x;                    // window origin, pixels at the window's resolution
    int32_t y;
    int32_t width;                // pixels per line
    int32_t height;               // lines
    uint16_t resolution;          // dots per inch
    uint8_t bytesPerSample;       // 1 or 2
    uint8_t reserved35;
    int32_t channelMode;          // TVXChannelMode
    int32_t reserved40;           // copied from the scan parameters; not read
    // Red, green, blue (an 8-bit read's tone tables, null for 16-bit reads)
    // and an infrared entry that is never read. Monochrome film kinds use
    // the red table for all channels.
    ToneTableRef toneTable[4];
    uint8_t multiSampleCount;     // 1 = each line read once
    uint8_t reserved93[3];
    double exposureFactor[4];     // red, green, blue, infrared; 1.0 none, 0.0 no factor
    double exposureLimit[4];      // per channel
    int16_t focusPosition;        // TVX_FOCUS_DEFAULT = none
    uint16_t reserved162;
    int32_t defectRemoval;        // 1 when the read feeds infrared defect removal
    int32_t reserved168;          // 0
};
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(pop)
#endif
TVX_ASSERT_SIZE_32(TVXImageReadParams, 172);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, readKind, 0);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, filmFormatBit, 4);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, filmKind, 8);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, frameNumber, 12);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, reserved14, 14);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, x, 16);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, y, 20);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, width, 24);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, height, 28);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, resolution, 32);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, bytesPerSample, 34);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, channelMode, 36);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, reserved40, 40);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, toneTable, 44);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, toneTable[3], 80);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, multiSampleCount, 92);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, exposureFactor, 96);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, exposureLimit, 128);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, focusPosition, 160);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, defectRemoval, 164);
TVX_ASSERT_OFFSET_32(TVXImageReadParams, reserved168, 168);

// ---------------------------------------------------------------------------
// Push button
// ---------------------------------------------------------------------------

// 8 bytes, filled by TVXInitialButton: {3, 1, 0} when a scanner with a
// button was found, zeros when none was found or a scanning program holds
// the device. What the values mean to it is the poller's matter.
struct ButtonDescription {
    int32_t value0;
    int16_t value4;
    int16_t value6;
};
TVX_ASSERT_SIZE(ButtonDescription, 8);
TVX_ASSERT_OFFSET(ButtonDescription, value0, 0);
TVX_ASSERT_OFFSET(ButtonDescription, value4, 4);
TVX_ASSERT_OFFSET(ButtonDescription, value6, 6);

// Button report filled by TVXReadPushButton: byte 0 is 0x80 and byte 1 is 1
// when a press is reported, both 0 otherwise.
constexpr size_t TVX_BUTTON_REPORT_SIZE = 2;

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// TVXBaseLibInit's argument for a scanning program; any other value (only
// the low 8 bits are compared) marks the push-button poller.
constexpr int32_t TVX_BASE_CALLER_SCANNING_PROGRAM = 1;

extern "C" {

int32_t TVX_CDECL TVXBaseLibInit(int32_t caller);
int32_t TVX_CDECL TVXBaseLibEnd(void);
int32_t TVX_CDECL TVXBaseNewScanner(int32_t index, const TVXHostCallbacks* host);
int32_t TVX_CDECL TVXBaseDeleteScanner(int32_t index);
int32_t TVX_CDECL TVXBaseAction(int32_t index, const TVXActionRecord* action);
int32_t TVX_CDECL TVXBaseGetAvailableFilmFormat(int32_t index, int32_t* formats);
int32_t TVX_CDECL TVXBaseGetImageAbility(int32_t index, int32_t filmFormatBit,
                                         BaseImageAbility* ability);
int32_t TVX_CDECL TVXBaseGetState(int32_t index, TVXStateRecord* state);
int32_t TVX_CDECL TVXBaseGetTotalScanner(void);
int32_t TVX_CDECL TVXBaseGetScannerInfo(int32_t index, TVXScannerInfo* info);
int32_t TVX_CDECL TVXGetScannerExtInfo(int32_t index, ScannerExtInfo* ext);

int32_t TVX_STDCALL TVXInitialButton(ButtonDescription* description);
int32_t TVX_STDCALL TVXReadPushButton(uint8_t report[TVX_BUTTON_REPORT_SIZE]);
int32_t TVX_STDCALL TVXCheckPushButton(int16_t* value);
int32_t TVX_STDCALL TVXResetPushButton(void);

typedef int32_t (TVX_CDECL *PFN_TVXBaseLibInit)(int32_t caller);
typedef int32_t (TVX_CDECL *PFN_TVXBaseLibEnd)(void);
typedef int32_t (TVX_CDECL *PFN_TVXBaseNewScanner)(int32_t index, const TVXHostCallbacks* host);
typedef int32_t (TVX_CDECL *PFN_TVXBaseDeleteScanner)(int32_t index);
typedef int32_t (TVX_CDECL *PFN_TVXBaseAction)(int32_t index, const TVXActionRecord* action);
typedef int32_t (TVX_CDECL *PFN_TVXBaseGetAvailableFilmFormat)(int32_t index, int32_t* formats);
typedef int32_t (TVX_CDECL *PFN_TVXBaseGetImageAbility)(int32_t index, int32_t filmFormatBit,
                                                        BaseImageAbility* ability);
typedef int32_t (TVX_CDECL *PFN_TVXBaseGetState)(int32_t index, TVXStateRecord* state);
typedef int32_t (TVX_CDECL *PFN_TVXBaseGetTotalScanner)(void);
typedef int32_t (TVX_CDECL *PFN_TVXBaseGetScannerInfo)(int32_t index, TVXScannerInfo* info);
typedef int32_t (TVX_CDECL *PFN_TVXGetScannerExtInfo)(int32_t index, ScannerExtInfo* ext);

typedef int32_t (TVX_STDCALL *PFN_TVXInitialButton)(ButtonDescription* description);
typedef int32_t (TVX_STDCALL *PFN_TVXReadPushButton)(uint8_t* report);
typedef int32_t (TVX_STDCALL *PFN_TVXCheckPushButton)(int16_t* value);
typedef int32_t (TVX_STDCALL *PFN_TVXResetPushButton)(void);

} // extern "C"

#endif // TVX_BASE_LIB_H
