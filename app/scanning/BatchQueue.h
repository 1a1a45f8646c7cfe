// Final scans as a batch: the main window queues one entry per selected
// frame; ScanAndSaveBatch asks once for a file name and format, checks the
// names that will be written, disables the user interface, and for each
// entry runs the final scan, applies the remaining corrections, saves the
// image under its name and drops the entry. With the slide feeder one
// entry serves slide after slide. The dialogs (save, question, final scan,
// export) belong to the windows; they reach the queue through
// CBatchDialogs.
//
// The easy-mode program runs the same queue: what differs between the
// programs (where their preference blocks keep the words the queue reads,
// their global block, their frame table and its lock) is a BatchProgram
// handed to CreateBatchQueue.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CString.h"
#include "Correction.h"
#include "FrameSetting.h"
#include "FilmCodes.h"
#include "ImageData.h"
#include "Preferences.h"
#include "ScanParams.h"

class CFilmFrame;
class CMainWindowLink;
class CScannerBase;

// One queued final scan: copies of the frame's setting (with tone tables
// the scanner applies), working correction, enhancement setting and the
// preferences of the moment it was queued.
class CBatchEntry {
public:
  CBatchEntry() = default;
  // The preferences copy keeps the given block's layout; `words` is where
  // that layout keeps the colour depth and the post-scan correction.
  CBatchEntry(const CFrameSetting& setting, const CCorrection& correction, const CAutoEnhanceSetting& enhancement,
              const CPreferences& preferences, uint8_t optionByte,
              const ScanOptionWords& words = MainScanOptionWords());
  CBatchEntry(const CBatchEntry&) = default;
  CBatchEntry& operator=(const CBatchEntry&) = default;
  virtual ~CBatchEntry() = default;

  // Post-scan correction on (the main program's automatic enhancement),
  // 8-bit output and colour film: the scanner gets identity tables and the
  // corrections follow after the scan.
  bool UsesIdentityTables() const;
  void BuildToneTables(uint8_t optionByte);

  CFrameSetting m_setting;
  CCorrection m_correction;
  CAutoEnhanceSetting m_enhancement;
  CPreferences m_preferences;
  const ScanOptionWords* m_words = &MainScanOptionWords();
};

// A program's frame table as the queue reads it. The queue reads it only
// inside Locked, which runs the reads under the program's lock (the main
// program's table has a recursive lock; the easy-mode program's, reached
// from one thread at a time, has none).
class CBatchFrameSource {
public:
  virtual ~CBatchFrameSource() = default;
  virtual void Locked(const std::function<void()>& reads) { reads(); }
  virtual int FrameCount(FilmFormatCode format) = 0;
  // Index 0 to FrameCount - 1.
  virtual CFilmFrame& FrameAt(FilmFormatCode format, int index) = 0;
  // -1 when no frame of the format has the number.
  virtual int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) = 0;
};

// What the queue takes of the program that runs it.
struct BatchProgram {
  const ScanOptionWords* words;     // where its blocks keep colour depth and post-scan correction
  CPreferences& (*preferences)();  // its global block, which each scan runs with
  CBatchFrameSource* frames;
};
const BatchProgram& MainBatchProgram();

// The progress dialogs a run goes through.
class CBatchProgressDialogs {
public:
  virtual ~CBatchProgressDialogs() = default;
  // The final-scan progress dialog for the entry into the image; its result
  // (IDOK when scanned).
  virtual int RunFinalScan(CBatchEntry& entry, CImageData& image) = 0;
  // The export progress dialog saving the image; IDOK when saved,
  // kExportNoFile when it failed for want of a file (told "File could not
  // be created."), another value when it stopped otherwise (a cancel, a
  // full disk).
  virtual int RunExport(const CString& path, CImageData& image) = 0;
};

// RunExport's result for an export that made no file: no plug-in takes the
// path's type, or no file can be made where it points. The image it was
// given is still whole. No dialog ends with it (IDOK, IDCANCEL, or -1 when
// the dialog could not be made).
inline constexpr int kExportNoFile = -2;
// RunExport's result from its dialog's and whether the export failed for
// want of a file (the export host's kExportErrorFile).
int ExportDialogResult(int dialogResult, bool madeNoFile);

