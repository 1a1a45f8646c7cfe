// Interface of the scanner library TVXLib6813, the programs' one entry to
// the scanner. The programs load it by file name and bind its eleven
// exports by name; the ordinals are fixed nonetheless:
//
//   Ordinal  Name
//    1       TVXLibInit
//    2       TVXLibEnd
//    3       TVXNewScanner
//    4       TVXDeleteScanner
//    5       TVXGetAvailableScanFunction
//    6       TVXAction
//   11       TVXGetAvailableFilmFormat
//   12       TVXGetImageAbility
//   13       TVXGetState
//   21       TVXGetTotalScanner
//   22       TVXGetScannerInfo
//
// Every argument is a 32-bit value; of a scanner index only the low 16 bits
// count.

#ifndef TVX_LIB_H
#define TVX_LIB_H

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// ---------------------------------------------------------------------------
// Film formats and kinds as the scan parameters carry them
// ---------------------------------------------------------------------------

// Film-format bits. Every format without a bit of its own ("35mm", "SDF ")
// is bit 1.
enum TVXFilmFormatBit : int32_t {
    TVX_FORMAT_35MM = 1,
    TVX_FORMAT_B645 = 2,
    TVX_FORMAT_B660 = 4,
    TVX_FORMAT_B670 = 8,
    TVX_FORMAT_B680 = 16,
    TVX_FORMAT_B690 = 32,
    TVX_FORMAT_APS = 64,
    TVX_FORMAT_UNIB = 128,
    TVX_FORMAT_UNIA = 256
};

// Film kinds. In the low word bit 0 marks positive, bit 1 negative, bit 2
// colour and bit 3 monochrome film.
enum TVXFilmKind : int32_t {
    TVX_FILM_COLOUR_POSITIVE = 5,
    TVX_FILM_COLOUR_NEGATIVE = 6,
    TVX_FILM_MONO_POSITIVE = 9,
    TVX_FILM_MONO_NEGATIVE = 10,
    TVX_FILM_COLOUR_EXTENDED = 256,
    TVX_FILM_MONO_EXTENDED = 512,
    TVX_FILM_NO_GLASS = 0x10000,  // added for a medium-format holder without glass
    TVX_FILM_AUTO = 0x20000
};

// Bits of TVXScanParams::optionFlags; each makes the fields noted valid.
enum TVXScanOption : uint32_t {
    TVX_OPTION_EXPOSURE = 0x001,          // exposureRegion .. exposureAreaFlag
    TVX_OPTION_FOCUS = 0x002,             // focusX .. scanAfterFocus: focus before scanning
    TVX_OPTION_TONE_TABLES = 0x004,       // toneTable
    TVX_OPTION_SAMPLE_COUNT = 0x008,      // sampleCount
    TVX_OPTION_COLOUR_MATCHING = 0x010,   // profilePath, colourSpace
    TVX_OPTION_DEFECT_REMOVAL = 0x020,    // defectRemovalLevel
    TVX_OPTION_FADED_COLOUR = 0x040,      // fadedColourAmount, sampleMode
    TVX_OPTION_GRAIN_REDUCTION = 0x080,   // grainLevel, sampleMode
    TVX_OPTION_SHADOW_HIGHLIGHT = 0x200   // shadowLevel .. sampleMode
};

// ---------------------------------------------------------------------------
// Scan parameters (actions 0x2000, 0x2001, 0x2002)
// ---------------------------------------------------------------------------

