// The per-frame scan settings: what to scan (the scan area), how to expose
// it, the restoration levels and three 256-entry tone tables; stored as a
// fixed 176-byte record in the caches and job files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CFile.h"
#include "CObject.h"
#include "FrameSettingRecord.h"
#include "ScanArea.h"

// Exposure adjustments in EV; the scanner library adds the master value to
// each channel's.
class CExposureAdjust : public CObject {
public:
  double m_red = 0.0;
  double m_green = 0.0;
  double m_blue = 0.0;
  double m_master = 0.0;
  uint8_t m_flag = 0;
  uint8_t m_previewAdjust = 0;  // handed to the scanner with the four values
};

class CFrameSetting : public CObject {
public:
  static constexpr size_t kRecordBytes = kFrameRecordBytes;
  static constexpr size_t kPlainRecordBytes = kPlainFrameRecordBytes;
  static constexpr int kToneTableBytes = 256;

  static constexpr size_t RecordBytes(FrameRecordForm form) { return FrameRecordBytes(form); }

  // "35mm", no glass, "MPos", frame -1.
  CFrameSetting();
  CFrameSetting(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int32_t frameNumber);
  // Everything, the tone tables by value.
  CFrameSetting(const CFrameSetting& other);
  CFrameSetting& operator=(const CFrameSetting& other);
  void CopyFrom(const CFrameSetting& other) { *this = other; }

  // Identity tone tables, cleared flags and origin, the scan area afresh,
  // no exposure adjustment, the default restoration levels; then the
  // geometry recomputed.
  void Reset(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

  // TRUE when a whole record was read; otherwise FALSE and the setting
  // unchanged. The frame number and what the record does not hold stay.
  // A record with values no control can set (a damaged file) is refused;
  // exposure values outside the exposure controls' range are held to it.
  BOOL Read(CFile& file, FrameRecordForm form = FrameRecordForm::WithRestoration);
  BOOL Write(CFile& file, FrameRecordForm form = FrameRecordForm::WithRestoration) const;
  // RecordBytes(form) bytes.
  void Encode(uint8_t* record, FrameRecordForm form = FrameRecordForm::WithRestoration) const;

  // The zoom-preview flag when the model shows zoomed previews, else 0.
  int32_t IsZoomPreview() const;
  // A fresh preview geometry for the frame's film; a zoomed crop is
  // converted back to the whole preview, and the zoom is cleared.
  void RecomputeGeometry();
  // The zoom window of a prescan of the other setting's crop (halved for a
  // half-resolution preview).
  void SetZoomFromCrop(const CFrameSetting& other, BOOL halve);
  // The area's mode; for a non-zero mode the frame geometry is recomputed
  // and its result (-1, 0, +1) returned.
  int SetGeometryMode(int mode, int swap);
  void ComputeOutputGeometry();
  void ComputePreviewGeometry();

  uint8_t* ToneTable(int channel) { return m_toneTables.get() + channel * kToneTableBytes; }
  const uint8_t* ToneTable(int channel) const { return m_toneTables.get() + channel * kToneTableBytes; }

  int32_t m_frameNumber = -1;
  int32_t m_exposureAreaCheck = 0;  // the crop page's automatic-exposure area check box
  // The easy-mode scans' first exposure option word (its low byte is sent);
  // neither record stores it.
  int32_t m_exposureOptionA = 0;
  uint8_t m_exposureMeasured = 0;
  uint8_t m_focusDone = 0;
  uint8_t m_autoCropMode = 0;       // 0 outside edge, 1 inside edge, 2 entire window
  uint8_t m_reserved = 0;           // copied and stored
  uint16_t m_scanOriginX = 0;
  uint16_t m_scanOriginY = 0;
  int16_t m_manualFocusPosition = 0;
  CScanArea m_area;
  uint8_t m_identityTables = 0;
  uint8_t m_spare[11] = {};
  int32_t m_zoomPreview = 0;
  int32_t m_zoomX = 0;
  int32_t m_zoomY = 0;
  CExposureAdjust m_exposure;
  int32_t m_fadedColourLevel = 2;
  int32_t m_grainLevel = 50;
  int32_t m_shadowLevel = 50;
  int32_t m_highlightLevel = 0;
  int32_t m_shadowHighlightThreshold = 127;
  int32_t m_sampleMode = 0;
  int32_t m_centring = 0;
  RECT m_centringRect{};

  // The stored fields, as the frame's whole record takes them apart and
  // puts them together.
  FrameSettingFields StoredFields() const;
  void TakeStoredFields(const FrameSettingFields& fields);

private:
  // Red, green and blue, 256 bytes each.
  std::unique_ptr<uint8_t[]> m_toneTables;
};
