#include "BatchQueue.h"

#include <algorithm>

#include "CWinApp.h"
#include "CorrectionEngine.h"
#include "EnhanceBridge.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "MappedBuffer.h"
#include "MainWindowLink.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScanBlockQueue.h"
#include "ScanningStrings.h"
#include "ToneEngine.h"

namespace {

constexpr int kFileNumberCount = 10000;  // four digits, 0000 after 9999
constexpr char kSixteenBitExtension[] = "tif";
constexpr int32_t kFilterType8 = 16;
constexpr int32_t kFilterType16 = 18;
constexpr uint8_t kDefaultPivot = 128;

std::unique_ptr<CBatchQueue> g_queue;
CBatchDialogs* g_dialogs = nullptr;
CBatchProgressDialogs* g_progress = nullptr;
CMainWindowLink* g_mainWindow = nullptr;

CBatchQueue& Queue() {
  if (!g_queue) CreateBatchQueue();
  return *g_queue;
}

void SendToMainWindow(UINT command) {
  if (g_mainWindow) g_mainWindow->SendCommand(command);
}

// The main program's frame table, under its recursive lock.
class MainFrameSource : public CBatchFrameSource {
public:
  void Locked(const std::function<void()>& reads) override {
    FilmHolderLock lock;
    reads();
  }
  int FrameCount(FilmFormatCode format) override { return GetFrameCount(format); }
  CFilmFrame& FrameAt(FilmFormatCode format, int index) override { return *GetFilmFrame(format, index); }
  int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) override {
    return FindFrameIndexByNumber(format, frameNumber);
  }
};

MainFrameSource g_mainFrames;

CPreferences& MainGlobalPreferences() { return GetPreferences(); }

const BatchProgram kMainProgram = {&MainScanOptionWords(), MainGlobalPreferences, &g_mainFrames};

bool PostScanCorrection(const CPreferences& block, const ScanOptionWords& words) {
  return ReadScanOptions(block, words).postScanCorrection != 0;
}

int NextNumber(int number) { return (number + 1) % kFileNumberCount; }

}  // namespace

// ---- Entries ---------------------------------------------------------------

const BatchProgram& MainBatchProgram() { return kMainProgram; }

CBatchEntry::CBatchEntry(const CFrameSetting& setting, const CCorrection& correction,
                         const CAutoEnhanceSetting& enhancement, const CPreferences& preferences, uint8_t optionByte,
                         const ScanOptionWords& words)
    : m_setting(setting),
      m_correction(correction),
      m_enhancement(enhancement),
      m_preferences(preferences.Layout()),
      m_words(&words) {
  m_preferences.CopyFrom(preferences);
  BuildToneTables(optionByte);
}

bool CBatchEntry::UsesIdentityTables() const {
  const ScanOptions options = ReadScanOptions(m_preferences, *m_words);
  return options.postScanCorrection != 0 && options.colourDepth == 0 && IsColorFilm(GetCurrentFilmType());
}

void CBatchEntry::BuildToneTables(uint8_t optionByte) {
  if (UsesIdentityTables()) {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) m_setting.ToneTable(c)[i] = uint8_t(i);
    m_setting.m_identityTables = 0;
    return;
  }
  const bool colour = IsColorFilm(GetCurrentFilmType());
  ToneLut lut;
  BuildCorrectionLut(colour, lut, optionByte, m_correction);
  // The scanner applies only the three tables (a monochrome scan its first
  // one). The main program and the launcher fold a monochrome film's colour
  // tables into its master curve, as a grey image is corrected after a
  // scan; the folded curve then goes to the scanner as each table, or the
  // correction (a correction Job, the automatic settings) would never reach
  // the saved grey picture. The easy-mode program composes the master curve
  // into the three tables for every film.
  if (colour || m_words->style == ScanParamStyle::Easy) {
    lut.ComposeMaster(false);
  } else {
    lut.FoldToGray();
    for (int c = 0; c < 3; ++c) std::copy(lut.table[kToneMaster], lut.table[kToneMaster] + 256, lut.table[c]);
  }
  lut.Clamp();
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) m_setting.ToneTable(c)[i] = uint8_t(lut.table[c][i]);
}

// ---- The queue -------------------------------------------------------------

