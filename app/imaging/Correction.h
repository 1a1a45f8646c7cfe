// The correction record of one frame (its values in CorrectionSettings)
// with the reading and writing of its fixed 10,480-byte block, and the
// automatic-enhancement setting with its 4-byte word.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CFile.h"
#include "CObject.h"
#include "CorrectionSettings.h"

class CCorrection : public CObject, public CorrectionSettings {
public:
  CCorrection() = default;
  CCorrection(const CCorrection&) = default;
  CCorrection& operator=(const CCorrection&) = default;

  // The block in its fixed order; FALSE when the file raised (the file is
  // then left as far as it got).
  BOOL Write(CFile& file) const;
  // Reads a whole block, then clamps. A block that ends early leaves the
  // record unchanged and gives FALSE; other file errors raise.
  BOOL Read(CFile& file);
};

class CAutoEnhanceSetting {
public:
  CAutoEnhanceSetting() = default;
  CAutoEnhanceSetting(const CAutoEnhanceSetting&) = default;
  CAutoEnhanceSetting& operator=(const CAutoEnhanceSetting&) = default;
  virtual ~CAutoEnhanceSetting() = default;

  void Clear() { m_flags = 0; }
  // FALSE when the file raised.
  BOOL Write(CFile& file) const;
  // TRUE when the 4 bytes came; otherwise the setting stays.
  BOOL Read(CFile& file);

  uint32_t m_flags = kEnhanceAutomatic;
};
