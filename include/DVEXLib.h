// Interface of the infrared defect-removal library DVEXQNT005: 36 plain
// functions, bound by name, that stream an image through an engine in
// caller-owned row buffers. Builds without any Windows header.

#ifndef DVEX_LIB_H
#define DVEX_LIB_H

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

// Results of the engine functions: 0 or one of these. The queue, test and
// query functions answer 0 or 1 instead.
enum DVEXError : int32_t {
    DVEX_OK = 0,
    DVEX_ERR_MEMORY = -1,
    DVEX_ERR_RUNNING = -2,              // between DVEXBegin and DVEXEnd or DVEXAbort
    DVEX_ERR_NULL_HANDLE = -4,
    DVEX_ERR_ROW_MISSING = -7,          // internal limit, or a queued row not available
    DVEX_ERR_BITS = -10,
    DVEX_ERR_INPUT_FORMAT = -11,
    DVEX_ERR_OUTPUT_FORMAT = -12,
    DVEX_ERR_NEGATIVE_FLAG = -13,
    DVEX_ERR_WIDTH = -14,
    DVEX_ERR_HEIGHT = -15,
    DVEX_ERR_TOP_ALIGNED = -16,
    DVEX_ERR_BYTES_PER_SAMPLE = -17,
    DVEX_ERR_FRAME = -22,               // frame not below the frame-information count
    DVEX_ERR_INPUT_BUFFERS = -23,       // fewer input buffers than the minimum
    DVEX_ERR_OUTPUT_BUFFERS = -24,      // fewer output buffers than the minimum
    DVEX_ERR_BYTE_SWAP_8BIT = -25,      // byte-swapped 1-byte samples
    DVEX_ERR_PARAMETER_RANGE = -26,     // parameter 1005 outside 1 to 100
    DVEX_ERR_PARAMETER_ID = -27,
    DVEX_ERR_LEVEL = -28,
    DVEX_ERR_RECORD_SIZE = -29,
    DVEX_ERR_NOT_LOADED = -30,
    DVEX_ERR_NORMALISE_FLAG = -31,
    DVEX_ERR_BYTE_SWAP_FLAG = -32,
    DVEX_ERR_STATISTICS_FLAG = -33
};

// Build codes accepted by DVEXNew; the scanner library passes 205.
enum : int32_t {
    DVEX_BUILD_DEFAULT = 0,
    DVEX_BUILD_PTZ8 = 205
};

// The one parameter an engine knows: an integer from 1 to 100, default 100,
// checked at DVEXInit and read by no processing step.
constexpr int32_t DVEX_PARAMETER_1005 = 1005;

// ---------------------------------------------------------------------------
// Set-up record
// ---------------------------------------------------------------------------

enum DVEXInputFormat : int32_t {
    DVEX_INPUT_RGB_INFRARED = 2,      // four channel pointers: red, green, blue, infrared
    DVEX_INPUT_ONE_INFRARED = 4       // two: one visible channel, infrared
};

// Output format 2 (four pointers) is refused by DVEXInit.
enum DVEXOutputFormat : int32_t {
    DVEX_OUTPUT_RGB = 1,              // three channel pointers
    DVEX_OUTPUT_ONE = 3,              // one channel pointer
    DVEX_OUTPUT_ONE_INFRARED_TABLE = 5  // one channel pointer; tone tables: the fourth table
};

// 128 bytes on i686. Describes the next image of an engine; DVEXInit copies
// it. The scanner library places the DVEXResult directly behind it.
struct DVEXInitRecord {
    int32_t inputFormat;          // DVEXInputFormat
    int32_t outputFormat;         // DVEXOutputFormat
    int32_t bitsPerSample;        // significant bits: 8, 10, 12, 14 or 16
    int32_t topAligned;           // 1: significant bits at the top of the container
    int32_t byteSwapped;          // 1: 16-bit samples high byte first
    int32_t inputInterleaved;     // non-zero: one pixel spans all channels
    int32_t outputInterleaved;
    int32_t unused28;             // not read
    int32_t unused32;             // not read
    int32_t unused36;             // not read; the scanner library writes the width
    int32_t unused40;             // not read; the scanner library writes the height
    uint32_t width;               // at least 64
    uint32_t height;              // at least 64
    uint32_t inputBufferRows;     // rows per input buffer; the last may be partly filled
    uint32_t outputBufferRows;
    int32_t negativeFilm;         // 1 negative, 0 positive: chooses the leakage defaults
    int32_t normaliseInfrared;    // 0 or 1
    int32_t level;                // strength 0 to 10
    int32_t statisticsPass;       // 1: statistics pass first
    int32_t afterStatistics;      // 1: correction follows; 2: end after the statistics
    uint32_t frame;               // frame-information record of this frame
    int32_t useToneTables;        // non-zero: the samples went through toneTables
    // Per channel, null or a 32,768-byte table from a 15-bit value to an
    // 8-bit value; its last four bytes hold a 32-bit big-endian offset.
    const uint8_t* toneTables[8];
    uint16_t resolution;          // dots per inch
    uint16_t bytesPerSample;      // 1 or 2
    uint16_t recordSize;          // DVEX_INIT_RECORD_SIZE; anything else is refused
    uint16_t unused126;           // not read
};
TVX_ASSERT_SIZE_32(DVEXInitRecord, 128);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, inputFormat, 0);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, outputFormat, 4);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, bitsPerSample, 8);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, topAligned, 12);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, byteSwapped, 16);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, inputInterleaved, 20);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, outputInterleaved, 24);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, unused28, 28);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, unused32, 32);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, unused36, 36);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, unused40, 40);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, width, 44);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, height, 48);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, inputBufferRows, 52);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, outputBufferRows, 56);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, negativeFilm, 60);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, normaliseInfrared, 64);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, level, 68);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, statisticsPass, 72);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, afterStatistics, 76);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, frame, 80);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, useToneTables, 84);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, toneTables, 88);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, resolution, 120);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, bytesPerSample, 122);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, recordSize, 124);
TVX_ASSERT_OFFSET_32(DVEXInitRecord, unused126, 126);

