// The record of choices the easy-mode wizard's pages share, and its stored
// form: seventeen values under the program's key, sub-key
// "EasyScan\Preference", read before the wizard is shown and written back
// after it closes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "FilmCodes.h"

namespace easy {

class CEasyWizardContext {
public:
  static constexpr int kSelectionCount = 40;
  static constexpr int kDefaultJpegQuality = 92;

  CEasyWizardContext();
  virtual ~CEasyWizardContext() = default;

  // Frame 0 selected, frames 1 to 39 not.
  void ResetSelection();
  // Frame i (0 to 39) is to be scanned; frames outside the 40 are never
  // selected and cannot be set.
  BOOL IsFrameSelected(int frame) const;
  BOOL SelectFrame(int frame, BOOL selected);
  const int32_t* Selection() const { return m_selection; }

  FilmFormatCode m_filmFormat = kFormat35mm;
  FilmTypeCode m_filmType = kFilmColourNegative;
  int32_t m_rotate = 0;
  int32_t m_outputSize = 0;            // 0 to 19
  int32_t m_indexScanNeeded = 1;
  int32_t m_newHolder = 1;
  int32_t m_adjust = 0;                // the adjust page is part of the flow
  int32_t m_vex = 0;                   // infrared defect removal
  int32_t m_kap = 0;                   // faded-colour restoration
  int32_t m_pyx = 0;                   // grain reduction
  int32_t m_zel = 0;                   // shadow and highlight optimisation
  uint32_t m_autoCorrection = 0;       // 0x80000000: automatic correction
  int32_t m_spare[3] = {};             // "DIFF", "DR", "GR"
  int32_t m_brightness = 0;
  int32_t m_contrast = 0;
  int32_t m_saturation = 0;
  CString m_modelName;
  int32_t m_jpegQuality = kDefaultJpegQuality;
  CString m_saveBaseName;
  CString m_saveFolder;

private:
  int32_t m_selection[kSelectionCount];
};

// The stored values into the context; what is missing keeps the defaults of
// each value (the film format, type, rotation and selection keep the
// context's own).
void ReadWizardSettings(CEasyWizardContext& context);
// The context into the stored values; nothing is reported when the key
// cannot be written.
void WriteWizardSettings(const CEasyWizardContext& context);

}  // namespace easy
