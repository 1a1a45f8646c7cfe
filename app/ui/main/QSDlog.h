// The main program's main window: a modal dialog run for the whole life of
// the program. It owns the index window (a popup), the tab control with its
// five pages, the flow and option buttons, the film-type list and the hint
// line, and it is the target of the program's internal commands (WM_COMMAND
// ids 32768 to 32808) that workers and the editing code send.
//
// The procedures behind the buttons (scans, options, film selection, user
// settings) come as the virtual hooks below; this class gives them their
// place, the window's structure, layout, tabs, timer, command routing and
// the user-interface lock.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "CMenu.h"
#include "ControlSupport.h"
#include "Controls.h"
#include "CWinThread.h"
#include "FilmCodes.h"
#include "FrameListTable.h"
#include "MainPages.h"
#include "MainWindowLink.h"
#include "MainWindowServices.h"
#include "SmallControls.h"
#include "WindowHelpers.h"

class CHintPanel;
class CFilmFrame;
class CPreferences;
class CWizardSetting;

// The command ids of the user settings in the "Master Setup" menu: setting
// k is kCmdUserSettingFirst + k.
constexpr UINT kCmdUserSettingFirst = 19900;

class CQSDlog : public CDialog, public CMainWindowLink, public CMainWindowServices {
public:
  CQSDlog();
  ~CQSDlog() override;

  // ---- Operations other windows call ----
  CWnd* MainWindow() override { return this; }
  int SelectFrameInIndex(int index);
  // A scan, or the holder's eject, runs.
  bool IsScanInProgress() const;
  void ReportMissingFrame();
  int GetThumbnailCount();
  bool IsThumbnailSelected(int index);
  BOOL GetSelectedThumbnails(CDWordArray& selected) override;
  bool HasSeveralSelected();
  void EnableIndexWindow(BOOL enable) override;
  BOOL IsIndexWindowEnabled() const override;
  void SetJobDialogHints() override;
  void SetCorrectionJobDialogHints() override;
  void SetManualFocusHints();
  void ClearDialogButtonHints() override;
  // The visible page's pixel readout back to the blank header strip.
  void ClearColorReadouts();
  void SelectTab(int tab);
  void StartTimers();
  void StopTimers();
  void SaveWindowState();

  // The pages and the index window (null before they are made).
  CMainWindowPage* Page(int tab) { return m_pages[size_t(tab)].get(); }
  CIndexWindow* IndexWindow() { return m_indexWindow.get(); }
  int32_t IsUiIdle() const { return m_uiIdle; }
  int32_t IsClosePending() const { return m_closePending; }
  void SetBusyWords(int32_t prescan, int32_t index, int32_t final);

  // ---- Scan procedures ----
  // The index scan of the current format; true when its dialog ended with OK.
  bool RunIndexScan();
  // Prescans the selected frames in ascending order, each made current; the
  // last result (0 when none ran).
  int PrescanSelectedFrames(int switchToCropTab);
  int PrescanCurrentFrame(int switchToCropTab);
  int PrescanFrame(int index, int pointFocus, int afterManualFocus, int x, int y);
  int PrescanWithPointFocus(int x, int y);
  int PrescanAfterManualFocus();
  // The crop area of the current frame as a zoomed preview, scanned at 8
  // bits through the final-scan dialog.
  int RescanZoomView(int pointFocus, int afterManualFocus, int x, int y);
  int RescanZoomWithPointFocus(int x, int y) { return RescanZoomView(1, 0, x, y); }
  int RescanZoomAfterManualFocus() { return RescanZoomView(0, 1, -1, -1); }
  // On: the colour depth (word 19) is 8 bits for a scan of a part of the
  // frame, its value kept with the mark that it is overridden; off: both
  // put back.
  void SetColourDepthOverride(bool on);
  // Queues the selected frames and runs the batch; its result.
  int FinalScanSelectedFrames();
  void MarkFramePrescanned(int upToDate, int index);
  void SetFramePendingMark(int value, int index);
  void UpdatePrescanButtonState();
  void ReapplyPrescanButtonState();
  void SetPrescanCurrent();
  void SetPrescanNeeded();
  int32_t GetPrescanButtonState() const { return m_prescanButtonState; }
  // The hint line (null before the window is made).
  const CHintPanel* Hints() const { return m_hints.get(); }
  void ResetForNewFilm() override;
  void RefreshAllPages();
  // The visible tab goes to the frame: after a prescan of the selected
  // frames (the index window's double click), or at once (its selection).
  void PrescanAndShowFrame(int index);
  void ShowFrameOnVisiblePage(int index);
  // The visible page's view put back.
  void ResetVisiblePage();

