// The wizard window's output run: every frame of the holder set up for the
// chosen output size, the save dialog, the chosen frames final-scanned and
// saved one by one, and for the print sizes the print bitmaps handed to
// the print preview and printing.
#include "EasySheet.h"

#include "BatchQueue.h"
#include "Dib.h"
#include "EasyBatch.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyFrameCache.h"
#include "EasyJpegOutDialog.h"
#include "EasyOutput.h"
#include "EasyPreferences.h"
#include "EasyPrinter.h"
#include "CacheFolder.h"
#include "EasyScan_res.h"
#include "EasyScanProgressDlgs.h"
#include "EasyScanner.h"
#include "FilmSelection.h"
#include "ImageData.h"
#include "PathUtilities.h"
#include "ScanArea.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"

namespace {

// The global preference words of one final scan: the new-holder scan, its
// companion word, and whether the frame's prescan was in the cache.
constexpr int kPrefNewHolderScan = 3;
constexpr int kPrefFinalScanWord4 = 4;
constexpr int kPrefPreviewExisted = 5;
// The words a lone prescan of the output run runs without.
constexpr int kPrescanOffWords[] = {6, 7, 8};
constexpr int kPreviewLoadFlags = 15;
constexpr int kPreviewCacheFlags = 0;
constexpr char kOutputSizeCategory[] = "EasyScan";

}  // namespace

BOOL C5521EasySheet::ApplyOutputSizeToFrame(int index) {
  const FilmFormatCode format = m_context.m_filmFormat;
  easy::CFilmFrame* frame = easy::GetFilmFrame(format, index);
  CFrameSetting panel;
  panel.m_area = CScanArea(format, 1, m_context.m_filmType);
  if (!easy::LoadOutputSizeJob(format, m_context.m_outputSize, panel.m_area)) {
    ShowMessage(IDS_EASY_FILE_OPEN);
    return FALSE;
  }
  frame->SetNameAndFlag(FindJobCategory(kOutputSizeCategory), easy::GetOutputSizeName(m_context.m_outputSize).c_str());
  frame->SetScanGeometry(panel);
  CCorrection& correction = easy::GetFrameCorrection(format, index);
  correction.m_contrast = m_context.m_contrast;
  correction.m_brightness = m_context.m_brightness;
  correction.m_saturation = m_context.m_saturation;
  return TRUE;
}

void C5521EasySheet::BuildNumberedOutputNames(const CString& base, const CString& fileType) {
  easy::BuildNumberedOutputNames(base.c_str(), fileType.c_str(), easy::GetFrameCount(m_context.m_filmFormat),
                                 m_outputNames);
}

bool C5521EasySheet::RunSaveDialog(CString& name, CString& fileType, int32_t& quality, int32_t& scanAll) {
  return easy::RunSaveDialog(this, name, fileType, quality, scanAll);
}

void C5521EasySheet::RememberSavePlace(const CString& path, int32_t quality) {
  const int slash = path.ReverseFind('\\');
  m_context.m_saveBaseName = slash >= 0 ? path.Mid(slash + 1) : path;
  m_context.m_saveFolder = slash >= 0 ? path.Left(slash) : CString();
  m_context.m_jpegQuality = quality;
}

bool C5521EasySheet::ChooseAnotherSavePlace(bool sixteenBits, CString& base, CString& fileType, int32_t& quality) {
  int32_t scanAll = m_scanAll;
  CString chosen = base;
  if (!RunSaveDialog(chosen, fileType, quality, scanAll)) return false;
  m_jpegQuality = quality;
  RememberSavePlace(chosen, quality);
  // A numbered run: this frame and the ones after it take the numbered
  // names under the new base, in the same order.
  int at = -1;
  for (int i = 0; i < m_outputNames.GetSize(); ++i)
    if (m_outputNames[i] == m_savePath) at = i;
  if (m_outputNames.GetSize() > 1 && at >= 0) {
    m_outputNames.RemoveAll();
    BuildNumberedOutputNames(chosen, sixteenBits ? CString("tif") : fileType);
    if (at >= m_outputNames.GetSize()) return false;
    chosen = m_outputNames[at];
  } else {
    if (!easy::ConfirmOverwrite(m_hWnd, chosen.c_str(), fileType.c_str(), sixteenBits)) return false;
    for (int i = 0; i < m_outputNames.GetSize(); ++i) m_outputNames[i] = chosen;
  }
  m_savePath = chosen;
  base = chosen;
  return true;
}

