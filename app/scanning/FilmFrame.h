// One frame position of a film holder for one film format: its scan
// settings, the correction being edited with its undo history and
// snapshots, the orientation of its preview, its name, its enhancement
// setting, the mean luminance of its last prescan and the conditions under
// which its cached previews were made; with its fixed record of the
// ScanInfo files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFile.h"
#include "CObject.h"
#include "CString.h"
#include "Correction.h"
#include "FileFields.h"
#include "FilmCodes.h"
#include "FrameRecord.h"
#include "FrameSetting.h"
#include "Preferences.h"

// The settings that decide how a cached preview looks, recorded when it was
// made and compared before it is shown again.
struct FrameScanConditions {
  static constexpr size_t kRecordBytes = 378;
  static constexpr size_t kProfilePathBytes = 260;

  int32_t defectRemoval = 0;
  int32_t fadedColour = 0;
  int32_t shadowHighlight = 0;
  int32_t colourMatching = 0;
  int32_t userProfile = 0;
  int32_t autoExposureA = 0;
  int32_t autoExposureB = 0;
  int32_t conditionMark = 0;
  int32_t outputColourSpace = 0;
  char profilePath[kProfilePathBytes] = {};
  FilmTypeCode filmType = 0;
  double exposure[4] = {};  // red, green, blue, master
  int32_t grainLevel = 0;
  int32_t fadedColourLevel = 0;
  int32_t highlight = 0;
  int32_t shadow = 0;
  int32_t threshold = 0;
  int32_t exposureLock = 0;
  int16_t referenceFrame = 0;
  int32_t exposureAreaSwitch = 0;
  int16_t exposureArea[4] = {};  // top, left, width, height
  int32_t autofocusAtScan = 0;
  int32_t pending = 0;

  // The current preferences and the setting's values; the mark stays and
  // the pending flag becomes 0.
  void Record(FilmTypeCode type, const CFrameSetting& setting);
  // 1 when a preview made under these conditions no longer matches the
  // current settings on the page (0 crop ... 4 correction).
  int DiffersFromCurrent(FilmTypeCode type, int page, const CFrameSetting& setting,
                         bool hasCachedPreview) const;

  void Encode(uint8_t* out) const;
  // The profile path always ends within its field.
  void Decode(const uint8_t* in);
};

class CFilmFrame : public CObject {
public:
  static constexpr size_t kRecordBytes = 11737;
  static constexpr size_t kRecordBytesWithoutConditions = 10981;
  static constexpr size_t kNameMaximum = 255;