// The value of recordSize: 128 on i686, the widened size on 64-bit targets.
constexpr uint16_t DVEX_INIT_RECORD_SIZE = static_cast<uint16_t>(sizeof(DVEXInitRecord));

// ---------------------------------------------------------------------------
// Result record
// ---------------------------------------------------------------------------

// 24 bytes, written by DVEXInit on success. The caller sets size to the
// room it offers; the engine clears that many bytes, copies at most 24 and
// sets size to the number copied.
struct DVEXResult {
    uint16_t size;
    uint16_t minInputBuffers;     // DVEXBegin fails with -23 below it
    uint16_t minOutputBuffers;    // DVEXBegin fails with -24 below it
    uint16_t zero6;
    uint32_t inputRowBytes;       // distance between two rows of one input channel
    uint32_t inputBufferBytes;
    uint32_t outputRowBytes;
    uint32_t outputBufferBytes;
};
TVX_ASSERT_SIZE(DVEXResult, 24);
TVX_ASSERT_OFFSET(DVEXResult, size, 0);
TVX_ASSERT_OFFSET(DVEXResult, minInputBuffers, 2);
TVX_ASSERT_OFFSET(DVEXResult, minOutputBuffers, 4);
TVX_ASSERT_OFFSET(DVEXResult, zero6, 6);
TVX_ASSERT_OFFSET(DVEXResult, inputRowBytes, 8);
TVX_ASSERT_OFFSET(DVEXResult, inputBufferBytes, 12);
TVX_ASSERT_OFFSET(DVEXResult, outputRowBytes, 16);
TVX_ASSERT_OFFSET(DVEXResult, outputBufferBytes, 20);

constexpr uint16_t DVEX_RESULT_SIZE = static_cast<uint16_t>(sizeof(DVEXResult));

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// An engine, made by DVEXNew; opaque to the caller.
struct DVEXEngine;
typedef DVEXEngine* DVEXHandle;

// Row buffers are queued and dequeued as arrays of channel addresses, one
// per input channel (4 or 2) or output channel (3 or 1); they stay the
// caller's and are never freed by the library.

extern "C" {

// Listed in ordinal order, 1 to 36.
int32_t TVX_CDECL DVEXAbort(DVEXHandle engine);
int32_t TVX_CDECL DVEXBegin(DVEXHandle engine, uint32_t inputBuffers, uint32_t outputBuffers);
int32_t TVX_CDECL DVEXClearAllFrameInfo(DVEXHandle engine);
int32_t TVX_CDECL DVEXComplete(DVEXHandle engine);
int32_t TVX_CDECL DVEXDelete(DVEXHandle engine);
int32_t TVX_CDECL DVEXDequeueInputBuff(DVEXHandle engine, void** channels);
int32_t TVX_CDECL DVEXDequeueOutputBuff(DVEXHandle engine, void** channels);
int32_t TVX_CDECL DVEXEnd(DVEXHandle engine);
void* TVX_CDECL DVEXFree(void* block);
int32_t TVX_CDECL DVEXGetCurrentInputRow(DVEXHandle engine);
int32_t TVX_CDECL DVEXGetCurrentOutputRow(DVEXHandle engine);
int32_t TVX_CDECL DVEXGetDefectPercent(DVEXHandle engine);
int32_t TVX_CDECL DVEXGetDuration(DVEXHandle engine);
int32_t TVX_CDECL DVEXGetFloatParameter(DVEXHandle engine, int32_t id, float* value);
int32_t TVX_CDECL DVEXGetIntParameter(DVEXHandle engine, int32_t id, int32_t* value);
uint32_t TVX_CDECL DVEXGetMaxFrameCount(DVEXHandle engine);
int32_t TVX_CDECL DVEXGetPtrParameter(DVEXHandle engine, int32_t id, void** value);
int32_t TVX_CDECL DVEXHasOverflowOutputBuff(DVEXHandle engine);
int32_t TVX_CDECL DVEXInit(DVEXHandle engine, const DVEXInitRecord* record, DVEXResult* result);
int32_t TVX_CDECL DVEXLoad(void);
int32_t TVX_CDECL DVEXMakeOverflowOutputBuff(DVEXHandle engine);
void* TVX_CDECL DVEXMalloc(size_t size);
int32_t TVX_CDECL DVEXNeedInputBuff(DVEXHandle engine);
int32_t TVX_CDECL DVEXNeedOutputBuff(DVEXHandle engine);
DVEXHandle TVX_CDECL DVEXNew(int32_t buildCode);
int32_t TVX_CDECL DVEXProcess(DVEXHandle engine);
int32_t TVX_CDECL DVEXQueueInputBuff(DVEXHandle engine, void* const* channels);
int32_t TVX_CDECL DVEXQueueOutputBuff(DVEXHandle engine, void* const* channels);
void* TVX_CDECL DVEXRealloc(void* block, size_t size);
int32_t TVX_CDECL DVEXSetFloatParameter(DVEXHandle engine, int32_t id, float value);
int32_t TVX_CDECL DVEXSetIntParameter(DVEXHandle engine, int32_t id, int32_t value);
int32_t TVX_CDECL DVEXSetMaxFrameCount(DVEXHandle engine, uint32_t count);
int32_t TVX_CDECL DVEXSetPtrParameter(DVEXHandle engine, int32_t id, void* value);
int32_t TVX_CDECL DVEXUnload(void);
int32_t TVX_CDECL DVEXUseDefaultParameters(DVEXHandle engine);
const char* TVX_CDECL DVEXVersion(void);

typedef int32_t (TVX_CDECL *PFN_DVEXAbort)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXBegin)(DVEXHandle engine, uint32_t inputBuffers,
                                           uint32_t outputBuffers);
