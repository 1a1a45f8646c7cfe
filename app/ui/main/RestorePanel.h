// Tab 2 of the main window: the levels of faded-colour restoration, grain
// reduction and shadow/highlight correction, written into every frame
// selected in the index window, and for grain reduction a small sample area
// of the preview that a sample scan shows with the current levels.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "FilmCodes.h"
#include "FramePanel.h"
#include "ImageCtrl.h"
#include "QS_Varo88_2_res.h"

class CRestorePanel : public CFramePanel {
public:
  enum : UINT {
    kIdReset = IDC_RESTORE_RESET,
    kIdSampleScan = IDC_RESTORE_SAMPLE_SCAN,
    kIdFit = IDC_RESTORE_FIT,
    kIdSampleArea = 2126,
    kIdResult = 2125,
    kIdZelGroup = IDC_RESTORE_ZEL_GROUP,
    kIdImageTop = IDC_PANEL_IMAGE_TOP,
    kCmdWholeImage = ID_WHOLE_IMAGE,
  };
  enum Level : int { kKap = 0, kPyx = 1, kShadow = 2, kHighlight = 3, kThreshold = 4, kLevelCount = 5 };
  struct LevelControls {
    UINT slider;
    UINT edit;
    int32_t minimum;
    int32_t maximum;
    int32_t initialPosition;  // the slider's position at start
    int32_t resetValue;       // the Reset button's value
  };
  static const LevelControls kLevels[kLevelCount];

  CRestorePanel();
  ~CRestorePanel() override;

  void ReloadPanel(BOOL prescanIfMissing) override;
  void ApplyFitState() override;
  void ShowFrame(int index, BOOL prescanIfMissing) override;
  bool PrepareClose() override;
  void LoadLevels();
  void OnFilmChanged();
  void ReloadWithSampleArea();
  void ClearSampleResult();
  void AfterCropPrescan();
  void UpdateKapControls() { LoadLevels(); }
  void UpdatePyxControls() { LoadLevels(); }
  void UpdateZelControls() { LoadLevels(); }
  void SetSampleScanHighlight(BOOL on);
  // The actions of the panel's buttons.
  void ResetLevels();
  void RunSampleScan();
  void SelectWholeImage();

  int32_t LevelValue(int level) const { return m_levels[level]; }
  CImageCtrl& SampleArea() { return m_sampleArea; }
  CImageCtrl& Result() { return m_result; }
  const CRect& SampleAreaRect() const { return m_sampleRect; }
  const CRect& ResultRect() const { return m_resultRect; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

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
  void CommitEdits();
  void ApplyLevelToSelection(int level);
  // The point rectangle made valid again for the frame and shown.
  void ShowPointRect();
  void OnSampleAreaTracked();
  void ScanSample();

  CImageCtrl m_sampleArea;
  CImageCtrl m_result;
  int32_t m_levels[kLevelCount] = {2, 50, 50, 0, 127};
  CRect m_sampleRect;
  CRect m_resultRect;
  FilmFormatCode m_lastFormat;
  FilmTypeCode m_lastType;
  int32_t m_lastIndex = -1;
  int32_t m_pointRectInitialised = 0;
  RECT m_fullImageRect{};
  HICON m_sampleIcon = nullptr;
  HICON m_sampleHighlightIcon = nullptr;
  bool m_committing = false;
  // The grain-reduction word the image area was laid out for (-1: none).
  int32_t m_laidOutForGrain = -1;
};

std::unique_ptr<CMainWindowPage> MakeRestorePanelPage(int tab);
