// The Save dialog of final scans: the system's explorer-style Save As
// dialog with the JPEG compression choice and the serial numbering of the
// file names added below it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CFileDialog.h"
#include "CString.h"
#include "SharedDialogs_res.h"

struct BatchSaveChoice;

// The quality words of the three compressions ("Low" compression is the
// best quality).
enum JpegQuality : int32_t {
  kJpegQualityLow = 98,
  kJpegQualityMedium = 92,
  kJpegQualityHigh = 88,
};

// The compression choice is offered for a file type whose pattern text
// names JPEG ("JPEG", "JPG" or "JPE", in any case).
bool FilterPatternIsJpeg(const char* pattern);

// The Save-As dialog with a JPEG compression choice in its child template:
// three radio buttons (Low, Medium, High) and their label, enabled only
// while a JPEG file type is chosen. A click writes the caller's quality
// word at once; the compression shown at first comes from it (88 High,
// 98 Low, any other Medium) and writes nothing. Each program gives its own
// child template and control ids and adds its own controls.
class CJpegSaveAsDialog : public CFileDialog {
public:
  enum Compression : int { kLow = 0, kMedium = 1, kHigh = 2 };
  struct CompressionControls {
    int label;
    int low;
    int medium;
    int high;
  };

  CJpegSaveAsDialog(int32_t* quality, UINT templateId, const CompressionControls& controls,
                    const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                    CWnd* parent);

  int m_compression = kMedium;

protected:
  void OnTypeChange() override { EnableCompressionControls(); }
  void OnLow() { SetQuality(kJpegQualityLow); }
  void OnMedium() { SetQuality(kJpegQualityMedium); }
  void OnHigh() { SetQuality(kJpegQualityHigh); }
  void SetQuality(int32_t quality);
  void EnableCompressionControls();

  CompressionControls m_controls;
  int32_t* m_quality;
};

// The 1-based filter index whose pattern list holds "*.<extension>"
// (compared without case), 0 when none does or either is missing. The
// filter is in the programs' form ("description|patterns|...").
int FindFilterIndexForExtension(const char* filter, const char* extension);

class CJpegOutDialog : public CJpegSaveAsDialog {
public:
  // Controls of the part below the system's own.
  enum Control : int {
    kCompressionLabel = IDC_JPEG_COMPRESSION_LABEL,
    kRadioLow = IDC_JPEG_LOW,
    kRadioMedium = IDC_JPEG_MEDIUM,
    kRadioHigh = IDC_JPEG_HIGH,
    kNumbering = IDC_JPEG_NUMBERING,
    kNumberLabel = IDC_JPEG_NUMBER_LABEL,
    kNumberEdit = IDC_JPEG_NUMBER,
  };

  // quality: the caller's quality word, written when a compression is
  // clicked; its value chooses the compression shown at first (88 High,
  // 98 Low, any other Medium).
  CJpegOutDialog(int32_t* quality, const char* defaultExtension, const char* fileName, DWORD flags,
                 const char* filter, CWnd* parent);

  int m_numbering = 0;
  int m_startNumber = 0;  // 0..9999

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnNumberingClicked();
  void OnNumberChange();
  void OnNumberKillFocus();
  DECLARE_MESSAGE_MAP()

private:
  void EnableNumberControls();
  // The edit's number when it holds one in 0..9999.
  bool ReadStartNumber(int& number) const;
};

// The Save flow's dialog, parented to the main window: explorer style
// without the read-only box, the filter, the start name and extension, and
// the quality word. On OK the choice holds the path without extension, the
// extension of the chosen file, the quality, the numbering flag and the
// start number; false when cancelled.
bool RunJpegOutDialog(CWnd* parent, const CString& filter, const CString& startName, const CString& extension,
                      int32_t saveFormat, BatchSaveChoice& choice);
