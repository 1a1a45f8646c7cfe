// Processing interface of the restoration library MORVQNT003: faded-colour
// restoration (KAP), grain reduction (PYX), local colour levelling and
// shadow/highlight optimisation (ZEL) over one frame, in a statistics pass
// and a processing pass, each driven through an opaque session. All pixel
// data and memory pass through the host callbacks named in MORVSettings.
// The library's engine-core exports serve only the library itself and are
// not declared here.
// Builds without any Windows header.

#ifndef MORV_LIB_H
#define MORV_LIB_H

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

// Results of the processing functions: 0 or one of these. Host-callback
// results are never interpreted, only handed back through the error word.
enum MORVError : int32_t {
    MORV_OK = 0,
    MORV_ERR_MEMORY = -1,             // band memory short; a holder or band not created
    MORV_ERR_BEGUN = -2,              // MORVInit or MORVBegin on a begun session
    MORV_ERR_NULL_HANDLE = -4,
    MORV_ERR_INPUT = -5,              // row beyond the input; ZEL with KAP or PYX; nothing on
    MORV_ERR_VARIANT = -7,            // statistics variant outside 0 to 3
    MORV_ERR_BITS = -10,
    MORV_ERR_COLOUR_LAYOUT = -11,
    MORV_ERR_WORD_8 = -12,            // the word at offset 8 is not 1
    MORV_ERR_NEGATIVE_FLAG = -13,
    MORV_ERR_CALLBACK = -16,          // a host callback failed; its result is in the error word
    MORV_ERR_RECTANGLE = -17,
    MORV_ERR_OUTPUT_SIZE = -18,       // output rectangle not the size of the input rectangle
    MORV_ERR_STATISTICS_RECT = -20,   // statistics rectangle not the whole image
    MORV_ERR_GAIN = -21,              // a gray-level gain outside [0, 2]
    MORV_ERR_PARAMETER_ID = -22,
    MORV_ERR_BLOB = -23,              // statistics blob rejected
    MORV_ERR_BLOB_TOO_SMALL = -24,    // the blob's downsized image too small
    MORV_ERR_UNAVAILABLE = -25        // feature not available for this session type and depth
};

// Session types accepted by MORVNew, by scanner model code: 8, 9 and 13
// (this scanner).
enum : int32_t {
    MORV_TYPE_MODEL8 = 202,
    MORV_TYPE_MODEL9 = 203,
    MORV_TYPE_PTZ8 = 204
};

enum MORVPass : int32_t {
    MORV_PASS_STATISTICS = 0,
    MORV_PASS_PROCESSING = 1
};

// ---------------------------------------------------------------------------
// Images and rectangles
// ---------------------------------------------------------------------------

// 16 bytes. Right and bottom are exclusive; the order right, left, top,
// bottom is fixed.
struct MORVRect {
    int32_t right;
    int32_t left;
    int32_t top;
    int32_t bottom;
};
TVX_ASSERT_SIZE(MORVRect, 16);
TVX_ASSERT_OFFSET(MORVRect, right, 0);
TVX_ASSERT_OFFSET(MORVRect, left, 4);
TVX_ASSERT_OFFSET(MORVRect, top, 8);
TVX_ASSERT_OFFSET(MORVRect, bottom, 12);

// 32 bytes on i686: one image as the host sees it, with a rectangle inside
// it. Samples are unsigned 16-bit values whatever the bit depth.
struct MORVImageDesc {
    void* hostImage;              // handed back unchanged to the row callbacks
    int32_t width;
    int32_t height;
    int32_t samplesPerPixel;      // 3 for colour images, 1 for the statistics image
    int32_t right;                // the rectangle, in MORVRect's order
    int32_t left;
    int32_t top;
    int32_t bottom;
};
TVX_ASSERT_SIZE_32(MORVImageDesc, 32);
TVX_ASSERT_OFFSET_32(MORVImageDesc, hostImage, 0);
TVX_ASSERT_OFFSET_32(MORVImageDesc, width, 4);
TVX_ASSERT_OFFSET_32(MORVImageDesc, height, 8);
TVX_ASSERT_OFFSET_32(MORVImageDesc, samplesPerPixel, 12);
TVX_ASSERT_OFFSET_32(MORVImageDesc, right, 16);
TVX_ASSERT_OFFSET_32(MORVImageDesc, left, 20);
TVX_ASSERT_OFFSET_32(MORVImageDesc, top, 24);
TVX_ASSERT_OFFSET_32(MORVImageDesc, bottom, 28);

