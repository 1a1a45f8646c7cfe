// The program's scanner object: one per opened scanner. Every device
// operation of the program goes through it: state queries, holder eject,
// film rewind, optics lock, set-up, index scans, prescans, final scans and
// focus runs, each through the scanner library's TVXAction and TVXGetState.
//
// Scans, focus runs, rewinding and set-up run on a progress dialog's worker
// thread; opening, the holder eject and the main window's state queries on
// the user-interface thread. While an action runs the busy flag is set, and
// the timer-driven state queries answer from the last state record instead
// of asking the library.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ScanGeometryHost.h"
#include "ScannerBase.h"

struct BorderSearchPlane;

class CScanner;

// Runs when an action answers 45 (the scanner needs setting up), on the
// thread of the action; the program puts its "Setting up" progress dialog
// here. The action still reports 45.
class CScannerSetUpHandler {
public:
  virtual ~CScannerSetUpHandler() = default;
  virtual void RunSetUp(CScanner& scanner) = 0;
};
// Installs a handler (not owned); null puts back the default, which waits
// for the set-up on the calling thread (CScanner::WaitUntilSetUp).
void SetScannerSetUpHandler(CScannerSetUpHandler* handler);

// The pauses and limits of the scanner object's waits. Every wait is
// bounded: a scanner that stays busy or never finishes setting up gives the
// program back its last answer. After an action that the scanner answered
// busy, the waits ask once until a state read finds it no longer busy.
struct ScannerTiming {
  DWORD pollPauseMs = 1000;        // between state queries while busy or setting up
  DWORD pollLimitMs = 300000;      // how long those waits go on at most
  DWORD ejectRetryPauseMs = 200;   // between eject attempts while the scanner is busy
  DWORD ejectRetryLimitMs = 30000;
};

class CScanner : public CScannerBase {
public:
  // Opens the scanner (TVXNewScanner with the program's host callbacks).
  // A scanner still setting itself up (33) is asked again, its windows
  // served meanwhile (the start-up window says "Setting up"), until it
  // answers otherwise or the poll limit has passed.
  // Codes 11, 36, 41, 42 and 50 offer a retry (the start-up box with OK and
  // Cancel); Cancel, or any other code after its box, throws
  // CUserException. Then reads the scan functions and the state.
  CScanner(int16_t index, const TVXScannerInfo& info);
  // The same with the program's own list of opening failures that offer a
  // retry.
  CScanner(int16_t index, const TVXScannerInfo& info, const int32_t* retryCodes, int retryCodeCount);
  // Closes the scanner (TVXDeleteScanner) and stops answering the scan
  // areas' geometry questions.
  ~CScanner() override;

  // This scanner answers the scan areas' geometry questions
  // (CScanGeometryHost) from now on.
  void InstallGeometryHost();

  void SetTiming(const ScannerTiming& timing) { m_timing = timing; }

  // The library's result of TVXAction, with the busy flag set around it
  // (34 without the library while the scanner, busy at the last action,
  // still reads busy);
  // result 45 runs the set-up handler first. An exception of the action's
  // callback never reaches the library: the callback answers 8 instead and
  // the exception is thrown again here once the action has ended.
  int32_t RunAction(const TVXActionRecord& action);
  // A fresh state record (through RefreshStateQuiet); returns 1.
  int32_t RefreshState();
  // The set-up readiness wait: action 0 (its failure shown and returned),
  // then the state until it is neither 33 nor 34; the last result.
  int32_t WaitUntilSetUp();
  // The state line of one progress callback (FormatScannerStatusText for
  // the current film format).
  CString GetStatusText(const TVXStatusRecord& record, int32_t actionCode);
  // The last state record.
  TVXStateRecord GetStateRecord() const;
  bool IsBusy() const { return m_busy.load(); }
  int16_t GetIndex() const { return m_index; }
  int32_t GetScanFunctions() const { return m_scanFunctions; }

