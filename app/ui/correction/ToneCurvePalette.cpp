// The tone-curve and levels palette: the curve editor, four levels panels,
// the black, grey and white pickers on the page's views, automatic levels
// and the point values.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ControlSupport.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionPage.h"
#include "CorrectionProtocol.h"
#include "ControlResources.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "PaletteSupport.h"
#include "Palettes.h"
#include "Preferences.h"
#include "ScanningStrings.h"
#include "WindowHelpers.h"

namespace {

// These three tables run in parallel: entry i gives the window id, the place in the template and
// the tone channel of m_panels[i].
constexpr UINT kPanelIds[4] = {IDC_PANEL_MAIN, IDC_PANEL_RED, IDC_PANEL_GREEN, IDC_PANEL_BLUE};
constexpr UINT kPanelPlaces[4] = {IDC_TC_MAIN_FRAME, IDC_TC_RED_FRAME, IDC_TC_GREEN_FRAME, IDC_TC_BLUE_FRAME};
constexpr int32_t kPanelChannels[4] = {kToneMaster, kToneRed, kToneGreen, kToneBlue};
// Combo index (RGB, R, G, B) to tone channel, and to the panel id that owns it.
constexpr int32_t kComboChannel[4] = {kToneMaster, kToneRed, kToneGreen, kToneBlue};
// Panel 0 shows whatever channel the combo box selects, but its edits are reported under the id of
// the panel that owns the channel, so that WriteChange copies the right one.
constexpr UINT kComboPanel[4] = {IDC_PANEL_MAIN, IDC_PANEL_RED, IDC_PANEL_GREEN, IDC_PANEL_BLUE};
// Indexed by tone channel, like the colours below and the labels in SetChannel: red, green, blue,
// then master. This is not the combo order, which starts with RGB.
constexpr UINT kGradients[4] = {IDB_LEVELS_RED, IDB_LEVELS_GREEN, IDB_LEVELS_BLUE, IDB_LEVELS_GREY};
// A COLORREF holds blue in the high byte and red in the low one, so 0x0000C0 is a red of 192.
constexpr COLORREF kHistogramColours[4] = {0x0000C0, 0x00C000, 0xC00000, 0x000000};
// Accelerator commands Ctrl+3, Ctrl+2, Ctrl+1, Ctrl+0: blue, green, red, RGB.
constexpr UINT kSelectBlue = 32771, kSelectRGB = 32774;

}  // namespace

// ---- Levels panel ---------------------------------------------------------------

BOOL CLevelsPanel::CreatePanel(UINT templateId, CWnd* parent, const RECT& place, UINT id) {
  // OnInitDialog runs inside this call, before the window has the id set next. Notify sends that
  // id as idFrom and the palette compares it with kPanelIds, so it must be in place before the
  // panel reports anything.
  if (!Create(templateId, parent)) return FALSE;
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, LONG_PTR(id));
  CRect own;
  GetWindowRect(&own);
  // Just the corner comes from the place rectangle; the panel keeps the size of its own template.
  MoveWindow(place.left + 2, place.top + 8, own.Width(), own.Height());
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CLevelsPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  // The template control is a placeholder: its rectangle has to be read before it is destroyed,
  // and the histogram window then takes over both the rectangle and the id.
  const CRect place = DlgItemRect(this, IDC_LP_HISTOGRAM);
  ::DestroyWindow(GetDlgItemHandle(IDC_LP_HISTOGRAM));
  m_histogram.Create(place, this, IDC_LP_HISTOGRAM);
  const CRect gradient = DlgItemRect(this, IDC_LP_GRADIENT);
  // Left and right come from the histogram, so that a level in the gradient lies under the same
  // level in the histogram.
  m_gradientRect = CRect(place.left, gradient.top, place.right, gradient.bottom);
  m_input.Create(WS_CHILD | WS_VISIBLE, CRect(place.left - 6, place.bottom + 1, place.right + 6, gradient.top - 1), this,
                 IDC_LP_INPUT_SLIDER);
  // The gap agrees with the limits in DoDataExchange: within 0 to 255, a gap of 2 leaves black at
  // most 253 and white at least 2. The output slider's gap of 1 gives 254 and 1 in the same way.
  m_input.m_minGap = 2;
  m_output.Create(WS_CHILD | WS_VISIBLE, CRect(place.left - 6, gradient.bottom + 1, place.right + 6, gradient.bottom + 13),
                  this, IDC_LP_OUTPUT_SLIDER);
  m_output.m_minGap = 1;
  // The output levels have no gamma, so the middle marker is switched off and RefreshFromLevels
  // passes 0 for it.
  m_output.SetMarkerVisibility(TRUE, FALSE, TRUE);
  for (CLevelSlider* slider : {&m_input, &m_output}) slider->SetIcons(IDI_LEVEL_BLACK, IDI_LEVEL_MIDDLE, IDI_LEVEL_WHITE);
  for (int i = 0; i < 4; ++i) m_gradients[i].LoadFromResource(kGradients[i]);
  return TRUE;
}

