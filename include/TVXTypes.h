// Records, callback types and result codes shared by the scanner libraries
// (TVXLib6813, TVXBaseLib6813, TVXIFLib6813) and the programs that drive them.
//
// Every record keeps the byte layout of the 32-bit build, in which separately
// built modules hand it to one another. The same declarations serve 64-bit
// builds, where only pointer fields (and the pointer-sized user value)
// widen; records that hold pointers are therefore checked byte for byte only
// where pointers are 4 bytes.
//
// This header needs no Windows header (module handles travel as void*), so
// the processing libraries' headers, which also build on Linux, use its
// calling-convention macros and layout checks too.

#ifndef TVX_TYPES_H
#define TVX_TYPES_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Calling conventions
// ---------------------------------------------------------------------------

#if defined(_WIN32)
#define TVX_CDECL __cdecl
#define TVX_STDCALL __stdcall
#else
#define TVX_CDECL
#define TVX_STDCALL
#endif

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------

// For records without pointers: the layout is the same on every target.
#define TVX_ASSERT_SIZE(type, size) \
    static_assert(sizeof(type) == (size), #type " must be " #size " bytes")
#define TVX_ASSERT_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), \
                  #type "::" #field " must be at offset " #offset)

// For records with pointers: the layout is fixed only where pointers are
// 4 bytes wide (the i686 build); on x86_64 the pointer fields widen.
#define TVX_ASSERT_SIZE_32(type, size) \
    static_assert(sizeof(void*) != 4 || sizeof(type) == (size), \
                  #type " must be " #size " bytes on 32-bit targets")
#define TVX_ASSERT_OFFSET_32(type, field, offset) \
    static_assert(sizeof(void*) != 4 || offsetof(type, field) == (offset), \
                  #type "::" #field " must be at offset " #offset " on 32-bit targets")

// ---------------------------------------------------------------------------
// Scanner result codes
// ---------------------------------------------------------------------------

// One code space for the three device libraries and the programs. The
// programs map each code to a message; 0, 8, 35 and 45 are handled silently.
// Several codes reach the programs only from other scanner models' builds;
// they are listed so that the programs' message tables cover them all.
// Code 22 has no meaning and no message.
enum TVXResultCode : int32_t {
    TVX_SUCCESS = 0,
    TVX_ERR_UNKNOWN = 1,              // also: slot taken, processing library unusable
    TVX_ERR_PARAMETER = 2,            // also: no scanner open at the index
    TVX_ERR_TIMEOUT = 3,
    TVX_ERR_NO_SCANNER = 4,           // no connection, or not a supported model
    TVX_ERR_NO_HOLDER = 5,
    TVX_ERR_APS_NO_FILM = 6,
    TVX_ERR_MEMORY = 7,
    TVX_CANCELLED = 8,                // a callback answered non-zero
    TVX_ERR_HOLDER_FORMAT = 9,        // holder does not match the film format
    TVX_ERR_NO_SUCH_FRAME = 10,
    TVX_ERR_DOOR_OPEN = 11,           // film-slot door opened
    TVX_ERR_HARDWARE = 12,
    // The programs show the busy text for this code after an action and the
    // light-source text at start-up.
    TVX_ERR_DEVICE_BUSY_OR_LIGHT = 13,
    TVX_ERR_LIGHT_SOURCE = 14,
    TVX_ERR_LED = 15,
    TVX_ERR_HOME_POSITION = 16,
    TVX_ERR_FOCUS_HOME_POSITION = 17,
    TVX_ERR_SCAN_HEAD = 18,
    TVX_ERR_SETUP_FAILED = 19,
    TVX_ERR_DISK_SPACE = 20,          // work files
    TVX_ERR_FILE_OPEN = 21,           // preferences files
    TVX_ERR_DEFECT_REMOVAL = 23,
    TVX_ERR_RESTORATION = 24,
    TVX_ERR_NOT_MONITOR_PROFILE = 25,
    TVX_ERR_COLOUR_MATCHING = 26,
    TVX_ERR_PROFILE = 27,
    TVX_ERR_PROFILE_NOT_FOUND = 28,
    TVX_ERR_PROFILE_OPEN = 29,
    TVX_ERR_PROFILE_CORRUPT = 30,
    TVX_ERR_PROFILE_INCOMPLETE = 31,
    TVX_ERR_PROFILE_WRONG_DEVICE = 32,
    TVX_SETTING_UP = 33,              // the scanner is still setting itself up
    TVX_BUSY = 34,                    // an action runs, or the device reports busy
    TVX_FILM_CHANGED = 35,            // film or holder changed
    TVX_ERR_APS_DOOR_OPEN = 36,
    TVX_ERR_APS_DOOR = 37,            // same message as 36, another device report
    TVX_ERR_FILM_TRANSPORT = 38,
    TVX_ERR_FILM_REWIND = 39,
    TVX_ERR_LIGHT_COVER_OPEN = 40,
    TVX_ERR_REMOVE_HOLDER = 41,       // scanner initialising
    TVX_ERR_CLOSE_FRONT_DOOR = 42,    // set-up starts
    TVX_ERR_FRONT_DOOR_APS = 43,      // front door to the APS film position
    TVX_ERR_FRONT_DOOR_35MM = 44,     // front door to the 35 mm film position
    TVX_SETUP_NEEDED = 45,
    TVX_ERR_ASPI_NOT_LOADED = 46,
    TVX_ERR_LIGHT_COVER_OPEN_2 = 47,  // same message as 40
    TVX_SCAN_END = 48,
    TVX_ERR_SLIDE_FEEDER_INSTALLED = 49,
    TVX_ERR_HOLDER = 50
};

// ---------------------------------------------------------------------------
// Scanner identification
// ---------------------------------------------------------------------------

enum : int32_t {
    TVX_MODEL_CODE_PTZ8 = 13,     // the one model this suite drives
    TVX_INTERFACE_USB = 4
};

// 84 bytes. Written by the transport, passed up unchanged by the base and
// scanner libraries to the programs.
struct TVXScannerInfo {
    int32_t modelCode;        // 13 for this scanner; 0 when none was identified
    int32_t interfaceKind;    // 4 = USB
    int32_t targetId;         // 0: a USB device has no SCSI target
    char displayName[64];     // zero-terminated
    char revision[8];         // four firmware revision characters, then zeros
};
TVX_ASSERT_SIZE(TVXScannerInfo, 84);
TVX_ASSERT_OFFSET(TVXScannerInfo, modelCode, 0);
TVX_ASSERT_OFFSET(TVXScannerInfo, interfaceKind, 4);
TVX_ASSERT_OFFSET(TVXScannerInfo, targetId, 8);
TVX_ASSERT_OFFSET(TVXScannerInfo, displayName, 12);
TVX_ASSERT_OFFSET(TVXScannerInfo, revision, 76);

// ---------------------------------------------------------------------------
// Actions and their callback
// ---------------------------------------------------------------------------

// Action codes of TVXAction (scanner library) and TVXBaseAction (base
// library). Codes 0 to 4 run on the base library; 0x1000 and 0x1001 are
// base-library only; 0x2000 to 0x2003 are the scanner library's own.
enum TVXActionCode : int32_t {
    TVX_ACTION_INITIALISE = 0,
    TVX_ACTION_RELEASE = 1,
    TVX_ACTION_EJECT = 2,
    TVX_ACTION_MOVE_TO_FRAME = 3,    // parameter: pointer to an int16_t frame number
    TVX_ACTION_LOCK_OPTICS = 4,
    TVX_ACTION_IMAGE_READ = 0x1000,  // parameter: TVXImageReadParams
    TVX_ACTION_BASE_RESERVED = 0x1001,
    TVX_ACTION_FINAL_SCAN = 0x2000,  // parameter: TVXScanParams
    TVX_ACTION_PRESCAN = 0x2001,     // parameter: TVXScanParams
    TVX_ACTION_INDEX_SCAN = 0x2002,  // parameter: TVXScanParams
    TVX_ACTION_FOCUS_RUN = 0x2003    // parameter: TVXFocusRunParams
};

// The program's callback. abortFlag is always 0 from the libraries; record
// is a TVXStatusRecord for scans and line reads, a TVXFocusRecord for focus
// runs; userValue comes back unchanged from the action record. A non-zero
// answer cancels the running action, which then returns TVX_CANCELLED.
// The user value is pointer-sized because a program passes its dialog
// object through it; on i686 it is the 32-bit word of the record.
typedef int32_t (TVX_CDECL *TVXActionCallback)(int32_t abortFlag, void* record,
                                               intptr_t userValue);

// 16 bytes on i686.
struct TVXActionRecord {
    int32_t code;                  // TVXActionCode
    void* params;                  // the code's parameter block, or null
    TVXActionCallback callback;    // may be null for device actions
    intptr_t userValue;            // handed back to the callback
};
TVX_ASSERT_SIZE_32(TVXActionRecord, 16);
TVX_ASSERT_OFFSET_32(TVXActionRecord, code, 0);
TVX_ASSERT_OFFSET_32(TVXActionRecord, params, 4);
TVX_ASSERT_OFFSET_32(TVXActionRecord, callback, 8);
TVX_ASSERT_OFFSET_32(TVXActionRecord, userValue, 12);

// ---------------------------------------------------------------------------
// Status and pixel blocks handed to the callback
// ---------------------------------------------------------------------------

enum TVXStatusState : int32_t {
    TVX_STATE_IDLE = 0,
    TVX_STATE_SETTING_UP = 1,
    TVX_STATE_SCANNING = 2,
    TVX_STATE_EXPOSURE = 3,
    TVX_STATE_FOCUS = 4,
    TVX_STATE_FILM_TRANSPORT = 5,
    TVX_STATE_HOME_POSITION = 6,
    TVX_STATE_INITIAL_LOAD = 7,
    TVX_STATE_BUSY = 8
};

// 136 bytes on i686. The record and the pixels belong to the library that
// calls back and are valid only during the call. A status-only record
// (hasData 0) carries meaning up to thumbnailKind only. The base library's
// per-line records have the same layout.
struct TVXStatusRecord {
    int32_t state;            // TVXStatusState
    uint8_t percent;          // 0 to 100; the library never hands on 255 ("unchanged")
    uint8_t reserved5;
    int16_t totalCount;       // frames of the action
    int16_t currentCount;     // frame being worked on, 1-based
    uint8_t lastBlock;        // 1 on the last block of the image (or focus run)
    uint8_t hasData;          // 1 when the fields from firstLine on describe a block
    uint8_t thumbnailKind;    // always 0 from this suite's libraries
    uint8_t reserved13[3];
    int32_t reserved16;       // always 0; the programs use a block only when it is 0
    int32_t firstLine;        // index of the block's first line within the image
    // The block's rows, samples of one pixel together; during an automatic
    // focus inside a scan (state 4) the address of the 32-bit focus measure.
    void* pixels;
    int32_t pixelsPerLine;
    int32_t lineCount;
    uint8_t bytesPerSample;   // 1 or 2
    uint8_t channels;         // channels per pixel
    uint8_t unused38[98];
};
TVX_ASSERT_SIZE_32(TVXStatusRecord, 136);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, state, 0);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, percent, 4);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, totalCount, 6);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, currentCount, 8);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, lastBlock, 10);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, hasData, 11);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, thumbnailKind, 12);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, reserved16, 16);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, firstLine, 20);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, pixels, 24);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, pixelsPerLine, 28);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, lineCount, 32);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, bytesPerSample, 36);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, channels, 37);
TVX_ASSERT_OFFSET_32(TVXStatusRecord, unused38, 38);

