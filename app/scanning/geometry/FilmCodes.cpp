/*
 * Translates between the program's four-character film codes and the library's format bits and
 * film kinds. Small constant tables drive both directions by linear search, and a value without a
 * row falls to a default: 35 mm for formats, mono positive for types. The IsKnown functions tell a
 * real match from such a default. The remaining queries test a kind against fixed lists, so a new
 * kind needs an entry in each table and list it belongs to.
 */
#include "FilmCodes.h"

#include "TVXLib.h"

namespace {

struct FormatBitRow {
  FilmFormatCode format;
  int32_t bit;
};

// Formats with a bit of their own; every other one is 35 mm film to the
// geometry ("APSS" included: its frames have the 35 mm strip's geometry).
constexpr FormatBitRow kFormatBits[] = {
    {kFormatB645, TVX_FORMAT_B645}, {kFormatB660, TVX_FORMAT_B660},
    {kFormatB670, TVX_FORMAT_B670}, {kFormatB680, TVX_FORMAT_B680},
    {kFormatB690, TVX_FORMAT_B690}, {kFormatAps, TVX_FORMAT_APS},
    {kFormatUniB, TVX_FORMAT_UNIB}, {kFormatUniA, TVX_FORMAT_UNIA},
};

struct TypeKindRow {
  FilmTypeCode type;
  int32_t kind;
  bool glassVariant;  // a medium format without glass adds 0x10000
};

// Mono positive has no row: FilmKindOf returns it last, for its own code and for unlisted ones.
constexpr TypeKindRow kTypeKinds[] = {
    {kFilmAuto, TVX_FILM_AUTO, false},
    {kFilmColourExtended, TVX_FILM_COLOUR_EXTENDED, false},
    {kFilmMonoExtended, TVX_FILM_MONO_EXTENDED, false},
    {kFilmColourNegative, TVX_FILM_COLOUR_NEGATIVE, true},
    {kFilmColourPositive, TVX_FILM_COLOUR_POSITIVE, true},
    {kFilmMonoNegative, TVX_FILM_MONO_NEGATIVE, true},
};

struct KindTypeRow {
  int32_t kind;
  FilmTypeCode type;
};

// Besides the kinds this program stores, kind 0 reads as colour negative and
// 1024 as colour positive film.
constexpr KindTypeRow kKindTypes[] = {
    {0, kFilmColourNegative},
    {TVX_FILM_COLOUR_NEGATIVE, kFilmColourNegative},
    {TVX_FILM_COLOUR_NEGATIVE | TVX_FILM_NO_GLASS, kFilmColourNegative},
    {TVX_FILM_COLOUR_POSITIVE, kFilmColourPositive},
    {TVX_FILM_COLOUR_POSITIVE | TVX_FILM_NO_GLASS, kFilmColourPositive},
    {1024, kFilmColourPositive},
    {TVX_FILM_MONO_NEGATIVE, kFilmMonoNegative},
    {TVX_FILM_MONO_NEGATIVE | TVX_FILM_NO_GLASS, kFilmMonoNegative},
    {TVX_FILM_COLOUR_EXTENDED, kFilmColourExtended},
    {TVX_FILM_MONO_EXTENDED, kFilmMonoExtended},
    {TVX_FILM_AUTO, kFilmAuto},
};

// Auto is in neither this list nor the negative one, so its data is counted as one channel.
constexpr int32_t kColourKinds[] = {
    TVX_FILM_COLOUR_POSITIVE, TVX_FILM_COLOUR_NEGATIVE, TVX_FILM_COLOUR_EXTENDED,
    TVX_FILM_COLOUR_POSITIVE | TVX_FILM_NO_GLASS, TVX_FILM_COLOUR_NEGATIVE | TVX_FILM_NO_GLASS};
constexpr int32_t kNegativeKinds[] = {
    TVX_FILM_COLOUR_NEGATIVE, TVX_FILM_MONO_NEGATIVE, TVX_FILM_MONO_EXTENDED,
    TVX_FILM_COLOUR_NEGATIVE | TVX_FILM_NO_GLASS, TVX_FILM_MONO_NEGATIVE | TVX_FILM_NO_GLASS};
constexpr int32_t kNoGlassKinds[] = {
    TVX_FILM_COLOUR_POSITIVE | TVX_FILM_NO_GLASS, TVX_FILM_COLOUR_NEGATIVE | TVX_FILM_NO_GLASS,
    TVX_FILM_MONO_POSITIVE | TVX_FILM_NO_GLASS, TVX_FILM_MONO_NEGATIVE | TVX_FILM_NO_GLASS};

template <size_t n>
bool Contains(const int32_t (&list)[n], int32_t value) {
  for (int32_t item : list)
    if (item == value) return true;
  return false;
}

}  // namespace

bool IsMediumFormat(FilmFormatCode format) {
  return format == kFormatB645 || format == kFormatB660 || format == kFormatB670 ||
         format == kFormatB680 || format == kFormatB690;
}

// Codes without a row don't survive the round trip: "SDF " becomes bit 1 and comes back as "35mm".
int32_t ScanAreaFormatBit(FilmFormatCode format) {
  for (const FormatBitRow& row : kFormatBits)
    if (row.format == format) return row.bit;
  return TVX_FORMAT_35MM;
}

// Compares the whole value, so a mask of two bits, such as 2 | 4, finds no row and reads as 35 mm.
FilmFormatCode FormatCodeOfBit(int32_t formatBit) {
  for (const FormatBitRow& row : kFormatBits)
    if (row.bit == formatBit) return row.format;
  return kFormat35mm;
}

// "B660" colour negative with glass option 0 becomes 6 | 0x10000 = 65542; the same type on "35mm"
// stays 6 whatever the option.
int32_t FilmKindOf(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  const bool noGlass = IsMediumFormat(format) && glassOption == 0;
  for (const TypeKindRow& row : kTypeKinds)
    if (row.type == type) return row.kind | (row.glassVariant && noGlass ? TVX_FILM_NO_GLASS : 0);
  return TVX_FILM_MONO_POSITIVE | (noGlass ? TVX_FILM_NO_GLASS : 0);
}

bool IsKnownFormatBit(int32_t formatBit) {
  if (formatBit == TVX_FORMAT_35MM) return true;
  for (const FormatBitRow& row : kFormatBits)
    if (row.bit == formatBit) return true;
  return false;
}

bool IsKnownFilmKind(int32_t kind) {
  for (const KindTypeRow& row : kKindTypes)
    if (row.kind == kind) return true;
  // Mono positive is missing from the table because FilmTypeOfKind returns it by default, so its
  // two kinds are tested here.
  return kind == TVX_FILM_MONO_POSITIVE || kind == (TVX_FILM_MONO_POSITIVE | TVX_FILM_NO_GLASS);
}

FilmTypeCode FilmTypeOfKind(int32_t kind) {
  for (const KindTypeRow& row : kKindTypes)
    if (row.kind == kind) return row.type;
  return kFilmMonoPositive;
}

int32_t GlassOptionOfKind(int32_t kind) { return Contains(kNoGlassKinds, kind) ? 0 : 1; }

bool IsColorFilmKind(int32_t kind) { return Contains(kColourKinds, kind); }

bool IsNegativeFilmKind(int32_t kind) { return Contains(kNegativeKinds, kind); }