// The limits look at one field at a time and do not compare black with white. EditLeft settles
// that by passing the typed number through the slider and storing the position the slider took.
void CLevelsPanel::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_LP_INPUT_WHITE, m_inputWhite);
  DDV_MinMaxInt(dx, m_inputWhite, 2, 255);
  DDX_Text(dx, IDC_LP_INPUT_BLACK, m_inputBlack);
  DDV_MinMaxInt(dx, m_inputBlack, 0, 253);
  DDX_Text(dx, IDC_LP_OUTPUT_WHITE, m_outputWhite);
  DDV_MinMaxInt(dx, m_outputWhite, 1, 255);
  DDX_Text(dx, IDC_LP_OUTPUT_BLACK, m_outputBlack);
  DDV_MinMaxInt(dx, m_outputBlack, 0, 254);
  DDX_Text(dx, IDC_LP_GAMMA, m_gammaText);
  DDV_MaxChars(dx, m_gammaText, 5);
}

// Keeps the pointer, not a copy. The four panels all point at the palette's m_levels, which must
// outlive them; an edit in one panel shows in another after that one's RefreshFromLevels.
void CLevelsPanel::Attach(CorrectionLevels* levels, const uint32_t* histogram) {
  m_levels = levels;
  m_histogram.SetCounts(histogram);
  RefreshFromLevels();
}

void CLevelsPanel::SetChannel(int32_t channel) {
  m_channel = channel;
  // The palette answers this by releasing its three picker buttons.
  Notify(kNotifyReset);
  CString country;
  country.LoadString(IDS_COUNTRY_CODE);
  // Indexed by tone channel. Green is labelled V, for the French vert, when the country string is
  // FR.
  const char* labels[4] = {"R", country == "FR" ? "V" : "G", "B", "RGB"};
  SetDlgItemText(IDC_LP_FRAME, labels[channel]);
  m_histogram.SetColor(kHistogramColours[channel]);
  RefreshFromLevels();
  ::InvalidateRect(m_hWnd, &m_gradientRect, FALSE);
}

void CLevelsPanel::RefreshFromLevels() {
  // CreatePanel shows the window before Attach has supplied the levels, so WM_SHOWWINDOW can lead
  // here with nothing to display yet.
  if (m_levels == nullptr || m_hWnd == nullptr) return;
  const LevelsChannel& e = Entry();
  // The middle marker has no field of its own in the levels; its position is worked out from gamma
  // and the current black and white.
  m_input.SetValues(0, 255, e.inputBlack, e.inputWhite, MiddleFromGamma(e, e.gamma));
  m_output.SetValues(0, 255, e.outputBlack, e.outputWhite, 0);
  m_inputBlack = e.inputBlack;
  m_inputWhite = e.inputWhite;
  m_outputBlack = e.outputBlack;
  m_outputWhite = e.outputWhite;
  // Gamma is stored in hundredths: 100 is shown as 1.00 and 145 as 1.45.
  m_gammaText.Format("%2.2f", e.gamma * 0.01);
  UpdateData(FALSE);
  m_histogram.Invalidate(FALSE);
}

bool CLevelsPanel::ValidateControls() {
  if (IsExchangingData()) return false;
  // A failed exchange may already have stored the fields before the bad one. These copies bring
  // back all five values, and the second UpdateData puts them on screen in place of the rejected
  // text.
  const int saved[4] = {m_inputWhite, m_inputBlack, m_outputWhite, m_outputBlack};
  const CString gamma = m_gammaText;
  if (UpdateData(TRUE)) return true;
  m_inputWhite = saved[0];
  m_inputBlack = saved[1];
  m_outputWhite = saved[2];
  m_outputBlack = saved[3];
  m_gammaText = gamma;
  UpdateData(FALSE);
  return false;
}