bool C5521EasySheet::RunPrint(const easy::EasyPrintRequest& request) {
  return easy::RunEasyPrintOutput(this, request);
}

bool C5521EasySheet::HasDefaultPrinter() {
  return easy::CEasyPrinterDC().HasPrinter() != FALSE;
}

BOOL C5521EasySheet::RunFinalScansAndOutput() {
  const FilmFormatCode format = m_context.m_filmFormat;
  const FilmTypeCode type = m_context.m_filmType;
  easy::AdjustFrameListCount(format, 1, type);
  SetCurrentFilmSelection(format, 1, type);
  easy::SetFormatGlassAndFilmType(format, 1, type);
  easy::DeleteCropViewCacheFiles(format, -1);
  easy::ResetCorrectionsOfFormat(format);
  ApplyContextToPreferences();

  const int frameCount = easy::GetFrameCount(format);
  for (int i = 0; i < frameCount; ++i) {
    if (!ApplyOutputSizeToFrame(i)) return FALSE;
  }

  CString fileType = easy::GetOutputFileType(m_context.m_outputSize);
  const BOOL saveMode = easy::IsPrintOutputSize(m_context.m_outputSize) ? FALSE : TRUE;
  // Printing without a printer is told before the scans, not after the
  // user has waited for them; the output page stays for another choice.
  if (!saveMode && !HasDefaultPrinter()) {
    ShowMessage(IDS_EASY_NO_DEFAULT_PRINTER);
    return FALSE;
  }
  CString path = easy::GetStartSavePath(m_context.m_saveFolder, m_context.m_saveBaseName);
  int32_t quality = m_context.m_jpegQuality;
  int32_t scanAll = 0;
  if (!RunSaveDialog(path, fileType, quality, scanAll)) return FALSE;
  m_jpegQuality = quality;
  m_scanAll = scanAll;
  if (m_scanAll && (m_context.m_brightness || m_context.m_contrast || m_context.m_saturation)) {
    CString text;
    text.LoadString(IDS_EASY_SAME_PROCESSING);
    const char* caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    if (GetMessageSink().Show(m_hWnd, text.c_str(), caption, MB_OKCANCEL) == IDCANCEL) return FALSE;
  }
  RememberSavePlace(path, quality);

  m_outputNames.RemoveAll();
  m_previewBitmaps.RemoveAll();
  m_printBitmaps.RemoveAll();
  m_printPagesDropped = 0;
  const CString cache = MakeCacheFolder("");
  easy::DeleteAllPrintBitmaps(cache.c_str());

  // Several chosen frames without "Scan all images" are numbered too, so
  // that no frame's file replaces another's.
  int selected = 0;
  for (int i = 0; i < frameCount; ++i)
    if (m_context.IsFrameSelected(i)) ++selected;
  CScanner* scanner = GetCurrentScanner();
  const bool sixteenBits = scanner && scanner->GetBitsPerChannel() == 16;
  if (!m_scanAll && selected <= 1) {
    if (!easy::ConfirmOverwrite(m_hWnd, path.c_str(), fileType.c_str(), sixteenBits)) return FALSE;
    m_outputNames.Add(path);
  } else {
    BuildNumberedOutputNames(path, sixteenBits ? CString("tif") : fileType);
  }

  int done = 0;
  // A close stops the run after the frame it came in.
  for (int i = 0; i < frameCount && !m_quitPending; ++i) {
    const int result = ScanOneFrame(i, done, fileType, frameCount, saveMode);
    if (result == kFrameStop) break;
    if (result == kFrameScanned) ++done;
  }
  if (done == 0) {
    easy::DeleteAllPrintBitmaps(cache.c_str());
    return FALSE;
  }
  bool printed = true;
  if (!saveMode && !m_quitPending) {
    if (m_printPagesDropped) ShowMessage(IDS_EASY_PRINT_FIRST_SIX);
    printed = PrintOutput();
  }
  if (easy::CWizardPageHooks* index = easy::HooksOf(GetPage(easy::kIndexPage))) index->SetStatusFlag(0);
  m_outputNames.RemoveAll();
  m_previewBitmaps.RemoveAll();
  m_printBitmaps.RemoveAll();
  easy::DeleteAllPrintBitmaps(cache.c_str());
  // A print that failed is no finished output: the output page stays
  // instead of the question what comes next.
  return printed ? TRUE : FALSE;
}

