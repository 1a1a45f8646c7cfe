// The size and resolution panel of the crop page: input and output
// resolution, input (film) size, magnification, output size and unit of
// the current frame, with the two aspect locks, the image's data size, a
// one-line summary of the scan options and the scan-Job buttons. Every
// typed or chosen value goes through the frame's scan area, which
// recomputes the geometry; the panel shows what came back and tells its
// parent (the crop page) through WM_NOTIFY.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "CDialog.h"
#include "CString.h"
#include "ControlSupport.h"
#include "Controls.h"
#include "SharedDialogs_res.h"
#include "SmallControls.h"

class CFilmFrame;
class CFrameSetting;

// WM_NOTIFY codes the panel sends to its parent; the record's data is the
// panel.
enum SizePanelNotify : UINT {
  kSizeNotifyJobAppliedToSelection = 0x402,  // per selected frame after button 2261
  kSizeNotifyLockChanged = 0x403,            // after a lock box, following 0x405
  kSizeNotifyJobApplied = 0x404,             // per frame a chosen Job reached
  kSizeNotifyRecalculated = 0x405,           // after every recalculation, unit, lock, registration
};

// The kinds of change the panel hands to the frame's scan area.
enum SizeChangeKind : int {
  kSizeChangeNone = 0,
  kSizeChangeInputResolution = 1,
  kSizeChangeOutputResolution = 2,
  kSizeChangeInputWidth = 3,
  kSizeChangeInputHeight = 4,
  kSizeChangeMagnification = 5,
  kSizeChangeOutputWidth = 6,
  kSizeChangeOutputHeight = 7,
  kSizeChangeUnit = 11,
};

// A typed number as the geometry fields take it: leading blanks skipped,
// the leading digits read, held at maximum; no digits give 0. A digit
// string of any length cannot overflow.
uint32_t ParseSaturated(const char* text, uint32_t maximum);

// The summary of the scan options the preferences give, for a frame of
// this film type ("/AF /16bit /x4 /AdobeRGB ").
CString BuildScanSummary(uint32_t filmType);

class CSizePanel : public CDialog {
public:
  enum { IDD = IDD_SIZE_PANEL };
  // The seven value fields, in the order of their change kinds.
  enum Field : int { kInRes, kOutRes, kInWidth, kInHeight, kMag, kOutWidth, kOutHeight, kFieldCount };

  CSizePanel();
  ~CSizePanel() override;

  // A child of the parent (the crop page), on template 3033.
  BOOL CreatePanel(CWnd* parent);

  // Shows the frame (null: none) and loads every field.
  void SetFrame(CFilmFrame* frame);
  CFilmFrame* GetFrame() const { return m_frame; }
  // Refills the input-resolution list for the model and format, then
  // loads every field.
  void ReloadResolutionList();
  // Stretches the summary line down to 50 pixels above the bottom (the
  // panel's client coordinates).
  void ResizeSummaryLine(int bottom);
  // Loads the fields from the frame; the field of the kind being typed is
  // left as the user typed it (kind 0: all of them).
  void Reload(int typingKind = kSizeChangeNone);
  // Applies the panel's values to the frame with the change kind; commit
  // reloads every field, otherwise the field being typed stays.
  void Recalculate(int kind, BOOL commit);
  // The panel's values into the frame's scan settings.
  virtual void ApplyToFrame();
  // Data sizes as of 16 bits per channel, whatever the scanner reports.
  void SetDepthOverride(int32_t on) { m_depthOverride = on; }

  // The Job buttons' procedures; the choice returns whether a Job was
  // applied.
  void RegisterJob();
  BOOL ChooseJob();
  void ApplyJobToSelection();

  // A modal loop on the panel's own window; Enter ends it with 1, Escape
  // with 2.
  int DoModal() override;

  // What the panel shows.
  const CString& FieldText(Field field) const { return m_text[field]; }
  const CString& LastLoadedText(Field field) const { return m_lastLoaded[field]; }
  double CachedSize(int index) const { return m_size[index]; }
  int32_t UnitIndex() const { return m_unit; }
  const CString& JobName() const { return m_jobName; }
  int32_t JobCategory() const { return m_jobCategory; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

protected:
  // The frames the index window has selected, in order (the main window's;
  // a test gives its own).
  virtual std::vector<int> SelectedFrames();
  // The holder's film changed: the main window starts over.
  virtual void ResetForNewFilm();
  // The frame the panel shows when its window is made: the main window's
  // current frame.
  virtual CFilmFrame* InitialFrame();
  // The program's key table, which the panel translates keys with.
  virtual void LoadAccelerators();
  // The most characters the four size edits take (0: no limit).
  virtual int SizeEditLimit() const { return 6; }
  // What the Job label shows for the frame: its scan Job's name.
  virtual CString JobLabelOf(const CFilmFrame& frame) const;
  virtual bool UsesSixteenBits() const;
  // The input resolution shown before a frame is loaded.
  void SetDefaultInputResolution(const char* text) { m_text[kInRes] = text; }
  void Notify(UINT code);
  bool Rotated() const;

  CFilmFrame* m_frame = nullptr;
  CString m_text[kFieldCount];
  CString m_lastLoaded[kFieldCount];
  int32_t m_jobCategory = 0;
  CString m_jobName;

  void OnFieldChange(UINT id);
  void OnFieldKillFocus(UINT id);
  // Leaving a field or Enter in it: a changed text is recalculated and
  // committed, the panel reloaded either way.
  void CommitField(UINT id);
  // The value field a window belongs to (the field or a resolution list's
  // edit); -1 for any other.
  int FieldOfWindow(HWND window) const;
  void OnInputResolutionChosen();
  void OnOutputResolutionChosen();
  void OnUnitChosen();
  void OnLockClicked(UINT id);
  void OnRegisterClicked() { RegisterJob(); }
  void OnChooseClicked() { ChooseJob(); }
  void OnApplyClicked() { ApplyJobToSelection(); }
  void OnTimer(UINT_PTR id);
  void OnEnable(BOOL enabled);
  DECLARE_MESSAGE_MAP()

private:
  void FillResolutionList();
  void FillUnitList();
  void UpdateSummaryLine();
  void UpdateEnabledStates();
  void UpdateLockIcons();
  // The size panel's values as a frame setting for the frame.
  void BuildFrameSetting(CFrameSetting& setting);
  // The combo's text as the user sees it (a resolution list's edit).
  CString ControlText(UINT id) const;
  bool IsOwnTextField(HWND window) const;
  HWND Child(UINT id);

  double m_size[4] = {};  // input width, height, output width, height
  CString m_dataSize;
  CString m_summary;
  int32_t m_unit = -1;
  int32_t m_inputLock = 0;
  int32_t m_outputLock = 0;
  int32_t m_typingKind = 0;
  int32_t m_depthOverride = 0;
  int32_t m_modalRun = 0;
  int32_t m_modalResult = 0;
  int32_t m_loading = 0;
  CAcceleratorHolder m_accelerators;

  CNumericComboBox m_inResCombo;
  CNumericComboBox m_outResCombo;
  CNumericEdit m_edits[5];  // input width, height, magnification, output width, height
  CComboBox m_unitCombo;
  CButton m_inputLockBox;
  CButton m_outputLockBox;
  HICON m_lockedIcon = nullptr;
  HICON m_freeIcon = nullptr;
  std::map<UINT, HWND> m_children;
};