  // `program`: what the frame reads of the running program's preferences
  // (kept by reference: a process-wide table).
  CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type,
             const FramePreferenceWords& program = MainFramePreferenceWords());
  // Everything but the history and snapshots, which start empty (with a
  // snapshot counter of 0).
  CFilmFrame(const CFilmFrame& other);
  CFilmFrame& operator=(const CFilmFrame&) = delete;
  ~CFilmFrame() override;

  FilmFormatCode GetFilmFormat() const { return m_format; }
  int32_t GetGlassOption() const { return m_glassOption; }
  FilmTypeCode GetFilmType() const { return m_filmType; }
  // The three in the frame, its setting and its scan area.
  void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
  int32_t GetFrameNumber() const { return m_setting.m_frameNumber; }

  // Name of the scan Job applied to the frame, and its category.
  const CString& GetName() const { return m_name.Get(); }
  void SetName(const char* text) { m_name.Set(text); }
  int32_t GetNameFlag() const { return m_nameCategory; }
  void SetNameFlag(int32_t category) { m_nameCategory = category; }
  void SetNameAndFlag(int32_t category, const char* text) {
    m_nameCategory = category;
    m_name.Set(text);
  }
  // " 5" for 9 and below, "12" above.
  CString FormatFrameNumber() const;

  CFrameSetting& GetFrameSetting() { return m_setting; }
  const CFrameSetting& GetFrameSetting() const { return m_setting; }
  void RecomputeGeometry() { m_setting.RecomputeGeometry(); }
  CFrameSetting& SetZoomPreview(int32_t zoom) {
    m_setting.m_zoomPreview = zoom;
    return m_setting;
  }
  int32_t IsZoomPreview() const { return m_setting.IsZoomPreview(); }
  void SetZoomFromCrop(const CFrameSetting& other);
  // The size panel's geometry (the panel works on a setting of its own):
  // scan origin and reserved word; the area's locks, pixel size, mode,
  // unit, resolutions, magnification, crop, sizes and data size; its
  // preview extent and resolution. Then the output geometry, then the
  // exposure adjustment with its two flags.
  void SetScanGeometry(const CFrameSetting& panel);
  // Applies the scan Job the name names; without one the scan area is set
  // up afresh for the frame's film. Then the output geometry, automatic
  // crop mode 0.
  void RefreshAreaFromScanner();
  // The same with the Job looked up in the given category folder (a
  // program whose categories map the index otherwise).
  void RefreshAreaFromScanner(const char* categoryFolder);

  // Restoration levels and exposure adjustment.
  void SetKapLevel(int32_t v) { m_setting.m_fadedColourLevel = v; }
  int32_t GetKapLevel() const { return m_setting.m_fadedColourLevel; }
  void SetPyxLevel(int32_t v) { m_setting.m_grainLevel = v; }
  int32_t GetPyxLevel() const { return m_setting.m_grainLevel; }
  void SetZelShadow(int32_t v) { m_setting.m_shadowLevel = v; }
  int32_t GetZelShadow() const { return m_setting.m_shadowLevel; }
  void SetZelHighlight(int32_t v) { m_setting.m_highlightLevel = v; }
  int32_t GetZelHighlight() const { return m_setting.m_highlightLevel; }
  void SetZelThreshold(int32_t v) { m_setting.m_shadowHighlightThreshold = v; }
  int32_t GetZelThreshold() const { return m_setting.m_shadowHighlightThreshold; }
  void SetSampleScanMode(int32_t v) { m_setting.m_sampleMode = v; }
  void GetExposureAdjust(CExposureAdjust& record) const;
  void SetExposureAdjust(const CExposureAdjust& record);
  uint8_t GetExposureAdjustByte() const { return m_setting.m_exposure.m_previewAdjust; }

  // Orientation of the preview: flips first, then the rotation.
  void GetOrientation(int32_t& rotation, int32_t& flipH, int32_t& flipV) const;
  void SetOrientation(int32_t rotation, int32_t flipH, int32_t flipV);
  void Rotate(int32_t angle);
  // Flip requests as seen on screen.
  void ToggleFlip(int32_t horizontal, int32_t vertical);
  int32_t GetRotation() const { return m_rotation; }
  int32_t GetFlipH() const { return m_flipH; }
  int32_t GetFlipV() const { return m_flipV; }
  SIZE GetImageSize() const { return SIZE{m_imageWidth, m_imageHeight}; }
  void SetImageSize(SIZE size) {
    m_imageWidth = size.cx;
    m_imageHeight = size.cy;
  }

  // Rectangles: image coordinates are those of the unrotated scan area,
  // preview coordinates those of the turned and mirrored preview.
  RECT GetCropRect() const;
  RECT GetAreaRect() const;
  RECT GetFullImageRect() const;
  RECT GetMeasureRect() const;
  RECT GetPointRect() const;
  POINT PreviewToImagePoint(int32_t x, int32_t y) const;
  void SetAreaRect(const RECT& image);
  void SetMeasureRect(const RECT& preview);
  void ApplyCropRectFromPreview(int code, const RECT& preview);
  void SetPointRect(const RECT& preview, int code);
  void ResetPointRect();
  RECT GetPointRectImage() const { return m_pointRect; }
  void SetPointRectImage(const RECT& rect) { m_pointRect = rect; }

  // Scan conditions; the entry is the one of the frame's preview kind
  // (0 zoomed crop view, 1 full prescan).
  void RecordScanConditions();
  void RecordBothScanConditions();
  int NeedsRescan(int page) const;
  FrameScanConditions& Conditions(int entry) { return m_conditions[entry]; }
  const FrameScanConditions& Conditions(int entry) const { return m_conditions[entry]; }
  FrameScanConditions& CurrentConditions() { return m_conditions[ConditionEntry()]; }
  int ConditionEntry() const { return IsZoomPreview() ? 0 : 1; }
  void SetConditionMark(int32_t value);
  int32_t GetConditionMark() const;
  // Frame index -1: the current frame.
  void SetConditionPending(int32_t value, int frameIndex);
  int32_t GetConditionPending() const;
  void SetConditionProcessingFlags(int32_t value, int frameIndex);

  // The record of the ScanInfo files; without conditions the two
  // scan-condition entries are left out. Read takes a record only whole:
  // a short record gives 0 and leaves the frame as it was.
  int Read(CFile& file, BOOL withoutConditions);
  int Write(CFile& file, BOOL withoutConditions) const;
  std::vector<uint8_t> Encode(BOOL withoutConditions) const;
  int Decode(const uint8_t* record, size_t size, BOOL withoutConditions);

  // Correction editing (the protocol's free functions work on the current
  // frame through these). The booleans tell whether the main window must
  // hear of the change.
  CCorrection& GetCorrection() { return m_correction; }
  const CCorrection& GetCorrection() const { return m_correction; }
  bool CheckOutCorrection();
  void CommitCorrection();
  void MarkCorrectionChanged(int32_t paletteCode, BOOL commitFirst);
  bool UndoCorrection();
  bool RedoCorrection();
  bool CanUndo() const { return m_historyIndex > 0; }
  bool CanRedo() const { return m_historyIndex < int32_t(m_history.size()) - 1; }
  void ClearCorrectionHistory();
  void ResetCorrection();
  // The working correction as the last history entry (after loading).
  void StoreCorrectionAsLastHistoryEntry();
  int32_t GetChanged() const { return m_changed; }
  void ClearChanged() { m_changed = 0; }
  int32_t GetPaletteCode() const { return m_paletteCode; }
  int32_t GetHistoryIndex() const { return m_historyIndex; }
  size_t GetHistorySize() const { return m_history.size(); }
  int32_t IsCheckedOut() const { return m_checkedOut; }

  int GetSnapshotCount() const { return int(m_snapshots.size()); }
  int32_t NextSnapshotNumber() { return m_snapshotCounter++; }
  CCorrection* GetSnapshot(int index, CString* caption) const;
  void AddSnapshot(std::unique_ptr<CCorrection> record, const char* caption);
  void SetSnapshotCaption(int index, const char* text);
  void DeleteSnapshot(int index);

  CAutoEnhanceSetting& GetEnhancement() { return m_enhancement; }
  const CAutoEnhanceSetting& GetEnhancement() const { return m_enhancement; }
  uint8_t GetMeanLuminance() const { return m_meanLuminance; }
  void SetMeanLuminance(uint8_t value) { m_meanLuminance = value; }