void CreateBatchQueue(const BatchProgram& program) {
  if (!g_queue) g_queue = std::make_unique<CBatchQueue>(program);
}
void DeleteBatchQueue() { g_queue.reset(); }
CBatchQueue* GetBatchQueue() { return g_queue.get(); }
void SetBatchDialogs(CBatchDialogs* dialogs) {
  g_dialogs = dialogs;
  g_progress = dialogs;
}
CBatchDialogs* GetBatchDialogs() { return g_dialogs; }
void SetBatchProgressDialogs(CBatchProgressDialogs* dialogs) {
  g_dialogs = nullptr;
  g_progress = dialogs;
}
void SetBatchMainWindow(CMainWindowLink* window) { g_mainWindow = window; }

int AddBatchEntryForFrame(int frameIndex, const CPreferences& preferences) {
  if (frameIndex < 0) return 0;
  CBatchQueue& q = Queue();
  CBatchFrameSource& frames = *q.m_program.frames;
  int added = 0;
  frames.Locked([&] {
    const FilmFormatCode format = GetCurrentFilmFormat();
    if (frameIndex >= frames.FrameCount(format)) return;
    const CFilmFrame& frame = frames.FrameAt(format, frameIndex);
    q.m_entries.push_back(std::make_unique<CBatchEntry>(frame.GetFrameSetting(), frame.GetCorrection(),
                                                        frame.GetEnhancement(), preferences,
                                                        frame.GetMeanLuminance(), *q.m_program.words));
    added = 1;
  });
  return added;
}

void ClearBatchQueue() {
  Queue().m_entries.clear();
  Queue().m_lastCancelled = 0;
}

int GetBatchEntryCount() { return int(Queue().m_entries.size()); }

BOOL HasBatchEntry() {
  CBatchQueue& q = Queue();
  if (q.m_entries.empty()) return FALSE;
  q.m_work = *q.m_entries.front();
  return TRUE;
}

CBatchEntry* PeekFirstBatchEntry() {
  CBatchQueue& q = Queue();
  return q.m_entries.empty() ? nullptr : q.m_entries.front().get();
}

void StoreFirstBatchEntry(const CBatchEntry& entry) {
  if (CBatchEntry* first = PeekFirstBatchEntry()) *first = entry;
}

CImageData& GetBatchOutputImage() { return Queue().m_image; }
BOOL WasLastBatchCancelled() { return Queue().m_lastCancelled ? TRUE : FALSE; }

void DropFirstBatchEntry(BOOL force) {
  CBatchQueue& q = Queue();
  if (!q.m_entries.empty()) {
    const FilmFormatCode format = GetCurrentFilmFormat();
    if (force || format != kFormatSlideFeeder) {
      q.m_entries.erase(q.m_entries.begin());
    } else {
      // The feeder's entry serves the next slide: it must focus and
      // measure again.
      CBatchFrameSource& frames = *q.m_program.frames;
      frames.Locked([&] {
        for (int i = 0, n = frames.FrameCount(format); i < n; ++i) {
          CFrameSetting& setting = frames.FrameAt(format, i).GetFrameSetting();
          setting.m_focusDone = 0;
          setting.m_exposureMeasured = 0;
        }
      });
      CFrameSetting& setting = q.m_entries.front()->m_setting;
      setting.m_focusDone = 0;
      setting.m_exposureMeasured = 0;
    }
  }
  if (q.m_releaseImage) q.m_image.Free();
  q.m_dropWords[0] = q.m_dropWords[1] = 0;
}

int ScanFirstBatchEntry() {
  CBatchQueue& q = Queue();
  if (!HasBatchEntry() || !g_progress) return 0;
  // The scan runs with the preferences of the moment it was queued, into
  // an emptied image.
  q.m_program.preferences().CopyFrom(q.m_work.m_preferences);
  q.m_image.Free();
  if (g_progress->RunFinalScan(q.m_work, q.m_image) != IDOK) return 0;
  StoreFirstBatchEntry(q.m_work);
  ++q.m_scannedCount;
  return 1;
}

