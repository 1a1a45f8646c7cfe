/*
 * Fetches the ICC profile of the preferred output colour space from the colour library and appends
 * it to a saved image. WriteExportIccBlock decides from the extension, the preference words and
 * the film type whether a profile belongs there. AppendIccBlock then needs two exchanges with the
 * library, the first for the size and the second for the bytes, and writes the block in one go.
 * Both run through Exchange, which shows the library's buffer to its caller only between the get
 * and end calls.
 */
#include "OutputProfile.h"

#include <cstring>
#include <new>
#include <vector>

#include "Exceptions.h"
#include "FilmSelection.h"
#include "MonitorProfileCheck.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "ScanParams.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace {

// The output colour space word to the library's colour-space code.
constexpr int32_t kOutputSpaceIds[] = {
    TQK_SPACE_SRGB,       TQK_SPACE_APPLE_RGB, TQK_SPACE_SMPTE_C, TQK_SPACE_PAL_SECAM,   TQK_SPACE_COLORMATCH_RGB,
    TQK_SPACE_ADOBE_RGB,  TQK_SPACE_WIDE_GAMUT_RGB, TQK_SPACE_NTSC, TQK_SPACE_CIE_RGB,
};

// TQKEnd's word to the result: the library's memory and failure classes
// pass, every other failure is 1.
struct EndResult {
  int32_t end;
  int32_t result;
};
constexpr EndResult kEndResults[] = {{TQK_OK, 0}, {TQK_NO_MEMORY, 2}, {TQK_FAILED, 3}};

int32_t ResultOfEnd(int32_t end) {
  for (const EndResult& r : kEndResults)
    if (r.end == end) return r.result;
  return 1;
}

constexpr uint8_t kJpegBlockHeader[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};

// One exchange with the library: the profile's bytes as it hands them out
// (valid until the end of the exchange) and TQKEnd's result.
template <class Use>
int32_t Exchange(const OutputProfileCalls& calls, const IccPreferenceWords& words, Use&& use) {
  const CPreferences& prefs = words.block();
  const int32_t id = OutputProfileId(prefs.Word(words.outputColourSpace));
  // The request the programs make: from sRGB into the output space, 8 bits.
  ColorMatchSetup request{};
  request.source = TQK_SPACE_SRGB;
  request.destination = id;
  // Only the profile-file code carries a path; for the built-in spaces it stays null.
  request.destinationPath = id == TQK_SPACE_PROFILE_FILE ? prefs.Text(words.profilePath) : nullptr;
  request.mode = 2;
  request.bits = 8;
  request.reserved24 = 1;
  request.width = 100;
  request.height = 10;
  calls.init(&request);
  uint32_t size = 0;
  const void* data = nullptr;
  calls.getProfile(&size, &data, 0);
  // The library's end word alone would let a missing or absurd block
  // through: only a block of sensible size counts as a profile.
  const bool usable = data && size > 0 && size < kMaxOutputProfileBytes;
  // Called even without a usable block, with null and 0, so each callback has to cope with that.
  use(usable ? static_cast<const uint8_t*>(data) : nullptr, usable ? size : 0);
  // The result speaks for the end call alone: it can be 0 although no block came, so callers also
  // check the size or whether they copied.
  return ResultOfEnd(calls.end());
}

bool IsColourFilmNow() {
  FilmTypeCode type = GetCurrentFilmType();
  if (type == kFilmAuto) {
    CScanner* scanner = GetCurrentScanner();
    // With "Auto" and no scanner there is no detected type, which counts as not colour, so no
    // profile is written.
    if (!scanner) return false;
    type = scanner->GetDetectedFilmType(FALSE);
  }
  return IsColorFilmType(type);
}

CPreferences& MainPreferencesBlock() { return GetPreferences(); }

}  // namespace

const IccPreferenceWords& MainIccPreferenceWords() {
  static const IccPreferenceWords words = {MainPreferencesBlock, kPrefColourMatching, kPrefFadedColour,
                                           kPrefShadowHighlight, kPrefOutputColourSpace, kPrefProfilePath};
  return words;
}

const OutputProfileCalls& ColourLibraryOutputProfileCalls() {
  static const OutputProfileCalls calls = {TQKInit, TQKGetOutIccProfile, TQKEnd};
  return calls;
}

