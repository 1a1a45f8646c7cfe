#include "PointValueDlg.h"

#include "ControlSupport.h"
#include "DataExchange.h"
#include "FilmFrame.h"
#include "FilmSelection.h"
#include "IndexWindowDisabler.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"

namespace {

constexpr int kPointValueWindow = kWindowPointValueDialog;

int Byte(uint32_t word, int index) { return int((word >> (8 * index)) & 0xFF); }

uint32_t Colour(int red, int green, int blue) {
  return uint32_t(blue) << 16 | uint32_t(green) << 8 | uint32_t(red);
}

}  // namespace

BEGIN_MESSAGE_MAP(CPointValueDlg, CDialog)
  ON_CONTROL_RANGE(EN_KILLFOCUS, kBlackBlue, kWhiteRed, OnEditKillFocus)
END_MESSAGE_MAP()

CPointValueDlg::CPointValueDlg(CWnd* parent, uint32_t* values) : CDialog(IDD_POINT_VALUE, parent), m_values(values) {
  m_blackRed = Byte(values[0], 0);
  m_blackGreen = Byte(values[0], 1);
  m_blackBlue = Byte(values[0], 2);
  m_whiteRed = Byte(values[1], 0);
  m_whiteGreen = Byte(values[1], 1);
  m_whiteBlue = Byte(values[1], 2);
}

BOOL CPointValueDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_monochrome = !IsColorFilm(GetCurrentFilmType());
  if (m_monochrome) {
    // One grey level per point: the green edits alone stay.
    for (int id = kFirstLabel; id <= kLastLabel; ++id) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    for (int id : {kWhiteRed, kWhiteBlue, kBlackRed, kBlackBlue}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  }
  UpdateData(FALSE);
  const CPreferences& p = GetPreferences();
  RestoreWindowPlacement(this, ReadWindowRect(p, kPointValueWindow), p.Word(WindowRectValidWord(kPointValueWindow)));
  return TRUE;
}

void CPointValueDlg::DoDataExchange(CDataExchange* dx) {
  // After Cancel, or while Cancel is being pressed, the edits are left as
  // they are: a half-typed value must not stop the dialog from closing.
  if (m_cancelled) return;
  if (m_cancelButton.m_hWnd && ::GetFocus() == m_cancelButton.m_hWnd) return;
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_cancelButton);
  DDX_Control(dx, IDOK, m_okButton);
  // The hidden colour edits of the grey form are not read: their values
  // are replaced by the grey level on OK.
  const bool colourEdits = !(m_monochrome && dx->m_bSaveAndValidate);
  if (colourEdits) {
    DDX_Text(dx, kBlackBlue, m_blackBlue);
    DDV_MinMaxInt(dx, m_blackBlue, 0, kBlackMax);
  }
  DDX_Text(dx, kBlackGreen, m_blackGreen);
  DDV_MinMaxInt(dx, m_blackGreen, 0, kBlackMax);
  DDX_Text(dx, kWhiteGreen, m_whiteGreen);
  DDV_MinMaxInt(dx, m_whiteGreen, kWhiteMin, 255);
  if (colourEdits) {
    DDX_Text(dx, kBlackRed, m_blackRed);
    DDV_MinMaxInt(dx, m_blackRed, 0, kBlackMax);
    DDX_Text(dx, kWhiteBlue, m_whiteBlue);
    DDV_MinMaxInt(dx, m_whiteBlue, kWhiteMin, 255);
    DDX_Text(dx, kWhiteRed, m_whiteRed);
    DDV_MinMaxInt(dx, m_whiteRed, kWhiteMin, 255);
  }
}

void CPointValueDlg::OnEditKillFocus(UINT id) {
  if (m_cancelled) return;
  const HWND leavingFor = ::GetFocus();
  m_lastReadFailed = !UpdateData(TRUE);
  if (m_lastReadFailed) {
    // The refusal put the focus back on the edit, but the control the
    // focus was leaving for takes it once this notification returns: the
    // edit gets it again after that.
    PostMessage(WM_NEXTDLGCTL, WPARAM(::GetFocus()), TRUE);
    // The press of OK that took the focus has had its answer: the prompt.
    // Its click, when it still comes, is dropped; otherwise the mark goes
    // with the next posted message.
    if (m_okButton.m_hWnd && leavingFor == m_okButton.m_hWnd) {
      m_okPressRefused = true;
      PostMessage(kMsgOkPressOver);
    }
  } else {
    struct Pair {
      UINT black, white;
      int *blackValue, *whiteValue;
    };
    const Pair pairs[] = {
        {kBlackRed, kWhiteRed, &m_blackRed, &m_whiteRed},
        {kBlackGreen, kWhiteGreen, &m_blackGreen, &m_whiteGreen},
        {kBlackBlue, kWhiteBlue, &m_blackBlue, &m_whiteBlue},
    };
    for (const Pair& pair : pairs) {
      if (*pair.whiteValue > *pair.blackValue + kPairGap) continue;
      if (id == pair.black) *pair.whiteValue = *pair.blackValue + kPairGap;
      else if (id == pair.white) *pair.blackValue = *pair.whiteValue - kPairGap;
    }
  }
  UpdateData(FALSE);
}

void CPointValueDlg::RememberRectangle() {
  RECT rect;
  int32_t valid = 1;
  GetWindowPlacementRect(this, &rect, &valid);
  WriteWindowRect(GetPreferences(), kPointValueWindow, rect, valid);
}

void CPointValueDlg::OnOK() {
  // Leaving an edit applies its pair rule first; a value refused on the way
  // has been reported there already.
  if (m_okPressRefused) {
    m_okPressRefused = false;
    return;
  }
  const HWND focus = ::GetFocus();
  const int focusId = focus && ::GetParent(focus) == m_hWnd ? ::GetDlgCtrlID(focus) : 0;
  if (focusId >= kBlackBlue && focusId <= kWhiteRed && m_okButton.m_hWnd) {
    m_okButton.SetFocus();
    if (m_okPressRefused) {
      m_okPressRefused = false;
      return;
    }
  }
  if (!UpdateData(TRUE)) return;
  if (m_monochrome) {
    m_values[0] = uint32_t(m_blackGreen) * 0x010101u;
    m_values[1] = uint32_t(m_whiteGreen) * 0x010101u;
  } else {
    m_values[0] = Colour(m_blackRed, m_blackGreen, m_blackBlue);
    m_values[1] = Colour(m_whiteRed, m_whiteGreen, m_whiteBlue);
  }
  RememberRectangle();
  EndDialog(IDOK);
}

LRESULT CPointValueDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgOkPressOver) {
    m_okPressRefused = false;
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CPointValueDlg::OnCancel() {
  m_cancelled = 1;
  RememberRectangle();
  EndDialog(IDCANCEL);
}

BOOL CPointValueDialogRunner::Run(uint32_t& blackTarget, uint32_t& whiteTarget) {
  CIndexWindowDisabler disabler;
  uint32_t values[2] = {blackTarget, whiteTarget};
  CWnd* owner = CWnd::FromHandle(::GetActiveWindow());
  CPointValueDlg dialog(owner, values);
  if (dialog.DoModal() != IDOK) return FALSE;
  blackTarget = values[0];
  whiteTarget = values[1];
  return TRUE;
}
