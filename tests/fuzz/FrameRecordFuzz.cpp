// Fuzzing target: a frame's whole record in the ScanInfo caches, in each of
// its layouts (the main program's with and without its scan conditions, the
// easy-mode program's, the launcher's with its second name), as the frames'
// readers check it before a frame takes it. The input is taken whole in the
// layout of its length, and its first bytes in each shorter layout. A
// record taken holds flips of 0 or 1, whole quarter turns, exposures within
// the controls' -2 to +2 EV, names within their fields, the correction's
// ranged words in their ranges and a setting the setting's own checks let
// through; written back it reads back the same; and its correction works
// on a small picture, in colour and in grey, as a preview of the frame.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CorrectionPipeline.h"
#include "FilmCodes.h"
#include "FrameRecord.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Within(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

void CheckLayout(const uint8_t* data, size_t size, const FrameRecordLayout& layout) {
  FrameRecordFields fields;
  fields.nameCategory = 7;
  if (!DecodeFrameRecord(data, size, layout, &fields)) {
    Check(fields.nameCategory == 7 && fields.name.empty());  // untouched
    return;
  }
  Check(size == FrameRecordLayoutBytes(layout));
  Check(fields.flipH <= 1 && fields.flipH >= 0 && fields.flipV <= 1 && fields.flipV >= 0);
  Check(fields.rotation == 0 || fields.rotation == 90 || fields.rotation == 180 || fields.rotation == 270);
  for (double ev : fields.exposure) Check(std::isfinite(ev) && ev >= -2.0 && ev <= 2.0);
  for (double ev : fields.setting.exposure) Check(std::isfinite(ev) && ev >= -2.0 && ev <= 2.0);
  Check(fields.name.size() <= kFrameNameMaximum && fields.secondName.size() <= kFrameNameMaximum);
  Check(layout.secondName || fields.secondName.empty());
  const GeometryRequest& g = fields.setting.area.geometry;
  Check(IsKnownFormatBit(g.filmFormatBit) && IsKnownFilmKind(g.filmKind));
  const CorrectionSettings& c = fields.correction;
  for (const CurvePoints& curve : c.m_curves) Check(Within(curve.count, 0, CurvePoints::kMaxPoints));
  for (int32_t v : {c.m_balanceRed, c.m_balanceGreen, c.m_balanceBlue, c.m_contrast, c.m_brightness,
                    c.m_saturation, c.m_lightness})
    Check(Within(v, -100, 100));
  Check(Within(c.m_hue, -180, 180));

  // The correction on an 8 x 8 picture made of the record's first bytes.
  constexpr int32_t kSide = 8;
  uint8_t picture[kSide * kSide * 3];
  std::memcpy(picture, data, sizeof picture);
  uint8_t corrected[sizeof picture];
  const PixelBuffer source{picture, kSide, kSide, kSide * 3};
  const PixelBuffer destination{corrected, kSide, kSide, kSide * 3};
  ApplyCorrectionToBgr24(true, source, destination, fields.luminance, c);
  ApplyCorrectionToBgr24(false, source, source, fields.luminance, c);

  // Written back and read again: the same fields, the same bytes.
  const std::vector<uint8_t> written = EncodeFrameRecord(fields, layout);
  Check(written.size() == size);
  FrameRecordFields again;
  Check(DecodeFrameRecord(written.data(), written.size(), layout, &again));
  Check(EncodeFrameRecord(again, layout) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const FrameRecordLayout* layout :
       {&kMainFrameRecord, &kMainFrameRecordWithoutConditions, &kPlainFrameRecord, &kLauncherFrameRecord}) {
    const size_t bytes = FrameRecordLayoutBytes(*layout);
    if (size >= bytes) CheckLayout(data, bytes, *layout);
  }
  // Every other length is refused.
  if (size != FrameRecordLayoutBytes(kLauncherFrameRecord)) CheckLayout(data, size, kLauncherFrameRecord);
  return 0;
}