protected:
  // The frame's record fields as stored.
  FrameRecordFields StoredRecord() const;
  // The record in the given layout (FrameRecord.h), with the second name
  // when the layout holds one.
  std::vector<uint8_t> EncodeRecord(const FrameRecordLayout& layout, const char* secondName = "") const;
  // The inverse of EncodeRecord: 1 when the whole record was taken (the
  // frame then holds it, and `secondName` the second name), 0 when it is
  // not FrameRecordLayoutBytes(layout) long or refused by its checks (the
  // frame unchanged).
  int DecodeRecord(const uint8_t* record, size_t size, const FrameRecordLayout& layout,
                   std::string* secondName = nullptr);

private:
  // The frame whose scan conditions belong to this frame's number: looked
  // up by number in the format's list (a reversed list holds them in
  // another order), this frame when none has it.
  CFilmFrame& ConditionFrame();
  const CFilmFrame& ConditionFrame() const;
  RECT ImageToPreview(const RECT& image) const;
  RECT PreviewToImage(const RECT& preview, bool emptyIsFull) const;
  SIZE PreviewExtent() const;

  FilmFormatCode m_format;
  int32_t m_glassOption;
  FilmTypeCode m_filmType;
  CFixedString m_name{kNameMaximum};
  int32_t m_nameCategory = 0;
  CFrameSetting m_setting;
  CCorrection m_correction;
  int32_t m_imageWidth = 0;
  int32_t m_imageHeight = 0;
  int32_t m_flipH = 0;
  int32_t m_flipV = 0;
  int32_t m_rotation = 0;
  std::vector<std::unique_ptr<CCorrection>> m_history;
  int32_t m_checkedOut = 0;
  int32_t m_changed = 0;
  int32_t m_paletteCode = 0;
  int32_t m_historyIndex = 0;
  int32_t m_snapshotCounter = 1;
  std::vector<std::unique_ptr<CCorrection>> m_snapshots;
  std::vector<CString> m_captions;
  RECT m_pointRect{};
  CAutoEnhanceSetting m_enhancement;
  uint8_t m_meanLuminance = 128;
  FrameScanConditions m_conditions[2];
  const FramePreferenceWords* m_program;
};

// Film-type predicates; "Auto" asks the current scanner for the detected
// type once.
bool IsColorFilm(FilmTypeCode type);
bool IsPositiveFilm(FilmTypeCode type);
bool IsApsFormat(FilmFormatCode format);
bool IsSdfFormat(FilmFormatCode format);