  // Every page hears the call, in tab order; the pages it does not concern
  // ignore it.
  template <typename... Params, typename... Args>
  void CallPages(void (CMainWindowPage::*call)(Params...), Args... args) {
    for (auto& page : m_pages)
      if (page) (page.get()->*call)(args...);
  }
  // The page of one tab hears it (nothing while that page is missing).
  template <typename... Params, typename... Args>
  void CallPage(int tab, void (CMainWindowPage::*call)(Params...), Args... args) {
    if (tab >= 0 && tab < kTabCount && m_pages[size_t(tab)]) (m_pages[size_t(tab)].get()->*call)(args...);
  }

  // ---- Option buttons, film selection, holder and frame commands ----
  // The film types of the current format slot into the film-type list.
  void FillFilmTypeList();
  // The film type or glass option of the slot changed (the lists, or the
  // user settings' commands).
  void OnFilmSelectionChanged();
  // Drops the pending marks and processing words of the selected frames
  // while defect removal, faded colour and shadow/highlight are all off.
  void ClearPendingMarksWhenNoProcessing();
  void ClearLocksOfPositiveFormats();
  void ClearLocksOfNegativeFormats();
  void ClearAllLocks();
  // The holder goes out on a worker of its own (one at a time); the
  // progress dialogs of the holder.
  void EjectHolder();
  // The eject's worker joined and the window free again.
  void EndEject();
  void RunRewind();
  void RunSettingUp();
  void RunOpticsLock();
  // The frame commands over the thumbnails selected in the index window.
  void RotateSelected270();
  void RotateSelected90();
  void FlipSelectedHorizontal();
  void FlipSelectedVertical();
  void ResetSelectedOrientation();
  void RelayoutIndexGallery();
  int CurrentTab() const;

  // ---- Preferences, Master Setup and the custom wizard ----
  // The Preferences dialog; true when it ended with OK (its changes are
  // then applied to the frames and pages).
  bool RunPreferencesDialog();
  // What changed from the old preferences to the global block: rotations,
  // point rectangles, prescan marks and the exposure and focus locks.
  void ApplyChangedPreferences(const CPreferences& old);
  void MasterSetupReset();
  void MasterSetupSave();
  void MasterSetupDelete();
  void MasterSetupApply(const char* folder);
  // The window's controls and the scanner's save settings from the global
  // block (after it was replaced).
  void ApplyPreferencesToWindow();
  // One frame of a custom wizard run; false stops the run.
  bool RunWizardStep();
  // The name of the last applied or saved user setting, and whether "Reset"
  // came after it.
  const CString& LastUserSettingName() const { return m_lastUserSetting; }
  int32_t UserSettingsReset() const { return m_userSettingsReset; }
  CWizardSetting& WizardSetting();
  int32_t WizardCursor() const { return m_wizardCursor; }
  int32_t WizardStartFailed() const { return m_wizardStartFailed; }

