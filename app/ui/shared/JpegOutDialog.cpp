/*
 * Runs the Save As dialog for final scans and turns its result into a path, an extension, a JPEG
 * quality and a start number. RunJpegOutDialog keeps the quality in a local word that the dialog
 * changes through a pointer when a compression is clicked, and fills the caller's choice only
 * after OK. The base class handles the compression radios and enables them by file type. The
 * derived class adds serial numbering, whose first values come from the current scanner, the film
 * format and the batch size.
 */
#include "JpegOutDialog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "BatchQueue.h"
#include "DataExchange.h"
#include "FilmSelection.h"
#include "ScannerDiscovery.h"
#include "Scanner.h"
#include "SharedDialogs_res.h"

namespace {

constexpr int kMaxStartNumber = 9999;
constexpr int kStartNumberDigits = 4;
constexpr int kFileNameLimit = 56;
constexpr int kFallbackStartNumber = 1;

struct QualityOfCompression {
  int32_t quality;
  int compression;
};
// Medium has no row because the constructor starts from it: 98 selects Low, 88 High, and 92, 95 or
// a null pointer leave Medium.
constexpr QualityOfCompression kCompressions[] = {
    {kJpegQualityLow, CJpegSaveAsDialog::kLow},
    {kJpegQualityHigh, CJpegSaveAsDialog::kHigh},
};

constexpr const char* kJpegPatternWords[] = {"JPEG", "JPG", "JPE"};

}  // namespace

// Looks for the words anywhere in the upper-cased pattern, so "*.jpg;*.jpeg" matches as well as
// "*.JPE". A null pattern counts as empty and gives false.
bool FilterPatternIsJpeg(const char* pattern) {
  CString upper(pattern ? pattern : "");
  upper.MakeUpper();
  for (const char* word : kJpegPatternWords)
    if (upper.Find(word) >= 0) return true;
  return false;
}

CJpegSaveAsDialog::CJpegSaveAsDialog(int32_t* quality, UINT templateId, const CompressionControls& controls,
                                     const char* defaultExtension, const char* fileName, DWORD flags,
                                     const char* filter, CWnd* parent)
    : CFileDialog(FALSE, defaultExtension, fileName, flags, filter, parent), m_controls(controls), m_quality(quality) {
  SetTemplate(templateId);
  m_compression = kMedium;
  for (const QualityOfCompression& entry : kCompressions)
    if (quality && *quality == entry.quality) m_compression = entry.compression;
}

void CJpegSaveAsDialog::SetQuality(int32_t quality) {
  if (m_quality) *m_quality = quality;
}

// Must run once at opening as well as on each type change, since the type selected at first
// decides the state too.
void CJpegSaveAsDialog::EnableCompressionControls() {
  const BOOL jpeg = FilterPatternIsJpeg(GetSelectedFilterPattern().c_str()) ? TRUE : FALSE;
  for (int id : {m_controls.label, m_controls.low, m_controls.medium, m_controls.high})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), jpeg);
}

// With "JPEG|*.jpg;*.jpe|TIFF|*.tif" and "tif", part 3 holds the match, and 3 / 2 + 1 gives filter
// 2. Only whole patterns count, so "jp" does not match "*.jpg".
int FindFilterIndexForExtension(const char* filter, const char* extension) {
  if (!filter || !extension || !*filter || !*extension) return 0;
  CString target;
  target.Format("*.%s", extension);
  target.MakeUpper();
  // Parts alternate: description, pattern list, description, ...
  std::string part;
  int index = 0;
  for (const char* p = filter;; ++p) {
    if (*p != '|' && *p != '\0') {
      part += *p;
      continue;
    }
    // Odd parts are the pattern lists; descriptions are skipped even when they contain a pattern
    // in their text.
    if (index % 2 == 1) {
      size_t start = 0;
      while (start <= part.size()) {
        size_t end = part.find(';', start);
        if (end == std::string::npos) end = part.size();
        CString pattern(part.substr(start, end - start).c_str());
        pattern.MakeUpper();
        if (pattern == target) return index / 2 + 1;
        // Steps past the semicolon. After the last pattern, start becomes size + 1, which ends the
        // loop.
        start = end + 1;
      }
    }
    part.clear();
    ++index;
    // Checked only after the part was examined, so a last pattern list without a closing bar is
    // still searched.
    if (*p == '\0') break;
  }
  return 0;
}

BEGIN_MESSAGE_MAP(CJpegOutDialog, CJpegSaveAsDialog)
  ON_BN_CLICKED(CJpegOutDialog::kRadioLow, OnLow)
  ON_BN_CLICKED(CJpegOutDialog::kRadioMedium, OnMedium)
  ON_BN_CLICKED(CJpegOutDialog::kRadioHigh, OnHigh)
  ON_BN_CLICKED(CJpegOutDialog::kNumbering, OnNumberingClicked)
  ON_EN_CHANGE(CJpegOutDialog::kNumberEdit, OnNumberChange)
  ON_EN_KILLFOCUS(CJpegOutDialog::kNumberEdit, OnNumberKillFocus)
END_MESSAGE_MAP()

