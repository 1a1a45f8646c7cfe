/*
 * Packs a frame's scan settings into a fixed-size record and unpacks them, refusing values that
 * cannot be right. A setting record is a header followed by the scan area, which has its own pair
 * of functions and always fills the last 104 bytes. The header takes 58 bytes, or 72 with the
 * levels and sample mode, which gives the 162 and 176 bytes of the two forms. Decoding works on a
 * copy that replaces the caller's fields only after the flags, the area and the exposures have
 * passed.
 */
#include "FrameSettingRecord.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ByteOrder.h"
#include "FilmCodes.h"

namespace {

// The controls' ranges: the exposure sliders' -2.0 to +2.0 EV, the crop
// page's three automatic crop modes.
constexpr double kExposureLimit = 2.0;
constexpr uint8_t kLastAutoCropMode = 2;

}  // namespace

void EncodeScanAreaRecord(const ScanAreaFields& area, uint8_t record[kScanAreaRecordBytes]) {
  const GeometryRequest& g = area.geometry;
  std::vector<uint8_t> bytes;
  bytes.reserve(kScanAreaRecordBytes);
  tvx::ByteWriter out(bytes);
  out.U8(g.inputLock);
  out.U8(g.outputLock);
  out.U8(g.halfSizePreview);
  out.U8(g.axisSwap);
  out.LE32(uint32_t(g.filmFormatBit));
  out.LE32(uint32_t(g.filmKind));
  out.LE32(g.pixelWidth);
  out.LE32(g.pixelHeight);
  // The order of this list is the stored order, and the list in DecodeScanAreaRecord has to match
  // it entry by entry.
  for (uint16_t word : {g.mode, g.unit, g.inputResolution, g.outputResolution, g.magnification,
                        g.previewExtent[0], g.previewExtent[1], g.previewResolution, g.cropSize[0],
                        g.cropSize[1], g.cropOrigin[0], g.cropOrigin[1]})
    out.LE16(word);
  for (double size : {g.inputSize[0], g.inputSize[1], g.outputSize[0], g.outputSize[1], g.sizeMm[0],
                      g.sizeMm[1]})
    out.LEDouble(size);
  out.LE32(g.dataSize);
  for (int16_t word : area.measure) out.LE16(uint16_t(word));
  // The fields add up to exactly the record: 4 flag bytes, 16 for four 32-bit words, 24 for twelve
  // 16-bit words, 48 for six doubles, 4 for the data size and 8 for the rectangle make 104. A new
  // field needs the constant changed too, or this copy runs past the caller's array.
  std::copy(bytes.begin(), bytes.end(), record);
}

// Judges nothing and overwrites the area directly, so a caller that may still refuse the record
// passes a scratch copy and asks ScanAreaPlausible afterwards.
void DecodeScanAreaRecord(const uint8_t record[kScanAreaRecordBytes], ScanAreaFields* area) {
  GeometryRequest& g = area->geometry;
  tvx::ByteReader in(record, kScanAreaRecordBytes);
  g.inputLock = in.U8();
  g.outputLock = in.U8();
  g.halfSizePreview = in.U8();
  g.axisSwap = in.U8();
  g.filmFormatBit = in.LE32s();
  g.filmKind = in.LE32s();
  g.pixelWidth = in.LE32();
  g.pixelHeight = in.LE32();
  for (uint16_t* word : {&g.mode, &g.unit, &g.inputResolution, &g.outputResolution, &g.magnification,
                         &g.previewExtent[0], &g.previewExtent[1], &g.previewResolution,
                         &g.cropSize[0], &g.cropSize[1], &g.cropOrigin[0], &g.cropOrigin[1]})
    *word = in.LE16();
  for (double* size : {&g.inputSize[0], &g.inputSize[1], &g.outputSize[0], &g.outputSize[1],
                       &g.sizeMm[0], &g.sizeMm[1]})
    *size = in.LEDouble();
  g.dataSize = in.LE32();
  for (int16_t& word : area->measure) word = in.LE16s();
}

