// What the six correction palettes share: a modeless popup of the
// correction page that remembers its rectangle in preference words, hides
// on close once its values validate, reloads on the page's commands 1025
// (when visible) and 1026, and carries a waiting change (the pending,
// commit and changed-control words) to every frame selected in the index
// window.
//
// The waiting change reaches the frames on the user-interface thread only:
// the palette's refresh thread wakes every 100 ms and, when a change waits
// and the palette has a source image, posts the palette one apply message
// (never more than one in flight). Frame edits, the main window's
// "CheckOut" notification and the current-frame changes of the walk thus
// all happen on one thread, and stopping the thread (an atomic flag and an
// event, then a join) never waits for that thread. A slider dragged through
// many positions updates the frames' working records at most every 100 ms
// and makes one history entry when it is released.
//
// A palette reaches the current frame and keeps its rectangle through its
// environment (PaletteEnvironment.h). Made page-less (CreateHidden) it
// belongs to no correction page: a waiting change then goes to the current
// frame alone.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CDialog.h"
#include "CWinThread.h"
#include "ControlSupport.h"
#include "Handles.h"
#include "PaletteEnvironment.h"

class CCorrection;
class CDib;
class CQSCorrectPage;

// Posted by a refresh thread to its palette: apply the waiting change.
constexpr UINT kMsgApplyPending = WM_APP + 0x40;
// The page's refresh commands to its palettes.
constexpr UINT kCommandReloadWhenVisible = 1025;
constexpr UINT kCommandReload = 1026;

class CCorrectionPalette : public CDialog {
public:
  // code: the palette's template and palette code; window: its rectangle's
  // slot in the preference words (PreferenceWindow); withThread: whether
  // changes go through a refresh thread (all but the variation palette);
  // environment: the program's frames and preference words.
  CCorrectionPalette(UINT code, int window, bool withThread,
                     CPaletteEnvironment& environment = MainPaletteEnvironment());
  ~CCorrectionPalette() override;

  // Creates the window owned by the page, restores its rectangle and
  // starts the refresh thread.
  BOOL CreatePalette(CQSCorrectPage* page);
  // Creates the window owned by the owner without a page, hidden; the
  // rectangle and the refresh thread as above.
  BOOL CreateHidden(CWnd* owner);
  int32_t Code() const { return m_code; }

  // The page's images; a palette applies nothing while it has none.
  virtual void SetSource(CDib* before, CDib* after, uint8_t pivot);
  CDib* Source() const { return m_source; }
  // Reloads the controls from the current frame's working correction.
  virtual void Reload() = 0;
  // Sets the stop flag, wakes the thread and joins it (at most timeoutMs);
  // false when it did not end in time.
  bool StopRefreshThread(DWORD timeoutMs = 1000);
  bool RefreshThreadRunning() const { return m_thread != nullptr; }
  // How long the last stop took, in milliseconds.
  DWORD LastStopMs() const { return m_lastStopMs; }

  // The waiting change, applied now (user-interface thread).
  virtual void ApplyPending();
  bool HasPendingChange() const { return m_pendingChange.load() != 0; }
  int32_t ChangedControl() const { return m_changedControl; }

  // Reads and checks the controls; on a refused value the previous values
  // come back. Never re-entered while the refusal's prompt is shown.
  virtual bool ValidateControls();

protected:
  void SetPending(int32_t changedControl, bool commit);
  void ClearPending();
  // Writes the value(s) that changedControl names into the record.
  virtual void WriteChange(CCorrection& record, int32_t changedControl) = 0;
  // Copies of the values the data exchange moves, to put back after a
  // refused value, and the first that changed (a control id, 0 for none).
  virtual std::vector<double> SaveValues() const = 0;
  virtual void RestoreValues(const std::vector<double>& values) = 0;
  virtual int32_t FirstChanged(const std::vector<double>& before) const { (void)before; return 0; }
  // After a valid edit: the sliders follow the values.
  virtual void ValuesEdited() {}
  // After the values changed by a slider or Reset: the palette's own
  // pictures (curve, preview) follow.
  virtual void ValuesMoved() {}
  // The Reset button: setDefaults puts the palette's own values back; the
  // controls follow and the whole change waits for the frames as one
  // history entry.
  void ResetValues(const std::function<void()>& setDefaults);
  // A slider's WM_HSCROLL: while the thumb moves, store puts the position
  // into the palette's own field and the change waits for the frames; the
  // end of the drag commits the last change as one history entry.
  void SliderScrolled(WPARAM wParam, LPARAM lParam, const std::function<void(UINT id, int position)>& store);
  // Enter in an edit, once valid.
  virtual void OnEnter();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* message) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}
  CPaletteEnvironment& Environment() const { return m_environment; }
  // Runs reload (a reload of the controls from the frame) keeping the text
  // of the field being typed into.
  void ReloadKeepingTyping(const std::function<void()>& reload);
  // An edit lost the focus: validate and note the change.
  virtual void OnEditLeft();
  virtual void OnShown(BOOL show) { (void)show; }
  virtual void OnClosing() {}

  CQSCorrectPage* m_page = nullptr;
  CDib* m_source = nullptr;
  CDib* m_after = nullptr;
  uint8_t m_pivot = 0;
  std::atomic<int32_t> m_pendingChange{0};
  std::atomic<int32_t> m_commitPending{0};
  int32_t m_changedControl = 0;

private:
  static UINT RefreshLoop(LPVOID self);

  CPaletteEnvironment& m_environment;
  const int32_t m_code;
  const int m_window;
  const bool m_withThread;
  std::atomic<bool> m_hasSource{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_applyPosted{false};
  std::atomic<HWND> m_threadTarget{nullptr};
  UniqueKernelHandle m_wake;
  std::unique_ptr<CWinThread> m_thread;
  DWORD m_lastStopMs = 0;
  // The program's key table, translated for the palette first.
  CAcceleratorHolder m_accelerators;
};

// Sliders of a palette: range, tick frequency and position in one call.
void SetUpSlider(CWnd* dialog, UINT id, int minimum, int maximum, int tick, int position);
void SetSliderPos(CWnd* dialog, UINT id, int position);
int GetSliderPos(CWnd* dialog, UINT id);