// ---------------------------------------------------------------------------
// Host callbacks
// ---------------------------------------------------------------------------

// Each returns 0 for success; any other value is handed back to the host in
// the error word of the call that ran it. They run on the caller's thread.

// Copies the rectangle of the image into the buffer, planar: channel after
// channel, each channel's rows top to bottom, each row right - left samples.
typedef int32_t (TVX_CDECL *MORVReadRowsProc)(const MORVRect* rect, uint16_t* samples,
                                              void* hostImage);
// Stores the buffer, in the same planar layout, into the rectangle.
typedef int32_t (TVX_CDECL *MORVWriteRowsProc)(const MORVRect* rect, const uint16_t* samples,
                                               void* hostImage);
// Allocates size bytes and stores the address in *block; the library clears
// what it needs cleared itself.
typedef int32_t (TVX_CDECL *MORVAllocProc)(void** block, uint32_t size);
typedef int32_t (TVX_CDECL *MORVFreeProc)(void* block);
// Tells in *granted how many bytes the library may use for its row bands;
// the library refuses to run with less than the minimum.
typedef int32_t (TVX_CDECL *MORVBandMemoryProc)(uint32_t minimum, uint32_t preferred,
                                                uint32_t maximum, uint32_t* granted);

// ---------------------------------------------------------------------------
// Set-up record
// ---------------------------------------------------------------------------

