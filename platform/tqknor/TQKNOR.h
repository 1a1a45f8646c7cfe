// TQKNOR: the colour-management library that the scanner library and the
// programs link by name. Our stand-in does real ICC transforms on LittleCMS 2
// (matrix/TRC pairs through exact tables of LittleCMS's own curves, other
// profiles through its transforms): scanned rows are converted from the
// scanner's input profile into an output colour space or a user's profile,
// the output space's profile is handed out for embedding in saved images, and
// display profiles are checked before the programs accept them.
//
// All functions are cdecl with undecorated names. State is process-wide and
// locked: one conversion and one opened profile at a time per process, which
// any thread may use (the scanner library opens a conversion on one thread
// and converts rows on another).
#ifndef TQKNOR_H
#define TQKNOR_H

#include <cstdint>

#include "TVXTypes.h"

#if defined(TQKNOR_BUILD)
#define TQK_API extern "C" __declspec(dllexport)
#else
#define TQK_API extern "C" __declspec(dllimport)
#endif

// Status codes. The callers map 2 and 3 and 16 to 21 to their own result
// codes; every other value counts as an unknown failure with them. 1 is never
// returned: the display-profile check takes 1 for success.
enum TQKStatus : int32_t {
  TQK_OK = 0,
  TQK_NO_MEMORY = 2,
  TQK_FAILED = 3,                  // bad request, nothing open, transform failed
  TQK_PROFILE_ERROR = 16,          // not an ICC profile
  TQK_PROFILE_NOT_FOUND = 17,      // no such file, or no path given
  TQK_PROFILE_NOT_OPENED = 18,     // the file exists but cannot be read (locked)
  TQK_PROFILE_CORRUPT = 19,        // truncated or damaged header or tag table
  TQK_PROFILE_INCOMPLETE = 20,     // tags needed for the transform are missing
  TQK_PROFILE_WRONG_DEVICE = 21,   // not an RGB profile, or a link/abstract profile
};

// Source and destination kinds of `ColorMatchSetup`.
enum TQKColourSpace : int32_t {
  TQK_SPACE_PROFILE_FILE = 1,  // the profile file named by the path field
  TQK_SPACE_ADOBE_RGB = 17,
  TQK_SPACE_APPLE_RGB = 18,
  TQK_SPACE_CIE_RGB = 19,
  TQK_SPACE_COLORMATCH_RGB = 20,
  TQK_SPACE_NTSC = 21,
  TQK_SPACE_PAL_SECAM = 22,
  TQK_SPACE_SMPTE_C = 23,
  TQK_SPACE_SRGB = 24,
  TQK_SPACE_WIDE_GAMUT_RGB = 25,
};

// The request of `TQKInit`: 44 bytes on 32-bit targets; the two path
// pointers widen on 64-bit ones.
struct ColorMatchSetup {
  int32_t source;              // TQK_SPACE_PROFILE_FILE or a colour-space code
  int32_t destination;         // TQK_SPACE_PROFILE_FILE or a colour-space code
  const char* sourcePath;      // profile file of a source of kind 1
  const char* destinationPath; // profile file of a destination of kind 1
  int32_t mode;                // always 2
  uint8_t bits;                // 8 or 16 bits per sample (bytes 21-23 unset)
  int32_t reserved24;          // 0 from the scanner library, 1 from the programs
  int32_t width;               // pixels per row given to TQKExec
  int32_t height;              // rows (not used)
  int32_t preview;             // 1 for prescans and index scans (not used)
  int16_t reserved40;          // 0 (bytes 42-43 unset)
};
TVX_ASSERT_SIZE_32(ColorMatchSetup, 44);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, sourcePath, 8);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, destinationPath, 12);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, mode, 16);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, bits, 20);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, reserved24, 24);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, width, 28);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, height, 32);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, preview, 36);
TVX_ASSERT_OFFSET_32(ColorMatchSetup, reserved40, 40);

// The library's version, 0 or more.
TQK_API int32_t TVX_CDECL TQKVersion(void);

// Opens the process's one conversion (replacing an open one). Rows are
// interleaved R, G, B of `bits` bits. A failure is also kept for TQKEnd.
TQK_API int32_t TVX_CDECL TQKInit(const ColorMatchSetup* setup);

// Converts one row of the width given to TQKInit from `in` to `out`; writes
// exactly width x 3 samples.
TQK_API int32_t TVX_CDECL TQKExec(const void* in, void* out);

// Closes the conversion. Returns the failure kept from a failed TQKInit or
// TQKGetOutIccProfile (then forgets it), else 0; may be repeated.
TQK_API int32_t TVX_CDECL TQKEnd(void);

// Between TQKInit and TQKEnd: the destination's profile bytes, owned by the
// library and valid until TQKEnd; the same bytes on every call. Always writes
// both outputs (0 and null on failure). `reserved` is 0.
TQK_API int32_t TVX_CDECL TQKGetOutIccProfile(uint32_t* size, const void** data, int32_t reserved);

// Opens a profile file for the class query (closing one left open).
TQK_API int32_t TVX_CDECL ZICCInit(const char* path);

// The opened profile's device class, header bytes 12 to 15 with the first
// character most significant ('mntr' for a display profile).
TQK_API int32_t TVX_CDECL ZICCDeviceClass(uint32_t* signature);

// Closes the opened profile; 0 also with nothing open.
TQK_API int32_t TVX_CDECL ZICCEnd(void);

#endif  // TQKNOR_H