// Looks at the flags, the two film codes and the doubles only; pixel counts, resolutions and crop
// words pass with any value.
bool ScanAreaPlausible(const GeometryRequest& g) {
  for (uint8_t flag : {g.inputLock, g.outputLock, g.halfSizePreview, g.axisSwap})
    if (flag > 1) return false;
  if (!IsKnownFormatBit(g.filmFormatBit) || !IsKnownFilmKind(g.filmKind)) return false;
  for (double size : {g.inputSize[0], g.inputSize[1], g.outputSize[0], g.outputSize[1], g.sizeMm[0], g.sizeMm[1]})
    if (!std::isfinite(size)) return false;
  return true;
}

void EncodeFrameSettingRecord(const FrameSettingFields& f, FrameRecordForm form, uint8_t* record) {
  const size_t recordBytes = FrameRecordBytes(form);
  std::vector<uint8_t> bytes;
  bytes.reserve(recordBytes);
  tvx::ByteWriter out(bytes);
  out.LE32(uint32_t(f.exposureAreaCheck));
  for (uint8_t flag : {f.exposureMeasured, f.focusDone, f.autoCropMode, f.reserved}) out.U8(flag);
  out.LE16(f.scanOriginX);
  out.LE16(f.scanOriginY);
  out.LE16(uint16_t(f.manualFocusPosition));
  for (int32_t word : {f.zoomPreview, f.zoomX, f.zoomY}) out.LE32(uint32_t(word));
  for (double ev : f.exposure) out.LEDouble(ev);
  if (form == FrameRecordForm::WithRestoration) {
    // Only the low 16 bits are kept and they are read back unsigned, so a level from 0 to 65535
    // survives the round trip while -1 would return as 65535.
    for (int32_t level : f.levels) out.LE16(uint16_t(level));
    out.LE32(uint32_t(f.sampleMode));
  }
  // Opens the 104 bytes behind the header, which the scan area then fills in place.
  bytes.resize(recordBytes);
  EncodeScanAreaRecord(f.area, bytes.data() + recordBytes - kScanAreaRecordBytes);
  std::copy(bytes.begin(), bytes.end(), record);
}

bool DecodeFrameSettingRecord(const uint8_t* record, size_t size, FrameRecordForm form, FrameSettingFields* fields) {
  const size_t recordBytes = FrameRecordBytes(form);
  if (!record || size != recordBytes) return false;
  FrameSettingFields f = *fields;
  tvx::ByteReader in(record, recordBytes);
  f.exposureAreaCheck = in.LE32s();
  for (uint8_t* flag : {&f.exposureMeasured, &f.focusDone, &f.autoCropMode, &f.reserved}) *flag = in.U8();
  f.scanOriginX = in.LE16();
  f.scanOriginY = in.LE16();
  f.manualFocusPosition = in.LE16s();
  for (int32_t* word : {&f.zoomPreview, &f.zoomX, &f.zoomY}) *word = in.LE32s();
  for (double& ev : f.exposure) ev = in.LEDouble();
  if (form == FrameRecordForm::WithRestoration) {
    for (int32_t& level : f.levels) level = in.LE16();
    f.sampleMode = in.LE32s();
  }
  // Located from the record's end, so the same line serves both forms whatever the header's
  // length.
  DecodeScanAreaRecord(record + recordBytes - kScanAreaRecordBytes, &f.area);
  // The zoom flag is a signed 32-bit word, so it is compared with both permitted values; an upper
  // limit alone would let negative ones through.
  if (f.exposureMeasured > 1 || f.focusDone > 1 || f.autoCropMode > kLastAutoCropMode ||
      (f.zoomPreview != 0 && f.zoomPreview != 1) || !ScanAreaPlausible(f.area.geometry))
    return false;
  if (!HoldExposureValues(f.exposure)) return false;
  *fields = f;
  return true;
}

double ClampExposureValue(double value) {
  const double held = std::min(std::max(value, -kExposureLimit), kExposureLimit);
  return std::trunc(held * 10.0) * 0.1;
}

bool HoldExposureValues(double exposure[4]) {
  // All four are tested before any is changed, so a refusal leaves the whole array as it was.
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(exposure[i])) return false;
  // Values already within the limits skip the clamp and with it the cut to tenths: 1.27 stays
  // 1.27, while 2.35 becomes 2.0.
  for (int i = 0; i < 4; ++i)
    if (exposure[i] < -kExposureLimit || exposure[i] > kExposureLimit) exposure[i] = ClampExposureValue(exposure[i]);
  return true;
}
