/*
 * Gives batch frames their automatic corrections by running three correction palettes that stay
 * hidden. CHiddenPalettes owns the palettes, the environment they share and the two preview
 * images; the environment turns their reads and writes into calls on the launcher's current frame
 * and preferences. The order of calls is Create, PrepareCorrectionImages, RunAutomaticCorrections,
 * then ReleaseCorrectionImages or Destroy. A new setting first waits in its palette, until a
 * refresh thread or ApplyPendingNow carries it into the frame. The palettes get plain pointers to
 * the images, so the images may be deleted only after the palettes' sources are cleared.
 */
#include "LauncherPalettes.h"

#include "Correction.h"
#include "CorrectionResources.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "GalleryCtrl.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"

namespace launcher {

void InstallBuildVariants() {
  SetProgramResamplePositions(ResamplePositions::kWholeSpan);
  CGalleryCtrl::SetProgramCellMargin(4);
}

// ---- Environment -------------------------------------------------------------

const CCorrection& CLauncherPaletteEnvironment::CurrentCorrection() { return GetCurrentFilmFrame()->GetCorrection(); }

CCorrection& CLauncherPaletteEnvironment::CheckOutCurrent() {
  // The frame would ask to tell the window of its table; the launcher
  // window has nothing to do on a check-out.
  CFilmFrame* frame = GetCurrentFilmFrame();
  // The frame is looked up once, so the check-out and the returned reference belong to the same
  // frame.
  frame->CheckOutCorrection();
  return frame->GetCorrection();
}

// The environment keeps no frame of its own but asks for the current one at each call, so a change
// is marked on whichever frame is current at that moment.
void CLauncherPaletteEnvironment::MarkCurrentChanged(int32_t paletteCode, BOOL commitFirst) {
  GetCurrentFilmFrame()->MarkCorrectionChanged(paletteCode, commitFirst);
}

int32_t CLauncherPaletteEnvironment::CurrentPaletteCode() { return GetCurrentFilmFrame()->GetPaletteCode(); }

// The launcher's placement slots are the main program's window numbers.
void CLauncherPaletteEnvironment::ReadPlacement(int window, RECT* rect, int32_t* valid) {
  const CPreferences& block = GetPreferences();
  *rect = GetWindowPlacement(block, window);
  *valid = block.Word(WindowPlacementValidWord(window));
}

void CLauncherPaletteEnvironment::WritePlacement(int window, const RECT& rect, int32_t valid) {
  CPreferences& block = GetPreferences();
  SetWindowPlacement(block, window, rect);
  // Written after the rectangle, so the caller's value is the one that stays in the word.
  block.Word(WindowPlacementValidWord(window)) = valid;
}

int32_t CLauncherPaletteEnvironment::ToneCurveExpanded() { return GetPreferences().Word(kToneCurvePaletteExpanded); }

void CLauncherPaletteEnvironment::StoreToneCurveExpanded(int32_t expanded) {
  GetPreferences().Word(kToneCurvePaletteExpanded) = expanded;
}

// ---- Palettes ------------------------------------------------------------------

void CLauncherToneCurvePalette::WriteChange(CCorrection& record, int32_t) {
  // The control that really changed is ignored and IDC_RESET is passed in its place, so that the
  // base class writes the whole palette and not one control's value. The two palettes below do the
  // same.
  CToneCurvePalette::WriteChange(record, IDC_RESET);
}

void CLauncherHueSatPalette::WriteChange(CCorrection& record, int32_t) {
  CHueSatPalette::WriteChange(record, IDC_RESET);
}

void CLauncherBrightnessContrastPalette::WriteChange(CCorrection& record, int32_t) {
  CBrightnessContrastPalette::WriteChange(record, IDC_RESET);
}

// Any non-zero word counts as on. The result is a copy, so later changes to the preferences do not
// alter it.
AutoCorrections AutoCorrections::FromPreferences() {
  const CPreferences& block = GetPreferences();
  AutoCorrections which;
  which.brightnessContrast = block.Word(kAutoBrightnessContrast) != 0;
  which.toneCurves = block.Word(kAutoToneCurves) != 0;
  which.hueSaturation = block.Word(kAutoHueSaturation) != 0;
  return which;
}

// ---- The set -------------------------------------------------------------------

CHiddenPalettes::CHiddenPalettes()
    : m_toneCurve(std::make_unique<CLauncherToneCurvePalette>(m_environment)),
      m_hueSat(std::make_unique<CLauncherHueSatPalette>(m_environment)),
      m_brightness(std::make_unique<CLauncherBrightnessContrastPalette>(m_environment)) {}

// The environment is the first member, so it is destroyed last and outlives the palettes that
// refer to it. After an earlier Destroy there are no images or windows left to remove here.
CHiddenPalettes::~CHiddenPalettes() { Destroy(); }

BOOL CHiddenPalettes::Create(CWnd* owner) {
  InstallBuildVariants();
  BOOL made = TRUE;
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(m_toneCurve.get()),
                                      static_cast<CCorrectionPalette*>(m_hueSat.get()),
                                      static_cast<CCorrectionPalette*>(m_brightness.get())}) {
    // A palette that already has a window is left alone, so a repeated call makes only those still
    // missing. A failure does not end the loop, and the palettes already made stay.
    if (palette->m_hWnd == nullptr && !palette->CreateHidden(owner)) made = FALSE;
  }
  return made;
}

