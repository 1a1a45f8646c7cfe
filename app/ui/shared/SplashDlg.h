// The program's picture as a window: shown while start-up binds the
// scanner library and opens the scanner (modeless, for at least a minimum
// time), and as the information window of the main window's system menu
// (modal). The easy-mode program shows its own template through a layout.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "CGdiObject.h"
#include "CString.h"
#include "Controls.h"

// Which template and controls a program's splash has, and how it finds
// its picture and place.
struct SplashLayout {
  UINT templateId;
  UINT pictureId;  // the hidden picture control
  UINT messageId;  // where the message text is drawn
  UINT bitmapId;   // loaded when the picture control holds no bitmap; 0: none
  // Without a bitmap, the JPEG resource "#<pictureId>" of type "JPEG" is
  // decoded and shown.
  bool jpegFallback;
  // The window is placed at the picture control's place and then fitted
  // into the desktop (shrunk keeping its aspect only when larger, centred);
  // otherwise it is centred at the picture's size.
  bool fitIntoDesktop;
  // The text colour of the window's controls.
  COLORREF controlText = RGB(255, 255, 255);
};

// The main program's splash.
const SplashLayout& MainSplashLayout();

class CSplashDlg : public CDialog {
public:
  // Modeless form: Create makes the window, the destructor waits out the
  // minimum time before destroying it.
  CSplashDlg(int32_t minimumMs, const char* text, const SplashLayout& layout = MainSplashLayout());
  // Modal form (DoModal), owned by the parent.
  CSplashDlg(CWnd* parent, int32_t minimumMs, const char* text);
  ~CSplashDlg() override;

  BOOL Create();
  BOOL OnInitDialog() override;
  // Enter and Escape close the window only once its minimum time is over;
  // before that a timer closes it then, and the window stays up, painting.
  void OnOK() override;
  void OnCancel() override;

  // Waits, serving this thread's messages (painting, a click that ends the
  // wait), until the minimum time has passed since the window was shown.
  void WaitOutMinimumTime();
  int32_t WasClosedByClick() const { return m_closedByClick; }
  DWORD GetShownTick() const { return m_shownTick; }
  // The picture shown: the picture control's, the loaded or the decoded
  // one; null for none.
  HBITMAP GetPictureHandle() const;
  BOOL HasDecodedPicture() const { return m_decoded.m_hObject != nullptr; }

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnPaint();
  HBRUSH OnCtlColor(CDC* dc, HWND control, UINT kind);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

private:
  // Milliseconds of the minimum time still to go; 0 when over.
  DWORD RemainingMs() const;
  void CloseWhenDue();
  void DecodeJpegPicture();
  // The window at the picture's place (client coordinates) made to fit the
  // desktop.
  void FitIntoDesktop(const CRect& picture);

  CStatic m_picture;
  CButton m_ok;
  CString m_text;
  int32_t m_closedByClick = 0;
  int32_t m_minimumMs;
  DWORD m_shownTick = 0;
  bool m_shown = false;
  CBitmap m_bitmap;   // the loaded picture; empty while the program has none
  CBitmap m_decoded;  // the JPEG picture, when that is what is shown
  const SplashLayout& m_layout;
};
