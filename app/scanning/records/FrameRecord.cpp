/*
 * Turns a frame's fields into one byte record and back. Writer and reader walk the same sequence:
 * correction block, setting record, then orientation, names, exposures and flags. A field moved or
 * added in one must follow in the other and in the layout's byte count. The reader takes the
 * layout from its caller and tests it against the record only through the total length.
 */
#include "FrameRecord.h"

#include <algorithm>

#include "ByteOrder.h"

namespace {

// Cuts a name at 255 characters so that its length fits one byte; 5 characters are followed by 250
// zeros, which keeps the slot at its fixed size.
void EncodeName(tvx::ByteWriter& out, const std::string& text) {
  const size_t length = std::min(text.size(), kFrameNameMaximum);
  out.U8(uint8_t(length));
  out.Bytes(reinterpret_cast<const uint8_t*>(text.data()), length);
  out.Zeros(kFrameNameMaximum - length);
}

// Takes the whole slot whatever the stored length, so that the next field is found. The length,
// not a zero byte, ends the name.
std::string DecodeName(tvx::ByteReader& in) {
  uint8_t stored[kFrameNameBytes];
  in.Bytes(stored, sizeof stored);
  return std::string(reinterpret_cast<const char*>(stored + 1), std::min<size_t>(stored[0], kFrameNameMaximum));
}

}  // namespace

std::vector<uint8_t> EncodeFrameRecord(const FrameRecordFields& f, const FrameRecordLayout& layout) {
  // Sized before the writer exists: the correction fills these bytes in place and the writer
  // appends behind them.
  std::vector<uint8_t> out(CorrectionSettings::kBlockBytes);
  f.correction.Encode(out.data());
  out.reserve(FrameRecordLayoutBytes(layout));
  tvx::ByteWriter w(out);
  // Large enough for the longer form; a Plain setting fills, and passes on, only its first 162
  // bytes.
  uint8_t setting[kFrameRecordBytes];
  EncodeFrameSettingRecord(f.setting, layout.setting, setting);
  w.Bytes(setting, FrameRecordBytes(layout.setting));
  w.LE32(uint32_t(f.flipH));
  w.LE32(uint32_t(f.flipV));
  w.LE32(uint32_t(f.rotation));
  EncodeName(w, f.name);
  if (layout.secondName) EncodeName(w, f.secondName);
  w.LE32(uint32_t(f.nameCategory));
  w.Zeros(8);
  for (double d : f.exposure) w.LEDouble(d);
  w.U8(f.exposureFlag);
  w.U8(f.previewAdjust);
  w.Zeros(6);
  w.LE32(f.enhancement);
  if (layout.luminance) w.U8(f.luminance);
  if (layout.conditions)
    for (const auto& c : f.conditions) w.Bytes(c, sizeof c);
  return out;
}

bool DecodeFrameRecord(const uint8_t* record, size_t size, const FrameRecordLayout& layout,
                       FrameRecordFields* fields) {
  if (!record || size != FrameRecordLayoutBytes(layout)) return false;
  // Every part into a scratch copy first; the caller's fields change only
  // once the whole record has been taken apart and checked.
  FrameRecordFields f = *fields;
  f.correction.Decode(record);
  const size_t settingBytes = FrameRecordBytes(layout.setting);
  if (!DecodeFrameSettingRecord(record + CorrectionSettings::kBlockBytes, settingBytes, layout.setting,
                                &f.setting))
    return false;
  const size_t head = CorrectionSettings::kBlockBytes + settingBytes;
  tvx::ByteReader r(record + head, size - head);
  // The crop page's flip buttons store 0 or 1; its turns whole quarter
  // turns, which the frame's thumbnail size follows.
  f.flipH = r.LE32s() != 0 ? 1 : 0;
  f.flipV = r.LE32s() != 0 ? 1 : 0;
  const int32_t rotation = r.LE32s();
  // Drops the part beyond a whole quarter turn, then wraps into 0 to 270: 100 gives 90, 450 gives
  // 90, and -100 gives -90, then 270. The added 360 is needed because the remainder of a negative
  // number is negative.
  f.rotation = ((rotation - rotation % 90) % 360 + 360) % 360;
  f.name = DecodeName(r);
  if (layout.secondName) f.secondName = DecodeName(r);
  f.nameCategory = r.LE32s();
  r.Skip(8);
  for (double& d : f.exposure) d = r.LEDouble();
  f.exposureFlag = r.U8();
  f.previewAdjust = r.U8();
  r.Skip(6);
  if (!HoldExposureValues(f.exposure)) return false;
  f.enhancement = r.LE32();
  if (layout.luminance) f.luminance = r.U8();
  if (layout.conditions)
    for (auto& c : f.conditions) r.Bytes(c, sizeof c);
  if (!r.ok()) return false;
  *fields = f;
  return true;
}