int CHiddenPalettes::LoadCurrentFramePreview(CDib& bitmap, int flags) {
  return launcher::LoadFramePreview(GetCurrentFilmFormat(), GetCurrentFrameIndex(), bitmap, flags);
}

bool CHiddenPalettes::PrepareCorrectionImages(const PreviewLoader& loader) {
  ReleaseCorrectionImages();
  auto before = std::make_unique<CDib>();
  auto after = std::make_unique<CDib>();
  // "After" is not loaded when "before" fails. A loader that reports success but leaves an invalid
  // bitmap counts as a failure too, and the local pointers then delete both bitmaps.
  const bool loaded = loader(*before, kBeforeFlags) != 0 && loader(*after, kAfterFlags) != 0 &&
                      before->IsValid() && after->IsValid();
  if (!loaded) return false;
  m_before = std::move(before);
  m_after = std::move(after);
  const uint8_t pivot = GetCurrentFilmFrame()->GetMeanLuminance();
  // Only the tone curve gets the corrected image as well; the other two work from "before" alone.
  m_toneCurve->SetSource(m_before.get(), m_after.get(), pivot);
  m_hueSat->SetSource(m_before.get(), nullptr, pivot);
  m_brightness->SetSource(m_before.get(), nullptr, pivot);
  return true;
}

void CHiddenPalettes::ReleaseCorrectionImages() {
  // The sources are cleared before the bitmaps are deleted, or the palettes would be left with
  // pointers to deleted images.
  m_toneCurve->SetSource(nullptr, nullptr, 0);
  m_hueSat->SetSource(nullptr, nullptr, 0);
  m_brightness->SetSource(nullptr, nullptr, 0);
  m_before.reset();
  m_after.reset();
}

void CHiddenPalettes::RunAutomaticCorrections(const AutoCorrections& which) {
  // "Before" and "after" are set and released together, so testing one of them is enough.
  if (!m_before || m_toneCurve->m_hWnd == nullptr) return;
  if (which.brightnessContrast) m_brightness->AutoSetting();
  if (which.toneCurves) {
    // As a shown palette follows every change of the frame: the levels'
    // histograms take the new brightness and contrast first.
    m_toneCurve->Reload();
    m_toneCurve->AutoLevels(FALSE);
  }
  if (which.hueSaturation && IsColorFilm(GetCurrentFilmType())) m_hueSat->AutoSetting();
  ApplyPendingNow();
}

void CHiddenPalettes::ApplyPendingNow() {
  // The same order as in RunAutomaticCorrections: brightness and contrast, tone curve, hue and
  // saturation.
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(m_brightness.get()),
                                      static_cast<CCorrectionPalette*>(m_toneCurve.get()),
                                      static_cast<CCorrectionPalette*>(m_hueSat.get())}) {
    if (palette->m_hWnd != nullptr) palette->ApplyPending();
  }
}

bool CHiddenPalettes::StopRefreshThreads(DWORD timeoutMs) {
  bool stopped = true;
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(m_toneCurve.get()),
                                      static_cast<CCorrectionPalette*>(m_hueSat.get()),
                                      static_cast<CCorrectionPalette*>(m_brightness.get())}) {
    // The loop goes on after a time-out, so every thread is asked to stop. The waits add up: with
    // the default of 5000 ms, three threads that do not end take about 15 seconds.
    if (!palette->StopRefreshThread(timeoutMs)) stopped = false;
  }
  return stopped;
}

void CHiddenPalettes::Destroy() {
  // The images go first, then the threads end, then the windows.
  ReleaseCorrectionImages();
  StopRefreshThreads();
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(m_toneCurve.get()),
                                      static_cast<CCorrectionPalette*>(m_hueSat.get()),
                                      static_cast<CCorrectionPalette*>(m_brightness.get())}) {
    // Windows lets only the thread that created a window destroy it, so Destroy, and with it the
    // destructor, belongs on the thread that called Create.
    if (palette->m_hWnd != nullptr) palette->DestroyWindow();
  }
}

}  // namespace launcher
