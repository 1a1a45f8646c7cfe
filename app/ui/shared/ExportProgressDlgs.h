// The progress dialogs that write files: the export of one scanned image
// through the export plug-ins (with the output ICC block), and the index
// images of a film format.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "CFile.h"
#include "CString.h"
#include "ExporterHost.h"
#include "OutputProfile.h"
#include "ProgressDlg.h"

class CImageData;

class CExportProgressDlg;

// Tests look at every progress call of the plug-in, on the export's thread,
// before the call returns the cancel flag (null: nobody looks).
using ExportProgressObserver = void (*)(CExportProgressDlg& dialog, int32_t value, int32_t maximum);
void SetExportProgressObserver(ExportProgressObserver observer);

// Writes one image record through the plug-in of the path's extension on
// its worker. Shown collapsed (the focus-graph area 2650 of its template
// cut off), at the remembered position of the scan dialogs; the plug-in's
// progress reaches the bar 2255 and the Cancel button stops the plug-in.
// An export failure is shown once and ends the dialog with IDCANCEL.
class CExportProgressDlg : public CProgressDlg {
public:
  // number/total: "image n of m" of the status line; showProgressBar: the
  // plug-in's progress moves 2255; option1..5: handed to the plug-in; the
  // two unused words are kept as the callers give them.
  CExportProgressDlg(CWnd* parent, const char* path, CImageData& image, int32_t number, int32_t total,
                     int32_t showProgressBar, int32_t option1, int32_t option2, int32_t unused1, int32_t unused2,
                     int32_t option3, int32_t option4, int32_t option5);
  ~CExportProgressDlg() override;

  // The running export dialog (null when none).
  static CExportProgressDlg* Running();

  // Tests put their own colour library calls in place (the default is the
  // real library's).
  void SetOutputProfileCalls(const OutputProfileCalls* calls) { m_profileCalls = calls; }
  CExporterHost& Host() { return m_host; }

  // The export's thrown code (0: none, or the export succeeded).
  int32_t FailureCode() const { return m_failureCode; }
  SIZE ExpandedSize() const { return m_expandedSize; }
  SIZE CollapsedSize() const { return m_collapsedSize; }

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  LRESULT OnExportProgress(WPARAM value, LPARAM maximum);
  DECLARE_MESSAGE_MAP()

private:
  static UINT Work(LPVOID param);
  static uint32_t __cdecl ProgressCallback(int32_t value, int32_t maximum);
  void RunExport();
  void ReportFailure(UINT messageId);

  CString m_path;
  CImageData& m_image;
  CExporterHost m_host;
  int32_t m_number, m_total, m_showProgressBar;
  int32_t m_option1, m_option2, m_unused1, m_unused2, m_option3, m_option4, m_option5;
  SIZE m_expandedSize{0, 0};
  SIZE m_collapsedSize{0, 0};
  const OutputProfileCalls* m_profileCalls = nullptr;
  std::atomic<int32_t> m_failureCode{0};
  std::atomic<int32_t> m_failureShown{0};
};

// Writes the index images of the current format (the sheet as BMP or JPEG,
// or the index image file) into an open file on its worker. It cannot be
// cancelled; the result tells the caller whether every image was written.
class CSaveIndexProgressDlg : public CProgressDlg {
public:
  CSaveIndexProgressDlg(CWnd* parent, int frameCount, CFile& file, const char* extension);

  static CSaveIndexProgressDlg* Running();

  // 1 when the writer reported every image written (valid after the dialog).
  int32_t Saved() const { return m_saved; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT Work(LPVOID param);

  int m_frameCount;
  CFile& m_file;
  CString m_extension;
  std::atomic<int32_t> m_saved{0};
};
