// Four-character film-format and film-type codes, and how a scan area turns
// them into the library's film-format bits and film kinds and back.
#pragma once

#include <cstdint>

// A four-character code held as a 32-bit value whose most significant byte
// is the first character ("35mm" is 0x33356D6D).
using FilmFormatCode = uint32_t;
using FilmTypeCode = uint32_t;

// A model has at most 16 format slots (film formats with holders), each
// offering at most 8 film types.
inline constexpr int kFormatSlotCount = 16;
inline constexpr int kFilmTypesPerSlot = 8;

constexpr uint32_t MakeFourCharCode(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr FilmFormatCode kFormat35mm = MakeFourCharCode("35mm");
constexpr FilmFormatCode kFormatAps = MakeFourCharCode("APS ");
constexpr FilmFormatCode kFormatApss = MakeFourCharCode("APSS");
constexpr FilmFormatCode kFormatSlideFeeder = MakeFourCharCode("SDF ");
constexpr FilmFormatCode kFormatUniA = MakeFourCharCode("UniA");
constexpr FilmFormatCode kFormatUniB = MakeFourCharCode("UniB");
constexpr FilmFormatCode kFormatB645 = MakeFourCharCode("B645");
constexpr FilmFormatCode kFormatB660 = MakeFourCharCode("B660");
constexpr FilmFormatCode kFormatB670 = MakeFourCharCode("B670");
constexpr FilmFormatCode kFormatB680 = MakeFourCharCode("B680");
constexpr FilmFormatCode kFormatB690 = MakeFourCharCode("B690");
constexpr FilmFormatCode kFormatNone = MakeFourCharCode("N/A ");

constexpr FilmTypeCode kFilmAuto = MakeFourCharCode("Auto");
constexpr FilmTypeCode kFilmColourNegative = MakeFourCharCode("CNeg");
constexpr FilmTypeCode kFilmColourPositive = MakeFourCharCode("CPos");
constexpr FilmTypeCode kFilmMonoNegative = MakeFourCharCode("MNeg");
constexpr FilmTypeCode kFilmMonoPositive = MakeFourCharCode("MPos");
constexpr FilmTypeCode kFilmColourExtended = MakeFourCharCode("CExt");
constexpr FilmTypeCode kFilmMonoExtended = MakeFourCharCode("MExt");

// "B645" to "B690": the medium formats, whose holders come with or without
// glass.
bool IsMediumFormat(FilmFormatCode format);

// The film-format bit a scan area stores: "APS " 64, the medium formats 2 to
// 32, "UniB" 128, "UniA" 256; every other code ("35mm", "SDF ", "APSS") 1.
int32_t ScanAreaFormatBit(FilmFormatCode format);
// Back from the bit: any bit without a format of its own reads "35mm".
FilmFormatCode FormatCodeOfBit(int32_t formatBit);

// The library film kind of a film type. A medium format with glass option 0
// (no glass) gets the kind plus 0x10000 for the four plain types; "Auto",
// "CExt" and "MExt" have one kind each, and any other code is "MPos".
int32_t FilmKindOf(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// Back from a kind: 0, 6 and 65542 "CNeg"; 5, 1024 and 65541 "CPos"; 10 and
// 65546 "MNeg"; 256 "CExt"; 512 "MExt"; 0x20000 "Auto"; any other "MPos".
FilmTypeCode FilmTypeOfKind(int32_t kind);
// Whether a stored format bit or film kind is one the program writes: the
// bits and kinds of the tables above (a damaged record holds others).
bool IsKnownFormatBit(int32_t formatBit);
bool IsKnownFilmKind(int32_t kind);
// 0 (with glass) for the no-glass medium kinds 65541, 65542, 65545, 65546,
// else 1.
int32_t GlassOptionOfKind(int32_t kind);

// Colour kinds scan three channels: 5, 6, 256, 65541, 65542.
bool IsColorFilmKind(int32_t kind);
// Negative kinds: 6, 10, 512, 65542, 65546.
bool IsNegativeFilmKind(int32_t kind);