int32_t OutputProfileId(int32_t outputSpace) {
  // The range test comes before the lookup, so a stray preference word such as -1 or 9 never
  // indexes the table.
  if (outputSpace < 0 || outputSpace >= int32_t(std::size(kOutputSpaceIds))) return TQK_SPACE_PROFILE_FILE;
  return kOutputSpaceIds[outputSpace];
}

int32_t GetOutputProfileSize(uint32_t& size, const OutputProfileCalls& calls, const IccPreferenceWords& words) {
  size = 0;
  const CPreferences& prefs = words.block();
  if (OutputProfileId(prefs.Word(words.outputColourSpace)) == TQK_SPACE_PROFILE_FILE) {
    char path[kPreferenceTextBytes] = {};
    // strncpy adds no terminator when the text fills the limit; the zeroed array and the byte held
    // back supply it.
    std::strncpy(path, prefs.Text(words.profilePath), sizeof path - 1);
    // A file that fails the check is reported as success with size 0, meaning no profile rather
    // than an error.
    if (CheckIccProfileFile(path) != 0) return 0;
  }
  return Exchange(calls, words, [&](const uint8_t*, uint32_t bytes) { size = bytes; });
}

// The destination must have room for size bytes. If the first exchange gave 3,144 bytes and the
// library now hands out 560, nothing is copied and the result is 1; a failure from the end call
// takes precedence over that 1.
int32_t GetOutputProfile(void* destination, uint32_t size, const OutputProfileCalls& calls,
                         const IccPreferenceWords& words) {
  bool copied = false;
  const int32_t result = Exchange(calls, words, [&](const uint8_t* data, uint32_t bytes) {
    if (!data || bytes != size) return;
    std::memcpy(destination, data, size);
    copied = true;
  });
  return result != 0 ? result : copied ? 0 : 1;
}

uint32_t AppendIccBlock(CFile& file, const char* path, const OutputProfileCalls& calls,
                        const IccPreferenceWords& words) {
  uint32_t size = 0;
  if (GetOutputProfileSize(size, calls, words) != 0 || size == 0) return 0;
  CString extension;
  SplitFileNameExtension(path, extension, FALSE);
  const bool jpeg = extension == "JPG" || extension == "jpg";
  // A 3,144-byte profile makes a 3,158-byte block for JPEG, with the profile starting at byte 14;
  // otherwise the header is 0 bytes, the copy below does nothing and the profile starts at byte 0.
  const size_t header = jpeg ? sizeof kJpegBlockHeader : 0;
  std::vector<uint8_t> block;
  try {
    block.resize(header + size);
  } catch (const std::bad_alloc&) {
    // A profile may approach 16 MB; when memory for it is short the image stays untagged and no
    // exception reaches the save.
    return 0;
  }
  std::memcpy(block.data(), kJpegBlockHeader, header);
  // The block is complete before the file is touched, so a failure here leaves the file as it was.
  if (GetOutputProfile(block.data() + header, size, calls, words) != 0) return 0;
  // Serves both as the length to cut back to after a failed write and as the base of the returned
  // growth.
  const ULONGLONG before = file.GetLength();
  try {
    file.SeekToEnd();
    file.Write(block.data(), UINT(block.size()));
  } catch (const CException&) {
    // No part of a block: the image goes out untagged.
    try {
      file.SetLength(before);
    } catch (const CException&) {
    }
    return 0;
  }
  return uint32_t(file.GetLength() - before);
}

uint32_t WriteExportIccBlock(CFile& file, const char* path, const OutputProfileCalls& calls,
                             const IccPreferenceWords& words) {
  CString extension;
  SplitFileNameExtension(path, extension, FALSE);
  if (extension == "BMP" || extension == "bmp") return 0;
  const CPreferences& prefs = words.block();
  // The film type is tested last, so the scanner is consulted only when the preference words
  // already allow a profile.
  if (prefs.Word(words.colourMatching) == 0 || prefs.Word(words.fadedColour) != 0 ||
      prefs.Word(words.shadowHighlight) != 0 || !IsColourFilmNow())
    return 0;
  return AppendIccBlock(file, path, calls, words);
}