// 200 bytes on i686. Written by the programs, read by the scanner library,
// which also writes the film kind, prescanFlag, exposureSecondFlag and,
// during index scans, the frame number back into the caller's block.
// Bytes the program does not write hold whatever the caller's block held.
struct TVXScanParams {
    int32_t filmFormatBit;        // TVXFilmFormatBit
    int32_t filmKind;             // TVXFilmKind
    int16_t frameNumber;
    uint8_t reserved10[2];
    int32_t originX;              // all of origin, size and resolution 0 in a
    int32_t originY;              // final scan: the full area at full resolution
    int32_t width;                // across the film
    int32_t height;               // along the film
    uint16_t resolution;          // dots per inch
    uint8_t bytesPerSample;       // 1, or 2 for 16-bit final scans
    uint8_t reserved31;
    int32_t reserved32;           // 0; handed on to the base library's read
    uint8_t reserved36[4];
    double exposureAdjust[4];     // EV of red, green, blue and master; master is added to each
    // The scanner library reads these two as its raw-data store switches:
    // store this frame's raw data, and replay of stored data allowed.
    uint8_t prescanFlag;          // 1 for prescans and batch final scans
    uint8_t exposureSecondFlag;
    uint8_t reserved74[6];
    uint32_t optionFlags;         // TVXScanOption
    int32_t exposureRegion[4];    // y, x, height, width of the exposure area (the scanner's order)
    int16_t exposureLockFrame;
    uint8_t exposureLock;
    uint8_t exposureMeasured;
    uint8_t exposureAreaFlag;
    uint8_t reserved105[3];
    int32_t focusX;               // focus point, full-resolution pixels; 0, 0 = none
    int32_t focusY;
    uint8_t focusDone;            // 1: reuse the frame's focus when it was measured
    uint8_t manualFocus;          // use the focus dial position instead of autofocus
    uint8_t scanAfterFocus;       // 0: a prescan with a focus point only focuses
    uint8_t reserved119;
    ToneTableRef toneTable[4];    // red, green, blue 256-byte tables; the fourth is zero
    uint8_t sampleCount;          // 1, 2, 4, 8 or 16 samples of each line
    uint8_t reserved169[3];
    const char* profilePath;      // colour-matching profile, or null
    uint8_t colourSpace;          // output colour-space code
    uint8_t reserved177[3];
    int32_t defectRemovalLevel;
    int32_t fadedColourAmount;
    int32_t grainLevel;
    uint8_t shadowLevel;          // the restoration library's SB
    uint8_t highlightLevel;       // the restoration library's DH
    uint8_t shadowHighlightThreshold;  // the restoration library's GT
    uint8_t sampleMode;           // the library reads it as: the raw-data store may be used
    uint8_t reserved196[4];
};
TVX_ASSERT_SIZE_32(TVXScanParams, 200);
TVX_ASSERT_OFFSET_32(TVXScanParams, filmFormatBit, 0);
TVX_ASSERT_OFFSET_32(TVXScanParams, filmKind, 4);
TVX_ASSERT_OFFSET_32(TVXScanParams, frameNumber, 8);
TVX_ASSERT_OFFSET_32(TVXScanParams, originX, 12);
TVX_ASSERT_OFFSET_32(TVXScanParams, originY, 16);
TVX_ASSERT_OFFSET_32(TVXScanParams, width, 20);
TVX_ASSERT_OFFSET_32(TVXScanParams, height, 24);
TVX_ASSERT_OFFSET_32(TVXScanParams, resolution, 28);
TVX_ASSERT_OFFSET_32(TVXScanParams, bytesPerSample, 30);
TVX_ASSERT_OFFSET_32(TVXScanParams, reserved32, 32);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureAdjust, 40);
TVX_ASSERT_OFFSET_32(TVXScanParams, prescanFlag, 72);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureSecondFlag, 73);
TVX_ASSERT_OFFSET_32(TVXScanParams, optionFlags, 80);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureRegion, 84);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureLockFrame, 100);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureLock, 102);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureMeasured, 103);
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureAreaFlag, 104);
TVX_ASSERT_OFFSET_32(TVXScanParams, focusX, 108);
TVX_ASSERT_OFFSET_32(TVXScanParams, focusY, 112);
TVX_ASSERT_OFFSET_32(TVXScanParams, focusDone, 116);
TVX_ASSERT_OFFSET_32(TVXScanParams, manualFocus, 117);
TVX_ASSERT_OFFSET_32(TVXScanParams, scanAfterFocus, 118);
TVX_ASSERT_OFFSET_32(TVXScanParams, toneTable[0], 120);
TVX_ASSERT_OFFSET_32(TVXScanParams, toneTable[1], 132);
TVX_ASSERT_OFFSET_32(TVXScanParams, toneTable[2], 144);
TVX_ASSERT_OFFSET_32(TVXScanParams, toneTable[3], 156);
TVX_ASSERT_OFFSET_32(TVXScanParams, sampleCount, 168);
TVX_ASSERT_OFFSET_32(TVXScanParams, profilePath, 172);
TVX_ASSERT_OFFSET_32(TVXScanParams, colourSpace, 176);
TVX_ASSERT_OFFSET_32(TVXScanParams, defectRemovalLevel, 180);
TVX_ASSERT_OFFSET_32(TVXScanParams, fadedColourAmount, 184);
TVX_ASSERT_OFFSET_32(TVXScanParams, grainLevel, 188);
TVX_ASSERT_OFFSET_32(TVXScanParams, shadowLevel, 192);
TVX_ASSERT_OFFSET_32(TVXScanParams, highlightLevel, 193);
TVX_ASSERT_OFFSET_32(TVXScanParams, shadowHighlightThreshold, 194);
TVX_ASSERT_OFFSET_32(TVXScanParams, sampleMode, 195);

