#include "WizardSettings.h"

#include <cstring>

#include "ByteOrder.h"
#include "CorrectionSettings.h"
#include "EasyFolders.h"
#include "EasyScan_res.h"
#include "Registry.h"

namespace easy {

namespace {

constexpr UINT kSection = IDS_EASY_PREFERENCE_SECTION;
constexpr DWORD kSelectionBytes = CEasyWizardContext::kSelectionCount * 4;

// The DWORD values read with default 0, in reading order, where they go and
// the largest value the wizard itself stores there (an output size, or a
// switch of 0 or 1). A larger one was not written by the wizard (a damaged
// hive, another program) and reads as the default: a switch word of
// 0x7F7F7F7F would otherwise turn on a restoration nobody chose.
struct WordValue {
  const char* name;
  int32_t CEasyWizardContext::*field;
  DWORD largest;
};

constexpr WordValue kZeroDefaultWords[] = {
    {"Job", &CEasyWizardContext::m_outputSize, kOutputSizeCount - 1},
    {"Enhance", &CEasyWizardContext::m_adjust, 1},
    {"VEX", &CEasyWizardContext::m_vex, 1},
    {"KAP", &CEasyWizardContext::m_kap, 1},
    {"PYX", &CEasyWizardContext::m_pyx, 1},
    {"ZEL", &CEasyWizardContext::m_zel, 1},
};

// The stored value when `allowed` holds it, else the given default.
template <class Allowed>
DWORD ReadCheckedDword(const char* name, DWORD fallback, Allowed allowed) {
  const DWORD value = ReadProgramRegistryDword(kSection, name, fallback);
  return allowed(value) ? value : fallback;
}

bool IsWizardFilmFormat(DWORD code) { return code == kFormat35mm || code == kFormatAps; }
bool IsWizardFilmType(DWORD code) {
  return code == kFilmColourNegative || code == kFilmMonoNegative || code == kFilmColourPositive ||
         code == kFilmMonoPositive;
}

constexpr const char* kSpareNames[3] = {"DIFF", "DR", "GR"};

// A string value (REG_SZ) of at most 259 characters; anything else, or a
// value of another type, reads as no text. So does a text with a control
// character, or, for a file name (`isName`), with a character no file name
// may hold: the Save dialog would start from a name it cannot save.
CString ReadText(const char* name, bool isName) {
  CString text = ReadProgramRegistryString(kSection, name);
  for (const char* c = text; *c; ++c)
    if (uint8_t(*c) < 0x20 || (isName && std::strchr("\\/:*?\"<>|", *c))) return CString();
  return text;
}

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
  // A code the wizard never chooses keeps the current one, as a missing
  // value does.
  c.m_filmFormat = FilmFormatCode(ReadCheckedDword("AEColorPosi", c.m_filmFormat, IsWizardFilmFormat));
  c.m_filmType = FilmTypeCode(ReadCheckedDword("FilmColor", c.m_filmType, IsWizardFilmType));
  c.m_rotate = int32_t(ReadProgramRegistryDword(kSection, "Rotate180", DWORD(c.m_rotate)));
  // At most the 40 entries: a longer value is ignored, a shorter one
  // replaces the first entries only. The index page stores 0 or 1 for each
  // frame; a value holding anything else is ignored whole, as a damaged
  // one would select frames the holder does not have.
  uint8_t stored[kSelectionBytes];
  DWORD size = 0;
  if (ReadProgramRegistryBinary(kSection, "Selection", stored, sizeof stored, &size)) {
    tvx::ByteReader in(stored, size);
    uint32_t entries[CEasyWizardContext::kSelectionCount];
    bool plausible = true;
    for (DWORD i = 0; i < size / 4; ++i) plausible = (entries[i] = in.LE32()) <= 1 && plausible;
    for (DWORD i = 0; plausible && i < size / 4; ++i) c.SelectFrame(int(i), BOOL(entries[i]));
  }
  for (const WordValue& value : kZeroDefaultWords)
    c.*value.field = int32_t(ReadCheckedDword(value.name, 0, [&](DWORD v) { return v <= value.largest; }));
  // Off, or the enhancement library's automatic correction.
  c.m_autoCorrection =
      ReadCheckedDword("Brelnik", 0, [](DWORD v) { return v == 0 || v == DWORD(kEnhanceAutomatic); });
  for (int i = 0; i < 3; ++i) c.m_spare[i] = int32_t(ReadProgramRegistryDword(kSection, kSpareNames[i], 0));
  c.m_saveBaseName = ReadText("NAME", true);
  c.m_saveFolder = ReadText("PATH", false);
  // 0, missing, or no JPEG quality at all: the default.
  c.m_jpegQuality = int32_t(ReadCheckedDword("QUALITY", CEasyWizardContext::kDefaultJpegQuality,
                                             [](DWORD v) { return v >= 1 && v <= 100; }));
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
