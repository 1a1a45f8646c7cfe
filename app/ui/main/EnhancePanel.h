// Tab 3 of the main window: how the automatic enhancement treats the
// selected frames, fully automatic or up to three presets (a colour cast,
// a brightness/contrast situation, an object or scene), stored as the
// frames' enhancement flag word, with the current frame's preview shown
// enhanced.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "Dib.h"
#include "Controls.h"
#include "FramePanel.h"
#include "ImageCtrl.h"
#include "QS_Varo88_2_res.h"

class CEnhancePanel : public CFramePanel {
public:
  enum : UINT {
    kIdFit = IDC_ENHANCE_FIT,
    kIdAuto = IDC_ENHANCE_AUTO,
    kIdCustom = IDC_ENHANCE_CUSTOM,
    kIdColour = IDC_ENHANCE_COLOUR,
    kIdBrightness = IDC_ENHANCE_BRIGHTNESS,
    kIdScene = IDC_ENHANCE_SCENE,
    kIdColourLabel = IDC_ENHANCE_COLOUR_LABEL,
    kIdBrightnessLabel = IDC_ENHANCE_BRIGHTNESS_LABEL,
    kIdSceneLabel = IDC_ENHANCE_SCENE_LABEL,
    kIdApplyAll = IDC_ENHANCE_APPLY_ALL,
    kIdImage = 2574,
    kIdImageTop = IDC_PANEL_IMAGE_TOP,
  };

  CEnhancePanel();
  ~CEnhancePanel() override;

  void ReloadPanel(BOOL prescanIfMissing) override;
  void ApplyFitState() override;
  void ShowFrame(int index, BOOL prescanIfMissing) override;
  // The current frame's word into the controls.
  void LoadFlags();
  CImageCtrl& Image() { return m_image; }
  int32_t Mode() const { return m_mode; }
  int32_t Selection(int list) const { return list == 0 ? m_colour : list == 1 ? m_brightness : m_scene; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnTimerTick() override;
  void OnShow(BOOL show) override;
  void Layout(int cx, int cy) override;
  void PaintFrames(CDC* dc) override;

private:
  void UpdateListState();
  void ApplyToSelection();
  void OnListChanged(UINT id);

  CImageCtrl m_image;
  CListBox m_lists[3];
  std::unique_ptr<CDib> m_geometric = std::make_unique<CDib>();
  CRect m_imageRect;
  int32_t m_mode = 0;
  int32_t m_colour = -1;
  int32_t m_brightness = -1;
  int32_t m_scene = -1;
};

std::unique_ptr<CMainWindowPage> MakeEnhancePanelPage(int tab);
