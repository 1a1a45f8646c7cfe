// The easy-mode program's Save dialog: the system's explorer-style Save As
// dialog with this program's panel below it (template 3014): the JPEG
// compression (Low, Medium, High) and "Scan all images".
#pragma once

#include <windows.h>

#include <cstdint>

#include "JpegOutDialog.h"

namespace easy {

class CJpegOutDialog : public CJpegSaveAsDialog {
public:
  enum Control : int {
    kTemplate = 3014,
    kCompressionLabel = 2256,
    kRadioHigh = 2213,
    kRadioMedium = 2493,
    kRadioLow = 2277,
    kScanAll = 2613,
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

}  // namespace easy
