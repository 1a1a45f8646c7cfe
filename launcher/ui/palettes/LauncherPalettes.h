// The launcher build's correction palettes: the main program's tone-curve
// (with its levels panels), hue/saturation and brightness/contrast palettes,
// made hidden and without a correction page when the launcher window opens
// and never shown. The batch run hands them the current frame's preview
// before and after its correction, calls their automatic settings and lets
// their refresh threads carry the values into the frame's correction, as in
// the main program, but into the launcher's current frame alone. They keep
// their rectangles in slots 1, 3 and 5 of the launcher's window placements
// and the tone-curve palette its expanded state in toneCurvePaletteExpanded.
//
// The launcher build also samples resampled bitmaps over the whole source
// span and gives its galleries cell margins of 4 (InstallBuildVariants).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "Dib.h"
#include "PaletteEnvironment.h"
#include "Palettes.h"

namespace launcher {

// The launcher build's rules for shared code: CDib::CreateResampled places
// output column i at i x source width x 64 / target width (rows alike) for
// every pair of sizes, and galleries of the main program's kind have cell
// margins of 4. For the whole program; calling it again changes nothing.
void InstallBuildVariants();

// The launcher's frames and preferences, for the palettes.
class CLauncherPaletteEnvironment : public CPaletteEnvironment {
public:
  const CCorrection& CurrentCorrection() override;
  CCorrection& CheckOutCurrent() override;
  void MarkCurrentChanged(int32_t paletteCode, BOOL commitFirst) override;
  int32_t CurrentPaletteCode() override;
  void ReadPlacement(int window, RECT* rect, int32_t* valid) override;
  void WritePlacement(int window, const RECT& rect, int32_t valid) override;
  int32_t ToneCurveExpanded() override;
  void StoreToneCurveExpanded(int32_t expanded) override;
  // The launcher keeps no picker targets.
  bool ReadPickerTargets(uint32_t*, uint32_t*) override { return false; }
  void StorePickerTargets(uint32_t, uint32_t) override {}
};

// The launcher's revisions: a waiting change writes all of the palette's
// values (the tone curve: its curve and its whole levels block).
class CLauncherToneCurvePalette : public CToneCurvePalette {
public:
  explicit CLauncherToneCurvePalette(CPaletteEnvironment& environment) : CToneCurvePalette(environment) {}

protected:
  void WriteChange(CCorrection& record, int32_t changedControl) override;
};

class CLauncherHueSatPalette : public CHueSatPalette {
public:
  explicit CLauncherHueSatPalette(CPaletteEnvironment& environment) : CHueSatPalette(environment) {}

protected:
  void WriteChange(CCorrection& record, int32_t changedControl) override;
};

class CLauncherBrightnessContrastPalette : public CBrightnessContrastPalette {
public:
  explicit CLauncherBrightnessContrastPalette(CPaletteEnvironment& environment)
      : CBrightnessContrastPalette(environment) {}

protected:
  void WriteChange(CCorrection& record, int32_t changedControl) override;
};

// Which automatic settings a batch frame gets (the launcher preferences
// autoBrightnessContrast, autoToneCurves, autoHueSaturation).
struct AutoCorrections {
  bool brightnessContrast = false;
  bool toneCurves = false;
  bool hueSaturation = false;
  // From the launcher's preferences block.
  static AutoCorrections FromPreferences();
};

// The three hidden palettes and the two correction images they work on.
class CHiddenPalettes {
public:
  // Loads the current frame's cached preview into the bitmap with the
  // flags of LoadFramePreview; non-zero when loaded.
  using PreviewLoader = std::function<int(CDib& bitmap, int flags)>;
  static constexpr int kBeforeFlags = 0x3F;  // crop view, crop, rotation, flips, enhancement
  static constexpr int kAfterFlags = 0xFF;   // the same with the frame's correction

  CHiddenPalettes();
  ~CHiddenPalettes();
  CHiddenPalettes(const CHiddenPalettes&) = delete;
  CHiddenPalettes& operator=(const CHiddenPalettes&) = delete;

  // Makes the three palettes, owned by the window and hidden (each at its
  // remembered place), and starts their refresh threads; installs the
  // build's variants. TRUE when all three were made.
  BOOL Create(CWnd* owner);

  // The launcher's current frame's preview, as the launcher's frames load
  // their cached previews (LoadFramePreview).
  static int LoadCurrentFramePreview(CDib& bitmap, int flags);
  // Releases the images, then loads "before" and "after" of the current
  // frame and hands them to the palettes with the frame's mean luminance
  // as the pivot. False, and no images kept, when either did not load.
  bool PrepareCorrectionImages(const PreviewLoader& loader = LoadCurrentFramePreview);
  // The palettes without source (null images, pivot 0); the images deleted.
  void ReleaseCorrectionImages();
  CDib* Before() const { return m_before.get(); }
  CDib* After() const { return m_after.get(); }

  // The batch's automatic settings, in the batch's order (brightness and
  // contrast, automatic levels, hue and saturation for colour film), each
  // into the current frame's working correction; the waiting changes are
  // then carried into the frame at once, so the frame's correction is
  // complete when the call returns. Nothing without images.
  void RunAutomaticCorrections(const AutoCorrections& which);
  // What the refresh threads do every 100 ms, now.
  void ApplyPendingNow();

  // Stops the three refresh threads, each waited for at most the time-out;
  // false when one did not end in time.
  bool StopRefreshThreads(DWORD timeoutMs = 5000);
  // Releases the images, stops the refresh threads and destroys the
  // windows (each stores its place).
  void Destroy();

  CLauncherToneCurvePalette& ToneCurve() { return *m_toneCurve; }
  CLauncherHueSatPalette& HueSat() { return *m_hueSat; }
  CLauncherBrightnessContrastPalette& BrightnessContrast() { return *m_brightness; }

private:
  CLauncherPaletteEnvironment m_environment;
  std::unique_ptr<CLauncherToneCurvePalette> m_toneCurve;
  std::unique_ptr<CLauncherHueSatPalette> m_hueSat;
  std::unique_ptr<CLauncherBrightnessContrastPalette> m_brightness;
  std::unique_ptr<CDib> m_before;
  std::unique_ptr<CDib> m_after;
};

}  // namespace launcher
