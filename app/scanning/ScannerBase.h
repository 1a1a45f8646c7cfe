// The abstract scanner object: the operations every part of the program
// asks of the scanner (state, holder, film transport, scans, focus, the
// geometry and capability questions, the scanner type), in a fixed order,
// and the save-file naming state of the scanned images. CScanner is the one
// implementation; the other programs of the suite vary it by subclassing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CObject.h"
#include "CString.h"
#include "FilmCodes.h"
#include "ScanParams.h"
#include "TVXLib.h"

class CDib;
class CFrameSetting;
class CScanArea;

// The pixels of a bottom-up bitmap (8 bits grey or 24 bits B, G, R per
// pixel), as the frame-border search reads them.
struct BitmapView {
  const uint8_t* bits;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t rowBytes;
};

class CScannerBase : public CObject {
public:
  CScannerBase() = default;
  CScannerBase(const CScannerBase&) = delete;
  CScannerBase& operator=(const CScannerBase&) = delete;

  // The operations in their fixed order (the framework's class query and
  // serialisation, which this framework does not have, stood first).
  ~CScannerBase() override = default;
  virtual int32_t GetState() = 0;
  virtual CString GetScannerName() = 0;
  virtual int32_t GetTargetId() = 0;
  virtual CString GetRevisionText() = 0;
  virtual void NoOperation() = 0;
  virtual BOOL DefaultFalse() { return FALSE; }
  // The holder's frame count into *count; TRUE.
  virtual BOOL QueryHolderFrameCount(int32_t* count);
  virtual int32_t GetHolderFrameCount() = 0;
  virtual int32_t GetHolderStatus() = 0;
  virtual int32_t WaitWhileBusy(BOOL wait) = 0;
  virtual int32_t QueryState() = 0;
  virtual BOOL IsHolderChanged() = 0;
  virtual BOOL RewindFilm(TVXActionCallback callback) = 0;
  virtual int32_t EjectHolder() = 0;
  virtual BOOL IsAvailable() { return TRUE; }
  virtual BOOL CheckReady() = 0;
  virtual BOOL SetScanAreaFromFrame(const CFrameSetting& frame) = 0;
  virtual BOOL IndexScan(CFrameSetting& frame, TVXActionCallback callback, BOOL pair2) = 0;
  virtual BOOL CanIndexScan() = 0;
  // One frame prescanned with the caller's callback, which copies the
  // delivered blocks into `scanned`; then the whole of `scanned` is copied
  // into `bitmap` at the bit depth `bitmap` has (its source's when it has
  // none). FALSE when the scan or the copy fails.
  virtual BOOL IndexScanSingleFrame(CFrameSetting& frame, const CDib& scanned, CDib& bitmap,
                                    TVXActionCallback callback) = 0;
  virtual BOOL RefreshStateAndReturn() = 0;
  virtual BOOL Prescan(CFrameSetting& frame, const ScanFocusRequest& focus,
                       TVXActionCallback callback) = 0;
  virtual BOOL SetScanMode(int32_t mode) = 0;
  virtual BOOL FinalScan(CFrameSetting& frame, const ScanFocusRequest& focus,
                         TVXActionCallback callback) = 0;
  virtual BOOL ManualFocus(const CFrameSetting& frame, int32_t x, int32_t y,
                           TVXActionCallback callback, intptr_t userValue) = 0;
  virtual BOOL MoveOpticsToLockPosition() = 0;
  virtual void IgnoreValue(int32_t) = 0;
  virtual void IgnoreValue2(int32_t) = 0;
  virtual BOOL RefreshStateQuiet() { return TRUE; }
  virtual BOOL AlwaysTrue() { return TRUE; }
  // The source resampled (bicubic) into a new 24-bit destination of the
  // size; FALSE for an invalid source. The base converts nothing.
  virtual BOOL ConvertBitmapRect(const CDib&, CDib&, SIZE) { return FALSE; }
  // The source reduced by block averaging into a new 24-bit destination of
  // the destination's current size; FALSE for an invalid source. The base
  // converts nothing.
  virtual BOOL ConvertDibRect(const CDib&, CDib&) { return FALSE; }
  virtual int32_t GetPreviewGeometry(FilmFormatCode format, CScanArea& area) = 0;
  virtual int32_t GetBitsPerChannel() { return 8; }
  virtual BOOL DefaultFalse37() { return FALSE; }
  virtual BOOL CheckIccProfile(const char* path) = 0;
  virtual int16_t ComputeFrameGeometry(CFrameSetting& frame) = 0;
  virtual void ComputeOutputGeometry(CFrameSetting& frame) = 0;
  virtual void ComputePreviewGeometry(CFrameSetting& frame) = 0;
  // Sizes as the upright image shows them: cx across, cy down.
  virtual SIZE GetThumbnailSize(FilmFormatCode format) = 0;
  virtual SIZE GetMaxImageSizeC(FilmFormatCode format) = 0;
  virtual SIZE GetMaxImageSizeB(FilmFormatCode format) = 0;
  virtual int32_t GetMaxResolution(FilmFormatCode format) = 0;
  virtual SIZE GetMaxImageSizeScaled(FilmFormatCode format, BOOL halve) = 0;
  virtual SIZE GetRecordSizePair(const CFrameSetting& frame) = 0;
  virtual SIZE HalvePair(SIZE pair) = 0;
  virtual void ComputeAreaGeometry(CFrameSetting& frame) = 0;
  virtual BOOL DetectCropArea(const CFrameSetting& frame, const BitmapView& bitmap, RECT* crop,
                              BOOL zoomed) = 0;
  virtual BOOL IsAutoExposureActive(const CFrameSetting& frame) = 0;
  virtual BOOL FormatHasFrameStrip(FilmFormatCode format) = 0;
  virtual BOOL CurrentFormatHasFrameStrip() = 0;
  virtual BOOL CurrentFormatHasFrameList() = 0;
  virtual FilmTypeCode GetDetectedFilmType(BOOL /*refresh*/) { return kFilmMonoPositive; }
  virtual uint32_t GetScannerType() = 0;

