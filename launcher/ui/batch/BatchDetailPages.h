// The five pages of the batch detail settings: child dialogs on the detail
// dialog's tab control, each showing its own copies of launcher preference
// values and of the edited frame's values, and writing them back only when
// the dialog's OK stores it. The first and the fifth page can refuse what
// they hold; the dialog then shows that page.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "CString.h"
#include "Controls.h"
#include "LauncherSizePanel.h"

namespace launcher {

class CFilmFrame;

class CBatchDetailPage : public CDialog {
public:
  explicit CBatchDetailPage(UINT templateId);

  void SetFrame(CFilmFrame* frame) { m_frame = frame; }
  // A child of the tab control over the rectangle (the tab control's
  // client coordinates), hidden.
  BOOL CreatePage(CWnd* tabs, const RECT& rect);
  // The page's values back into the preferences and the edited frame;
  // FALSE, after telling the user why, when they cannot be taken.
  virtual BOOL Store() = 0;

  // Enter and Escape belong to the detail dialog.
  void OnOK() override {}
  void OnCancel() override {}

protected:
  // The frame's film type, "Auto" replaced by the type the scanner
  // detected.
  uint32_t EffectiveFilmType() const;
  bool ColorFilm() const;
  void Enable(UINT id, bool enable);

  CFilmFrame* m_frame = nullptr;
};

// "Preferences": exposure automation, focus, colour depth, multi-sampling,
// colour matching with the monitor profile, file type and compression.
class CBatchScanSettingsPage : public CBatchDetailPage {
public:
  CBatchScanSettingsPage();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL Store() override;
  // The controls enabled for the film, the depth and the switches.
  void UpdateEnabling();

  // The monitor profile the page holds (the test's way in: the file dialog
  // and the profile check need a scanner).
  const CString& ProfilePath() const { return m_profilePath; }
  void SetProfilePath(const char* path);

protected:
  void OnDepthChanged();
  void OnFileTypeChanged();
  void OnMatchingClicked();
  void OnLoadProfile();
  DECLARE_MESSAGE_MAP()

private:
  void FillFileTypes();
  void UpdateCompression();

  int m_negativeManual = 0;
  int m_autoExposeSlides = 0;
  int m_autofocus = 0;
  int m_colorDepth = 0;
  int m_multiSample = 0;
  int m_colorMatching = 0;
  int m_outputColorSpace = 0;
  int m_useMonitorProfile = 0;
  int m_fileType = 0;
  int m_compression = 0;
  CString m_profilePath;
  CString m_profileName;
};

// "Scan settings": the size panel on the edited frame and the automatic
// crop.
class CBatchAutoCropPage : public CBatchDetailPage {
public:
  CBatchAutoCropPage();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL Store() override;

  CSizePanel& SizePanel() { return m_panel; }

protected:
  void OnAutoCropClicked();
  DECLARE_MESSAGE_MAP()

private:
  void UpdateEnabling();

  CSizePanel m_panel;
  int m_autoCrop = 1;
  int m_edge = 0;  // 0 inside, 1 outside
};

// "Exposure control": the master and the red, green and blue exposure in
// EV, in tenths, within -2..+2.
class CBatchExposurePage : public CBatchDetailPage {
public:
  CBatchExposurePage();

  BOOL OnInitDialog() override;
  BOOL Store() override;

  // Red, green, blue, master.
  double Value(int channel) const { return m_values[channel]; }

protected:
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnEditKillFocus(UINT id);
  void OnReset();
  void OnLoad();
  DECLARE_MESSAGE_MAP()

private:
  void ShowValues();

  double m_values[4] = {};
  CSliderCtrl m_sliders[4];
  int32_t m_showing = 0;
};

// "Auto Processing": the restoration levels and the Clarivet choice.
class CBatchRestorationPage : public CBatchDetailPage {
public:
  CBatchRestorationPage();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL Store() override;

protected:
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnEditKillFocus(UINT id);
  void OnModeClicked();
  void OnListChanged(UINT id);
  DECLARE_MESSAGE_MAP()

private:
  void UpdateLists();
  void ShowLevels();

  // KAP, PYX, ZEL shadows, highlights, threshold.
  int m_levels[5] = {};
  CSliderCtrl m_sliders[5];
  int m_custom = 0;
  int m_choices[3] = {-1, -1, -1};  // colour, brightness and contrast, scene
  CListBox m_lists[3];
  CStatic m_labels[3];
  int32_t m_showing = 0;
};

// "Image correction": none, an image-correction Job, or the automatic
// corrections.
class CBatchCorrectionPage : public CBatchDetailPage {
public:
  CBatchCorrectionPage();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL Store() override;

protected:
  void OnModeClicked();
  void OnLoadJob();
  DECLARE_MESSAGE_MAP()

private:
  void UpdateEnabling();
  void ShowJobName(const CString& name);

  int m_mode = 0;
  int m_toneCurves = 0;
  int m_brightnessContrast = 0;
  int m_hueSaturation = 0;
  CString m_jobName;
};

// <home>Prefs\Standard\ImageCorrectJob\<name>.icj
CString MakeImageCorrectJobPath(const char* name);

}  // namespace launcher