void CLevelsPanel::EditLeft(UINT id) {
  if (m_levels == nullptr || !ValidateControls()) return;
  LevelsChannel& e = Entry();
  switch (id) {
    case IDC_LP_INPUT_BLACK:
      // The slider has the last word: what is stored is the position it took, which need not be
      // the number typed, and RefreshFromLevels then writes that position back into the field.
      m_input.SetBlack(m_inputBlack);
      e.inputBlack = m_input.m_blackPos;
      break;
    case IDC_LP_INPUT_WHITE:
      m_input.SetWhite(m_inputWhite);
      e.inputWhite = m_input.m_whitePos;
      break;
    case IDC_LP_GAMMA: {
      // The text 1.5 becomes 150. Text that does not start with a number gives 0, and a negative
      // number is raised to 0.
      const int32_t number = std::max(0, int32_t(std::atof(m_gammaText) * 100.0));
      m_input.SetMiddle(MiddleFromGamma(e, number));
      // Gamma is computed back from the marker's position, so the stored value matches what the
      // slider shows and can differ from the typed one.
      e.gamma = GammaFromMiddle(e, m_input.m_midPos);
      break;
    }
    case IDC_LP_OUTPUT_BLACK:
      m_output.SetBlack(m_outputBlack);
      e.outputBlack = m_output.m_blackPos;
      break;
    case IDC_LP_OUTPUT_WHITE:
      m_output.SetWhite(m_outputWhite);
      e.outputWhite = m_output.m_whitePos;
      break;
    default:
      return;
  }
  RefreshFromLevels();
  // Sent last, because the palette handles it before the call returns and reads the shared levels
  // straight away.
  Notify(kNotifySet);
}

// Enter takes over the focused field as if it had been left. The base OnOK is not called, since it
// would end the panel's dialog.
void CLevelsPanel::OnOK() {
  const HWND focus = ::GetFocus();
  if (focus != nullptr && ::GetParent(focus) == m_hWnd) EditLeft(UINT(::GetDlgCtrlID(focus)));
}

