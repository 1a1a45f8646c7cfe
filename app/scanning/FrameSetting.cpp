/*
 * Holds, resets, copies, stores and rescales one frame's scan settings. Records pass through a
 * plain field structure: Write packs the members into it and encodes them, while Read decodes into
 * a copy and hands it to the members only after decoding succeeds. The scan area's geometry
 * request is shared state that the zoom and geometry methods change in place. SetZoomFromCrop
 * expresses the crop in a zoom window's pixels, and RecomputeGeometry brings it back to the whole
 * preview.
 */
#include "FrameSetting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "RecordFile.h"
#include "ScanGeometryHost.h"
#include "TextUtilities.h"

namespace {

// The tone buffer holds 3 * 256 = 768 bytes, so ToneTable may be called with channels 0 to 2.
constexpr int kChannels = 3;

// Restoration defaults of a reset frame.
constexpr int32_t kDefaultFadedColourLevel = 2;
constexpr int32_t kDefaultGrainLevel = 50;
constexpr int32_t kDefaultShadowLevel = 50;
constexpr int32_t kDefaultHighlightLevel = 0;
constexpr int32_t kDefaultShadowHighlightThreshold = 127;

// Saturates instead of wrapping: -5 gives 0 and 70000 gives 65535, where a bare cast would turn
// 70000 into 4464.
uint16_t Word16(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

}  // namespace

CFrameSetting::CFrameSetting() : CFrameSetting(kFormat35mm, 1, kFilmMonoPositive, -1) {}

CFrameSetting::CFrameSetting(FilmFormatCode format, int32_t glassOption, FilmTypeCode type,
                             int32_t frameNumber)
    : m_frameNumber(frameNumber),
      m_area(format, glassOption, type),
      m_toneTables(new uint8_t[kChannels * kToneTableBytes]) {
  // Reset writes the tone tables, so the buffer has to be allocated by now. It leaves the frame
  // number alone.
  Reset(format, glassOption, type);
}

// The buffer is allocated before the assignment because operator= copies into existing storage and
// never allocates.
CFrameSetting::CFrameSetting(const CFrameSetting& other)
    : CObject(other), m_toneTables(new uint8_t[kChannels * kToneTableBytes]) {
  *this = other;
}

CFrameSetting& CFrameSetting::operator=(const CFrameSetting& other) {
  // Copying a buffer onto itself with memcpy is undefined, so self-assignment must leave here.
  if (&other == this) return *this;
  m_frameNumber = other.m_frameNumber;
  m_exposureAreaCheck = other.m_exposureAreaCheck;
  m_exposureOptionA = other.m_exposureOptionA;
  m_exposureMeasured = other.m_exposureMeasured;
  m_focusDone = other.m_focusDone;
  m_autoCropMode = other.m_autoCropMode;
  m_reserved = other.m_reserved;
  m_scanOriginX = other.m_scanOriginX;
  m_scanOriginY = other.m_scanOriginY;
  m_manualFocusPosition = other.m_manualFocusPosition;
  m_area = other.m_area;  // the whole area, from its scanner type on
  std::memcpy(m_toneTables.get(), other.m_toneTables.get(), kChannels * kToneTableBytes);
  m_identityTables = other.m_identityTables;
  std::memcpy(m_spare, other.m_spare, sizeof m_spare);
  m_zoomPreview = other.m_zoomPreview;
  m_zoomX = other.m_zoomX;
  m_zoomY = other.m_zoomY;
  m_exposure = other.m_exposure;
  m_fadedColourLevel = other.m_fadedColourLevel;
  m_grainLevel = other.m_grainLevel;
  m_shadowLevel = other.m_shadowLevel;
  m_highlightLevel = other.m_highlightLevel;
  m_shadowHighlightThreshold = other.m_shadowHighlightThreshold;
  m_sampleMode = other.m_sampleMode;
  m_centring = other.m_centring;
  m_centringRect = other.m_centringRect;
  return *this;
}

// The frame number and the centring rectangle keep their values. The zoom words are cleared by the
// closing RecomputeGeometry call.
void CFrameSetting::Reset(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  m_exposureAreaCheck = 0;
  m_exposureOptionA = 0;
  m_exposureMeasured = m_focusDone = m_autoCropMode = m_reserved = 0;
  m_scanOriginX = m_scanOriginY = 0;
  m_manualFocusPosition = 0;
  m_centring = 0;
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kToneTableBytes; ++i) ToneTable(c)[i] = uint8_t(i);
  m_identityTables = 1;
  std::memset(m_spare, 0, sizeof m_spare);
  m_area.Init(format, glassOption, type);
  // A fresh object also clears the flag and the preview-adjust byte, which the stored fields don't
  // carry.
  m_exposure = CExposureAdjust();
  m_fadedColourLevel = kDefaultFadedColourLevel;
  m_grainLevel = kDefaultGrainLevel;
  m_shadowLevel = kDefaultShadowLevel;
  m_highlightLevel = kDefaultHighlightLevel;
  m_shadowHighlightThreshold = kDefaultShadowHighlightThreshold;
  m_sampleMode = 0;
  // Has to follow m_area.Init, since it reads the film format, glass option and film type back
  // from the area.
  RecomputeGeometry();
}