int C5521EasySheet::ScanOneFrame(int index, int done, const CString& fileType, int frameCount, BOOL saveMode) {
  (void)frameCount;
  if (m_scanAll) {
    if (index >= m_outputNames.GetSize()) return kFrameSkipped;
    m_savePath = m_outputNames[index];
  } else {
    if (!m_context.IsFrameSelected(index) || m_outputNames.GetSize() == 0) return kFrameSkipped;
    // Numbered names are handed out in the order the frames are scanned.
    m_savePath = m_outputNames[done < m_outputNames.GetSize() ? done : 0];
  }
  if (!EnsureFramePreview(index)) return kFrameStop;
  PrepareFrameFromPreview(index);
  if (!RunFrameFinalScan(index, fileType, saveMode)) return kFrameStop;
  if (saveMode) return kFrameScanned;

  CImageData& image = GetBatchOutputImage();
  if (!image.IsValid()) return kFrameScanned;
  if (done >= easy::kMaxPrintPages) {
    // A print run holds six pages; the frame is saved, not printed.
    ++m_printPagesDropped;
    return kFrameScanned;
  }
  const CString cache = MakeCacheFolder("");
  const CString printPath = easy::GetPrintBitmapPath(cache.c_str(), done);
  const CString previewPath = easy::GetPreviewBitmapPath(cache.c_str(), done);
  image.ConvertToBitCount(24);
  auto stopFor = [&](easy::BitmapWrite write) {
    ShowMessage(write == easy::BitmapWrite::kNotCreated ? IDS_EASY_FILE_OPEN : IDS_EASY_DISK_SPACE);
    return kFrameStop;
  };
  easy::BitmapWrite write = easy::WriteBitmapFile(image, printPath.c_str());
  if (write != easy::BitmapWrite::kWritten) return stopFor(write);
  m_printBitmaps.Add(printPath);
  if (done == 0) m_firstPrintSize = SIZE{image.GetWidth(), image.GetHeight()};
  const int32_t factor = easy::GetPreviewReductionFactor(image.GetWidth(), image.GetHeight());
  m_previewScale = factor;
  CImageData preview;
  if (!easy::MakePreviewImage(image, factor, preview)) {
    ShowMessage(IDS_EASY_INSUFFICIENT_MEMORY);
    return kFrameStop;
  }
  write = easy::WriteBitmapFile(preview, previewPath.c_str());
  if (write != easy::BitmapWrite::kWritten) return stopFor(write);
  m_previewBitmaps.Add(previewPath);
  return kFrameScanned;
}

BOOL C5521EasySheet::EnsureFramePreview(int index) {
  const FilmFormatCode format = m_context.m_filmFormat;
  CDib preview;
  if (easy::LoadFramePreview(format, index, preview, kPreviewLoadFlags)) {
    m_previewExisted = 1;
    return TRUE;
  }
  m_previewExisted = 0;
  CPreferences& preferences = easy::GetPreferences();
  int32_t saved[std::size(kPrescanOffWords)];
  for (size_t w = 0; w < std::size(kPrescanOffWords); ++w) {
    saved[w] = preferences.Word(kPrescanOffWords[w]);
    preferences.Word(kPrescanOffWords[w]) = 0;
  }
  int result;
  {
    easy::CPrescanProgressDlg dialog(this, std::vector<int32_t>{index});
    result = dialog.RunModal();
  }
  for (size_t w = 0; w < std::size(kPrescanOffWords); ++w) preferences.Word(kPrescanOffWords[w]) = saved[w];
  return result == IDOK;
}

