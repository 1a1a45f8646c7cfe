// The per-frame scan settings as stored: a fixed record in the ScanInfo
// caches, the scan Job files and the other programs' frame lists, ending in
// the 104-byte scan area. What a reader checks of a record before a frame
// takes it, with no file in between, so that the check is tested and
// fuzzed on its own; the frame setting itself is in FrameSetting.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FilmGeometry.h"

// The stored forms of a frame setting: the main program's record carries the
// restoration levels after the exposure adjustments; the easy-mode program's
// and the launcher's frames hold no levels, and their record ends the
// header there.
enum class FrameRecordForm { WithRestoration, Plain };

constexpr size_t kFrameRecordBytes = 176;
constexpr size_t kPlainFrameRecordBytes = 162;
constexpr size_t kScanAreaRecordBytes = 104;

constexpr size_t FrameRecordBytes(FrameRecordForm form) {
  return form == FrameRecordForm::Plain ? kPlainFrameRecordBytes : kFrameRecordBytes;
}

// The scan area's stored fields: its geometry request (all but the
// scanner type and the reserved word) and the measuring rectangle.
struct ScanAreaFields {
  GeometryRequest geometry{};
  int16_t measure[4] = {};  // x, y, width, height
};

void EncodeScanAreaRecord(const ScanAreaFields& area, uint8_t record[kScanAreaRecordBytes]);
// Replaces the stored fields; the scanner type and reserved word stay.
void DecodeScanAreaRecord(const uint8_t record[kScanAreaRecordBytes], ScanAreaFields* area);
// Whether the area holds what the program itself can set: a known format
// bit and film kind, lock and flag bytes of 0 or 1, finite sizes.
bool ScanAreaPlausible(const GeometryRequest& geometry);

// The frame setting's stored fields.
struct FrameSettingFields {
  int32_t exposureAreaCheck = 0;
  uint8_t exposureMeasured = 0;
  uint8_t focusDone = 0;
  uint8_t autoCropMode = 0;  // 0 outside edge, 1 inside edge, 2 entire window
  uint8_t reserved = 0;
  uint16_t scanOriginX = 0;
  uint16_t scanOriginY = 0;
  int16_t manualFocusPosition = 0;
  int32_t zoomPreview = 0;
  int32_t zoomX = 0;
  int32_t zoomY = 0;
  double exposure[4] = {};  // red, green, blue, master, in EV
  // Faded colour, grain, shadow, highlight, shadow/highlight threshold:
  // stored in their low 16 bits; the Plain form holds none.
  int32_t levels[5] = {2, 50, 50, 0, 127};
  int32_t sampleMode = 0;
  ScanAreaFields area;
};

// FrameRecordBytes(form) bytes.
void EncodeFrameSettingRecord(const FrameSettingFields& fields, FrameRecordForm form, uint8_t* record);
// A record of `size` bytes into the fields. What no control of the program
// can set marks a damaged record (flags other than 0 or 1, an unknown crop
// mode, format or film kind, an exposure or size that is no number): false,
// and the fields untouched; so too a record of another length. Exposure
// values outside the exposure controls' range are held to it. Fields the
// form does not hold stay as they were.
bool DecodeFrameSettingRecord(const uint8_t* record, size_t size, FrameRecordForm form, FrameSettingFields* fields);

// Held within the exposure controls' -2 to +2 EV, then truncated toward
// zero to tenths.
double ClampExposureValue(double value);
// The four values held so; false for a value that is no number.
bool HoldExposureValues(double exposure[4]);