// 292 bytes on i686. MORVInit copies at most MORV_SETTINGS_SIZE bytes (fewer
// when length says so, the rest of its copy cleared) and replaces the
// copy's length by the number of bytes taken. In the statistics pass the
// fields up to statisticsVariant and zelPreview matter; in the processing
// pass those up to passSelector and from processingInput on.
struct MORVSettings {
    uint16_t length;              // MORV_SETTINGS_SIZE
    uint16_t reserved2;
    int32_t colourLayout;         // 1 or 2; either means three colour channels
    int32_t mustBeOne;            // 1
    int32_t bitsPerSample;        // 8, 10, 12, 14 or 16
    int32_t resolution;           // pixels per inch, low 16 bits; 4000 or more: fine class
    int32_t lastAvailableInputRow;  // raised later by MORVSetAvailableInputRow
    int32_t negativeFilm;         // 0 or 1
    int32_t invertOutput;         // non-zero: write maximum level - value
    MORVReadRowsProc readRowsProc;
    MORVWriteRowsProc writeRowsProc;
    MORVAllocProc allocProc;
    MORVFreeProc freeProc;
    MORVBandMemoryProc bandMemoryProc;
    int32_t passSelector;         // MORVPass
    MORVImageDesc statisticsInput;
    MORVImageDesc statisticsImage;      // set by MORVSetStatisticsImageInfo
    int32_t statisticsVariant;          // 0 to 3, statistics pass only
    MORVImageDesc processingInput;
    MORVImageDesc processingMargin;     // the input with a 24-pixel margin (grain reduction)
    MORVImageDesc processingStatistics; // the statistics image of the statistics pass
    MORVImageDesc processingOutput;
    int32_t kapOn;                // faded-colour restoration
    uint32_t kapAmount;           // the engine uses amount x 0.02
    int32_t pyxOn;                // grain reduction
    uint8_t pyxLevel;             // 0 to 100; the engine uses 100 - level
    uint8_t reserved265[3];
    uint8_t grainControl1;        // percent
    uint8_t reserved269[3];
    uint8_t grainControl2;        // percent
    uint8_t reserved273[3];
    int32_t zelOn;                // shadow/highlight
    uint8_t zelSB;                // sliders, 0 to 255
    uint8_t zelGT;
    uint8_t zelDH;
    uint8_t reserved283;
    int32_t levellingOn;          // local colour and histogram levelling
    int32_t zelPreview;
};
TVX_ASSERT_SIZE_32(MORVSettings, 292);
TVX_ASSERT_OFFSET_32(MORVSettings, length, 0);
TVX_ASSERT_OFFSET_32(MORVSettings, colourLayout, 4);
TVX_ASSERT_OFFSET_32(MORVSettings, mustBeOne, 8);
TVX_ASSERT_OFFSET_32(MORVSettings, bitsPerSample, 12);
TVX_ASSERT_OFFSET_32(MORVSettings, resolution, 16);
TVX_ASSERT_OFFSET_32(MORVSettings, lastAvailableInputRow, 20);
TVX_ASSERT_OFFSET_32(MORVSettings, negativeFilm, 24);
TVX_ASSERT_OFFSET_32(MORVSettings, invertOutput, 28);
TVX_ASSERT_OFFSET_32(MORVSettings, readRowsProc, 32);
TVX_ASSERT_OFFSET_32(MORVSettings, writeRowsProc, 36);
TVX_ASSERT_OFFSET_32(MORVSettings, allocProc, 40);
TVX_ASSERT_OFFSET_32(MORVSettings, freeProc, 44);
TVX_ASSERT_OFFSET_32(MORVSettings, bandMemoryProc, 48);
TVX_ASSERT_OFFSET_32(MORVSettings, passSelector, 52);
TVX_ASSERT_OFFSET_32(MORVSettings, statisticsInput, 56);
TVX_ASSERT_OFFSET_32(MORVSettings, statisticsImage, 88);
TVX_ASSERT_OFFSET_32(MORVSettings, statisticsVariant, 120);
TVX_ASSERT_OFFSET_32(MORVSettings, processingInput, 124);
TVX_ASSERT_OFFSET_32(MORVSettings, processingMargin, 156);
TVX_ASSERT_OFFSET_32(MORVSettings, processingStatistics, 188);
TVX_ASSERT_OFFSET_32(MORVSettings, processingOutput, 220);
TVX_ASSERT_OFFSET_32(MORVSettings, kapOn, 252);
TVX_ASSERT_OFFSET_32(MORVSettings, kapAmount, 256);
TVX_ASSERT_OFFSET_32(MORVSettings, pyxOn, 260);
TVX_ASSERT_OFFSET_32(MORVSettings, pyxLevel, 264);
TVX_ASSERT_OFFSET_32(MORVSettings, grainControl1, 268);
TVX_ASSERT_OFFSET_32(MORVSettings, grainControl2, 272);
TVX_ASSERT_OFFSET_32(MORVSettings, zelOn, 276);
TVX_ASSERT_OFFSET_32(MORVSettings, zelSB, 280);
TVX_ASSERT_OFFSET_32(MORVSettings, zelGT, 281);
TVX_ASSERT_OFFSET_32(MORVSettings, zelDH, 282);
TVX_ASSERT_OFFSET_32(MORVSettings, levellingOn, 284);
TVX_ASSERT_OFFSET_32(MORVSettings, zelPreview, 288);

// The value of MORVSettings::length: 292 on i686, the widened size on
// 64-bit targets.
constexpr uint16_t MORV_SETTINGS_SIZE = static_cast<uint16_t>(sizeof(MORVSettings));

// 12 bytes: the third argument of MORVInit. In: length is the capacity of
// the record. Out: the first capacity bytes cleared, length min(capacity,
// 12), and the size of the statistics image the host must create (one
// sample per pixel). The scanner library places it directly behind its
// MORVSettings.
struct MORVSetupInfo {
    uint16_t length;
    uint16_t reserved2;
    int32_t statisticsWidth;
    int32_t statisticsHeight;
};
TVX_ASSERT_SIZE(MORVSetupInfo, 12);
TVX_ASSERT_OFFSET(MORVSetupInfo, length, 0);
TVX_ASSERT_OFFSET(MORVSetupInfo, statisticsWidth, 4);
TVX_ASSERT_OFFSET(MORVSetupInfo, statisticsHeight, 8);

