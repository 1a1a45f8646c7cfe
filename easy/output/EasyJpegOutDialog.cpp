/*
 * Runs the panel below the Save dialog. DoDataExchange ties the compression radios and the "Scan
 * all" box to members, and UpdateData moves the state either way. A click on the box reaches the
 * caller's flag at once, without waiting for the dialog to close.
 */
#include "EasyJpegOutDialog.h"

#include "DataExchange.h"

namespace easy {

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
  // Calls CFileDialog directly, past CJpegSaveAsDialog, as OnInitDialog does too; a change in the
  // base class's versions has no effect here.
  CFileDialog::DoDataExchange(dx);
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

void CJpegOutDialog::OnScanAllClicked() {
  // Must come first: until then m_scanAll still holds the state from before the click.
  UpdateData(TRUE);
  if (m_scanAllResult) *m_scanAllResult = m_scanAll ? 1 : 0;
}

}  // namespace easy
