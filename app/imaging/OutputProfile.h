// The ICC profile a saved image is tagged with: the profile of the output
// colour space the user chose in the preferences, as the colour-management
// library TQKNOR hands it out, wrapped for the export plug-ins as an APP2
// "ICC_PROFILE" payload for JPEG files and bare for other formats. Any
// failure gives no block: the image is then saved untagged.
#pragma once

#include <cstdint>

#include "CFile.h"
#include "TQKNOR.h"

class CPreferences;

// The library's calls for the output profile; tests put their own in their
// place.
struct OutputProfileCalls {
  decltype(&TQKInit) init;
  decltype(&TQKGetOutIccProfile) getProfile;
  decltype(&TQKEnd) end;
};
const OutputProfileCalls& ColourLibraryOutputProfileCalls();

// Where a program keeps the settings the block depends on: its preferences
// block and the numbers of its words, which the programs number apart.
struct IccPreferenceWords {
  CPreferences& (*block)();
  int colourMatching;
  int fadedColour;
  int shadowHighlight;
  int outputColourSpace;
  int profilePath;  // the first word of the profile file's text
};
// The main program's: words 21, 7, 9, 23 and 24 of its block.
const IccPreferenceWords& MainIccPreferenceWords();

// The library's colour-space code of the output colour space word (0 sRGB 24, 1
// AppleRGB 18, 2 SMPTE-C 23, 3 PAL/SECAM 22, 4 ColorMatchRGB 20, 5 AdobeRGB
// 17, 6 Wide Gamut RGB 25, 7 NTSC 21, 8 CIE RGB 19); 1, the profile file of
// the preferences, for 9 "Monitor RGB" and any other value.
int32_t OutputProfileId(int32_t outputSpace);

// A profile is handed on only when the library's block is at least a byte
// and below this size; anything else is no profile.
inline constexpr uint32_t kMaxOutputProfileBytes = 16u << 20;

// Each a whole exchange with the library (TQKInit, TQKGetOutIccProfile,
// TQKEnd); the result is TQKEnd's: 0, 2, 3, or 1 for any other failure.
// For "Monitor RGB" the size is 0 (result 0) unless the preferences' file
// is a monitor profile. The copy takes exactly `size` bytes, the size the
// first exchange gave; a profile of another size now copies nothing and
// gives 1.
int32_t GetOutputProfileSize(uint32_t& size, const OutputProfileCalls& calls = ColourLibraryOutputProfileCalls(),
                             const IccPreferenceWords& words = MainIccPreferenceWords());
int32_t GetOutputProfile(void* destination, uint32_t size,
                         const OutputProfileCalls& calls = ColourLibraryOutputProfileCalls(),
                         const IccPreferenceWords& words = MainIccPreferenceWords());

// The profile block for the path's format appended in one write: for the
// extension exactly "JPG" or "jpg", "ICC_PROFILE", 0, the chunk number 1,
// the chunk count 1 and the whole profile (14 bytes more than the profile,
// never split: the plug-in splits it into segments as the format needs);
// for any other extension the profile alone. Returns how far the file grew
// (0 when there is no profile).
uint32_t AppendIccBlock(CFile& file, const char* path,
                        const OutputProfileCalls& calls = ColourLibraryOutputProfileCalls(),
                        const IccPreferenceWords& words = MainIccPreferenceWords());

// AppendIccBlock when a saved image is to carry a profile: the extension is
// neither "BMP" nor "bmp", colour matching is on, faded-colour restoration
// and shadow/highlight optimisation are off (in the words given), and the
// current film type ("Auto" as the scanner detected it)
// is a colour type. Otherwise nothing; returns the bytes appended.
uint32_t WriteExportIccBlock(CFile& file, const char* path,
                             const OutputProfileCalls& calls = ColourLibraryOutputProfileCalls(),
                             const IccPreferenceWords& words = MainIccPreferenceWords());