void PostProcessBatchImage() {
  CBatchQueue& q = Queue();
  CImageData& image = q.m_image;
  if (!image.IsValid()) return;
  CWaitCursor wait;
  const CBatchEntry& entry = q.m_work;
  const CCorrection& c = entry.m_correction;
  if (entry.UsesIdentityTables()) {
    if (PostScanCorrection(q.m_program.preferences(), *q.m_program.words))
      EnhanceImage(image, image, entry.m_enhancement.m_flags);
    uint8_t pivot = kDefaultPivot;
    CBatchFrameSource& frames = *q.m_program.frames;
    frames.Locked([&] {
      const FilmFormatCode format = GetCurrentFilmFormat();
      const int index = frames.FindIndexByNumber(format, entry.m_setting.m_frameNumber);
      if (index >= 0) pivot = frames.FrameAt(format, index).GetMeanLuminance();
    });
    const bool colour = IsColorFilm(GetCurrentFilmType());
    ToneLut lut;
    BuildCorrectionLut(colour, lut, pivot, c);
    if (colour)
      lut.ComposeMaster(false);
    else
      lut.FoldToGray();
    ApplyLutToImage(image, image, lut);
  }
  const ModelCapabilityWords& words = GetModelCapabilities().words;
  if (image.GetChannels() == 3) {
    ApplyHueSaturationToImage(image, image, c.m_hue, c.m_saturation, c.m_lightness, FALSE);
    if (words.selectiveColourInBatch) ApplySelectiveColorToImage(image, c);
  }
  if (words.unsharpMaskInBatch)
    ApplyUnsharpMaskToImage(image, image, c.m_unsharpAmount, c.m_unsharpRadius, c.m_unsharpThreshold,
                            c.m_unsharpMinimumLevel);
}

// ---- Naming ----------------------------------------------------------------

CString BatchFileName(const char* basePath, int number, bool numbered, const char* extension, bool sixteenBits) {
  const char* ext = sixteenBits ? kSixteenBitExtension : extension;
  CString name;
  if (numbered)
    name.Format("%s%4.4d.%s", basePath, number, ext);
  else
    name.Format("%s.%s", basePath, ext);
  return name;
}

CString BatchWrittenExtension(const char* chosen, int32_t bitsPerChannel) {
  return CString(bitsPerChannel == 16 ? kSixteenBitExtension : chosen);
}

int RunBatchSaveDialog(CScannerBase& scanner, CString& path, CString& extension, int32_t& saveFormat) {
  if (!g_dialogs) return 0;
  const int32_t bits = scanner.GetBitsPerChannel();
  CString pattern;
  if (GetModelCapabilities().words.exportersInDataFolder) {
    GetHomeFolder(pattern);
    pattern += "Exporter\\*.gex";
  }
  const CString filter = g_dialogs->BuildSaveFilter(pattern, extension, bits == 16 ? kFilterType16 : kFilterType8);
  CString start = scanner.GetSaveBaseName().IsEmpty() ? CString("Image") : scanner.GetSaveBaseName();
  if (!scanner.GetSaveFolder().IsEmpty()) start = scanner.GetSaveFolder() + "\\" + start;
  BatchSaveChoice choice;
  if (!g_dialogs->RunSaveDialog(filter, start, extension, saveFormat, choice)) return 0;
  scanner.SetNextFileNumber(choice.startNumber);
  // A batch of several scans is numbered whatever the box says (the dialog
  // shows it ticked and fixed): only a single scan's tick is the user's
  // choice to keep. Kept from a batch, it would number the next single
  // scan's file behind the name the user typed.
  if (GetBatchEntryCount() <= 1) scanner.SetAddNumber(choice.addNumber);
  extension = choice.extension;
  scanner.SetSaveExtension(choice.extension);
  path = choice.path;
  const int slash = choice.path.ReverseFind('\\');
  scanner.SetSaveFolder(slash >= 0 ? choice.path.Left(slash) : CString());
  scanner.SetSaveBaseName(slash >= 0 ? choice.path.Mid(slash + 1) : choice.path);
  saveFormat = choice.saveFormat;
  return 1;
}

namespace {

bool AskReplace(const CString& name, const char* separator) {
  CString question, text;
  question.LoadString(IDS_REPLACE_EXISTING_FILE);
  text.Format("\"%s\"%s%s", static_cast<const char*>(name), separator, static_cast<const char*>(question));
  return g_dialogs && g_dialogs->Ask(text) != IDCANCEL;
}

// The question for every name the batch will write.
int ConfirmNames(int firstNumber, const char* path, const char* extension, int count, bool numbered) {
  if (!numbered) {
    const CString name = BatchFileName(path, 0, false, extension, false);
    return !FileExists(name) || AskReplace(name, " ") ? 1 : 0;
  }
  int number = firstNumber;
  for (int i = 0; i < count; ++i, number = NextNumber(number)) {
    const CString name = BatchFileName(path, number, true, extension, false);
    if (FileExists(name) && !AskReplace(name, "\n")) return 0;
  }
  return 1;
}

}  // namespace

