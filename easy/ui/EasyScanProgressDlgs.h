// The easy-mode progress windows that scan: the index scan of the loaded
// film into thumbnails, the prescan of frames into their previews, and the
// final scan of one frame setting into an image record. Each runs its scan
// on its worker thread while it is shown modally; the scanner library calls
// back on its own threads, and the callback updates the window through
// synchronous sends (the user-interface thread keeps dispatching in its
// modal loop). Callbacks find their window through the running-window
// pointer of their kind.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Dib.h"
#include "EasyProgressDlg.h"
#include "FilmCodes.h"
#include "ScanBlockQueue.h"
#include "ScanProgressDlgs.h"
#include "TVXTypes.h"

class CFilmFrame;
class CFrameSetting;
class CImageData;

namespace easy {

// The frame table, the preview cache and the measured marks the scan
// windows work on: the easy-mode program's; another program that runs the
// same windows (the launcher) hands its own.
class CScanWindowFrames {
public:
  virtual ~CScanWindowFrames() = default;
  virtual int FrameCount(FilmFormatCode format);
  // Null outside the list.
  virtual ::CFilmFrame* Frame(FilmFormatCode format, int index);
  virtual int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber);
  virtual void SelectFrame(FilmFormatCode format, int index);
  // The frame's index, -1 when it could not be stored (the user was told).
  virtual int SavePrescan(FilmFormatCode format, int32_t frameNumber, const CDib& prescan);
  virtual void DeletePrescan(FilmFormatCode format, int32_t frameNumber);
  // The frame's exposure and focus marks after a scan with the setting.
  virtual void MarkMeasured(FilmFormatCode format, const CFrameSetting& setting);

  static CScanWindowFrames& EasyFrames();
};

// Commands to the program's main window (the wizard), which acts only on
// those it handles: sent, or posted for "CheckFilmColor".
void SendToMainWindow(UINT command);
void PostToMainWindow(UINT command);

class CIndexScanProgressDlg : public CEasyProgressDlg {
public:
  // The notification window receives "IndexScanProgress" (32789) after each
  // stored thumbnail; crop: the thumbnails are cut to the frame; bar: the
  // percent bar is shown.
  CIndexScanProgressDlg(CWnd* parent, CWnd* notifyWindow, int32_t crop, int32_t bar);
  ~CIndexScanProgressDlg() override;

  static CIndexScanProgressDlg* Running() { return RunningDialog<CIndexScanProgressDlg>::Get(); }
  // The running window's frame (0-based) of the last thumbnail; 0 without one.
  static int32_t GetCurrentFrameIndex();

  BOOL OnInitDialog() override;

  // The library's callback (library threads; any thread in tests).
  static int32_t TVX_CDECL Callback(int32_t abortFlag, void* record, intptr_t user);

  int32_t SizePairFlag() const { return m_sizePair; }
  // By frame index, 1 for each frame whose pictures the scan read anew and
  // stored in place of the old (read once the window has ended).
  const std::vector<uint8_t>& RenewedFrames() const { return m_renewed; }

protected:
  void OnShowWindow(BOOL show, UINT status);
  LRESULT OnResizeFrames(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);
  void Notify();

  CWnd* m_notifyWindow;
  int32_t m_crop;
  int32_t m_bar;
  std::atomic<int32_t> m_frameIndex{0};
  CDib m_thumbnail;
  CDib m_frameBitmap;
  int32_t m_frameBitmapPending = 1;
  int32_t m_holderStatus = 0;
  int32_t m_sizePair = 0;
  FilmFormatCode m_format{};
  std::atomic<int32_t> m_frameCount{0};
  std::vector<uint8_t> m_renewed;  // sized with the frame list, before the scan starts
  RunningDialog<CIndexScanProgressDlg> m_running{this};
};

class CPrescanProgressDlg : public CEasyProgressDlg {
public:
  // One frame of the current format, with the four prescan values (x, y,
  // point focus, focus region) handed to the scanner unchanged.
  CPrescanProgressDlg(CWnd* parent, int32_t frameIndex, int32_t x, int32_t y, int32_t pointFocus, int32_t region,
                      const ProgressWindowLook* look = nullptr, CScanWindowFrames* frames = nullptr);
  // Every frame of the list in order, with -1, -1, 0, 0.
  CPrescanProgressDlg(CWnd* parent, const std::vector<int32_t>& frames);
  ~CPrescanProgressDlg() override;

  static CPrescanProgressDlg* Running() { return RunningDialog<CPrescanProgressDlg>::Get(); }
  static int32_t TVX_CDECL Callback(int32_t abortFlag, void* record, intptr_t user);

  BOOL OnInitDialog() override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT OneFrameWorker(LPVOID self);
  static UINT ListWorker(LPVOID self);
  // Steps 1 to 4 of one frame; false when the frame was skipped before its
  // scan (list) or the worker is to stop (one frame).
  bool PrescanFrame(int32_t index, bool list);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);

  CScanWindowFrames& m_table;
  int32_t m_frameIndex;
  int32_t m_values[4];
  std::vector<int32_t> m_frames;
  CDib m_preview;
  FilmFormatCode m_format{};
  std::atomic<int32_t> m_frameNumber{-1};
  RunningDialog<CPrescanProgressDlg> m_running{this};
};

class CFinalScanProgressDlg : public CEasyProgressDlg {
public:
  static constexpr int32_t kQueueLimit = 5;

  // Scan mode 2 scans without the frame's orientation; the five values go
  // to the scanner's final scan unchanged.
  CFinalScanProgressDlg(CWnd* parent, CFrameSetting& setting, CImageData& image, int32_t scanMode,
                        const int32_t values[5], const ProgressWindowLook* look = nullptr,
                        CScanWindowFrames* frames = nullptr);
  ~CFinalScanProgressDlg() override;

  static CFinalScanProgressDlg* Running() { return RunningDialog<CFinalScanProgressDlg>::Get(); }
  static int32_t TVX_CDECL Callback(int32_t abortFlag, void* record, intptr_t user);

  // Tests put a queue of their own in place (null: the plain queue).
  using QueueFactory = std::function<std::unique_ptr<CScanBlockQueue>(CImageData* image)>;
  static void SetQueueFactory(QueueFactory factory);

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

  SIZE GetImageSize() const { return m_imageSize; }
  int32_t GetImageType() const { return m_imageType; }

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
  int32_t OnCallback(int32_t abortFlag, const TVXStatusRecord& record);
  // The image in memory, else in a temporary file; false when neither.
  bool CreateImage();
  void ShowMemoryMessageOnce();
  int32_t CancelRun();

  CScanWindowFrames& m_table;
  CFrameSetting& m_setting;
  CImageData& m_image;
  int32_t m_scanMode;
  int32_t m_values[5];
  int32_t m_rotation = 0, m_flipH = 0, m_flipV = 0;
  SIZE m_imageSize{};
  SIZE m_scannedSize{};
  int32_t m_imageType = 0;
  std::unique_ptr<CScanBlockQueue> m_queue;
  std::atomic<int32_t> m_memoryMessageShown{0};
  RunningDialog<CFinalScanProgressDlg> m_running{this};
};

}  // namespace easy
