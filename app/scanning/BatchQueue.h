// Final scans as a batch: the main window queues one entry per selected
// frame; ScanAndSaveBatch asks once for a file name and format, checks the
// names that will be written, disables the user interface, and for each
// entry runs the final scan, applies the remaining corrections, saves the
// image under its name and drops the entry. With the slide feeder one
// entry serves slide after slide. The dialogs (save, question, final scan,
// export) belong to the windows; they reach the queue through
// CBatchDialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CString.h"
#include "Correction.h"
#include "FrameSetting.h"
#include "ImageData.h"
#include "Preferences.h"

class CMainWindowLink;
class CScannerBase;

// One queued final scan: copies of the frame's setting (with tone tables
// the scanner applies), working correction, enhancement setting and the
// preferences of the moment it was queued.
class CBatchEntry {
public:
  CBatchEntry() = default;
  CBatchEntry(const CFrameSetting& setting, const CCorrection& correction, const CAutoEnhanceSetting& enhancement,
              const CPreferences& preferences, uint8_t optionByte);
  CBatchEntry(const CBatchEntry&) = default;
  CBatchEntry& operator=(const CBatchEntry&) = default;
  virtual ~CBatchEntry() = default;

  // Automatic enhancement on, 8-bit output and colour film: the scanner
  // gets identity tables and the corrections follow after the scan.
  bool UsesIdentityTables() const;
  void BuildToneTables(uint8_t optionByte);

  CFrameSetting m_setting;
  CCorrection m_correction;
  CAutoEnhanceSetting m_enhancement;
  CPreferences m_preferences;
};

// What the user chose in the save dialog.
struct BatchSaveChoice {
  CString path;       // without extension
  CString extension;  // of the chosen file type
  int32_t saveFormat = 0;
  int32_t startNumber = 1;
  BOOL addNumber = FALSE;
};

// The four steps the windows supply.
class CBatchDialogs {
public:
  virtual ~CBatchDialogs() = default;
  // The JPEG save dialog with the filter, start name, extension and save
  // format; false when cancelled.
  virtual bool RunSaveDialog(const CString& filter, const CString& startName, const CString& extension,
                             int32_t saveFormat, BatchSaveChoice& choice) = 0;
  // A question box (OK and Cancel); the button's id.
  virtual int Ask(const CString& text) = 0;
  // The final-scan progress dialog for the entry into the image; its result
  // (IDOK when scanned).
  virtual int RunFinalScan(CBatchEntry& entry, CImageData& image) = 0;
  // The export progress dialog saving the image; IDOK when saved.
  virtual int RunExport(const CString& path, CImageData& image) = 0;
  // A message of the string table.
  virtual void ShowMessage(UINT textId) = 0;
  // The export host's Save-As filter for the host type (16: 8-bit scans,
  // 18: 16-bit), the current extension first; a search pattern, when
  // given, is where the host looks for its plug-ins from now on.
  virtual CString BuildSaveFilter(const char* searchPattern, const char* currentExtension, int32_t hostType) = 0;
};

class CBatchQueue {
public:
  CBatchQueue() = default;
  virtual ~CBatchQueue() = default;
  CBatchQueue(const CBatchQueue&) = delete;
  CBatchQueue& operator=(const CBatchQueue&) = delete;

  std::vector<std::unique_ptr<CBatchEntry>> m_entries;
  CBatchEntry m_work;
  CImageData m_image;
  int32_t m_dropWords[2] = {0, 0};
  int32_t m_scannedCount = 0;
  int32_t m_uiDisabled = 0;
  int32_t m_lastCancelled = 0;
};

void CreateBatchQueue();
void DeleteBatchQueue();
CBatchQueue* GetBatchQueue();
// The windows' steps (with the export host behind them) and the main
// window's link; tests put recorders in.
void SetBatchDialogs(CBatchDialogs* dialogs);
void SetBatchMainWindow(CMainWindowLink* window);

int AddBatchEntryForFrame(int frameIndex, const CPreferences& preferences);
void ClearBatchQueue();
int GetBatchEntryCount();
BOOL HasBatchEntry();
CBatchEntry* PeekFirstBatchEntry();
void StoreFirstBatchEntry(const CBatchEntry& entry);
CImageData& GetBatchOutputImage();
void DropFirstBatchEntry(BOOL force);
BOOL WasLastBatchCancelled();
int ScanFirstBatchEntry();
void PostProcessBatchImage();
int ScanAndSaveBatch();
int RunBatchWithUiDisabled(const char* baseName, const char* extension, int32_t saveFormat, BOOL numbering);

// Naming: "%s%4.4d.%s", or "%s.%s" unnumbered; "tif" for 16-bit images.
CString BatchFileName(const char* basePath, int number, bool numbered, const char* extension, bool sixteenBits);
// The extension a scan at these bits is written with.
CString BatchWrittenExtension(const char* chosen, int32_t bitsPerChannel);
int RunBatchSaveDialog(CScannerBase& scanner, CString& path, CString& extension, int32_t& saveFormat);
int ConfirmOverwrite(const char* path, const char* extension);
// The names numbered from the scanner's next number, one per entry.
int ConfirmOverwriteNumbered(CScannerBase& scanner, const char* path, const char* extension, int count);
