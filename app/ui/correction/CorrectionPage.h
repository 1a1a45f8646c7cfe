// The image-correction page: the current frame's preview before and after
// correction, the six palette toggles, undo, redo, reset, snapshots,
// correction Jobs, frame navigation and the colour readout. A child dialog
// of its host window (the main window, or the tests' stand-in), reached
// through CCorrectionPageHost.
//
// Threads: the page preview thread (lowest priority, every 200 ms, and at
// once when an edit wakes it) only computes: it copies the current frame's
// correction under the holder table's lock and corrects, without the page
// lock, first the before image reduced to the after view's size (what the
// view shows when it fits the whole image) and then the full preview, each
// into a bitmap of its own; the page lock only guards handing a finished
// bitmap over. While a drag goes on the thread keeps to the reduced image
// and leaves the full one for when the edits pause. The page takes a
// finished bitmap over on the user-interface thread, which thus never waits
// for a correction nor stretches the full preview per update.
// Every frame edit happens on the user-interface thread, walks of the
// selected frames hold the holder table's lock, and closing the page stops
// and joins every thread with a bounded wait.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CDialog.h"
#include "CWinThread.h"
#include "ControlSupport.h"
#include "Controls.h"
#include "GalleryCtrl.h"
#include "Handles.h"
#include "ImageCtrl.h"
#include "SyncObjects.h"
#include "WindowHelpers.h"

#include "CorrectionPageHost.h"
#include "PaletteSupport.h"
#include "Palettes.h"

class CCorrection;
class CDib;

// Posted by the preview thread: a new after image is ready (wParam: 0 the
// full preview, 1 the reduced one the view shows).
constexpr UINT kMsgAfterImageReady = WM_APP + 0x41;
// Posted by the page to itself after a new full after image.
constexpr UINT kMsgNotifyPalettes = WM_APP + 0x42;
// Palette codes: the page's own.
constexpr int32_t kPaletteCodePage = 3004;

class CQSCorrectPage : public CDialog {
public:
  explicit CQSCorrectPage(CCorrectionPageHost& host);
  ~CQSCorrectPage() override;

  BOOL CreateInRect(CWnd* parent, const RECT& rect);
  CCorrectionPageHost& Host() { return m_host; }

  // Showing frames.
  void Refresh() { ShowCurrentFrame(FALSE); }
  void ShowCurrentFrame(BOOL prescanIfMissing);
  void LoadCurrentFrame(BOOL prescanIfMissing);
  void GoToFrame(int index, BOOL prescanIfMissing);
  void SelectFrame(int index, BOOL prescanIfMissing);
  void OnCorrectionChanged();
  void OnFrameListChanged();
  void ReloadAll();

  // The image pipeline.
  void LoadPreviews(BOOL prescanIfMissing);
  void ClearImages();
  // One step of the preview thread; true when it computed a new after image.
  bool RefreshAfterView();
  void UpdateAfterView();
  void NotifyPalettes();
  CDib* GetBeforeImage() const { return m_beforeImage.get(); }
  CDib* GetAfterImage() const { return m_afterImage.get(); }
  // The after image as the after view shows it: the reduced one while the
  // view fits a larger preview, else the full one.
  CDib* GetShownAfterImage() const {
    return m_flags[0] && m_afterDisplay ? m_afterDisplay.get() : m_afterImage.get();
  }
  // Wakes the preview thread for a change just made.
  void WakePreview();
  // Pixel work for the preview thread, run after its correction round; a
  // newer job replaces one not yet started. Before the thread starts it
  // runs at once; once the page closes it is dropped.
  void RunOnPreviewThread(std::function<void()> job);

  // Edits of the selected frames.
  void ResetSelectedFrames();
  void Undo();
  void Redo();
  void ApplyCorrectionJob(const char* name, BOOL addSnapshot);
  void StoreSnapshot();
  void ChooseSnapshot(int index);
  void AutoLevels();
  void AutoBrightnessContrast();
  void AutoHueSaturation();
  void AutoUnsharpMask() {}
  void DeselectSnapshots();
  void EnablePalettes(BOOL enable);
  void MarkTabChanged() { m_tabChanged = 1; }
  void StartTimer();
  void StopTimer();
  void OnMouseWheel(int delta) { m_snapshots.ScrollByWheel(delta); }

  // Walks the thumbnails selected in the index window under the holder
  // table's lock: each frame made current, the edit run on it, then the
  // first selected frame current again. Without a selection the edit runs
  // on the current frame alone. Returns the number of frames edited.
  int ForEachSelectedFrame(const std::function<void()>& edit);
  // More than one thumbnail selected: message 9803 and true (the automatic
  // settings and pickers then do nothing).
  bool RefuseForSeveralFrames();
  int SelectedCount();

  // The colour readout.
  // The readout for a point of the view's client area.
  void UpdateColorReadout(CImageCtrl* view, POINT client);
  void ClearColorReadout();
  // Draws the readout's lines, or the blank strip without them.
  void PaintReadout();
  // The three lines of the readout for a before and an after colour.
  static void FormatReadout(COLORREF before, COLORREF after, BOOL percent, CString lines[3]);
  const CString* ReadoutLines() const { return m_readoutLines; }

