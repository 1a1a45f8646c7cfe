// "Point value setting": the colours to which the tone-curve palette's
// black-point and white-point pickers map a picked point, typed as red,
// green and blue levels (one grey level per point for film that is not
// colour film). The caller's two words (black first, then white, each
// 0x00BBGGRR) change only when the dialog ends with OK.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "Controls.h"
#include "QS_Varo88_2_res.h"

class CPointValueDlg : public CDialog {
public:
  enum Control : int {
    kBlackBlue = IDC_POINT_BLACK_BLUE,
    kWhiteBlue = IDC_POINT_WHITE_BLUE,
    kBlackGreen = IDC_POINT_BLACK_GREEN,
    kWhiteGreen = IDC_POINT_WHITE_GREEN,
    kBlackRed = IDC_POINT_BLACK_RED,
    kWhiteRed = IDC_POINT_WHITE_RED,
    kFirstLabel = IDC_POINT_FIRST_LABEL,
    kLastLabel = IDC_POINT_LAST_LABEL,
  };
  // Black levels stay within 0..253 and white ones within 2..255, so that
  // white can always lie two levels above black.
  static constexpr int kBlackMax = 253;
  static constexpr int kWhiteMin = 2;
  static constexpr int kPairGap = 2;

  // values: the caller's two words; read now, written on OK.
  CPointValueDlg(CWnd* parent, uint32_t* values);

  // The levels, in the order the dialog keeps them.
  int m_blackBlue = 0, m_blackGreen = 0, m_whiteGreen = 0, m_blackRed = 0, m_whiteBlue = 0, m_whiteRed = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
  void OnEditKillFocus(UINT id);
  DECLARE_MESSAGE_MAP()

private:
  void RememberRectangle();

  CButton m_cancelButton;
  CButton m_okButton;
  uint32_t* m_values;
  int32_t m_cancelled = 0;
  bool m_monochrome = false;
  bool m_lastReadFailed = false;
  // An edit refused its value as the focus left it for OK: that press of OK
  // ends with the prompt.
  bool m_okPressRefused = false;
  static constexpr UINT kMsgOkPressOver = WM_APP + 0x51;
};

#include "CorrectionPageHost.h"

// The correction page's way to the dialog: run modally, owned by the window
// the user works in (the tone-curve palette), with the index window
// disabled meanwhile.
class CPointValueDialogRunner : public CPointValueDialog {
public:
  BOOL Run(uint32_t& blackTarget, uint32_t& whiteTarget) override;
};
