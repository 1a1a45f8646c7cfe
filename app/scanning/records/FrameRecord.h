// A frame's whole record in the ScanInfo caches and the launcher's frame
// lists: its correction block, its setting record, orientation, name,
// exposure adjustments and enhancement word; the main program's form adds
// the mean luminance and the two scan-condition entries, the launcher's a
// second name after the first. Taken apart and checked here, with no file
// in between, so that the frames' readers are tested and fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CorrectionSettings.h"
#include "FrameSettingRecord.h"

struct FrameRecordLayout {
  FrameRecordForm setting;
  bool secondName;
  bool luminance;
  bool conditions;
};

inline constexpr FrameRecordLayout kMainFrameRecord{FrameRecordForm::WithRestoration, false, true, true};
inline constexpr FrameRecordLayout kMainFrameRecordWithoutConditions{FrameRecordForm::WithRestoration, false,
                                                                     true, false};
// The easy-mode program's frames: the plain setting and nothing after the
// enhancement word.
inline constexpr FrameRecordLayout kPlainFrameRecord{FrameRecordForm::Plain, false, false, false};
inline constexpr FrameRecordLayout kLauncherFrameRecord{FrameRecordForm::Plain, true, false, false};

// A name: its length byte and 255 characters.
inline constexpr size_t kFrameNameMaximum = 255;
inline constexpr size_t kFrameNameBytes = 1 + kFrameNameMaximum;
// One scan-condition entry; the frame's own class reads its fields.
inline constexpr size_t kScanConditionsBytes = 378;

constexpr size_t FrameRecordLayoutBytes(const FrameRecordLayout& layout) {
  return CorrectionSettings::kBlockBytes + FrameRecordBytes(layout.setting) + 3 * 4 +
         (layout.secondName ? 2 : 1) * kFrameNameBytes + 4 + 48 + 4 + (layout.luminance ? 1 : 0) +
         (layout.conditions ? 2 * kScanConditionsBytes : 0);
}

struct FrameRecordFields {
  CorrectionSettings correction;
  FrameSettingFields setting;
  // 0 or 1 each; the rotation in whole quarter turns, 0 to 270.
  int32_t flipH = 0;
  int32_t flipV = 0;
  int32_t rotation = 0;
  std::string name;
  std::string secondName;
  int32_t nameCategory = 0;
  // The exposure adjustments, red, green, blue, master, in EV, with the
  // two flag bytes stored beside them.
  double exposure[4] = {};
  uint8_t exposureFlag = 0;
  uint8_t previewAdjust = 0;
  uint32_t enhancement = kEnhanceAutomatic;
  uint8_t luminance = 0;
  uint8_t conditions[2][kScanConditionsBytes] = {};
};

// A record of exactly FrameRecordLayoutBytes(layout) bytes into the fields: true
// when it is whole and its setting plausible (DecodeFrameSettingRecord),
// with the correction's ranged words clamped, a flip word other than 0
// read as 1, the rotation made whole quarter turns and the exposures held
// to the controls' range. False, and the fields untouched, for a record
// of another length, a setting refused or an exposure that is no number.
// Fields the layout does not hold stay as they were.
bool DecodeFrameRecord(const uint8_t* record, size_t size, const FrameRecordLayout& layout,
                       FrameRecordFields* fields);
std::vector<uint8_t> EncodeFrameRecord(const FrameRecordFields& fields, const FrameRecordLayout& layout);