  void SetPickerMode(int32_t command, int32_t paletteCode);
  int32_t PickerCommand() const { return m_pickerCommand; }
  void ApplyPaletteToggles();
  void UpdateControlStates();
  void UpdateFrameNavigation();
  void UpdatePrevNextButtons();
  void UpdateFrameCounter();
  const CString& CounterText() const { return m_counterText; }
  void ApplyFitMode();
  void LoadLayout();
  void RestoreLayout();
  void SaveLayout();
  // Stops the timer, the preview thread and the palettes' threads; false
  // when one of them did not end within its bound.
  bool PrepareClose();
  bool Closed() const { return m_stopFlag.load(); }
  DWORD LastCloseMs() const { return m_lastCloseMs; }

  // The palettes, in the page's order.
  CToneCurvePalette& ToneCurve() { return m_toneCurve; }
  CHueSatPalette& HueSat() { return m_hueSat; }
  CBrightnessContrastPalette& BrightnessContrast() { return m_brightness; }
  CVariationPalette& Variation() { return m_variation; }
  CSelectiveColorPalette& SelectiveColor() { return m_selective; }
  CUnsharpMaskPalette& UnsharpMask() { return m_unsharp; }
  CCorrectionPalette* const* Palettes() const { return m_palettes; }
  CImageCtrl& BeforeView() { return m_beforeView; }
  CImageCtrl& AfterView() { return m_afterView; }
  CGalleryCtrl& Snapshots() { return m_snapshots; }
  // How many 1025 commands went to each palette (in page order), for the
  // tests of the notification rules.
  const int* NotifyCounts() const { return m_notifyCounts; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* message) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnOK() override {}
  void OnCancel() override {}

private:
  static UINT PreviewLoop(LPVOID self);
  // The timer sets the page's buttons' states several times a second.
  void EnablePageItem(UINT id, BOOL enable) { EnableIfChanged(m_children.Get(id), enable); }
  void OnTimerTick();
  void OnShow(BOOL show);
  void Layout(int cx, int cy);
  void PaintFrames();
  void OnPreviewReady(WPARAM kind);
  // The reduced before and after images for the after view's size (none in
  // zoom mode or when the preview fits as it is).
  void MakeDisplayImages();
  // Hands a finished bitmap over (preview thread) when its source is still
  // the page's.
  void Publish(std::unique_ptr<CDib>& made, std::unique_ptr<CDib>& slot, const std::shared_ptr<CDib>& source,
               const std::shared_ptr<CDib>& current, WPARAM kind);
  // The variation palette's after image: the reduced one when there is one
  // (its grid is smaller still).
  CDib* PaletteAfterImage() const { return m_afterDisplay ? m_afterDisplay.get() : m_afterImage.get(); }
  // The full image's point under a client point of a view.
  bool ViewPointToImage(CImageCtrl* view, POINT client, POINT* image) const;
  void StepFrame(int delta);
  void AddSnapshotThumbnail(const CCorrection& correction, const char* caption);
  void ReloadSnapshots();
  void OnPickerPress(CImageCtrl* view);
  void ScrollOtherView(CImageCtrl* from);
  void SetIcons();
  void PlaceButtons();
  void CorrectInto(const CCorrection& record, const CDib& source, std::unique_ptr<CDib>& destination);

  CCorrectionPageHost& m_host;
  CDrawnStatic m_readout, m_counter;
  CBitmapButton m_previous, m_next;
  CButtonIcons m_icons;
  // The program's key table, translated for the main window.
  CAcceleratorHolder m_accelerators;
  int32_t m_flags[8] = {};  // 2570, 2308, 2309, 2306, 2313, 2311, 2315, 2317
  CGalleryCtrl m_snapshots;
  CImageCtrl m_beforeView, m_afterView;
  // The before images are read by the preview thread without the page
  // lock: it holds its own reference while it corrects.
  std::shared_ptr<CDib> m_beforeImage, m_beforeDisplay;
  // The user-interface thread's after images.
  std::unique_ptr<CDib> m_afterImage, m_afterDisplay;
  // Finished bitmaps waiting to be taken over; guarded by the page lock.
  std::unique_ptr<CDib> m_readyFull, m_readyDisplay;
  // The preview thread's own bitmaps, reused from round to round.
  std::unique_ptr<CDib> m_threadFull, m_threadDisplay;
  uint8_t m_pivot = 0;
  std::unique_ptr<CWinThread> m_previewThread;
  UniqueKernelHandle m_wake;
  std::mutex m_jobLock;
  std::function<void()> m_previewJob;  // guarded by m_jobLock
  CToneCurvePalette m_toneCurve;
  CHueSatPalette m_hueSat;
  CBrightnessContrastPalette m_brightness;
  CVariationPalette m_variation;
  CSelectiveColorPalette m_selective;
  CUnsharpMaskPalette m_unsharp;
  CCorrectionPalette* m_palettes[6];
  int m_notifyCounts[6] = {};
  int32_t m_pickerCommand = -1;
  int32_t m_pickerPalette = 0;
  int32_t m_shiftDown = 0;
  CImageCtrl* m_hoveredView = nullptr;
  int32_t m_tabChanged = 0;
  CCriticalSection m_pageLock;
  CString m_counterText;
  CString m_readoutLines[3];
  std::atomic<bool> m_stopFlag{false};
  std::atomic<bool> m_readyPosted[2] = {};
  std::atomic<HWND> m_threadTarget{nullptr};
  std::atomic<bool> m_visibleForThread{false};
  bool m_timerRunning = false;
  bool m_notifyPosted = false;
  CChildHandles m_children{this};
  DWORD m_lastCloseMs = 0;
};

// The one page, for the palettes and the main window (null when none).
CQSCorrectPage* GetCorrectionPage();