int ConfirmOverwrite(const char* path, const char* extension) { return ConfirmNames(0, path, extension, 1, false); }

int ConfirmOverwriteNumbered(CScannerBase& scanner, const char* path, const char* extension, int count) {
  return ConfirmNames(scanner.GetNextFileNumber() % kFileNumberCount, path, extension, count,
                      scanner.GetAddNumber() != FALSE);
}

// ---- Running a batch -------------------------------------------------------

namespace {

// Where the batch's files go; the Save dialog may choose again when the
// first choice takes no file.
struct BatchTarget {
  CString basePath;
  CString extension;
  bool numbered;
};

// The Save dialog once more for an image that could not be written: the
// numbering and overwrite questions start again from the new choice, for
// this image and the entries still queued after it. Its file number is
// the dialog's start number.
BatchAnotherPlace AskAnotherPlace(CScannerBase& scanner, BatchTarget& target, int& number,
                                  int32_t& saveFormat) {
  return [&scanner, &target, &number, &saveFormat](bool sixteen, CString& path, int32_t& quality) {
    CString chosen;
    CString extension = target.extension;
    if (!g_dialogs || !RunBatchSaveDialog(scanner, chosen, extension, saveFormat)) return false;
    const int entries = int(Queue().m_entries.size());
    const bool numbered = (scanner.CurrentFormatHasFrameList() && scanner.GetAddNumber()) || entries > 1;
    number = scanner.GetNextFileNumber() % kFileNumberCount;
    const CString written = BatchWrittenExtension(extension, scanner.GetBitsPerChannel());
    if (!ConfirmNames(number, chosen, written, entries, numbered)) return false;
    target = BatchTarget{chosen, extension, numbered};
    path = BatchFileName(target.basePath, number, target.numbered, target.extension, sixteen);
    if (target.numbered) {
      number = NextNumber(number);
      scanner.SetNextFileNumber(number);
    }
    quality = saveFormat;
    return true;
  };
}

// The numbered name from `number` on that no file has yet, the number
// after it becoming the next; false, told, when all 10,000 are taken.
bool FreeNumberedName(CScannerBase& scanner, const char* basePath, const char* extension, bool sixteen,
                      int& number, CString& path) {
  path = BatchFileName(basePath, number, true, extension, sixteen);
  for (int tries = 0; FileExists(path); path = BatchFileName(basePath, number, true, extension, sixteen)) {
    if (++tries > kFileNumberCount) {
      if (g_dialogs) g_dialogs->ShowMessage(IDS_FILE_NOT_CREATED);
      return false;
    }
    number = NextNumber(number);
  }
  number = NextNumber(number);
  scanner.SetNextFileNumber(number);
  return true;
}

// Whether a numbered name that exists is asked about before the batch (the
// Save dialog's run) or passed over for the next free number (a batch no
// one chose the names of, such as a custom wizard's, which never writes
// over a picture).
enum class ExistingNames { kAskedBefore, kPassedOver };

// Numbered when asked, and always when the batch holds several entries,
// so that no image replaces another. With `again`, an image that finds no
// place to be written is offered the Save dialog once more.
int ScanBatchToFiles(CScannerBase& scanner, const char* basePath, const char* extension, int32_t& saveFormat,
                     bool numbered, bool again, ExistingNames existing = ExistingNames::kAskedBefore) {
  int number = scanner.GetNextFileNumber() % kFileNumberCount;
  BatchTarget target{basePath, extension, numbered};
  auto name = [&](const CBatchEntry&, bool sixteen, CString& path) {
    if (target.numbered && existing == ExistingNames::kPassedOver)
      return FreeNumberedName(scanner, target.basePath, target.extension, sixteen, number, path);
    path = BatchFileName(target.basePath, number, target.numbered, target.extension, sixteen);
    if (target.numbered) {
      number = NextNumber(number);
      scanner.SetNextFileNumber(number);
    }
    return true;
  };
  return RunBatchEntries(saveFormat, name, again ? AskAnotherPlace(scanner, target, number, saveFormat)
                                                 : BatchAnotherPlace{});
}

// The slide feeder: one entry, slide after slide, each under the next
// free number.
int ScanBatchNumbered(CScannerBase& scanner, const char* basePath, const char* extension, int32_t saveFormat) {
  int number = scanner.GetNextFileNumber() % kFileNumberCount;
  return RunBatchEntries(saveFormat, [&](const CBatchEntry&, bool sixteen, CString& path) {
    return FreeNumberedName(scanner, basePath, extension, sixteen, number, path);
  });
}

}  // namespace