  // The frame's film type ("Auto" as detected) is "CNeg", "CPos" or "CExt";
  // "CNeg" or "MNeg".
  BOOL IsColorFilm(const CFrameSetting& frame);
  BOOL IsNegativeFilm(const CFrameSetting& frame);

  // The model's format slots (ModelCapabilities.h). A slot or position
  // outside the tables reads "N/A " and id 0.
  static FilmFormatCode GetSlotFormatCode(int slot);
  static int32_t GetSlotFilmTypeId(int slot, int position);
  static FilmTypeCode GetSlotFilmTypeCode(int slot, int position);
  // The first of the model's film-type-count positions that holds the type
  // (the slot's default id), 0 when none does.
  static int FindFilmTypePosition(int slot, FilmTypeCode type);
  static int GetDefaultFilmTypePosition(int slot);
  // A preview value of the current scanner's model at full resolution: twice
  // the value on the high-resolution models (the odd previews' halves 337
  // and 487, and 295, 445 and 607 on model 8, come back whole).
  static int32_t DoubleForHighResModel(int32_t value);

  // The naming state of saved images.
  const CString& GetSaveFolder() const { return m_saveFolder; }
  void SetSaveFolder(const char* folder) { m_saveFolder = folder; }
  const CString& GetSaveBaseName() const { return m_saveBaseName; }
  void SetSaveBaseName(const char* name) { m_saveBaseName = name; }
  const CString& GetSaveExtension() const { return m_saveExtension; }
  void SetSaveExtension(const char* extension) { m_saveExtension = extension; }
  const CString& GetUserSettingsPath() const { return m_userSettingsPath; }
  void SetUserSettingsPath(const char* path) { m_userSettingsPath = path; }
  int32_t GetNextFileNumber() const { return m_nextFileNumber; }
  void SetNextFileNumber(int32_t number) { m_nextFileNumber = number; }
  BOOL GetAddNumber() const { return m_addNumber; }
  void SetAddNumber(BOOL add) { m_addNumber = add; }
  // Whether state refreshes go through RefreshStateQuiet (on from
  // construction); the main window turns it off while it reloads its
  // settings and caches, and before its rewind on closing.
  void SetStateRefresh(BOOL on) { m_refreshThroughSlot = on; }
  BOOL IsStateRefreshOn() const { return m_refreshThroughSlot; }

protected:
  // State refreshes go through RefreshStateQuiet.
  BOOL m_refreshThroughSlot = TRUE;

private:
  int32_t m_nextFileNumber = 1;
  BOOL m_addNumber = FALSE;
  CString m_saveFolder;
  CString m_saveBaseName;
  CString m_saveExtension;
  CString m_userSettingsPath;
};

// A preview value of the current scanner's model at half resolution: the
// value halved on the high-resolution models 8, 11, 12 and 13.
int32_t HalveForHighResModel(int32_t value);
