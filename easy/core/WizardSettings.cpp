#include "WizardSettings.h"

#include <cstring>

#include "ByteOrder.h"
#include "EasyResource.h"
#include "Registry.h"

namespace easy {

namespace {

constexpr UINT kSection = IDS_EASY_PREFERENCE_SECTION;
constexpr DWORD kSelectionBytes = CEasyWizardContext::kSelectionCount * 4;

// The DWORD values read with default 0, in reading order, and where they go.
struct WordValue {
  const char* name;
  int32_t CEasyWizardContext::*field;
};

constexpr WordValue kZeroDefaultWords[] = {
    {"Job", &CEasyWizardContext::m_outputSize}, {"Enhance", &CEasyWizardContext::m_adjust},
    {"VEX", &CEasyWizardContext::m_vex},        {"KAP", &CEasyWizardContext::m_kap},
    {"PYX", &CEasyWizardContext::m_pyx},        {"ZEL", &CEasyWizardContext::m_zel},
};

constexpr const char* kSpareNames[3] = {"DIFF", "DR", "GR"};

// A string value (REG_SZ) of at most 259 characters; anything else, or a
// value of another type, reads as no text.
CString ReadText(const char* name) { return ReadProgramRegistryString(kSection, name); }

}  // namespace

CEasyWizardContext::CEasyWizardContext() {
  m_saveBaseName.LoadString(IDS_EASY_SAVE_BASE_NAME);
  ResetSelection();
}

void CEasyWizardContext::ResetSelection() {
  m_selection[0] = 1;
  for (int i = 1; i < kSelectionCount; ++i) m_selection[i] = 0;
}

BOOL CEasyWizardContext::IsFrameSelected(int frame) const {
  return frame >= 0 && frame < kSelectionCount && m_selection[frame] != 0 ? TRUE : FALSE;
}

BOOL CEasyWizardContext::SelectFrame(int frame, BOOL selected) {
  if (frame < 0 || frame >= kSelectionCount) return FALSE;
  m_selection[frame] = selected ? 1 : 0;
  return TRUE;
}

void ReadWizardSettings(CEasyWizardContext& c) {
  c.m_filmFormat = FilmFormatCode(ReadProgramRegistryDword(kSection, "AEColorPosi", c.m_filmFormat));
  c.m_filmType = FilmTypeCode(ReadProgramRegistryDword(kSection, "FilmColor", c.m_filmType));
  c.m_rotate = int32_t(ReadProgramRegistryDword(kSection, "Rotate180", DWORD(c.m_rotate)));
  // At most the 40 entries: a longer value is ignored, a shorter one
  // replaces the first entries only.
  uint8_t stored[kSelectionBytes];
  DWORD size = 0;
  if (ReadProgramRegistryBinary(kSection, "Selection", stored, sizeof stored, &size)) {
    tvx::ByteReader in(stored, size);
    for (DWORD i = 0; i < size / 4; ++i) c.SelectFrame(int(i), BOOL(in.LE32s()));
  }
  for (const WordValue& value : kZeroDefaultWords)
    c.*value.field = int32_t(ReadProgramRegistryDword(kSection, value.name, 0));
  c.m_autoCorrection = ReadProgramRegistryDword(kSection, "Brelnik", 0);
  for (int i = 0; i < 3; ++i) c.m_spare[i] = int32_t(ReadProgramRegistryDword(kSection, kSpareNames[i], 0));
  c.m_saveBaseName = ReadText("NAME");
  c.m_saveFolder = ReadText("PATH");
  const DWORD quality = ReadProgramRegistryDword(kSection, "QUALITY", 0);
  c.m_jpegQuality = quality == 0 ? CEasyWizardContext::kDefaultJpegQuality : int32_t(quality);
}

void WriteWizardSettings(const CEasyWizardContext& c) {
  WriteProgramRegistryDword(kSection, "AEColorPosi", c.m_filmFormat);
  WriteProgramRegistryDword(kSection, "FilmColor", c.m_filmType);
  WriteProgramRegistryDword(kSection, "Rotate180", DWORD(c.m_rotate));
  std::vector<uint8_t> selection;
  tvx::ByteWriter out(selection);
  for (int i = 0; i < CEasyWizardContext::kSelectionCount; ++i) out.LE32(uint32_t(c.Selection()[i]));
  WriteProgramRegistryBinary(kSection, "Selection", selection.data(), DWORD(selection.size()));
  for (const WordValue& value : kZeroDefaultWords)
    WriteProgramRegistryDword(kSection, value.name, DWORD(c.*value.field));
  WriteProgramRegistryDword(kSection, "DIFF", DWORD(c.m_spare[0]));
  WriteProgramRegistryDword(kSection, "Brelnik", c.m_autoCorrection);
  WriteProgramRegistryDword(kSection, "DR", DWORD(c.m_spare[1]));
  WriteProgramRegistryDword(kSection, "GR", DWORD(c.m_spare[2]));
  WriteProgramRegistryString(kSection, "NAME", c.m_saveBaseName);
  WriteProgramRegistryString(kSection, "PATH", c.m_saveFolder);
  WriteProgramRegistryDword(kSection, "QUALITY", DWORD(c.m_jpegQuality));
}

}  // namespace easy
