/*
 * Connects the correction palettes to the main program by forwarding each request either to the
 * current frame's correction or to the preference block. The class keeps no data of its own, so a
 * read reflects what those two hold at that moment. Callers get it through MainPaletteEnvironment
 * as the abstract interface, and the class itself stays private to this unit.
 */
#include "PaletteEnvironment.h"

#include "Correction.h"
#include "CorrectionProtocol.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "Preferences.h"

namespace {

class CMainPaletteEnvironment : public CPaletteEnvironment {
public:
  const CCorrection& CurrentCorrection() override { return GetFrameCorrection(GetCurrentFilmFormat(), -1); }
  CCorrection& CheckOutCurrent() override { return CheckOutCurrentCorrection(); }
  void MarkCurrentChanged(int32_t paletteCode, BOOL commitFirst) override {
    MarkCurrentCorrectionChanged(paletteCode, commitFirst);
  }
  int32_t CurrentPaletteCode() override { return GetCurrentFramePaletteCode(); }

  void ReadPlacement(int window, RECT* rect, int32_t* valid) override {
    const CPreferences& prefs = GetPreferences();
    *rect = ReadWindowRect(prefs, window);
    *valid = prefs.Word(WindowRectValidWord(window));
  }
  void WritePlacement(int window, const RECT& rect, int32_t valid) override {
    WriteWindowRect(GetPreferences(), window, rect, valid);
  }
  int32_t ToneCurveExpanded() override { return GetPreferences().Word(kPrefToneCurvePaletteWord2); }
  void StoreToneCurveExpanded(int32_t expanded) override {
    GetPreferences().Word(kPrefToneCurvePaletteWord2) = expanded;
  }
  // Masking drops the top byte, so a stored 0xFF102030 is read as 0x102030; StorePickerTargets
  // writes its words unmasked.
  bool ReadPickerTargets(uint32_t* black, uint32_t* white) override {
    const CPreferences& prefs = GetPreferences();
    *black = uint32_t(prefs.Word(kPrefToneCurvePaletteWord)) & 0xFFFFFF;
    *white = uint32_t(prefs.Word(kPrefToneCurvePaletteColour)) & 0xFFFFFF;
    return true;
  }
  void StorePickerTargets(uint32_t black, uint32_t white) override {
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefToneCurvePaletteWord) = int32_t(black);
    prefs.Word(kPrefToneCurvePaletteColour) = int32_t(white);
  }
};

}  // namespace

CPaletteEnvironment& MainPaletteEnvironment() {
  // Built on the first call and shared by all callers, so references to it stay valid until the
  // program's static objects are destroyed.
  static CMainPaletteEnvironment environment;
  return environment;
}