// 6 bytes. The record argument of the callback during a focus run; the
// library owns it and passes it in every round.
struct TVXFocusRecord {
    uint16_t sharpness;       // written by the library
    int16_t position;         // written by the callback for the next strip
    uint8_t done;             // set to 1 by the callback to end the run
    uint8_t reserved5;
};
TVX_ASSERT_SIZE(TVXFocusRecord, 6);
TVX_ASSERT_OFFSET(TVXFocusRecord, sharpness, 0);
TVX_ASSERT_OFFSET(TVXFocusRecord, position, 2);
TVX_ASSERT_OFFSET(TVXFocusRecord, done, 4);

// ---------------------------------------------------------------------------
// Device state
// ---------------------------------------------------------------------------

// Written by the caller into TVXStateRecord::holderState before a state
// query: a pending film or holder change is then reported once as
// TVX_FILM_CHANGED. 0 asks a plain query.
enum : int32_t {
    TVX_STATE_SELECTOR_PLAIN = 0,
    TVX_STATE_SELECTOR_REPORT_CHANGE = 6
};

// 16 bytes. Filled by TVXBaseGetState and TVXGetState.
struct TVXStateRecord {
    int32_t deviceState;      // 0 ready, 1 setting up, 8 busy
    int32_t holderKind;       // 10, 5 or 6 with a holder in place, else 0
    int32_t holderState;      // in: selector; out: 4 in place, 1 and 2 other holder states, 0 none
    int16_t frameCount;       // frames of the loaded holder
    uint16_t unused14;        // never written by the base library
};
TVX_ASSERT_SIZE(TVXStateRecord, 16);
TVX_ASSERT_OFFSET(TVXStateRecord, deviceState, 0);
TVX_ASSERT_OFFSET(TVXStateRecord, holderKind, 4);
TVX_ASSERT_OFFSET(TVXStateRecord, holderState, 8);
TVX_ASSERT_OFFSET(TVXStateRecord, frameCount, 12);