int ExportDialogResult(int dialogResult, bool madeNoFile) {
  return dialogResult != IDOK && madeNoFile ? kExportNoFile : dialogResult;
}

int RunBatchEntries(int32_t quality, const std::function<bool(const CBatchEntry&, bool, CString&)>& name,
                    const BatchAnotherPlace& anotherPlace) {
  CBatchQueue& q = Queue();
  if (!g_progress) return 0;
  while (!q.m_entries.empty()) {
    if (!ScanFirstBatchEntry() || !q.m_image.IsValid()) return 0;
    PostProcessBatchImage();
    const bool sixteenBits = q.m_image.GetBitsPerSample() == 16;
    CString path;
    if (!name(q.m_work, sixteenBits, path)) return 0;
    q.m_image.SetQuality(quality);
    for (int exported; (exported = g_progress->RunExport(path, q.m_image)) != IDOK;) {
      // A cancel, a full disk or a plug-in's failure stops the run; a file
      // that could not be created loses nothing, the image goes to another
      // place.
      if (!anotherPlace || !q.m_image.IsValid() || exported != kExportNoFile) return 0;
      if (!anotherPlace(sixteenBits, path, quality)) return 0;
      q.m_image.SetQuality(quality);
    }
    DropFirstBatchEntry(FALSE);
  }
  return 1;
}

void BeginBatchWithUiDisabled() {
  SendToMainWindow(kCommandUiDisable);
  Queue().m_uiDisabled = 1;
}

void EndBatchWithUiDisabled(int result) {
  CBatchQueue& q = Queue();
  q.m_lastCancelled = result == 0 ? 1 : 0;
  // The image memory kept for the next frame of the batch goes back to
  // the system: an idle program holds no scan-sized stores.
  CMappedBuffer::ReleaseKeptSection();
  CScanBlockQueue::ReleaseKeptBuffers();
  SendToMainWindow(kCommandUiEnable);
  q.m_uiDisabled = 0;
}

int ScanAndSaveBatch() {
  CBatchQueue& q = Queue();
  CScanner* scanner = GetCurrentScanner();
  q.m_scannedCount = 0;
  const FilmFormatCode format = GetCurrentFilmFormat();
  int32_t saveFormat = GetPreferences().Word(kPrefJpegQuality);
  CString extension = scanner ? scanner->GetSaveExtension() : CString();
  const int entries = int(q.m_entries.size());
  int result = 0;
  CString path;
  if (entries == 0) {
    result = 1;
  } else if (scanner && g_dialogs && RunBatchSaveDialog(*scanner, path, extension, saveFormat)) {
    // The names checked are the names the scans will be written under.
    const CString written = BatchWrittenExtension(extension, scanner->GetBitsPerChannel());
    const bool feeder = format == kFormatSlideFeeder;
    const bool numbered = (scanner->CurrentFormatHasFrameList() && scanner->GetAddNumber()) || entries > 1;
    const int first = scanner->GetNextFileNumber() % kFileNumberCount;
    if (feeder || ConfirmNames(first, path, written, entries, numbered)) {
      BeginBatchWithUiDisabled();
      result = feeder ? ScanBatchNumbered(*scanner, path, extension, saveFormat)
                      : ScanBatchToFiles(*scanner, path, extension, saveFormat, numbered, true);
    }
  }
  EndBatchWithUiDisabled(result);
  GetPreferences().Word(kPrefJpegQuality) = saveFormat;
  return result;
}

int RunBatchWithUiDisabled(const char* baseName, const char* extension, int32_t saveFormat, BOOL numbering) {
  CScanner* scanner = GetCurrentScanner();
  if (!scanner || !g_dialogs) return 0;
  CBatchQueue& q = Queue();
  BeginBatchWithUiDisabled();
  const bool numbered =
      numbering && ((scanner->CurrentFormatHasFrameList() && scanner->GetAddNumber()) || q.m_entries.size() > 1);
  int32_t format = saveFormat;
  const int result = ScanBatchToFiles(*scanner, baseName, extension, format, numbered, false, ExistingNames::kPassedOver);
  EndBatchWithUiDisabled(result);
  return result;
}
