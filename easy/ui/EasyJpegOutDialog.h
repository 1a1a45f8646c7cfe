// The easy-mode program's Save dialog: the system's explorer-style Save As
// dialog with this program's panel below it (template 3014): the JPEG
// compression (Low, Medium, High) and "Scan all images"; and the output
// run's call on it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "EasyScan_res.h"
#include "JpegOutDialog.h"

namespace easy {

class CJpegOutDialog : public CJpegSaveAsDialog {
public:
  enum Control : int {
    kTemplate = IDD_EASY_JPEG_OUT,
    kCompressionLabel = IDC_EASY_JPEG_LABEL,
    kRadioHigh = IDC_EASY_JPEG_HIGH,
    kRadioMedium = IDC_EASY_JPEG_MEDIUM,
    kRadioLow = IDC_EASY_JPEG_LOW,
    kScanAll = IDC_EASY_SCAN_ALL,
  };
  // The most characters the file-name box takes in the output run's dialog.
  static constexpr int kNameLengthLimit = 56;

  // quality: the caller's JPEG quality, written when a compression is
  // clicked; scanAll: the caller's flag, set to 0 now and to the box's
  // state when it is clicked. The file type shown first is the one whose
  // patterns hold the default extension.
  CJpegOutDialog(int32_t* quality, int32_t* scanAll, const char* defaultExtension, const char* fileName,
                 DWORD flags, const char* filter, CWnd* parent, int nameLengthLimit);

  int m_scanAll = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnTypeChange() override;
  void OnScanAllClicked();
  DECLARE_MESSAGE_MAP()

private:
  int32_t* m_scanAllResult;
  int m_nameLengthLimit;
};

// The save dialog of the output run. In: the start path (folder and name,
// "Image" when the name is empty), the offered file type, the quality and
// the scan-all flag (set to 0 when the dialog opens). On OK, true with the
// chosen path without extension in `name`, the chosen extension in
// `fileType`, and the quality and scan-all flag as the user left them.
// The file types are those the export plug-ins write for 8-bit (host type
// 16) or 16-bit scans (18), from <data folder>Exporter\*.gex when the model
// looks for them there.
bool RunSaveDialog(CWnd* parent, CString& name, CString& fileType, int32_t& quality, int32_t& scanAll);

}  // namespace easy
