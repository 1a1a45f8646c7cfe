// What the exposure, restoration and enhancement panels share: the main
// window's services they use (through a host, so a test can stand in for
// the main window), the header strip with the pixel readout, the frame
// counter and the previous/next buttons, the 150 ms timer, the fit flag,
// and the page adapter through which the main window reaches a panel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CDialog.h"
#include "ControlSupport.h"
#include "Controls.h"
#include "FrameNavigation.h"
#include "MainPages.h"
#include "PaletteSupport.h"
#include "QS_Varo88_2_res.h"

class CBatchEntry;
class CDib;
class CFilmFrame;
class CImageCtrl;
class CImageData;

// The main window as the panels see it.
class CFramePanelHost : public CFrameNavigationHost {
public:
  // The frames selected in the index window, in ascending order.
  virtual std::vector<int> SelectedFrames() = 0;
  virtual bool IsScanning() = 0;
  // The current frame prescanned: whole (1 on success) or its crop area as
  // a zoomed preview.
  virtual int PrescanCurrentFrame() = 0;
  virtual int PrescanCropArea() = 0;
  virtual BOOL HoldsSeveralFrames() = 0;
  // The restoration panel's sample scan: on, the colour depth (preference
  // word 19) is 8 bits with the main window's mark that it is overridden;
  // off, both are put back.
  virtual void SetColourDepthOverride(bool on) = 0;
  // A final scan of the entry through the final-scan progress dialog; the
  // dialog's result.
  virtual int RunSampleScan(CWnd* owner, CBatchEntry& entry, CImageData& image) = 0;
};

// The main window's host (GetMainWindow()); a test sets its own, null puts
// the main window's back.
CFramePanelHost& GetFramePanelHost();
void SetFramePanelHost(CFramePanelHost* host);

// The current frame's preview as a panel shows it (crop view, crop,
// rotation, flips, enhancement, correction) and, from the same load, its
// geometric form (without enhancement and correction), the "before" of the
// pixel readout. Null when the frame has no preview.
std::unique_ptr<CDib> LoadShownPreview(CDib& geometric);

// The base of the three panels: a child dialog on its template.
class CFramePanel : public CDialog {
public:
  static constexpr UINT_PTR kTimer = 1;
  static constexpr UINT kTimerPeriodMs = 150;
  enum : UINT {
    kIdReadout = IDC_PANEL_HEADER,
    kIdCounter = IDC_PANEL_COUNTER,
    kIdPrevious = IDC_PANEL_PREVIOUS,
    kIdNext = IDC_PANEL_NEXT,
  };

  CFramePanel(UINT templateId, UINT fitCheckId, int32_t* savedFit);
  ~CFramePanel() override;