// Leaves out the frame number, m_exposureOptionA, the tone tables with their identity flag, the
// spare bytes and the centring members. Read therefore keeps the values these had before.
FrameSettingFields CFrameSetting::StoredFields() const {
  FrameSettingFields f;
  f.exposureAreaCheck = m_exposureAreaCheck;
  f.exposureMeasured = m_exposureMeasured;
  f.focusDone = m_focusDone;
  f.autoCropMode = m_autoCropMode;
  f.reserved = m_reserved;
  f.scanOriginX = m_scanOriginX;
  f.scanOriginY = m_scanOriginY;
  f.manualFocusPosition = m_manualFocusPosition;
  f.zoomPreview = m_zoomPreview;
  f.zoomX = m_zoomX;
  f.zoomY = m_zoomY;
  // The order red, green, blue, master, and that of the levels below, must match the indices in
  // TakeStoredFields.
  const double exposure[4] = {m_exposure.m_red, m_exposure.m_green, m_exposure.m_blue, m_exposure.m_master};
  std::copy(std::begin(exposure), std::end(exposure), f.exposure);
  const int32_t levels[5] = {m_fadedColourLevel, m_grainLevel, m_shadowLevel, m_highlightLevel,
                             m_shadowHighlightThreshold};
  std::copy(std::begin(levels), std::end(levels), f.levels);
  f.sampleMode = m_sampleMode;
  f.area = m_area.StoredFields();
  return f;
}

// Assigns without any range check; Read calls it only with fields the decoder has accepted.
void CFrameSetting::TakeStoredFields(const FrameSettingFields& f) {
  m_exposureAreaCheck = f.exposureAreaCheck;
  m_exposureMeasured = f.exposureMeasured;
  m_focusDone = f.focusDone;
  m_autoCropMode = f.autoCropMode;
  m_reserved = f.reserved;
  m_scanOriginX = f.scanOriginX;
  m_scanOriginY = f.scanOriginY;
  m_manualFocusPosition = f.manualFocusPosition;
  m_zoomPreview = f.zoomPreview;
  m_zoomX = f.zoomX;
  m_zoomY = f.zoomY;
  m_exposure.m_red = f.exposure[0];
  m_exposure.m_green = f.exposure[1];
  m_exposure.m_blue = f.exposure[2];
  m_exposure.m_master = f.exposure[3];
  m_fadedColourLevel = f.levels[0];
  m_grainLevel = f.levels[1];
  m_shadowLevel = f.levels[2];
  m_highlightLevel = f.levels[3];
  m_shadowHighlightThreshold = f.levels[4];
  m_sampleMode = f.sampleMode;
  m_area.TakeStoredFields(f.area);
}

void CFrameSetting::Encode(uint8_t* record, FrameRecordForm form) const {
  EncodeFrameSettingRecord(StoredFields(), form, record);
}

BOOL CFrameSetting::Write(CFile& file, FrameRecordForm form) const {
  uint8_t record[kRecordBytes];
  Encode(record, form);
  return WriteRecord(file, record, RecordBytes(form)) ? TRUE : FALSE;
}

BOOL CFrameSetting::Read(CFile& file, FrameRecordForm form) {
  // The whole record first: a record that ends early or is refused changes
  // nothing.
  const size_t recordBytes = RecordBytes(form);
  uint8_t record[kRecordBytes];
  if (!ReadRecord(file, record, recordBytes)) return FALSE;
  // Starting from the current values means that a field the decoder leaves untouched for the given
  // form keeps its present value.
  FrameSettingFields fields = StoredFields();
  if (!DecodeFrameSettingRecord(record, recordBytes, form, &fields)) return FALSE;
  TakeStoredFields(fields);
  return TRUE;
}

