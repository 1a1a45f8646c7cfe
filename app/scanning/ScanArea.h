// The scan area of a frame: the geometry request (film format and kind,
// resolutions, sizes, crop) and the measurement rectangle of the automatic
// exposure, stored as a fixed 104-byte record.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CFile.h"
#include "CObject.h"
#include "CString.h"
#include "FilmCodes.h"
#include "FilmGeometry.h"
#include "FrameSettingRecord.h"

class CScanArea : public CObject {
public:
  static constexpr size_t kRecordBytes = kScanAreaRecordBytes;

  // The current scanner's type, then Init.
  CScanArea(FilmFormatCode format = kFormat35mm, int32_t glassOption = 1,
            FilmTypeCode type = kFilmMonoPositive);

  // Sets the axis swap byte and the mode word for a change kind of the size
  // panel or the frame; returns the word for the change kinds with a swapped
  // pair, else the negated swap flag.
  virtual int SetGeometryMode(int mode, int swap);
  virtual void ComputeResolutionGeometry();
  virtual int16_t ComputeScanGeometry();

  // The format and film type with the scanner's preview geometry, then the
  // measurement rectangle (32, 32) inside the crop's size less 64, or the
  // whole crop where the geometry host asks for it.
  void Init(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
  void SetFormatWithPreviewGeometry(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
  // The film-format bit and film kind of the codes.
  void SetFormatAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

  FilmFormatCode GetFilmFormat() const { return FormatCodeOfBit(m_geometry.filmFormatBit); }
  int32_t GetGlassOption() const { return GlassOptionOfKind(m_geometry.filmKind); }
  FilmTypeCode GetFilmType() const { return FilmTypeOfKind(m_geometry.filmKind); }

  // Crop and measurement rectangle as (x, y, x + width, y + height).
  RECT GetCropRect() const;
  void SetCropRect(const RECT& rect);
  RECT GetMeasureRect() const;
  void SetMeasureRect(const RECT& rect);

  // Input size (A) and output size (B), width and height.
  void GetSizeBlockA(double size[2]) const;
  void SetSizeBlockA(const double size[2]);
  void GetSizeBlockB(double size[2]) const;
  void SetSizeBlockB(const double size[2]);

  void SetRotated(uint8_t rotated) { m_geometry.axisSwap = rotated; }

  // The locks and flags, film kind, pixel size, the words from the mode to
  // the magnification, crop, input and output sizes and data size; clears
  // the millimetres. Keeps its own scanner type, format bit, preview extent
  // and resolution and measurement rectangle.
  void CopyFrom(const CScanArea& other);

  // The record through an archive file; FALSE when it came back short or
  // the file failed (the area is then unchanged).
  BOOL Read(CFile& file);
  BOOL Write(CFile& file) const;
  void Encode(uint8_t record[kRecordBytes]) const;
  // Replaces the stored fields (not the scanner type or reserved word).
  void Decode(const uint8_t record[kRecordBytes]);
  // The stored fields, and taking them back (the scanner type and the
  // reserved word stay).
  ScanAreaFields StoredFields() const;
  void TakeStoredFields(const ScanAreaFields& fields);
  // Whether the fields hold what the program itself can set: a known
  // format bit and film kind, lock and flag bytes of 0 or 1, finite sizes.
  // A damaged record fails.
  bool Plausible() const;

  // The data size as "17.2MB", "10KB" or "256B": pixels x 3 for colour film
  // ("Auto" as the scanner detected it), x 1/8 for kind 1 (one bit), x 2 for
  // kind 16 (16 bits a sample).
  CString FormatDataSize(int kind) const;

  GeometryRequest& Geometry() { return m_geometry; }
  const GeometryRequest& Geometry() const { return m_geometry; }

  // Measurement rectangle of the automatic exposure.
  int16_t m_measureX = 0;
  int16_t m_measureY = 0;
  int16_t m_measureWidth = 0;
  int16_t m_measureHeight = 0;

private:
  GeometryRequest m_geometry{};
};
