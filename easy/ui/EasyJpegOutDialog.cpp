/*
 * Asks for the output files' name and type in a Save As dialog, together with the JPEG compression
 * and the scan-all choice. RunSaveDialog builds the type filter for the scanner's bit depth, runs
 * CJpegOutDialog and splits the chosen path. The dialog writes the scan-all flag through the
 * caller's pointer while it is open, so that variable must outlive it.
 */
#include "EasyJpegOutDialog.h"

#include "DataExchange.h"
#include "ExporterHost.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

// The export plug-ins' host types of 8-bit and 16-bit scans.
constexpr int32_t kHostType8Bits = 16;
constexpr int32_t kHostType16Bits = 18;

}  // namespace

BEGIN_MESSAGE_MAP(CJpegOutDialog, CJpegSaveAsDialog)
  ON_BN_CLICKED(CJpegOutDialog::kRadioMedium, OnMedium)
  ON_BN_CLICKED(CJpegOutDialog::kRadioLow, OnLow)
  ON_BN_CLICKED(CJpegOutDialog::kRadioHigh, OnHigh)
  ON_BN_CLICKED(CJpegOutDialog::kScanAll, OnScanAllClicked)
END_MESSAGE_MAP()

CJpegOutDialog::CJpegOutDialog(int32_t* quality, int32_t* scanAll, const char* defaultExtension,
                               const char* fileName, DWORD flags, const char* filter, CWnd* parent,
                               int nameLengthLimit)
    : CJpegSaveAsDialog(quality, kTemplate, {kCompressionLabel, kRadioLow, kRadioMedium, kRadioHigh},
                        defaultExtension, fileName, flags, filter, parent),
      m_scanAllResult(scanAll),
      m_nameLengthLimit(nameLengthLimit) {
  if (m_scanAllResult) *m_scanAllResult = 0;
  m_scanAll = 0;
  m_ofn.nFilterIndex = DWORD(FindFilterIndexForExtension(filter, defaultExtension));
}

void CJpegOutDialog::DoDataExchange(CDataExchange* dx) {
  CFileDialog::DoDataExchange(dx);
  // DDX_Radio takes the first button of the group, so an m_compression of 0 means Low.
  DDX_Radio(dx, kRadioLow, m_compression);
  DDX_Check(dx, kScanAll, m_scanAll);
}

BOOL CJpegOutDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  UpdateData(FALSE);
  EnableCompressionControls();
  if (m_nameLengthLimit > 0) SetFileNameLimit(m_nameLengthLimit);
  return TRUE;
}

void CJpegOutDialog::OnTypeChange() {
  UpdateData(TRUE);
  EnableCompressionControls();
}

// The caller's flag changes at the click, not at OK, so it keeps the new state even if the dialog
// is then cancelled.
void CJpegOutDialog::OnScanAllClicked() {
  UpdateData(TRUE);
  if (m_scanAllResult) *m_scanAllResult = m_scanAll ? 1 : 0;
}

bool RunSaveDialog(CWnd* parent, CString& name, CString& fileType, int32_t& quality, int32_t& scanAll) {
  CScanner* scanner = GetCurrentScanner();
  // With no scanner present the filter is built for 8-bit scans.
  const int32_t bits = scanner ? scanner->GetBitsPerChannel() : 8;
  CExporterHost host;
  host.SetCurrentExtensionFirst(false);
  if (GetModelCapabilities().words.exportersInDataFolder == 1) {
    CString pattern;
    GetHomeFolderForFiles(pattern);
    host.SetSearchPattern(JoinPath(pattern.c_str(), "Exporter\\*.gex").c_str());
  }
  CString filter;
  host.BuildFilter(filter, fileType.c_str(), bits == 16 ? kHostType16Bits : kHostType8Bits);
  const CString start = name.IsEmpty() ? CString("Image") : name;
  CJpegOutDialog dialog(&quality, &scanAll, fileType.c_str(), start.c_str(), OFN_EXPLORER | OFN_HIDEREADONLY,
                        filter.c_str(), parent, CJpegOutDialog::kNameLengthLimit);
  if (dialog.DoModal() != IDOK) return false;
  const CString path = dialog.GetPathName();
  const CString ext = dialog.GetFileExt();
  fileType = ext;
  // The extra 1 is the dot: "scans\roll.jpg" has 14 characters, and 14 - 3 - 1 = 10 leaves
  // "scans\roll". A path without an extension is kept whole.
  name = ext.IsEmpty() ? path : path.Left(path.GetLength() - ext.GetLength() - 1);
  return true;
}

}  // namespace easy