void CLevelsPanel::Notify(UINT code) {
  if (m_hWnd == nullptr) return;
  // The record can live on the stack because SendMessage returns only after the parent has handled
  // it.
  NMHDR header{m_hWnd, UINT_PTR(::GetDlgCtrlID(m_hWnd)), code};
  ::SendMessageA(::GetParent(m_hWnd), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

BOOL CLevelsPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_KILLFOCUS && lParam != 0) {
    // A focus change that arrives while UpdateData is running is swallowed, so that the exchange
    // is not entered a second time.
    if (!IsExchangingData()) EditLeft(LOWORD(wParam));
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CLevelsPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if ((header->idFrom == IDC_LP_INPUT_SLIDER || header->idFrom == IDC_LP_OUTPUT_SLIDER) && m_levels != nullptr) {
    LevelsChannel& e = Entry();
    // Code 1025 copies the markers into the levels and passes on kNotifyPulling. Code 1026 copies
    // nothing, as the levels are up to date by then, and passes on kNotifySet, which lets the
    // palette commit.
    if (header->code == 1025) {
      if (header->idFrom == IDC_LP_INPUT_SLIDER) {
        const int32_t marker = int32_t(reinterpret_cast<const CtrlNotifyRecord*>(lParam)->data);
        // Moving the middle marker changes gamma. Moving black or white keeps gamma and instead
        // shifts the middle marker to the place that gamma has between the new ends.
        if (marker == 1) {
          e.gamma = GammaFromMiddle(e, m_input.m_midPos);
        } else {
          e.inputBlack = m_input.m_blackPos;
          e.inputWhite = m_input.m_whitePos;
          m_input.SetMiddle(MiddleFromGamma(e, e.gamma));
        }
      } else {
        e.outputBlack = m_output.m_blackPos;
        e.outputWhite = m_output.m_whitePos;
      }
      m_inputBlack = e.inputBlack;
      m_inputWhite = e.inputWhite;
      m_outputBlack = e.outputBlack;
      m_outputWhite = e.outputWhite;
      m_gammaText.Format("%2.2f", e.gamma * 0.01);
      UpdateData(FALSE);
      Notify(kNotifyPulling);
    } else if (header->code == 1026) {
      Notify(kNotifySet);
    }
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

void CLevelsPanel::PaintGradient() {
  const CDib& gradient = m_gradients[m_channel];
  if (!gradient.IsValid()) return;
  HDC dc = ::GetDC(m_hWnd);
  const SIZE size = gradient.GetSize();
  gradient.Draw(dc, RECT{0, 0, size.cx, size.cy}, m_gradientRect, nullptr, TRUE);
  ::ReleaseDC(m_hWnd, dc);
}

LRESULT CLevelsPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    // The dialog paints first and the gradient goes on top. PaintGradient uses GetDC, so it is not
    // clipped to the update region, which the base call has already validated.
    const LRESULT done = CDialog::WindowProc(message, wParam, lParam);
    PaintGradient();
    return done;
  }
  if (message == WM_SHOWWINDOW) {
    if (!wParam) {
      // A panel being hidden switches the page's picker off, so no picker stays active for levels
      // that cannot be seen.
      if (CQSCorrectPage* page = GetCorrectionPage()) page->SetPickerMode(-1, IDD_LEVELS_PANEL);
    } else {
      RefreshFromLevels();
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---- Palette ------------------------------------------------------------------------

CToneCurvePalette::CToneCurvePalette(CPaletteEnvironment& environment)
    : CCorrectionPalette(IDD_TONE_CURVE_PALETTE, kWindowToneCurvePalette, true, environment) {
  m_levels.Reset();
}

void CToneCurvePalette::SetTargets() {
  uint32_t black = 0, white = 0;
  // The values are read into locals, so a failed read leaves both targets as they were.
  if (!Environment().ReadPickerTargets(&black, &white)) return;
  m_blackTarget = black;
  m_whiteTarget = white;
}

void CToneCurvePalette::StoreTargets() { Environment().StorePickerTargets(m_blackTarget, m_whiteTarget); }

BOOL CToneCurvePalette::OnInitDialog() {
  SetTargets();
  // The full width is the template's: a remembered rectangle of the
  // narrowed palette must not become the width it widens to.
  GetWindowRect(&m_fullRect);
  CCorrectionPalette::OnInitDialog();
  m_hold.SubclassDlgItem(IDC_TC_HOLD, this);
  m_inputValue.SubclassDlgItem(IDC_TC_INPUT_VALUE, this);
  // The two readouts must be attached to their windows before they are handed to the curve and the
  // panels below.
  m_outputValue.SubclassDlgItem(IDC_TC_OUTPUT_VALUE, this);
  for (const char* name : {"RGB", "R", "G", "B"}) ::SendDlgItemMessageA(m_hWnd, IDC_TC_CHANNEL, CB_ADDSTRING, 0, LPARAM(name));
  ::SendDlgItemMessageA(m_hWnd, IDC_TC_CHANNEL, CB_SETCURSEL, 0, 0);
  const UINT icons[9][2] = {{IDC_TC_EXPAND, IDI_HISTOGRAM_COLOURS}, {IDC_TC_POINTS, IDI_CURVE_POINTS},
                            {IDC_TC_FREEHAND, IDI_CURVE_FREEHAND},  {IDC_TC_BLACK, IDI_PICKER_BLACK},
                            {IDC_TC_GREY, IDI_PICKER_GREY},         {IDC_TC_WHITE, IDI_PICKER_WHITE},
                            {IDC_TC_HOLD, IDI_HISTOGRAM_HOLD},      {IDC_TC_POINT_VALUES, IDI_POINT_VALUES},
                            {0, 0}};
  // The row of zeros ends the loop, so a new icon goes in front of it and the array size grows by
  // one.
  for (int i = 0; icons[i][0] != 0; ++i) m_icons.Set(this, icons[i][0], icons[i][1], 16);
  m_curve.Create(DlgItemRect(this, IDC_TC_CURVE_PLACE), this, IDC_TC_CURVE);
  m_curve.SetMode(1);
  m_curve.SetReadouts(&m_inputValue, &m_outputValue);
  CheckDlgButton(IDC_TC_POINTS, 1);
  // Panel 0 has a template of its own; the other three share one. Attach comes before SetChannel,
  // whose closing refresh then shows the levels and counts of the right channel.
  for (int i = 0; i < 4; ++i) {
    m_panels[i].CreatePanel(i == 0 ? IDD_LEVELS_PANEL_MAIN : IDD_LEVELS_PANEL, this, DlgItemRect(this, kPanelPlaces[i]),
                            kPanelIds[i]);
    m_panels[i].Attach(&m_levels, m_histograms[kPanelChannels[i]]);
    m_panels[i].SetChannel(kPanelChannels[i]);
    m_panels[i].SetValueLabel(&m_inputValue);
  }
  m_expanded = Environment().ToneCurveExpanded() ? 1 : 0;
  // Needs the panels to exist, since it enables or disables their child windows. UpdateForFilmType
  // follows, because on film without colour it folds an expanded palette up again.
  SetExpanded(m_expanded);
  UpdateForFilmType();
  return TRUE;
}

void CToneCurvePalette::SetExpanded(BOOL expanded) {
  m_expanded = expanded ? 1 : 0;
  CheckDlgButton(IDC_TC_EXPAND, m_expanded);
  CRect window;
  GetWindowRect(&window);
  CRect redFrame = DlgItemRect(this, IDC_TC_RED_FRAME);
  POINT corner{redFrame.left, 0};
  ::ClientToScreen(m_hWnd, &corner);
  // Narrowed, the palette ends where the red frame begins. That edge is converted to screen
  // coordinates because the window rectangle includes the border: with the window at 100 and the
  // edge at 360 the width is 260.
  const int width = expanded ? m_fullRect.Width() : corner.x - window.left;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The panels beyond the narrowed edge still exist, so they are disabled to keep the keyboard out
  // of them. Panel 0 is left alone.
  for (int i = 1; i < 4; ++i) EnableAllChildWindows(&m_panels[i], expanded);
}

void CToneCurvePalette::SetSource(CDib* before, CDib* after, uint8_t pivot) {
  CCorrectionPalette::SetSource(before, after, pivot);
  // The source can be set before OnInitDialog has created the curve window.
  if (m_curve.m_hWnd != nullptr) m_curve.SetPreviewBitmaps(before, after);
  UpdateHistograms();
}

// Counts m_after while the hold button is down. Otherwise it counts the source after balance,
// contrast and brightness but before levels, which is the picture the levels work on. With no
// usable 24-bit bitmap all counts stay zero.
void CToneCurvePalette::UpdateHistograms() {
  std::memset(m_histograms, 0, sizeof m_histograms);
  const CDib* source = nullptr;
  // Declared out here so that the balanced bitmap lives until the counting loop has finished with
  // it.
  std::unique_ptr<CDib> balanced;
  if (m_holdPressed) {
    source = m_after;
  } else if (m_source != nullptr) {
    const CCorrection record = Environment().CurrentCorrection();
    balanced = std::make_unique<CDib>(*m_source);
    ApplyBccToDib(*m_source, *balanced, record.m_balanceRed, record.m_balanceGreen, record.m_balanceBlue,
                  record.m_contrast, record.m_brightness, m_pivot, FALSE);
    source = balanced.get();
  }
  if (source != nullptr && source->IsValid() && source->GetBitCount() == 24) {
    const SIZE size = source->GetSize();
    const uint8_t* bits = source->GetBits();
    const int32_t stride = source->GetStride();
    for (int y = 0; y < size.cy; ++y) {
      // Rows are stepped by the stride, which includes padding: ten 24-bit pixels take 30 bytes,
      // but a DIB row takes 32.
      const uint8_t* pixel = bits + size_t(y) * size_t(stride);
      for (int x = 0; x < size.cx; ++x, pixel += 3) {
        ++m_histograms[kToneBlue][pixel[0]];
        ++m_histograms[kToneGreen][pixel[1]];
        ++m_histograms[kToneRed][pixel[2]];
        // The master count uses the plain mean, rounded down: 10, 20 and 31 add up to 61 and count
        // at level 20. The largest sum, 765, gives 255 and stays inside the table.
        ++m_histograms[kToneMaster][(pixel[0] + pixel[1] + pixel[2]) / 3];
      }
    }
  }
  for (CLevelsPanel& panel : m_panels) {
    if (panel.m_hWnd != nullptr) panel.RefreshHistogram();
  }
}

void CToneCurvePalette::RefreshPanels() {
  for (CLevelsPanel& panel : m_panels) panel.RefreshFromLevels();
}

void CToneCurvePalette::Refresh() {
  UpdateForFilmType();
  PickersOff();
  ReloadFromFrame();
}

void CToneCurvePalette::ReloadFromFrame() {
  if (m_hWnd == nullptr) return;
  CCorrection copy = Environment().CurrentCorrection();
  // The colour parts are dropped from the local copy; the frame's record keeps them.
  if (!IsColorFilm(GetCurrentFilmType())) copy.ResetColorParts();
  m_curve.SetCurve(copy);
  // Assigned in place, so the pointers that the panels received in Attach stay valid.
  m_levels = copy.m_levels;
  m_curve.SetLevels(m_levels);
  UpdateHistograms();
  RefreshPanels();
  FollowCurveMode();
}

void CToneCurvePalette::FollowCurveMode() {
  const bool freehand = m_curve.GetMode() == 2;
  CheckDlgButton(IDC_TC_FREEHAND, freehand ? 1 : 0);
  CheckDlgButton(IDC_TC_POINTS, freehand ? 0 : 1);
}

void CToneCurvePalette::UpdateForFilmType() {
  if (m_hWnd == nullptr) return;
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  for (int channel = kToneRed; channel <= kToneBlue; ++channel) m_curve.SetChannelVisible(channel, colour);
  if (!colour) {
    if (m_expanded) SetExpanded(FALSE);
    // Setting the selection by message sends no CBN_SELCHANGE, so OnChannelChanged has to be
    // called by hand.
    if (m_channelIndex != 0) {
      m_channelIndex = 0;
      ::SendDlgItemMessageA(m_hWnd, IDC_TC_CHANNEL, CB_SETCURSEL, 0, 0);
      OnChannelChanged();
    }
  }
  EnableDlgItem(IDC_TC_EXPAND, colour);
  EnableDlgItem(IDC_TC_CHANNEL, colour);
  EnableDlgItem(IDC_TC_GREY, colour);
}

// The buttons and the page's picker mode are cleared together; otherwise a released button could
// leave its picker active in the views.
void CToneCurvePalette::PickersOff() {
  if (m_hWnd == nullptr) return;
  for (UINT id : {IDC_TC_BLACK, IDC_TC_GREY, IDC_TC_WHITE}) CheckDlgButton(int(id), 0);
  if (m_page != nullptr) m_page->SetPickerMode(-1, Code());
}

void CToneCurvePalette::OnChannelChanged() {
  PickersOff();
  const int index = int(::SendDlgItemMessageA(m_hWnd, IDC_TC_CHANNEL, CB_GETCURSEL, 0, 0));
  m_channelIndex = index < 0 ? 0 : index;
  const int32_t channel = kComboChannel[m_channelIndex];
  m_curve.SetChannel(channel);
  // The levels stay the same object; it is the histogram that changes with the channel.
  m_panels[0].Attach(&m_levels, m_histograms[channel]);
  m_panels[0].SetChannel(channel);
  FollowCurveMode();
}

void CToneCurvePalette::SelectChannel(int32_t n) {
  if (!IsWindowVisible()) return;
  m_channelIndex = IsColorFilm(GetCurrentFilmType()) ? n : 0;
  ::SendDlgItemMessageA(m_hWnd, IDC_TC_CHANNEL, CB_SETCURSEL, WPARAM(m_channelIndex), 0);
  OnChannelChanged();
}

int32_t CToneCurvePalette::ShownPanelId() const { return int32_t(kComboPanel[m_channelIndex]); }

void CToneCurvePalette::StoreLevelsInFrame() {
  Environment().CheckOutCurrent().m_levels = m_levels;
}

void CToneCurvePalette::ApplyPicker(int32_t command, COLORREF colour, BOOL apply) {
  if (m_page != nullptr && m_page->RefuseForSeveralFrames()) return;
  // The levels are worked out with or without apply. Without it they stay in m_levels, and neither
  // the frame, the panels nor the curve is told.
  ApplyPickerToLevels(m_levels, command, uint32_t(colour), m_blackTarget, m_whiteTarget,
                      IsColorFilm(GetCurrentFilmType()));
  if (!apply) return;
  StoreLevelsInFrame();
  RefreshPanels();
  m_curve.SetLevels(m_levels);
  // IDC_RESET is the code for which WriteChange copies the levels of all channels rather than a
  // single one.
  SetPending(IDC_RESET, true);
}

void CToneCurvePalette::AutoLevels(BOOL applyNow) {
  if (m_source == nullptr) return;
  const SIZE size = m_source->GetSize();
  // One ten-thousandth of the pixels plus one: a 600 by 400 preview has 240000 pixels and gives
  // 25. The added one keeps the number above zero for previews of fewer than 10000 pixels.
  const uint32_t clip = uint32_t(size.cx) * uint32_t(size.cy) / 10000 + 1;
  const int32_t held = m_holdPressed;
  // With the hold button down the histograms count m_after. The flag is dropped for one recount,
  // so that the levels are computed from the balanced source, and is then put back with a second
  // recount for the display.
  if (held) {
    m_holdPressed = 0;
    UpdateHistograms();
  }
  ::AutoLevels(IsColorFilm(GetCurrentFilmType()), m_histograms[kToneRed], m_histograms[kToneGreen],
               m_histograms[kToneBlue], m_levels, clip);
  if (held) {
    m_holdPressed = held;
    UpdateHistograms();
  }
  StoreLevelsInFrame();
  RefreshPanels();
  PickersOff();
  CCorrection neutral;
  m_curve.SetCurve(neutral);
  m_curve.SetLevels(m_levels);
  SetPending(IDC_RESET, true);
  if (applyNow) ApplyPending();
}

// True when the levels of every channel are at 0, 255 and a gamma of 100, and the curve is the
// identity.
bool CToneCurvePalette::IsNeutral() const {
  for (const LevelsChannel& e : m_levels.channel) {
    if (e.inputBlack != 0 || e.inputWhite != 255 || e.outputBlack != 0 || e.outputWhite != 255 || e.gamma != 100) {
      return false;
    }
  }
  return m_curve.IsIdentity();
}

void CToneCurvePalette::ResetAll() {
  m_levels.Reset();
  CCorrection neutral;
  m_curve.SetCurve(neutral);
  m_curve.SetLevels(m_levels);
  RefreshPanels();
  PickersOff();
  StoreLevelsInFrame();
}

void CToneCurvePalette::ApplyPending() {
  // A change that was never committed (a curve point still held) is
  // dropped: the frames take the curve when the button is released.
  if (!m_pendingChange.load() || m_source == nullptr || m_after == nullptr) return;
  if (m_commitPending.load()) CCorrectionPalette::ApplyPending();
  ClearPending();
}

void CToneCurvePalette::WriteChange(CCorrection& record, int32_t changedControl) {
  // The curve is written whatever control changed, but the levels go channel by channel: a red
  // edit leaves the record's own green, blue and master levels untouched.
  m_curve.GetCurve(record);
  switch (changedControl) {
    case IDC_RESET:
      record.m_levels = m_levels;
      break;
    case IDC_PANEL_RED:
      record.m_levels.channel[kToneRed] = m_levels.channel[kToneRed];
      break;
    case IDC_PANEL_GREEN:
      record.m_levels.channel[kToneGreen] = m_levels.channel[kToneGreen];
      break;
    case IDC_PANEL_BLUE:
      record.m_levels.channel[kToneBlue] = m_levels.channel[kToneBlue];
      break;
    case IDC_PANEL_MAIN:
      record.m_levels.channel[kToneMaster] = m_levels.channel[kToneMaster];
      break;
    default:
      break;
  }
}

bool CToneCurvePalette::ValidateControls() {
  for (CLevelsPanel& panel : m_panels) {
    if (panel.m_hWnd != nullptr && !panel.ValidateControls()) return false;
  }
  return true;
}

void CToneCurvePalette::OnPicker(UINT id) {
  const bool pressed = IsDlgButtonChecked(int(id)) != 0;
  for (UINT other : {IDC_TC_BLACK, IDC_TC_GREY, IDC_TC_WHITE}) {
    if (other != id) CheckDlgButton(int(other), 0);
  }
  const int32_t command = id == IDC_TC_BLACK ? kPickerBlack : id == IDC_TC_GREY ? kPickerGrey : kPickerWhite;
  // Releasing the pressed button sends -1, which switches the picker off. The other two buttons
  // were cleared above, so at most one is down.
  if (m_page != nullptr) m_page->SetPickerMode(pressed ? command : -1, Code());
}

void CToneCurvePalette::OpenPointValues() {
  if (m_page != nullptr) m_page->Host().PointValueDialog().Run(m_blackTarget, m_whiteTarget);
}

void CToneCurvePalette::OnShown(BOOL show) {
  if (!show) {
    PickersOff();
    return;
  }
  UpdateForFilmType();
  ReloadFromFrame();
}

BOOL CToneCurvePalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (lParam == 0 && id >= kSelectBlue && id <= kSelectRGB) {
    // The difference is the combo index: 32774 gives 0 for RGB, 32773 gives 1 for red, 32772 gives
    // 2 for green and 32771 gives 3 for blue.
    SelectChannel(int32_t(kSelectRGB - id));
    return TRUE;
  }
  // The palette that is itself the current one is not reloaded, unless its hold button is down:
  // then the histograms show m_after and are counted anew.
  if (lParam == 0 && code == 0 && id == kCommandReloadWhenVisible) {
    // A hidden palette reloads when it is shown; the reload recounts the
    // histograms of the whole preview.
    if (IsWindowVisible() && (Environment().CurrentPaletteCode() != Code() || m_holdPressed))
      ReloadKeepingTyping([this] { ReloadFromFrame(); });
    return TRUE;
  }
  if (lParam != 0 && id == IDC_TC_CHANNEL && code == CBN_SELCHANGE) {
    OnChannelChanged();
    return TRUE;
  }
  if (lParam != 0 && code == BN_DOUBLECLICKED && (id == IDC_TC_BLACK || id == IDC_TC_WHITE)) {
    OpenPointValues();
    return TRUE;
  }
  if (lParam != 0 && code == BN_CLICKED) {
    switch (id) {
      case IDC_TC_EXPAND:
        SetExpanded(IsDlgButtonChecked(IDC_TC_EXPAND) ? TRUE : FALSE);
        return TRUE;
      case IDC_TC_POINTS:
      case IDC_TC_FREEHAND: {
        const bool points = id == IDC_TC_POINTS;
        CheckDlgButton(IDC_TC_POINTS, points ? 1 : 0);
        CheckDlgButton(IDC_TC_FREEHAND, points ? 0 : 1);
        PickersOff();
        // SetMode stands first in the condition so that it runs for both buttons. The levels are
        // fetched back from the curve just for a switch to points that it reports as true.
        if (m_curve.SetMode(points ? 1 : 2) && points) {
          m_levels = m_curve.GetLevels();
          RefreshPanels();
          StoreLevelsInFrame();
          SetPending(m_changedControl, true);
        }
        return TRUE;
      }
      case IDC_TC_BLACK:
      case IDC_TC_GREY:
      case IDC_TC_WHITE:
        OnPicker(id);
        return TRUE;
      case IDC_TC_POINT_VALUES:
        OpenPointValues();
        return TRUE;
      case IDC_AUTO_SETTING:
        if (m_page != nullptr && !m_page->RefuseForSeveralFrames()) AutoLevels(FALSE);
        return TRUE;
      case IDC_RESET:
        // A neutral palette skips the reset, but the change is made pending all the same, so
        // WriteChange still gets to write the neutral values.
        if (!IsNeutral()) ResetAll();
        SetPending(IDC_RESET, true);
        return TRUE;
      default:
        break;
    }
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

BOOL CToneCurvePalette::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  const UINT from = UINT(header->idFrom);
  *result = 0;
  if (from == IDC_TC_CURVE) {
    switch (header->code) {
      case 1025:
        SetPending(ShownPanelId(), true);
        return TRUE;
      case 1026:
        SetPending(m_changedControl, false);
        return TRUE;
      case 1027:
      case 1029:
      case 1028:
      case 1030:
        // For these four codes the curve has changed the levels itself, so they are copied back to
        // the panels and the frame. Codes 1028 and 1030 commit the change; 1027 and 1029 leave it
        // uncommitted.
        m_levels = m_curve.GetLevels();
        RefreshPanels();
        StoreLevelsInFrame();
        if (header->code == 1028 || header->code == 1030) {
          SetPending(ShownPanelId(), true);
        } else {
          SetPending(m_changedControl, false);
        }
        return TRUE;
      default:
        return TRUE;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (from != kPanelIds[i]) continue;
    if (header->code == CLevelsPanel::kNotifyReset) {
      for (UINT id : {IDC_TC_BLACK, IDC_TC_GREY, IDC_TC_WHITE}) CheckDlgButton(int(id), 0);
    } else if (header->code == CLevelsPanel::kNotifySet) {
      m_curve.SetLevels(m_levels);
      const int32_t comboChannel = kComboChannel[m_channelIndex];
      // Panel 0 and a channel's own panel can show the same levels, so an edit in one refreshes
      // the other. With G selected, an edit in panel 0 refreshes m_panels[2] and is pending as
      // IDC_PANEL_GREEN. With RGB selected, panel 0 has no partner.
      if (i == 0) {
        if (m_channelIndex != 0) m_panels[m_channelIndex].RefreshFromLevels();
        SetPending(ShownPanelId(), true);
      } else {
        if (kPanelChannels[i] == comboChannel) m_panels[0].RefreshFromLevels();
        SetPending(int32_t(kPanelIds[i]), true);
      }
    } else if (header->code == CLevelsPanel::kNotifyPulling) {
      m_curve.SetLevels(m_levels);
      // While a marker is being pulled the curve follows, but nothing is committed; ApplyPending
      // drops such a change unless a commit comes after it.
      SetPending(m_changedControl, false);
    }
    return TRUE;
  }
  if (from == IDC_TC_HOLD && (header->code == 1025 || header->code == 1026)) {
    m_holdPressed = header->code == 1025 ? 1 : 0;
    UpdateHistograms();
    return TRUE;
  }
  return CCorrectionPalette::OnNotify(wParam, lParam, result);
}

LRESULT CToneCurvePalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The expanded state and the picker targets are saved here, before the base class handles the
  // destruction.
  if (message == WM_DESTROY) {
    Environment().StoreToneCurveExpanded(m_expanded);
    StoreTargets();
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