  BOOL CreatePanel(CWnd* parent, const RECT& rect);
  // Fit flag saved, timer killed; true.
  virtual bool PrepareClose();
  // The fit flag into the program-wide variable.
  void SaveFitState();
  void RequestRefresh() { m_refreshPending = 1; }
  int32_t IsRefreshPending() const { return m_refreshPending; }
  void StartTimer();
  void StopTimer();
  // The fit flag from the program-wide variable, applied.
  void RestoreAndApplyFitState();
  virtual void ApplyFitState() = 0;
  virtual void ReloadPanel(BOOL prescanIfMissing) = 0;
  void Reload() { ReloadPanel(FALSE); }
  void ReloadIfVisible() {
    if (m_hWnd && IsWindowVisible()) ReloadPanel(FALSE);
  }
  virtual void ShowFrame(int index, BOOL prescanIfMissing);
  // The index window's choice: a new film is looked for first.
  void GoToFrame(int index, BOOL prescanIfMissing);
  void OnFilmFormatChanged();
  void UpdateNavigation();
  const CString& CounterText() const { return m_counterText; }
  // The tip of a control (empty: none).
  CString TooltipOf(UINT id) const;
  int32_t FitFlag() const { return m_fit; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // A page never ends from the keyboard.
  void OnOK() override {}
  void OnCancel() override {}
  // The header strip's picture again in place of the pixel readout.
  void ClearReadout();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The panel's own parts of the message handling.
  virtual void OnTimerTick();
  virtual void OnShow(BOOL show);
  virtual void Layout(int cx, int cy) = 0;
  virtual void PaintFrames(CDC* dc) = 0;
  // The edit with the focus, committed (Enter, hiding).
  virtual void CommitFocusedEdit() {}
  // A slider of the panel moved: while it is dragged and at each step, not
  // at the end of a drag.
  virtual void OnSlider(HWND /*slider*/) {}

  void StepFrame(int delta);
  // Every child control whose id names a string gets that string as its
  // tip; called once the panel made its own controls.
  void AddTooltips();
  // The fit check box's state into m_fit.
  void ReadFit();
  // The 3-D frame around an image rectangle: black top-left, white
  // bottom-right, one pixel outside.
  static void DrawImageFrame(CDC* dc, const RECT& rect);
  void PaintCounter();
  // The pixel values under the cursor into the header strip (a null
  // reference: the control's own image); the strip picture again when the
  // cursor left. A panel clears the readout before it replaces the images.
  void ShowReadout(CImageCtrl* image, const CDib* reference);
  // A notification of the panel's preview: the readout follows the cursor
  // (hover and leave); true when it came from that preview.
  bool HandleReadoutNotify(const NMHDR* header, CImageCtrl& image, const CDib* reference, LRESULT* result);
  bool ShiftDown() const { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }
  // The image rectangle's top: that of the hidden group box 2150.
  CRect ImageAreaTop(UINT boxId) const;
  void PlaceFitCheck(int cx);
  // Selected frames, in index order.
  std::vector<int> Selected() { return GetFramePanelHost().SelectedFrames(); }

  UINT m_templateId;
  UINT m_fitCheckId;
  int32_t* m_savedFit;
  int32_t m_fit = 0;
  int32_t m_refreshPending = 0;
  int32_t m_shiftState = 0;
  bool m_timerRunning = false;
  CAcceleratorHolder m_accelerators;
  CDrawnStatic m_readout;
  CDrawnStatic m_counter;
  CBitmapButton m_previous;
  CBitmapButton m_next;
  CButtonIcons m_icons;
  CToolTipCtrl m_tips;
  CString m_counterText;
  // The last readout: the control and image it was taken from.
  CImageCtrl* m_readoutImage = nullptr;
  const CDib* m_readoutReference = nullptr;
};

// The main window's page of a panel: its calls passed on.
template <class Panel>
class CPanelPage : public CMainWindowPage {
public:
  bool CreatePage(CWnd* tabControl, const RECT& rect) override {
    return m_panel.CreatePanel(tabControl, rect) != FALSE;
  }
  CWnd* Window() override { return &m_panel; }
  Panel& GetPanel() { return m_panel; }
  void OnChosen() override {
    if (Created()) m_panel.RequestRefresh();
  }
  void SaveState() override {
    if (Created()) m_panel.SaveFitState();
  }
  bool PrepareClose() override { return !Created() || m_panel.PrepareClose(); }
  void StartTimer() override {
    if (Created() && m_panel.IsWindowVisible()) m_panel.StartTimer();
  }
  void StopTimer() override {
    if (Created()) m_panel.StopTimer();
  }
  void ShowFrame(int index, int prescanIfMissing) override {
    if (Created()) m_panel.ShowFrame(index, prescanIfMissing);
  }
  void GoToFrame(int index, int prescanIfMissing) override {
    if (Created()) m_panel.GoToFrame(index, prescanIfMissing);
  }
  void ReloadPanel(int prescan) override {
    if (Created()) m_panel.ReloadPanel(prescan);
  }
  void Reload() override {
    if (Created()) m_panel.Reload();
  }
  void ReloadIfVisible() override {
    if (Created()) m_panel.ReloadIfVisible();
  }
  void OnFilmFormatChanged() override {
    if (Created()) m_panel.OnFilmFormatChanged();
  }
  void RestoreAndApplyFitState() override {
    if (Created()) m_panel.RestoreAndApplyFitState();
  }
  void ClearColorReadout() override {
    if (Created()) m_panel.ClearReadout();
  }

protected:
  bool Created() const { return m_panel.m_hWnd != nullptr; }
  Panel m_panel;
};