CJpegOutDialog::CJpegOutDialog(int32_t* quality, const char* defaultExtension, const char* fileName, DWORD flags,
                               const char* filter, CWnd* parent)
    : CJpegSaveAsDialog(quality, IDD_JPEG_SAVE_OPTIONS, {kCompressionLabel, kRadioLow, kRadioMedium, kRadioHigh},
                        defaultExtension, fileName, flags, filter, parent) {}

void CJpegOutDialog::DoDataExchange(CDataExchange* dx) {
  CFileDialog::DoDataExchange(dx);
  DDX_Radio(dx, kRadioLow, m_compression);
  DDX_Check(dx, kNumbering, m_numbering);
  DDX_Text(dx, kNumberEdit, m_startNumber);
  DDV_MinMaxInt(dx, m_startNumber, 0, kMaxStartNumber);
}

// The members are set before the controls are filled, and the enabling comes last because it reads
// the check box and the selected file type.
BOOL CJpegOutDialog::OnInitDialog() {
  CScanner* scanner = GetCurrentScanner();
  if (scanner) {
    // A counter past 9999 starts again at 0 in the scanner itself; a negative one is corrected
    // below in the dialog's copy only.
    if (scanner->GetNextFileNumber() > kMaxStartNumber) scanner->SetNextFileNumber(0);
    m_startNumber = scanner->GetNextFileNumber();
  }
  if (m_startNumber < 0 || m_startNumber > kMaxStartNumber) m_startNumber = 0;
  // Several scans, or the slide feeder's run, are always numbered.
  const bool forced = GetCurrentFilmFormat() == kFormatSlideFeeder || GetBatchEntryCount() != 1;
  // When numbering is forced, the box is checked and disabled, so the scanner's own setting counts
  // only for a single entry outside the slide feeder format.
  m_numbering = forced ? 1 : (scanner && scanner->GetAddNumber() ? 1 : 0);

  CFileDialog::OnInitDialog();
  SendDlgItemMessage(kNumberEdit, EM_LIMITTEXT, kStartNumberDigits, 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, kNumbering), forced ? FALSE : TRUE);
  UpdateData(FALSE);
  EnableNumberControls();
  EnableCompressionControls();
  SetFileNameLimit(kFileNameLimit);
  return TRUE;
}

// Reads the controls directly instead of through UpdateData, which would also run the range check
// on a half-typed number.
void CJpegOutDialog::OnNumberingClicked() {
  m_numbering = ::IsDlgButtonChecked(m_hWnd, kNumbering) == BST_CHECKED ? 1 : 0;
  int number = 0;
  if (ReadStartNumber(number)) m_startNumber = number;
  EnableNumberControls();
}

void CJpegOutDialog::EnableNumberControls() {
  const BOOL on = ::IsDlgButtonChecked(m_hWnd, kNumbering) == BST_CHECKED;
  ::EnableWindow(::GetDlgItem(m_hWnd, kNumberLabel), on);
  ::EnableWindow(::GetDlgItem(m_hWnd, kNumberEdit), on);
}

// Leaves number untouched on failure, so callers keep their last good value. Base 10 makes "0042"
// 42; "12a" fails because parsing stops at the "a".
bool CJpegOutDialog::ReadStartNumber(int& number) const {
  char text[16] = "";
  ::GetDlgItemTextA(m_hWnd, kNumberEdit, text, sizeof text);
  if (!text[0]) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > kMaxStartNumber) return false;
  number = int(value);
  return true;
}

// Read quietly while typing: an edit emptied on the way to a new number is
// not an error yet.
void CJpegOutDialog::OnNumberChange() {
  int number = 0;
  if (ReadStartNumber(number)) m_startNumber = number;
}

// Leaving the edit settles what typing left open: text without a usable number is replaced by 1,
// in the member and on screen.
void CJpegOutDialog::OnNumberKillFocus() {
  int number = 0;
  if (ReadStartNumber(number)) {
    m_startNumber = number;
    return;
  }
  m_startNumber = kFallbackStartNumber;
  ::SetDlgItemInt(m_hWnd, kNumberEdit, UINT(m_startNumber), FALSE);
}

bool RunJpegOutDialog(CWnd* parent, const CString& filter, const CString& startName, const CString& extension,
                      int32_t saveFormat, BatchSaveChoice& choice) {
  // Stays as passed unless a radio is clicked: 95 is shown as Medium but comes back as 95.
  int32_t quality = saveFormat;
  CJpegOutDialog dialog(&quality, extension.c_str(), startName.c_str(), OFN_EXPLORER | OFN_HIDEREADONLY,
                        filter.c_str(), parent);
  if (dialog.DoModal() != IDOK) return false;
  const CString path = dialog.GetPathName();
  const CString ext = dialog.GetFileExt();
  choice.extension = ext;
  // Drops the extension and its dot: "C:\scan\a.jpg" has 13 characters, and 13 - 3 - 1 leaves the
  // 9 of "C:\scan\a". Without an extension there is no dot to remove.
  choice.path = ext.IsEmpty() ? path : path.Left(path.GetLength() - ext.GetLength() - 1);
  choice.saveFormat = quality;
  choice.startNumber = dialog.m_startNumber;
  choice.addNumber = dialog.m_numbering ? TRUE : FALSE;
  return true;
}
