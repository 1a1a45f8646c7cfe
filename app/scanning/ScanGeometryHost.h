// What scan areas and frame settings ask of the current scanner: its model
// code, the preview geometry of a film format, and the frame, output and
// preview geometry recalculations that depend on the model's capabilities.
// The scanner object installs itself at start-up; until then (and in tests
// that install none) a host without a scanner answers.
#pragma once

#include <cstdint>

#include "FilmCodes.h"

class CScanArea;
class CFrameSetting;

class CScanGeometryHost {
public:
  virtual ~CScanGeometryHost() = default;
  // The model code of the current scanner.
  virtual uint32_t GetScannerType() = 0;
  // Fills the area's preview geometry for the format (locks, half-size flag,
  // resolutions, extents, crop, sizes).
  virtual void GetPreviewGeometry(FilmFormatCode format, CScanArea& area) = 0;
  // Recalculates the frame's geometry after a mode was set; the result of
  // the size arithmetic (-1, 0, +1).
  virtual int16_t ComputeFrameGeometry(CFrameSetting& frame) = 0;
  // The frame's scan origin at its input resolution.
  virtual void ComputeOutputGeometry(CFrameSetting& frame) = 0;
  // The frame's preview geometry at the half-resolution preference.
  virtual void ComputePreviewGeometry(CFrameSetting& frame) = 0;
  // The film type the scanner detected, for "Auto".
  virtual FilmTypeCode GetDetectedFilmType() = 0;
  // The model shows zoomed previews.
  virtual bool IsZoomPreviewEnabled() = 0;
  // A fresh scan area measures its exposure over the whole crop (the
  // launcher) rather than 32 pixels inside it (the main program).
  virtual bool MeasuresWholeCrop() { return false; }
};

// Installs the host (not owned; it must outlive its use); null puts back the
// host without a scanner. Set on the user-interface thread while no scan
// runs.
void SetScanGeometryHost(CScanGeometryHost* host);
CScanGeometryHost& GetScanGeometryHost();
