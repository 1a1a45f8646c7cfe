/*
 * Converts rows of 16-bit, three-sample pixels in place through the TQK colour library, which is
 * opened, run on each row and closed again. ColorMatchFrame does this for a whole image; callers
 * of the separate functions keep the same order of begin, rows, end. Film kind decides whether the
 * channel tables are applied before or after the conversion. Some previews take a second
 * conversion, which replaces the open one inside ColorMatchRows and is closed by the same final
 * end call.
 */
#include "ColorMatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "PrefsFile.h"
#include "RowConversions.h"
#include "ScanOptions.h"
#include "ScannerSlots.h"
#include "TQKNOR.h"

namespace tvx::scanlib {
namespace {

struct ProfileBaseRow {
  int32_t modelCode;
  const char* baseName;
};
// This scanner's profiles; the other models' builds keep their own.
constexpr ProfileBaseRow kProfileBases[] = {{TVX_MODEL_CODE_PTZ8, "QNTV88_2"}};

constexpr int32_t kSetupMode = 2;
constexpr uint8_t kSetupBits = 16;

// The profile path of the open conversion: it lives as long as the
// conversion may read it.
std::string& OpenProfilePath() {
  static std::string path;
  return path;
}

bool IsPreview(const TVXActionRecord& action) {
  return action.code == TVX_ACTION_PRESCAN || action.code == TVX_ACTION_INDEX_SCAN;
}

// Codes 0 and 1 name no space, so the first pass then goes straight to the profile file in the
// scan parameters.
bool NamesSpace(uint8_t code) { return code != 0 && code != 1; }

int32_t Exec(const void* in, void* out) {
  const int32_t status = TQKExec(in, out);
  return status ? MapColorError(status) : 0;
}

}  // namespace

// Returns -1 and leaves the path untouched when the model has no row or the home folder is empty.
// For the PTZ8 a negative kind gives QNTV88_2N.icc in the Profile folder, another kind
// QNTV88_2P.icc.
int32_t BuildProfilePath(int32_t modelCode, int32_t filmKind, std::string* path) {
  const auto row = std::find_if(std::begin(kProfileBases), std::end(kProfileBases),
                                [modelCode](const ProfileBaseRow& r) { return r.modelCode == modelCode; });
  if (row == std::end(kProfileBases)) return -1;
  char home[kHomeFolderSize + 1];
  HomeFolder(home);
  if (!home[0]) return -1;
  *path = std::string(home) + "\\Profile\\" + row->baseName + (IsNegativeKind(filmKind) ? "N.icc" : "P.icc");
  return 0;
}

int32_t ColorMatchBegin(int32_t index, const TVXActionRecord& action, bool firstPass,
                        int32_t width, int32_t rows) {
  const TVXScanParams& p = *ScanParamsOf(action);
  ColorMatchSetup setup;
  // Zeroing keeps a path null where the branches below set none, as for a named destination space.
  std::memset(&setup, 0, sizeof setup);
  if (firstPass) {
    if (BuildProfilePath(ModelCodeOf(index), p.filmKind, &OpenProfilePath()) != 0)
      return TVX_ERR_COLOUR_MATCHING;
    setup.source = TQK_SPACE_PROFILE_FILE;
    setup.sourcePath = OpenProfilePath().c_str();
    if (NamesSpace(p.colourSpace)) {
      setup.destination = p.colourSpace;
    } else {
      setup.destination = TQK_SPACE_PROFILE_FILE;
      setup.destinationPath = p.profilePath;
    }
  } else {
    setup.source = p.colourSpace;
    setup.destination = TQK_SPACE_PROFILE_FILE;
    setup.destinationPath = p.profilePath;
  }
  setup.mode = kSetupMode;
  setup.bits = kSetupBits;
  setup.width = width;
  setup.height = rows;
  setup.preview = IsPreview(action) ? 1 : 0;
  const int32_t status = TQKInit(&setup);
  if (status == 0) return 0;
  // A failed start is closed here, and its own status is reported rather than that of the closing
  // call.
  TQKEnd();
  return MapColorError(status);
}

int32_t ColorMatchEnd() {
  const int32_t status = TQKEnd();
  return status ? MapColorError(status) : 0;
}

// The row buffer must hold width * 3 samples. An error returns at once, leaving the earlier rows
// already converted.
int32_t ColorMatchRows(int32_t index, const TVXActionRecord& action, uint16_t* pixels,
                       const RowConversion& conversion, uint32_t width, uint32_t rows) {
  const TVXScanParams& p = *ScanParamsOf(action);
  const size_t samples = size_t(width) * 3;
  uint16_t* buffer = conversion.rowBuffer;
  std::memset(buffer, 0, samples * sizeof(uint16_t));
  const bool negative = IsNegativeKind(p.filmKind);
  const uint16_t* const* lut = conversion.luts;
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t* row = pixels + r * samples;
    if (negative) {
      // A channel without a table passes its samples unchanged.
      for (size_t i = 0; i < samples; ++i) buffer[i] = lut[i % 3] ? lut[i % 3][row[i]] : row[i];
      if (const int32_t e = Exec(buffer, row)) return e;
    } else {
      // A first gain of 0.0 switches off the gains of all three channels.
      if (conversion.gains[0] != 0.0) {
        // Gains here truncate, without the rounding term of ApplyGains.
        for (size_t i = 0; i < samples; ++i) {
          const double v = row[i] * conversion.gains[i % 3];
          // The limit comes before the cast, which could not hold a larger value: 40000 * 2.0
          // gives 65535, while 1001 * 1.5 gives 1501.
          row[i] = v >= 65535.0 ? 65535 : uint16_t(v);
        }
      }
      if (const int32_t e = Exec(row, buffer)) return e;
      for (size_t i = 0; i < samples; ++i) row[i] = lut[i % 3] ? lut[i % 3][buffer[i]] : buffer[i];
    }
  }
  if (!IsPreview(action) || !NamesSpace(p.colourSpace) || !p.profilePath) return 0;
  // Into the program's display profile as well.
  ColorMatchEnd();
  // The rows now hold the named space, so this pass takes it as its source.
  if (const int32_t e = ColorMatchBegin(index, action, false, int32_t(width), int32_t(rows))) return e;
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t* row = pixels + r * samples;
    std::memcpy(buffer, row, samples * sizeof(uint16_t));
    if (const int32_t e = Exec(buffer, row)) return e;
  }
  return 0;
}

int32_t ColorMatchFrame(int32_t index, const TVXActionRecord& action, uint16_t* pixels,
                        const RowConversion& conversion, uint32_t width, uint32_t height) {
  int32_t result = ColorMatchBegin(index, action, true, int32_t(width), int32_t(height));
  if (result == 0) result = ColorMatchRows(index, action, pixels, conversion, width, height);
  // The end call runs after a failed row too, but its error counts only if nothing failed earlier.
  const int32_t ended = ColorMatchEnd();
  return result ? result : ended;
}

}  // namespace tvx::scanlib
