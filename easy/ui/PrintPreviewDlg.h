// The print preview of the easy-mode program: one page at a time, the
// printer's sheet with its printable area and the picture at its printed
// size on it; pages can be left out, the copies chosen (1 to 99) and the
// system's printer set-up opened. The paper of the chosen output size goes
// into the application's printer settings when the printer offers it, else
// the printer's own; the caption names the paper the job goes out on, red
// when the printer's printable area does not suit the size.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDC.h"
#include "CDialog.h"
#include "CGdiObject.h"
#include "CString.h"
#include "Controls.h"
#include "Dib.h"
#include "FilmCodes.h"
#include "SmallControls.h"

namespace easy {

class CEasyPrinterAccess;

// The paper caption: its text on the button face, black or red.
class CPreviewCaptionStatic : public CStatic {
public:
  // Neither repaints; the dialog repaints afterwards.
  void SetText(const char* text) { m_text = text ? text : ""; }
  void SetHighlight(int32_t flag) { m_colour = flag ? RGB(255, 0, 0) : RGB(0, 0, 0); }
  const CString& GetText() const { return m_text; }
  COLORREF GetTextColour() const { return m_colour; }

protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  CString m_text;
  COLORREF m_colour = RGB(0, 0, 0);
};

class CPrintPreviewDlg : public CDialog {
public:
  static constexpr int kMaxPages = 6;

  // The printer settings are the application's.
  explicit CPrintPreviewDlg(CEasyPrinterAccess* printer, CWnd* parent = nullptr);
  ~CPrintPreviewDlg() override;

  // What the owner sets before DoModal.
  BOOL LoadPage(int index, const char* path);
  void SetPageCount(int32_t count) { m_pageCount = count < 1 ? 1 : (count > kMaxPages ? kMaxPages : count); }
  void SetFilm(FilmFormatCode format, FilmTypeCode type) {
    m_filmFormat = format;
    m_filmType = type;
  }
  int32_t m_outputSize = 0;
  int16_t m_orientation = 2;
  double m_previewScale = 1.0;
  // The printed pictures' pixels per inch, for a size whose Job cannot be
  // read again.
  int32_t m_imageResolution = 0;

  // What the owner reads after IDOK.
  int32_t IsIncluded(int index) const { return index >= 0 && index < kMaxPages ? m_include[index] : 0; }
  int16_t GetPaperSize() const { return m_paperSize; }
  int16_t GetOrientation() const { return m_orientation; }
  // The orientation page `index` is printed in: its picture's own (portrait
  // when it is narrower than high); the owner's orientation for a page
  // without a picture.
  int16_t PageOrientation(int index) const;
  // Whether the current page's picture is shown reduced to fit the
  // printable area (and the note says so).
  bool IsPageReduced() const { return m_pageReduced; }
  int32_t GetCopies() const { return m_copies; }

  // State that the window tests look at.
  int32_t GetCurrentPage() const { return m_currentPage; }
  const CPreviewCaptionStatic& PaperCaption() const { return m_paperCaption; }
  const CString& PaperName() const { return m_paperName; }

protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The output size's printed width and height in millimetres and the
  // resolution of its Job; false when it has no Job.
  virtual bool ReadOutputSize(double* widthMm, double* heightMm, int32_t* resolution);

  void OnPrinterSetup();
  void OnPaint();
  void OnNextPage();
  void OnPreviousPage();
  void OnSpin(NMHDR* header, LRESULT* result);
  void OnCopiesKillFocus();
  void OnIncludeToggle();
  DECLARE_MESSAGE_MAP()

private:
  void SetUpPaper();
  // The current page's orientation into the fields and the application's
  // printer settings, the output size's width and height turned with it.
  void ApplyPageOrientation();
  // The paper of the job: the output size's when the printer offers it,
  // else the printer's (its settings read just before).
  int16_t ChooseJobPaper();
  // The name of the paper the job goes out on.
  CString JobPaperName() const;
  bool IsPaperMismatch();
  void CreateDrawingSurfaces();
  void DrawPagePreview();
  void ShowReducedNote();
  void FillFrame(CDC& dc, const RECT& outer, const RECT& inner, COLORREF colour);
  void Refresh();
  void ShowPagingButtons();
  // The copies from the edit; on a bad entry (after the prompt) the previous
  // number is put back into the field and the edit. False on a bad entry.
  bool ReadCopies();

  int32_t m_printerReady = 0;
  int16_t m_paperSize = 0;
  // The output size's own paper (0 for a size without one) and its name.
  int16_t m_outputPaper = 0;
  CString m_paperName;
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  FilmFormatCode m_filmFormat = kFormat35mm;
  FilmTypeCode m_filmType = kFilmColourPositive;
  CEasyPrinterAccess* m_printer;
  CDib m_pages[kMaxPages];
  CCreatedDC m_pageDC;
  CBitmap m_pageBitmap;
  CRect m_pageRect;
  CCreatedDC m_backgroundDC;
  CBitmap m_backgroundBitmap;
  CRect m_backgroundRect;
  int32_t m_include[kMaxPages] = {1, 1, 1, 1, 1, 1};
  int32_t m_pageCount = 1;
  int32_t m_currentPage = 0;
  CBitmapButton m_previous;
  CBitmapButton m_next;
  CBitmapStatic m_includeToggle;
  CSpinButtonCtrl m_spin;
  CStatic m_pageNumber;
  CStatic m_printerNameStatic;
  CEdit m_copiesEdit;
  CStatic m_background;
  CStatic m_page;
  CPreviewCaptionStatic m_paperCaption;
  CStatic m_note;
  bool m_pageReduced = false;
  // The output size's printed width and height as the Job gives them
  // (landscape or portrait as the Job holds them).
  int32_t m_jobWidth = 0;
  int32_t m_jobHeight = 0;
  CString m_printerName;
  int32_t m_copies = 1;
  CBitmapButton m_setup;
  CBitmapButton m_ok;
  CBitmapButton m_cancel;
  bool m_readingCopies = false;
};

}  // namespace easy