// What the user chose in the save dialog.
struct BatchSaveChoice {
  CString path;       // without extension
  CString extension;  // of the chosen file type
  int32_t saveFormat = 0;
  int32_t startNumber = 1;
  BOOL addNumber = FALSE;
};

// The main window's batch: the progress dialogs and four steps more.
class CBatchDialogs : public CBatchProgressDialogs {
public:
  // The JPEG save dialog with the filter, start name, extension and save
  // format; false when cancelled.
  virtual bool RunSaveDialog(const CString& filter, const CString& startName, const CString& extension,
                             int32_t saveFormat, BatchSaveChoice& choice) = 0;
  // A question box (OK and Cancel); the button's id.
  virtual int Ask(const CString& text) = 0;
  // A message of the string table.
  virtual void ShowMessage(UINT textId) = 0;
  // The export host's Save-As filter for the host type (16: 8-bit scans,
  // 18: 16-bit), the current extension first; a search pattern, when
  // given, is where the host looks for its plug-ins from now on.
  virtual CString BuildSaveFilter(const char* searchPattern, const char* currentExtension, int32_t hostType) = 0;
};

class CBatchQueue {
public:
  explicit CBatchQueue(const BatchProgram& program = MainBatchProgram()) : m_program(program) {}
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
  // The output image's pixels are freed after each saved item.
  int32_t m_releaseImage = 1;
  BatchProgram m_program;
};

// Makes the queue for the program when there is none.
void CreateBatchQueue(const BatchProgram& program = MainBatchProgram());
void DeleteBatchQueue();
CBatchQueue* GetBatchQueue();
// The windows' steps (with the export host behind them) and the main
// window's link; tests put recorders in.
void SetBatchDialogs(CBatchDialogs* dialogs);
// The steps installed now (null when none, or only progress dialogs).
CBatchDialogs* GetBatchDialogs();
// A program without the main window's save steps gives only the progress
// dialogs.
void SetBatchProgressDialogs(CBatchProgressDialogs* dialogs);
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
// The batch a custom wizard runs: numbered names that exist are passed
// over for the next free number, as no one was asked about them.
int RunBatchWithUiDisabled(const char* baseName, const char* extension, int32_t saveFormat, BOOL numbering);

// The loop of a run: scans the first entry, finishes the image, names it
// (`name` gets the entry just scanned and whether the image has 16 bits a
// sample; false stops the run), saves it at the quality through the export
// dialog and drops the entry, until the queue is empty (1) or a scan, name
// or save fails (0, the rest still queued).
//
// When an export fails because it made no file (a read-only folder, a
// folder that is gone, a file where the folder should be, a type no
// plug-in takes) the scanned image is still held: `anotherPlace`, when
// given, is asked for another path (and save format) for it, and the same
// image is saved there without scanning again; false from it stops the run
// as before.
using BatchAnotherPlace = std::function<bool(bool sixteenBits, CString& path, int32_t& quality)>;
int RunBatchEntries(int32_t quality, const std::function<bool(const CBatchEntry&, bool, CString&)>& name,
                    const BatchAnotherPlace& anotherPlace = {});
// The main window told that a batch starts, and that it ended with the
// result (the last-run-cancelled flag set from it).
void BeginBatchWithUiDisabled();
void EndBatchWithUiDisabled(int result);

// Naming: "%s%4.4d.%s", or "%s.%s" unnumbered; "tif" for 16-bit images.
CString BatchFileName(const char* basePath, int number, bool numbered, const char* extension, bool sixteenBits);
// The extension a scan at these bits is written with.
CString BatchWrittenExtension(const char* chosen, int32_t bitsPerChannel);
int RunBatchSaveDialog(CScannerBase& scanner, CString& path, CString& extension, int32_t& saveFormat);
int ConfirmOverwrite(const char* path, const char* extension);
// The names numbered from the scanner's next number, one per entry.
int ConfirmOverwriteNumbered(CScannerBase& scanner, const char* path, const char* extension, int count);