  // Scan parameters (ScanParams.h) for this scanner now.
  ScanParamContext MakeScanContext();
  TVXImageAbility GetImageAbility(int32_t filmFormatBit);
  int32_t GetCurrentFormatBit();
  static int32_t GetFilmTypeConstant(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
  int32_t GetCurrentFilmTypeConstant();
  FilmTypeCode GetEffectiveFilmType();
  BOOL IsAutoFocusAtScan();
  POINT PreviewPointToDevice(int32_t x, int32_t y, const CFrameSetting& frame);

  int32_t GetState() override;
  CString GetScannerName() override;
  int32_t GetTargetId() override;
  CString GetRevisionText() override;
  void NoOperation() override {}
  int32_t GetHolderFrameCount() override;
  int32_t GetHolderStatus() override;
  int32_t WaitWhileBusy(BOOL wait) override;
  int32_t QueryState() override;
  BOOL IsHolderChanged() override;
  BOOL RewindFilm(TVXActionCallback callback) override;
  // Eject; while the scanner answers busy (34) it is asked again every
  // 200 ms for up to 30 s before the busy message is shown once (once only
  // when the action before already found it busy). The last result.
  int32_t EjectHolder() override;
  BOOL CheckReady() override;
  BOOL SetScanAreaFromFrame(const CFrameSetting& frame) override;
  BOOL IndexScan(CFrameSetting& frame, TVXActionCallback callback, BOOL pair2) override;
  BOOL CanIndexScan() override { return TRUE; }
  BOOL IndexScanSingleFrame(CFrameSetting& frame, const CDib& scanned, CDib& bitmap,
                            TVXActionCallback callback) override;
  BOOL RefreshStateAndReturn() override;
  // The holder must be the slide feeder exactly when the slide feeder is the
  // current format (else the code-9 box and nothing scanned).
  BOOL Prescan(CFrameSetting& frame, const ScanFocusRequest& focus, TVXActionCallback callback) override;
  BOOL SetScanMode(int32_t mode) override;
  // The holder check of Prescan; outside a batch the frame's scan origin is
  // computed first. A memory exception shows "Insufficient memory.".
  BOOL FinalScan(CFrameSetting& frame, const ScanFocusRequest& focus, TVXActionCallback callback) override;
  BOOL ManualFocus(const CFrameSetting& frame, int32_t x, int32_t y, TVXActionCallback callback,
                   intptr_t userValue) override;
  BOOL MoveOpticsToLockPosition() override;
  void IgnoreValue(int32_t) override {}
  void IgnoreValue2(int32_t) override {}
  BOOL RefreshStateQuiet() override;
  BOOL ConvertBitmapRect(const CDib& source, CDib& destination, SIZE size) override;
  BOOL ConvertDibRect(const CDib& source, CDib& destination) override;
  int32_t GetPreviewGeometry(FilmFormatCode format, CScanArea& area) override;
  int32_t GetBitsPerChannel() override;
  BOOL CheckIccProfile(const char* path) override;
  int16_t ComputeFrameGeometry(CFrameSetting& frame) override;
  void ComputeOutputGeometry(CFrameSetting& frame) override;
  void ComputePreviewGeometry(CFrameSetting& frame) override;
  SIZE GetThumbnailSize(FilmFormatCode format) override;
  SIZE GetMaxImageSizeC(FilmFormatCode format) override;
  SIZE GetMaxImageSizeB(FilmFormatCode format) override;
  int32_t GetMaxResolution(FilmFormatCode format) override;
  SIZE GetMaxImageSizeScaled(FilmFormatCode format, BOOL halve) override;
  SIZE GetRecordSizePair(const CFrameSetting& frame) override;
  SIZE HalvePair(SIZE pair) override;
  void ComputeAreaGeometry(CFrameSetting& frame) override;
  BOOL DetectCropArea(const CFrameSetting& frame, const BitmapView& bitmap, RECT* crop,
                      BOOL zoomed) override;
  // The red, green and blue planes (offset, x step, line step) of a
  // bottom-up bitmap, read from its top row: a 24-bit pixel is blue, green,
  // red; a grey (8-bit) pixel is one byte that all three planes read. False,
  // the descriptors untouched, for any other depth.
  static BOOL GetTableDescriptors(const BitmapView& bitmap, BorderSearchPlane planes[3]);
  BOOL IsAutoExposureActive(const CFrameSetting& frame) override;
  BOOL FormatHasFrameStrip(FilmFormatCode format) override;
  BOOL CurrentFormatHasFrameStrip() override;
  BOOL CurrentFormatHasFrameList() override;
  FilmTypeCode GetDetectedFilmType(BOOL refresh) override;
  uint32_t GetScannerType() override;

protected:
  // Where the programs of the suite differ; the main program's answers here.
  // What the scan parameter blocks take of the program's preferences.
  virtual ScanOptions GetScanOptions();
  // Previews are held at half size.
  virtual bool IsHalfSizePreview();
  // Pixels per inch of a whole-frame preview of the format; 0 keeps the
  // scan area's own.
  virtual uint16_t PreviewInputResolution(FilmFormatCode format);
  // A preview value to half size and back for this scanner's model.
  virtual int32_t HalveForModel(int32_t value);
  virtual int32_t DoubleForModel(int32_t value);
  // A fresh scan area measures its exposure over the whole crop.
  virtual bool MeasuresWholeCrop() { return false; }

  // A wait (WaitWhileBusy with the wait flag) whose first answer is 45
  // (set-up needed) runs the set-up handler before it polls.
  bool m_setUpBeforeWaiting = false;

private:
  // Answers the scan areas for this scanner.
  class CGeometryHost : public CScanGeometryHost {
  public:
    explicit CGeometryHost(CScanner& scanner) : m_scanner(scanner) {}
    uint32_t GetScannerType() override;
    void GetPreviewGeometry(FilmFormatCode format, CScanArea& area) override;
    int16_t ComputeFrameGeometry(CFrameSetting& frame) override;
    void ComputeOutputGeometry(CFrameSetting& frame) override;
    void ComputePreviewGeometry(CFrameSetting& frame) override;
    FilmTypeCode GetDetectedFilmType() override;
    bool IsZoomPreviewEnabled() override;
    bool MeasuresWholeCrop() override { return m_scanner.MeasuresWholeCrop(); }

  private:
    CScanner& m_scanner;
  };

  // TVXGetState with the stored record and this selector (-1: the stored
  // selector word as it is); the record is kept unless the query found an
  // action running.
  int32_t Query(int32_t selector);
  // The action's result, its failure shown; TRUE on 0.
  BOOL Report(int32_t result);
  // A scan action's result: as Report, but a film or holder change that
  // ended the scan (the holder pulled while it was read) is told with the
  // holder message, since the scan it cut short is lost.
  BOOL ReportScan(int32_t result);
  BOOL HolderMatchesFormat();

  int32_t m_scanMode = 0;
  mutable std::mutex m_stateLock;  // the state record is written by more than one thread
  TVXStateRecord m_state{};
  TVXScannerInfo m_info{};
  int32_t m_scanFunctions = 0;
  std::atomic<bool> m_busy{false};
  // The last action ended with the scanner busy (34) and no state read
  // since has found it otherwise: a scanner that answers busy to every
  // command after a fault is asked once by each wait, not polled for
  // minutes on the thread that waits (the user-interface thread after a
  // failed scan, and the window's close).
  std::atomic<bool> m_answeredBusy{false};
  // The action whose progress line a prescan's status shows: the index
  // scan's while IndexScanSingleFrame scans a strip or cartridge frame.
  std::atomic<int32_t> m_prescanTextAction{TVX_ACTION_PRESCAN};
  int16_t m_index;
  TVXHostCallbacks m_host;
  ScannerTiming m_timing;
  CGeometryHost m_geometryHost{*this};
};
