// Tab 1 of the main window: the current frame's cropped, corrected preview
// with four histograms, and the exposure adjustments (master, red, green,
// blue; -2 to +2 EV in tenths) written at once into every frame selected in
// the index window. Named sets of values are saved and loaded through the
// exposure-setting dialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "Dib.h"
#include "FramePanel.h"
#include "FrameSetting.h"
#include "ImageCtrl.h"
#include "QS_Varo88_2_res.h"
#include "SmallControls.h"

class CExposurePanel : public CFramePanel {
public:
  enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kMaster = 3 };
  enum : UINT {
    kIdLoad = IDC_EXPOSURE_LOAD,
    kIdSave = IDC_EXPOSURE_SAVE,
    kIdReset = IDC_EXPOSURE_RESET,
    kIdApply = IDC_EXPOSURE_APPLY,
    kIdFit = IDC_EXPOSURE_FIT,
    kIdHiddenButton = IDC_EXPOSURE_HIDDEN_BUTTON,
    kIdImage = 2144,
    kIdHistogram = 2143,
    kIdControlBox = IDC_EXPOSURE_CONTROL_BOX,
    kIdImageTop = IDC_PANEL_IMAGE_TOP,
  };
  // Slider and edit of each channel.
  struct ChannelControls {
    UINT slider;
    UINT edit;
    UINT label;     // 0: none
    UINT histogramBox;
  };
  static const ChannelControls kControls[4];
  // Luminance, red, green, blue.
  static constexpr int kHistogramCount = 4;

  CExposurePanel();
  ~CExposurePanel() override;

  void ReloadPanel(BOOL prescanIfMissing) override;
  void ApplyFitState() override;
  void SetApplyHighlight(BOOL on);
  // The values the panel holds and its controls show.
  double Value(int channel) const { return *ValueOf(channel); }
  CImageCtrl& Image() { return m_image; }
  const uint32_t* Counts(int histogram) const { return m_counts[histogram]; }

  // The panel's actions, as its buttons run them.
  void ResetValues();
  void ApplyToPreview();
  void SaveSetting();
  void LoadSetting();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter commits the focused edit and goes no further.
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnTimerTick() override;
  void OnShow(BOOL show) override;
  void Layout(int cx, int cy) override;
  void PaintFrames(CDC* dc) override;
  void CommitFocusedEdit() override;
  void OnSlider(HWND slider) override;

private:
  double* ValueOf(int channel);
  const double* ValueOf(int channel) const;
  void CommitEdit(int channel);
  void UpdateControls();
  void ComputeHistograms();
  // Only that channel of every selected frame.
  void ApplyValueToSelection(int channel);
  // The four values, first flag byte 0 and the preview flag.
  void ApplyAllToSelection(uint8_t previewFlag);
  CExposureAdjust PanelBlock(uint8_t previewFlag) const;

  CImageCtrl m_image;
  std::unique_ptr<CDib> m_geometric = std::make_unique<CDib>();
  CHistogramCtrl m_histograms[kHistogramCount];
  uint32_t m_counts[kHistogramCount][256] = {};
  CRect m_imageRect;
  double m_blue = 0.0, m_green = 0.0, m_red = 0.0, m_master = 0.0;
  HICON m_applyIcon = nullptr;
  HICON m_applyHighlightIcon = nullptr;
  bool m_committing = false;
};

// The page factory of the exposure tab.
std::unique_ptr<CMainWindowPage> MakeExposurePanelPage(int tab);