// ---------------------------------------------------------------------------
// Focus run parameters (action 0x2003)
// ---------------------------------------------------------------------------

// 24 bytes: the first fields of TVXScanParams, then the focus point. The
// callback receives TVXFocusRecords.
struct TVXFocusRunParams {
    int32_t filmFormatBit;
    int32_t filmKind;
    int16_t frameNumber;
    uint8_t reserved10[2];
    int32_t focusX;               // device coordinates; 0, 0 = no point
    int32_t focusY;
    uint8_t defaultFocus;         // the program's manual-focus setting
    uint8_t reserved21[3];
};
TVX_ASSERT_SIZE(TVXFocusRunParams, 24);
TVX_ASSERT_OFFSET(TVXFocusRunParams, filmFormatBit, 0);
TVX_ASSERT_OFFSET(TVXFocusRunParams, filmKind, 4);
TVX_ASSERT_OFFSET(TVXFocusRunParams, frameNumber, 8);
TVX_ASSERT_OFFSET(TVXFocusRunParams, focusX, 12);
TVX_ASSERT_OFFSET(TVXFocusRunParams, focusY, 16);
TVX_ASSERT_OFFSET(TVXFocusRunParams, defaultFocus, 20);

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

extern "C" {

// 0, or -1 when another process holds the library or a library below it
// fails to start. Must be the first call of a process.
int32_t TVX_CDECL TVXLibInit(void);
void TVX_CDECL TVXLibEnd(void);
int32_t TVX_CDECL TVXNewScanner(int32_t index, const TVXHostCallbacks* host);
int32_t TVX_CDECL TVXDeleteScanner(int32_t index);
int32_t TVX_CDECL TVXGetAvailableScanFunction(int32_t index, int32_t* functions);
int32_t TVX_CDECL TVXAction(int32_t index, const TVXActionRecord* action);
int32_t TVX_CDECL TVXGetAvailableFilmFormat(int32_t index, int32_t* formats);
int32_t TVX_CDECL TVXGetImageAbility(int32_t index, int32_t filmFormatBit,
                                     TVXImageAbility* ability);
int32_t TVX_CDECL TVXGetState(int32_t index, TVXStateRecord* state);
int32_t TVX_CDECL TVXGetTotalScanner(void);
int32_t TVX_CDECL TVXGetScannerInfo(int32_t index, TVXScannerInfo* info);

typedef int32_t (TVX_CDECL *PFN_TVXLibInit)(void);
typedef void (TVX_CDECL *PFN_TVXLibEnd)(void);
typedef int32_t (TVX_CDECL *PFN_TVXNewScanner)(int32_t index, const TVXHostCallbacks* host);
typedef int32_t (TVX_CDECL *PFN_TVXDeleteScanner)(int32_t index);
typedef int32_t (TVX_CDECL *PFN_TVXGetAvailableScanFunction)(int32_t index, int32_t* functions);
typedef int32_t (TVX_CDECL *PFN_TVXAction)(int32_t index, const TVXActionRecord* action);
typedef int32_t (TVX_CDECL *PFN_TVXGetAvailableFilmFormat)(int32_t index, int32_t* formats);
typedef int32_t (TVX_CDECL *PFN_TVXGetImageAbility)(int32_t index, int32_t filmFormatBit,
                                                    TVXImageAbility* ability);
typedef int32_t (TVX_CDECL *PFN_TVXGetState)(int32_t index, TVXStateRecord* state);
typedef int32_t (TVX_CDECL *PFN_TVXGetTotalScanner)(void);
typedef int32_t (TVX_CDECL *PFN_TVXGetScannerInfo)(int32_t index, TVXScannerInfo* info);

} // extern "C"

#endif // TVX_LIB_H