// ---------------------------------------------------------------------------
// Image ability
// ---------------------------------------------------------------------------

// 12 bytes: one area of a film format at one resolution.
struct TVXAbilityTriple {
    int32_t pixelsPerLine;    // across the film
    int32_t lines;            // along the film
    int16_t resolution;       // dots per inch
    uint16_t unused10;        // not written
};
TVX_ASSERT_SIZE(TVXAbilityTriple, 12);
TVX_ASSERT_OFFSET(TVXAbilityTriple, pixelsPerLine, 0);
TVX_ASSERT_OFFSET(TVXAbilityTriple, lines, 4);
TVX_ASSERT_OFFSET(TVXAbilityTriple, resolution, 8);

// 36 bytes, the scanner library's answer to TVXGetImageAbility.
struct TVXImageAbility {
    // [0] the largest area of the film format at full resolution,
    // [1] the prescan area, [2] a copy of [1] (the programs take it for
    // index scans; the library sizes index scans itself).
    TVXAbilityTriple triple[3];
};
TVX_ASSERT_SIZE(TVXImageAbility, 36);
TVX_ASSERT_OFFSET(TVXImageAbility, triple[0], 0);
TVX_ASSERT_OFFSET(TVXImageAbility, triple[1], 12);
TVX_ASSERT_OFFSET(TVXImageAbility, triple[2], 24);