  // CMainWindowLink: the film data's commands, sent to this window.
  void SendCommand(UINT command) override;
  HWND GetWindow() const override { return m_hWnd; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The main window never ends from the keyboard.
  void OnOK() override {}
  void OnCancel() override {}

protected:
  // ---- The procedures behind the buttons and commands (hooks) ----
  virtual void OnIndexScanButton();
  virtual void OnPrescanButton();
  virtual void OnFinalScanButton();
  virtual void OnOptionButton(UINT id);
  virtual void OnEjectButton();
  virtual void OnPreferencesButton();
  virtual void OnMasterSetupButton();
  virtual void OnFormatSlotChanged();
  virtual void OnFilmTypeChanged();
  virtual void OnGlassOptionChanged();
  virtual void OnAutoRewind();
  virtual void OnSettingUp() { RunSettingUp(); }
  virtual void OnOpticsLock() { RunOpticsLock(); }
  virtual void OnWizardCommand(UINT id);
  virtual void RebuildCurrentFrameList() { RebuildCurrentFrameList(CacheBitmaps::kDeleted); }
  void RebuildCurrentFrameList(CacheBitmaps bitmaps);
  // The loading procedure of the holder round: an index scan.
  virtual void OnHolderLoaded();
  // The prescan-button state of the selected frames.
  virtual void RefreshPrescanButtonState() { UpdatePrescanButtonState(); }
  virtual void UpdateOptionButtons();
  // After a tab switch showed its page: when the holder's frame counts
  // changed, resets for the new film and reports a missing current frame
  // or prescans the selected frames.
  virtual void CheckFilmChangeAfterTabSwitch();
  // Applies the format slot after the state is restored.
  virtual void SelectFormatSlot();
  virtual void ShowCurrentFrameOnAllPages();
  // Every page shows the current frame again without prescanning.
  void ShowCurrentFrameWithoutPrescan();
  virtual void ResetZoomOfAllFrames();
  virtual void EjectHolderAtExit();

  // ---- Message handlers ----
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);
  void OnClose();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnPaint();
  BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnTabChanged(NMHDR* header, LRESULT* result);
  void OnHelpButton();
  void OnNoOperation();
  void OnNothing() {}
  void OnIndexButtonClicked() { OnIndexScanButton(); }
  void OnPrescanButtonClicked() { OnPrescanButton(); }
  void OnScanButtonClicked() { OnFinalScanButton(); }
  void OnEjectClicked() { OnEjectButton(); }
  void OnPreferencesClicked() { OnPreferencesButton(); }
  void OnMasterSetupClicked() { OnMasterSetupButton(); }
  void OnFormatSlotSelChange() { OnFormatSlotChanged(); }
  void OnFilmTypeSelChange() { OnFilmTypeChanged(); }
  void OnGlassSelChange() { OnGlassOptionChanged(); }
  void OnOptionClicked(UINT id) { OnOptionButton(id); }
  void OnRebuildFrameList();
  void OnAutoRewindCommand() { OnAutoRewind(); }
  void OnSettingUpCommand() { OnSettingUp(); }
  void OnOpticsLockCommand() { OnOpticsLock(); }
  void OnUiDisable();
  void OnUiEnable();
  void OnReloadIndex();
  void OnReloadPreview();
  void OnFrameChanged();
  void OnCheckOut();
  void OnWizardRange(UINT id) { OnWizardCommand(id); }
  void OnUpdateEnable(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

private:
  // The check-box handlers (each takes the controls' values first).
  void OnDefectRemovalChanged();
  void OnRestorationFeatureChanged(UINT id);
  void OnAutoEnhanceChanged();
  void OnHiddenCheckChanged();
  void OnExposureLockChanged();
  // Exposure lock 2002 for the frame: usable when it is no zoomed preview,
  // automatic exposure works for it and a frame of the format is measured.
  bool ExposureLockUsable(const CFilmFrame& frame);
  void ApplyOptionRule(UINT id, bool enabled, bool runHandler);
  // The slot's format, glass option and film type become current.
  void ApplySlotSelection(int slot);
  void ReloadPagesAfterLockChange();
  template <typename Change>
  void ChangeSelectedFrames(Change change);

  void PlaceButtons();
  // The correction page's requests to this window's procedures (or none).
  void InstallCorrectionPageProcedures(bool install);
  void BuildTabs();
  void SetButtonIcons();
  void CreateHintPanel();
  void FillFormatSlots();
  void RestoreWindowState();
  void Layout();
  RECT PageRect();
  void ShowTabPage(int tab);
  void UpdateTabStates();
  bool IsChecked(UINT id) const;
  // The flow button's procedure runs while the button looks pressed.
  template <typename Procedure>
  void RunPressed(CBitmapStatic& button, Procedure procedure);
  // The crop page (or nothing) and the page of a tab.
  bool IsTabShown(int tab);
  bool IndexScanNeedsPrescan();
  int FinishPrescan(int result, int pointFocus, int index);
  bool RouteToVisiblePage(UINT id);

  CBitmapStatic m_scanButton;
  CBitmapStatic m_indexButton;
  CBitmapStatic m_prescanButton;
  CPageTabCtrl m_tabs;
  CStatic m_hintText;
  CComboBox m_formatSlotCombo;
  CComboBox m_filmTypeCombo;
  int32_t m_formatSlotIndex = 0;
  int32_t m_filmTypePosition = 0;

  int32_t m_tickCountdown = 10;
  int32_t m_holderCheckEnabled = 1;
  int32_t m_colourDepthOverride = 0;
  int32_t m_overrideColourDepth = 0;
  int32_t m_prescanButtonState = 4042;
  int32_t m_prescanBusy = 0;
  int32_t m_indexScanBusy = 0;
  int32_t m_finalScanBusy = 0;

  std::unique_ptr<CIndexWindow> m_indexWindow;
  std::array<std::unique_ptr<CMainWindowPage>, kTabCount> m_pages;
  int32_t m_glassIndex[16] = {};
  int32_t m_filmTypePositions[16] = {};
  CAcceleratorHolder m_accelerators;

  int32_t m_closePending = 0;
  int32_t m_rewindPosted = 0;
  int32_t m_rewindDone = 0;
  int32_t m_buildingTabs = 0;
  int32_t m_uiIdle = 1;
  int32_t m_suspendRefused = 0;
  int32_t m_wizardRunning = 0;  // never set: the custom wizard's runs are of the procedures
  // The custom wizard's setting (made on first use), its frame cursor and
  // the run's flags.
  std::unique_ptr<CWizardSetting> m_wizardSetting;
  int32_t m_wizardCursor = -1;
  int32_t m_wizardStartFailed = 0;
  int32_t m_wizardStop = 0;
  // The user setting last applied or saved, and 1 after "Reset".
  CString m_lastUserSetting;
  int32_t m_userSettingsReset = 0;
  // The Master Setup menu is open: a click on its button that the menu's
  // loop serves (one sent to the button rather than made with the mouse)
  // must not open a second menu inside the first.
  bool m_masterSetupMenuOpen = false;
  bool m_timersRunning = false;
  // The option buttons and the other controls the timer looks at.
  mutable CChildHandles m_children{this};
  std::unique_ptr<CHintPanel> m_hints;
  // The eject: the scanner object asks a busy scanner again for up to 30 s.
  // The window is busy while it runs (m_ejecting).
  std::unique_ptr<CWinThread> m_ejectWorker;
  bool m_ejecting = false;

  // Check values of the option buttons.
  int32_t m_grainReduction = 0;  // 2123
  int32_t m_fadedColour = 0;     // 2271
  int32_t m_shadowHighlight = 0; // 2658
  int32_t m_defectRemoval = 0;   // 2093
  int32_t m_hidden9401 = 0;      // 9401
  int32_t m_autoEnhance = 0;     // 9403
  int32_t m_dustRetouching = 0;  // 2630
  int32_t m_grainDissolving = 0; // 2040
  int32_t m_exposureLock = 0;    // 2002
};

// The one main window (null while there is none).
CQSDlog* GetMainWindow();

// Which option buttons can be used for a film type and colour depth (word
// 19: 0 8 bits, 1 16 bits, 2 16 bits linear) on a model with these
// capabilities; a button that cannot is also unchecked.
struct OptionButtonRules {
  bool defectRemoval;    // 2093
  bool fadedColour;      // 2271
  bool grainReduction;   // 2123
  bool shadowHighlight;  // 2658
  bool autoEnhance;      // 9403
};
OptionButtonRules ComputeOptionButtonRules(FilmTypeCode type, int32_t depth, int32_t restorationCapability,
                                           int32_t defectRemovalCapability);