typedef int32_t (TVX_CDECL *PFN_DVEXClearAllFrameInfo)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXComplete)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXDelete)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXDequeueInputBuff)(DVEXHandle engine, void** channels);
typedef int32_t (TVX_CDECL *PFN_DVEXDequeueOutputBuff)(DVEXHandle engine, void** channels);
typedef int32_t (TVX_CDECL *PFN_DVEXEnd)(DVEXHandle engine);
typedef void* (TVX_CDECL *PFN_DVEXFree)(void* block);
typedef int32_t (TVX_CDECL *PFN_DVEXGetCurrentInputRow)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXGetCurrentOutputRow)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXGetDefectPercent)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXGetDuration)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXGetFloatParameter)(DVEXHandle engine, int32_t id, float* value);
typedef int32_t (TVX_CDECL *PFN_DVEXGetIntParameter)(DVEXHandle engine, int32_t id, int32_t* value);
typedef uint32_t (TVX_CDECL *PFN_DVEXGetMaxFrameCount)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXGetPtrParameter)(DVEXHandle engine, int32_t id, void** value);
typedef int32_t (TVX_CDECL *PFN_DVEXHasOverflowOutputBuff)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXInit)(DVEXHandle engine, const DVEXInitRecord* record,
                                          DVEXResult* result);
typedef int32_t (TVX_CDECL *PFN_DVEXLoad)(void);
typedef int32_t (TVX_CDECL *PFN_DVEXMakeOverflowOutputBuff)(DVEXHandle engine);
typedef void* (TVX_CDECL *PFN_DVEXMalloc)(size_t size);
typedef int32_t (TVX_CDECL *PFN_DVEXNeedInputBuff)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXNeedOutputBuff)(DVEXHandle engine);
typedef DVEXHandle (TVX_CDECL *PFN_DVEXNew)(int32_t buildCode);
typedef int32_t (TVX_CDECL *PFN_DVEXProcess)(DVEXHandle engine);
typedef int32_t (TVX_CDECL *PFN_DVEXQueueInputBuff)(DVEXHandle engine, void* const* channels);
typedef int32_t (TVX_CDECL *PFN_DVEXQueueOutputBuff)(DVEXHandle engine, void* const* channels);
typedef void* (TVX_CDECL *PFN_DVEXRealloc)(void* block, size_t size);
typedef int32_t (TVX_CDECL *PFN_DVEXSetFloatParameter)(DVEXHandle engine, int32_t id, float value);
typedef int32_t (TVX_CDECL *PFN_DVEXSetIntParameter)(DVEXHandle engine, int32_t id, int32_t value);
typedef int32_t (TVX_CDECL *PFN_DVEXSetMaxFrameCount)(DVEXHandle engine, uint32_t count);
typedef int32_t (TVX_CDECL *PFN_DVEXSetPtrParameter)(DVEXHandle engine, int32_t id, void* value);
typedef int32_t (TVX_CDECL *PFN_DVEXUnload)(void);
typedef int32_t (TVX_CDECL *PFN_DVEXUseDefaultParameters)(DVEXHandle engine);
typedef const char* (TVX_CDECL *PFN_DVEXVersion)(void);

} // extern "C"

#endif // DVEX_LIB_H