// ---------------------------------------------------------------------------
// Tone tables
// ---------------------------------------------------------------------------

// 12 bytes on i686: a per-channel tone table inside TVXScanParams and
// TVXImageReadParams, and the scanner library's LUT sets.
// Depth codes: 0 = 8 bits, 1 = 10, 2 = 12, 3 = 14, 4 = 16 bits. A table has
// 2^bits entries of the input depth; its entries are bytes when the output
// code is 0, else 16-bit. The base library takes input code 4 as a
// 65,536-entry table and anything else as 256 entries.
struct ToneTableRef {
    void* table;              // null when the channel has no table
    int32_t inputDepth;
    int32_t outputDepth;
};
TVX_ASSERT_SIZE_32(ToneTableRef, 12);
TVX_ASSERT_OFFSET_32(ToneTableRef, table, 0);
TVX_ASSERT_OFFSET_32(ToneTableRef, inputDepth, 4);
TVX_ASSERT_OFFSET_32(ToneTableRef, outputDepth, 8);

// ---------------------------------------------------------------------------
// Host callbacks
// ---------------------------------------------------------------------------

// 12 bytes on i686: one allocation through the program's callbacks. The
// same record is handed back to release the block.
struct TVXMemoryRequest {
    void* block;              // written by the program; null on failure
    uint32_t size;            // bytes asked for, written by the library
    int32_t hostWord;         // written by the program (0)
};
TVX_ASSERT_SIZE_32(TVXMemoryRequest, 12);
TVX_ASSERT_OFFSET_32(TVXMemoryRequest, block, 0);
TVX_ASSERT_OFFSET_32(TVXMemoryRequest, size, 4);
TVX_ASSERT_OFFSET_32(TVXMemoryRequest, hostWord, 8);

// Stores the block and 0 in the host word and returns 0; on failure stores
// a null block and 0 and returns -1. Runs on the caller's thread.
typedef int32_t (TVX_CDECL *TVXAllocateProc)(TVXMemoryRequest* request);
// Frees the block of a request that TVXAllocateProc filled; does not clear
// the pointer.
typedef void (TVX_CDECL *TVXReleaseProc)(TVXMemoryRequest* request);
// Returns the bytes the scanner library may use for one strip of image rows
// (the programs answer TVX_STRIP_BUDGET_BYTES). The base library only copies
// it. Older programs answered their module handle, which at the 32-bit
// default image base (0x400000) is the same 4 MB; a 64-bit image base is no
// byte count, and the scanner library takes the programs' budget for it.
typedef void* (TVX_CDECL *TVXModuleHandleProc)(void);
constexpr uint32_t TVX_STRIP_BUDGET_BYTES = 4194304;

// 12 bytes on i686. Handed by the program to TVXNewScanner, copied by the
// scanner library and handed on to TVXBaseNewScanner.
struct TVXHostCallbacks {
    TVXAllocateProc allocate;
    TVXReleaseProc release;
    TVXModuleHandleProc moduleHandle;
};
TVX_ASSERT_SIZE_32(TVXHostCallbacks, 12);
TVX_ASSERT_OFFSET_32(TVXHostCallbacks, allocate, 0);
TVX_ASSERT_OFFSET_32(TVXHostCallbacks, release, 4);
TVX_ASSERT_OFFSET_32(TVXHostCallbacks, moduleHandle, 8);

#endif // TVX_TYPES_H