constexpr uint16_t MORV_SETUP_INFO_SIZE = static_cast<uint16_t>(sizeof(MORVSetupInfo));

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// A session, made by MORVNew for one pass of one frame; opaque to the host.
struct MORVSession;
typedef MORVSession* MORVHandle;

// Gray-level gains set by MORVSetFloatParameter.
enum : int32_t {
    MORV_PARAMETER_GAIN_1 = 1,
    MORV_PARAMETER_GAIN_2 = 2,
    MORV_PARAMETER_GAIN_3 = 3
};

extern "C" {

int32_t TVX_CDECL MORVLoad(void);
void TVX_CDECL MORVUnload(void);
int32_t TVX_CDECL MORVVersion(void);
MORVHandle TVX_CDECL MORVNew(int32_t type);
void TVX_CDECL MORVDelete(MORVHandle session);
int32_t TVX_CDECL MORVInit(MORVHandle session, const MORVSettings* settings,
                           MORVSetupInfo* info, int32_t* error);
int32_t TVX_CDECL MORVSetStatisticsImageInfo(MORVHandle session, const MORVImageDesc* image);
int32_t TVX_CDECL MORVBegin(MORVHandle session, int32_t* error);
int32_t TVX_CDECL MORVProcess(MORVHandle session, int32_t budgetMs, uint32_t* percent,
                              int32_t* error);
int32_t TVX_CDECL MORVComplete(MORVHandle session);
int32_t TVX_CDECL MORVEnd(MORVHandle session, int32_t* error);
int32_t TVX_CDECL MORVAbort(MORVHandle session, int32_t* error);
int32_t TVX_CDECL MORVSetAvailableInputRow(MORVHandle session, int32_t row, int32_t* error);
int32_t TVX_CDECL MORVGetDuration(MORVHandle session);
int32_t TVX_CDECL MORVUseDefaultParameters(MORVHandle session);
int32_t TVX_CDECL MORVSetFloatParameter(MORVHandle session, int32_t id, float value);
int32_t TVX_CDECL MORVGetCurrentInputRow(MORVHandle session);
int32_t TVX_CDECL MORVGetCurrentOutputRow(MORVHandle session);

typedef int32_t (TVX_CDECL *PFN_MORVLoad)(void);
typedef void (TVX_CDECL *PFN_MORVUnload)(void);
typedef int32_t (TVX_CDECL *PFN_MORVVersion)(void);
typedef MORVHandle (TVX_CDECL *PFN_MORVNew)(int32_t type);
typedef void (TVX_CDECL *PFN_MORVDelete)(MORVHandle session);
typedef int32_t (TVX_CDECL *PFN_MORVInit)(MORVHandle session, const MORVSettings* settings,
                                          MORVSetupInfo* info, int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVSetStatisticsImageInfo)(MORVHandle session,
                                                            const MORVImageDesc* image);
typedef int32_t (TVX_CDECL *PFN_MORVBegin)(MORVHandle session, int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVProcess)(MORVHandle session, int32_t budgetMs,
                                             uint32_t* percent, int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVComplete)(MORVHandle session);
typedef int32_t (TVX_CDECL *PFN_MORVEnd)(MORVHandle session, int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVAbort)(MORVHandle session, int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVSetAvailableInputRow)(MORVHandle session, int32_t row,
                                                          int32_t* error);
typedef int32_t (TVX_CDECL *PFN_MORVGetDuration)(MORVHandle session);
typedef int32_t (TVX_CDECL *PFN_MORVUseDefaultParameters)(MORVHandle session);
typedef int32_t (TVX_CDECL *PFN_MORVSetFloatParameter)(MORVHandle session, int32_t id,
                                                       float value);
typedef int32_t (TVX_CDECL *PFN_MORVGetCurrentInputRow)(MORVHandle session);
typedef int32_t (TVX_CDECL *PFN_MORVGetCurrentOutputRow)(MORVHandle session);

} // extern "C"

#endif // MORV_LIB_H
