// Fuzzing target: the frame-setting record of the ScanInfo caches and the
// scan Job files, in both its forms, as the program checks it before a
// frame takes it. A record taken holds only what the program's controls
// can set (flags 0 or 1, a crop mode of three, a known format and film
// kind, finite sizes, exposures within -2 to +2 EV), and written back it
// reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FilmCodes.h"
#include "FrameSettingRecord.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckForm(const uint8_t* data, size_t size, FrameRecordForm form) {
  FrameSettingFields fields;
  fields.zoomX = 7;
  if (!DecodeFrameSettingRecord(data, size, form, &fields)) {
    Check(fields.zoomX == 7);  // untouched
    return;
  }
  Check(size == FrameRecordBytes(form));
  Check(fields.exposureMeasured <= 1 && fields.focusDone <= 1 && fields.autoCropMode <= 2);
  Check(fields.zoomPreview == 0 || fields.zoomPreview == 1);
  for (double ev : fields.exposure) Check(std::isfinite(ev) && ev >= -2.0 && ev <= 2.0);
  const GeometryRequest& g = fields.area.geometry;
  Check(IsKnownFormatBit(g.filmFormatBit) && IsKnownFilmKind(g.filmKind));
  for (double s : {g.inputSize[0], g.inputSize[1], g.outputSize[0], g.outputSize[1], g.sizeMm[0], g.sizeMm[1]})
    Check(std::isfinite(s));
  // Written back and read again: the same fields, the same bytes.
  uint8_t written[kFrameRecordBytes];
  EncodeFrameSettingRecord(fields, form, written);
  FrameSettingFields again;
  Check(DecodeFrameSettingRecord(written, size, form, &again));
  uint8_t rewritten[kFrameRecordBytes];
  EncodeFrameSettingRecord(again, form, rewritten);
  Check(std::memcmp(written, rewritten, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckForm(data, size, FrameRecordForm::WithRestoration);
  CheckForm(data, size, FrameRecordForm::Plain);
  // A plain record is the main record's first bytes and its area.
  if (size >= kFrameRecordBytes) {
    CheckForm(data, kPlainFrameRecordBytes, FrameRecordForm::Plain);
    CheckForm(data, kFrameRecordBytes, FrameRecordForm::WithRestoration);
  }
  return 0;
}
