// The progress dialogs of the three scans: the index scan of all frames
// into thumbnails, the prescan of one frame into its preview, and the final
// scan of one batch entry (or a crop-area preview) into an image record
// through the scan-data block queue. Each runs its scan on a worker thread
// while it is shown modally; the scanner library calls back from its own
// threads.
//
// The library's threads never wait on a busy user-interface thread for
// what they show: status texts, the Cancel button, the progress bar and the
// focus graph's samples are left in the dialog under a small lock and one
// posted message (coalesced) brings them to the controls. Only the
// user-interface thread draws.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CString.h"
#include "Dib.h"
#include "FilmSelection.h"
#include "Handles.h"
#include "ProgressDlg.h"
#include "TVXTypes.h"

class CBatchEntry;
class CImageData;
class CScanBlockQueue;
class CScanBlockLayout;

// The scanner library's callback of the running dialog of the class.
template <typename Dialog>
int32_t TVX_CDECL DialogCallback(int32_t abortFlag, void* record, intptr_t userValue);

// Tests see every callback of the three dialogs here, on the library's
// thread, after the callback's first cancel check; null removes it.
using ScanCallbackObserver = void (*)(CProgressDlg& dialog, const TVXStatusRecord& record);
void SetScanCallbackObserver(ScanCallbackObserver observer);

// The program-wide pointer to the running dialog of a class, through which
// the library's callbacks reach it: set when the dialog is constructed,
// cleared when it is destroyed (only while it still names that dialog).
template <typename Dialog>
class RunningDialog {
public:
  explicit RunningDialog(Dialog* dialog) : m_dialog(dialog) { Slot() = dialog; }
  ~RunningDialog() {
    Dialog* self = m_dialog;
    Slot().compare_exchange_strong(self, nullptr);
  }
  RunningDialog(const RunningDialog&) = delete;
  RunningDialog& operator=(const RunningDialog&) = delete;
  static Dialog* Get() { return Slot().load(); }

private:
  static std::atomic<Dialog*>& Slot() {
    static std::atomic<Dialog*> slot{nullptr};
    return slot;
  }
  Dialog* m_dialog;
};

// The first of the three: the user-interface updates the library's threads
// leave behind.
class CScanProgressDlg : public CProgressDlg {
public:
  CScanProgressDlg(UINT templateId, CWnd* parent) : CProgressDlg(templateId, parent) {}
  ~CScanProgressDlg() override;

  // From any thread: the last text wins; the controls follow at once on the
  // user-interface thread, later from another.
  void PostStatusText(const CString& text);
  void PostCancelEnabled(bool enabled);
  // Progress bar 2255: hidden, or shown with the range 0..range at pos.
  void PostProgress(bool shown, int32_t range, int32_t pos);

  // Whether the Cancel button is (or is about to be) enabled.
  bool IsCancelEnabled() const { return m_cancelEnabled.load(); }

protected:
  LRESULT OnUiUpdate(WPARAM, LPARAM);
  // More of what the library's threads leave; the graph dialogs add theirs.
  virtual void ApplyPendingUi() {}
  void RequestUiUpdate();
  // The worker thread is made while the dialog is (starting a thread takes
  // milliseconds, tens of them on a busy system), does what needs no
  // device and no window (PrepareWorker), and waits there for the dialog
  // to be shown.
  void BeforeModal() override;
  // On the worker, before the dialog is shown: nothing by default.
  virtual void PrepareWorker() {}
  // At the dialog's first showing: the worker goes on with the procedure
  // (started now when it could not be made before), once, as soon as the
  // showing is over.
  void StartWorker(AFX_THREADPROC procedure);
  // The worker's last act.
  void FinishWorker();
  // Ends a worker that still waits for the dialog and joins it.
  void JoinWorker();
  DECLARE_MESSAGE_MAP()

  std::mutex m_pendingLock;
  CString m_pendingStatus;
  bool m_statusPending = false;
  int m_pendingCancel = -1;     // -1 unchanged, 0 disable, 1 enable
  int m_pendingProgress = -1;   // -1 unchanged, 0 hide, 1 show
  int32_t m_progressRange = 100;
  int32_t m_progressPos = 0;
  std::atomic<bool> m_cancelEnabled{false};
  std::atomic<bool> m_uiPosted{false};

private:
  static UINT PreparedWorkerProc(LPVOID self);
  void ReleaseWorker();
  UniqueKernelHandle m_workerGo{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> m_workerReleased{false};
  std::atomic<AFX_THREADPROC> m_procedure{nullptr};
  std::atomic<bool> m_workerAbandoned{false};
};

// The focus graph of the prescan and final-scan dialogs: the samples the
// scanner reports while it focuses, in two passes, drawn as curves with a
// bar of the current measure. The window is collapsed to hide the graph
// and expanded while the scanner focuses.
class CFocusGraphDlg : public CScanProgressDlg {
public:
  static constexpr int kMaxSamples = 200;

  CFocusGraphDlg(UINT templateId, CWnd* parent) : CScanProgressDlg(templateId, parent) {}

  // A callback's record (library thread): appends a sample while focusing
  // and ends the graph with the last block.
  void UpdateFocusGraph(const TVXStatusRecord& record);

  // What the graph holds (for tests and painting).
  struct GraphState {
    double x[kMaxSamples];
    double y[kMaxSamples];
    int32_t count = 0;
    int32_t pass = 0;
    int32_t mode = 0;  // 0 none, 4 focusing, 2 focus done
    int32_t done = 0;
    double firstPassMax = 0;
    double secondPassMax = 0;
    int32_t secondPassMaxX = 0;
  };
  GraphState GetGraphState();
  bool IsExpanded() const { return m_expanded; }

protected:
  BOOL InitGraph();
  void Collapse();
  void Expand();
  void ClearGraph();
  void OnGraphTimer(UINT_PTR id);
  void OnPaint();
  void ApplyPendingUi() override;
  DECLARE_MESSAGE_MAP()