void C5521EasySheet::PrepareFrameFromPreview(int index) {
  const FilmFormatCode format = m_context.m_filmFormat;
  easy::CFilmFrame* frame = easy::GetFilmFrame(format, index);
  // A locked input size gives way to a locked output size: the Job's
  // pixel counts hold whatever area the preview shows.
  GeometryRequest& geometry = frame->GetFrameSetting().m_area.Geometry();
  if (geometry.inputLock || geometry.outputLock) {
    geometry.inputLock = 0;
    geometry.outputLock = 1;
  }
  auto* scanner = dynamic_cast<easy::CEasyScanner*>(GetCurrentScanner());
  if (!scanner) return;
  CDib picture;
  if (!easy::LoadFramePreview(format, index, picture, kPreviewCacheFlags) &&
      !easy::LoadIndexImage(format, index, picture, TRUE))
    return;
  const SIZE size = picture.GetSize();
  const BitmapView view{picture.GetBits(), size.cx, size.cy, picture.GetBitCount(), picture.GetStride()};
  RECT crop{};
  if (!scanner->ComputePreviewCropRect(frame->GetFrameSetting(), view, &crop, TRUE)) return;
  if (crop.right <= crop.left || crop.bottom <= crop.top) return;
  // The setting takes its area from the preview while the frame's area is
  // set from the rectangle.
  CFrameSetting& setting = frame->GetFrameSetting();
  setting.m_centringRect = crop;
  setting.m_centring = 1;
  frame->SetAreaRect(crop);
  setting.m_centring = 0;
}

BOOL C5521EasySheet::RunFrameFinalScan(int index, const CString& fileType, BOOL saveMode) {
  ClearBatchQueue();
  CPreferences& preferences = easy::GetPreferences();
  if (m_context.m_filmFormat == kFormatAps) {
    preferences.Word(kPrefNewHolderScan) = m_context.m_newHolder ? 1 : 0;
    m_context.m_newHolder = 0;
  } else {
    preferences.Word(kPrefNewHolderScan) = 1;
  }
  preferences.Word(kPrefFinalScanWord4) = 0;
  preferences.Word(kPrefPreviewExisted) = m_previewExisted;
  AddBatchEntryForFrame(index, preferences);
  // A saved image that finds no place to be written is still held: the
  // save dialog comes back for it (print bitmaps go to the cache folder).
  easy::EasyAnotherPlace anotherPlace;
  if (saveMode) {
    anotherPlace = [this](bool sixteenBits, CString& base, CString& type, int32_t& quality) {
      return ChooseAnotherSavePlace(sixteenBits, base, type, quality);
    };
  }
  return easy::RunBatchWithUiDisabled(m_savePath.c_str(), fileType.c_str(), m_jpegQuality, FALSE, saveMode,
                                      anotherPlace)
             ? TRUE
             : FALSE;
}

bool C5521EasySheet::PrintOutput() {
  CScanArea area(m_context.m_filmFormat, 1, m_context.m_filmType);
  easy::LoadOutputSizeJob(m_context.m_filmFormat, m_context.m_outputSize, area);
  easy::EasyPrintRequest request;
  for (int i = 0; i < m_printBitmaps.GetSize() && i < easy::kMaxPrintPages; ++i) {
    request.printBitmaps.Add(m_printBitmaps[i]);
    if (i < m_previewBitmaps.GetSize()) request.previewBitmaps.Add(m_previewBitmaps[i]);
  }
  if (request.printBitmaps.GetSize() == 0) return true;
  request.previewScale = int32_t(m_previewScale) < 1 ? 1 : int32_t(m_previewScale);
  request.filmFormat = m_context.m_filmFormat;
  request.filmType = m_context.m_filmType;
  request.outputSize = m_context.m_outputSize;
  request.imageResolution = area.Geometry().outputResolution;
  // Portrait when the first picture is narrower than high.
  request.orientation = easy::kPrintLandscape;
  if (m_firstPrintSize.cx < m_firstPrintSize.cy) request.orientation = easy::kPrintPortrait;
  return RunPrint(request);
}