// Both the host's switch and the frame's own flag count here, whereas RecomputeGeometry tests the
// frame's flag alone.
int32_t CFrameSetting::IsZoomPreview() const {
  return GetScanGeometryHost().IsZoomPreviewEnabled() ? m_zoomPreview : 0;
}

// Without a zoom the crop stays as it is and only the preview resolution and extent are replaced.
// With one, the crop is scaled from the old resolution o to the new n and shifted by the zoom
// window's origin. With o = 2700, n = 1350, a crop origin of 400 and m_zoomY = 1000, the new
// origin is 200 + 500 = 700.
void CFrameSetting::RecomputeGeometry() {
  const CScanArea fresh(m_area.GetFilmFormat(), m_area.GetGlassOption(), m_area.GetFilmType());
  const GeometryRequest& f = fresh.Geometry();
  GeometryRequest& g = m_area.Geometry();
  // Read before the resolution is overwritten below; 64 bits because a product of two 16-bit words
  // can exceed the int32_t range.
  const int64_t n = f.previewResolution;
  const int64_t o = g.previewResolution;
  if (m_zoomPreview && o != 0) {
    // The zoom window's words are in the scan origin's order, the crop's in
    // the crop rectangle's, which is the exchanged one.
    g.cropOrigin[0] = Word16(g.cropOrigin[0] * n / o + m_zoomY * n / o);
    g.cropOrigin[1] = Word16(g.cropOrigin[1] * n / o + m_zoomX * n / o);
    g.cropSize[0] = Word16(g.cropSize[0] * n / o);
    g.cropSize[1] = Word16(g.cropSize[1] * n / o);
  }
  // Cleared only after the conversion has used them. If they stayed set, a second call would add
  // the zoom origin to the crop again.
  m_zoomPreview = m_zoomX = m_zoomY = 0;
  m_centring = 0;
  g.previewResolution = f.previewResolution;
  g.previewExtent[0] = f.previewExtent[0];
  g.previewExtent[1] = f.previewExtent[1];
}

// Doesn't set m_zoomPreview; while that flag is 0, RecomputeGeometry won't convert the crop back.
void CFrameSetting::SetZoomFromCrop(const CFrameSetting& other, BOOL halve) {
  const uint32_t type = GetScanGeometryHost().GetScannerType();
  // The limit is applied before the cast, so a value above INT32_MAX can't turn negative on its
  // way into the halving.
  auto value = [&](int64_t v) -> int64_t {
    return halve ? HalveForHighResType(type, int32_t(v < INT32_MAX ? v : INT32_MAX)) : v;
  };
  const GeometryRequest& o = other.m_area.Geometry();
  GeometryRequest& g = m_area.Geometry();
  m_zoomX = int32_t(value(other.m_scanOriginX));
  m_zoomY = int32_t(value(other.m_scanOriginY));
  g.previewResolution = Word16(value(o.inputResolution));
  // Index 0 pairs with the height and m_zoomY, index 1 with the width and m_zoomX, as
  // RecomputeGeometry expects.
  g.previewExtent[0] = g.cropSize[0] = Word16(value(o.pixelHeight));
  g.previewExtent[1] = g.cropSize[1] = Word16(value(o.pixelWidth));
  // The crop starts out covering the whole zoom window, so converting it back yields the scaled
  // zoom origin itself.
  g.cropOrigin[0] = g.cropOrigin[1] = 0;
}

int CFrameSetting::SetGeometryMode(int mode, int swap) {
  m_area.SetGeometryMode(mode, swap);
  // Added after the area has taken its mode and before the host computes from it. Only a centring
  // value of exactly 1 counts, and the bit is added for mode 0 too.
  if (m_centring == 1) m_area.Geometry().mode |= kModeCentred;
  return mode != 0 ? GetScanGeometryHost().ComputeFrameGeometry(*this) : 0;
}

void CFrameSetting::ComputeOutputGeometry() { GetScanGeometryHost().ComputeOutputGeometry(*this); }

void CFrameSetting::ComputePreviewGeometry() { GetScanGeometryHost().ComputePreviewGeometry(*this); }