  std::mutex m_graphLock;
  GraphState m_graph;
  bool m_expandPending = false;
  int32_t m_countdown = 0;
  bool m_expanded = true;
  RECT m_barRect{};
  RECT m_graphRect{};
  SIZE m_expandedSize{};
  SIZE m_collapsedSize{};

private:
  void PaintGraph(HDC dc, const GraphState& g);
};

class CIndexScanProgressDlg : public CScanProgressDlg {
public:
  CIndexScanProgressDlg(CWnd* parent, CWnd* indexWindow, int32_t thumbnailCrop);
  ~CIndexScanProgressDlg() override;

  int32_t GetScannedFrameIndex() const { return m_frameIndex.load(); }
  // By frame index, 1 for each frame whose pictures the scan read anew and
  // stored in place of the old (read once the dialog has ended).
  const std::vector<uint8_t>& RenewedFrames() const { return m_renewed; }
  // The running dialog (null while none runs).
  static CIndexScanProgressDlg* Running();

  BOOL OnInitDialog() override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
  template <typename Dialog>
  friend int32_t TVX_CDECL DialogCallback(int32_t, void*, intptr_t);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);
  void SendToIndexWindow();

  CWnd* m_indexWindow;
  int32_t m_thumbnailCrop;
  std::atomic<int32_t> m_frameIndex{0};
  CDib m_preview;
  int32_t m_holderStatus = 0;
  FilmFormatCode m_format{};
  int32_t m_frameCount = 0;
  std::vector<uint8_t> m_renewed;  // written by the worker only
  RunningDialog<CIndexScanProgressDlg> m_running{this};
};

class CPrescanProgressDlg : public CFocusGraphDlg {
public:
  CPrescanProgressDlg(CWnd* parent, int32_t frameIndex, int32_t x, int32_t y, int32_t pointFocus,
                      int32_t afterManualFocus);
  ~CPrescanProgressDlg() override;
  static CPrescanProgressDlg* Running();

  BOOL OnInitDialog() override;

  // The preview reload (32793) is sent at most this often while blocks
  // come, and once after the last.
  static constexpr DWORD kReloadIntervalMs = 100;

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void PrepareWorker() override;
  static UINT WorkerProc(LPVOID self);
  static UINT StoreProc(LPVOID self);
  template <typename Dialog>
  friend int32_t TVX_CDECL DialogCallback(int32_t, void*, intptr_t);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);

  // The preview's cache store and the main window's reload run on a thread
  // of the dialog's own: a store writes two bitmap files and a reload waits
  // for the user-interface thread, and the library's callback thread waits
  // for neither. The callback only asks; the store thread coalesces.
  enum class StoreRequest : int { kNone, kStore, kStoreNow, kDiscard };
  void RequestStore(StoreRequest request);
  void RunStores();
  // Stores a copy of the preview and has the main window reload it.
  bool StorePreviewAndReload();
  // The store's copy of the preview made (under the preview's lock).
  bool PrepareStoredBitmap();
  // Deletes the frame's preview cache and has the main window reload.
  void DiscardPreview();
  // The worker's last step: everything asked is done, the thread ended.
  void FinishStores();

  int32_t m_frameIndex;
  int32_t m_x, m_y, m_pointFocus, m_afterManualFocus;
  CDib m_preview;
  std::mutex m_previewLock;  // m_preview between the callback and the store thread
  CDib m_stored;             // the store thread's copy of the preview
  std::atomic<int32_t> m_lastFrameNumber{-1};
  std::atomic<int32_t> m_frameNumber{-1};
  FilmFormatCode m_format{};
  std::mutex m_storeLock;
  StoreRequest m_storeRequest = StoreRequest::kNone;
  bool m_storeStop = false;
  bool m_discarded = false;
  UniqueKernelHandle m_storeWake;
  std::unique_ptr<CWinThread> m_storeThread;
  RunningDialog<CPrescanProgressDlg> m_running{this};
};

class CFinalScanProgressDlg : public CFocusGraphDlg {
public:
  CFinalScanProgressDlg(CWnd* parent, CBatchEntry& entry, CImageData& image, int32_t scanMode,
                        int32_t pointFocus, int32_t afterManualFocus, int32_t x, int32_t y);
  ~CFinalScanProgressDlg() override;
  static CFinalScanProgressDlg* Running();

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

  SIZE GetOutputSize() const { return m_outputSize; }

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
  template <typename Dialog>
  friend int32_t TVX_CDECL DialogCallback(int32_t, void*, intptr_t);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);
  int32_t WaitForWriter();
  bool CreateImage();
  void MarkFrameMeasured();

  CBatchEntry& m_entry;
  CImageData& m_image;
  int32_t m_scanMode;
  int32_t m_pointFocus, m_afterManualFocus, m_x, m_y;
  int32_t m_rotation = 0, m_flipH = 0, m_flipV = 0;
  SIZE m_outputSize{};
  SIZE m_scannedSize{};  // before the frame's own rotation
  std::unique_ptr<CScanBlockQueue> m_queue;
  std::atomic<int32_t> m_memoryMessageShown{0};
  int32_t m_imageType = 0;
  float m_resolution = 0;
  RunningDialog<CFinalScanProgressDlg> m_running{this};
};
