// The brightness, contrast and colour-balance palette: five sliders, a
// display-only curve of the resulting transfer tables and a grey strip of
// the output tone scale.
#include <windows.h>

#include <commctrl.h>

#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionPage.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "PaletteSupport.h"
#include "Palettes.h"
#include "Preferences.h"

namespace {

// Value order of the palette: blue, green, red, contrast, brightness.
enum { kBlue, kGreen, kRed, kContrast, kBrightness, kValueCount };
// The slider and the edit field of one value. Either id leads to the same index through
// ValueOfControl.
struct ValueControls {
  UINT slider, edit;
};
// Indexed by the value order above, as m_values is, so the rows cannot be moved on their own.
constexpr ValueControls kControls[kValueCount] = {{IDC_BC_BLUE, IDC_BC_BLUE_EDIT},
                                                  {IDC_BC_GREEN, IDC_BC_GREEN_EDIT},
                                                  {IDC_BC_RED, IDC_BC_RED_EDIT},
                                                  {IDC_BC_CONTRAST, IDC_BC_CONTRAST_EDIT},
                                                  {IDC_BC_BRIGHTNESS, IDC_BC_BRIGHTNESS_EDIT}};
// The order in which an edit names the value it changed.
constexpr int kEditOrder[kValueCount] = {kBrightness, kContrast, kRed, kBlue, kGreen};

// Gives -1 for an id outside the table; callers test for it before they use the result as an
// index.
int ValueOfControl(UINT id) {
  for (int i = 0; i < kValueCount; ++i) {
    if (kControls[i].slider == id || kControls[i].edit == id) return i;
  }
  return -1;
}

// Returns a reference into the record, so WriteChange assigns straight through it. An index
// without a case of its own lands on brightness.
int32_t& Field(CCorrection& record, int value) {
  switch (value) {
    case kBlue: return record.m_balanceBlue;
    case kGreen: return record.m_balanceGreen;
    case kRed: return record.m_balanceRed;
    case kContrast: return record.m_contrast;
    default: return record.m_brightness;
  }
}

}  // namespace

CBrightnessContrastPalette::CBrightnessContrastPalette(CPaletteEnvironment& environment)
    : CCorrectionPalette(IDD_BRIGHTNESS_PALETTE, kWindowBrightnessContrastPalette, true, environment) {}

BOOL CBrightnessContrastPalette::OnInitDialog() {
  CCorrectionPalette::OnInitDialog();
  for (int i = 0; i < kValueCount; ++i) SetUpSlider(this, kControls[i].slider, -100, 100, 20, m_values[i]);
  m_horizontal.LoadFromResource(IDB_GREY_RAMP_HORIZONTAL);
  if (m_vertical.LoadFromResource(IDB_GREY_RAMP_VERTICAL)) {
    // The strip starts as a 24-bit copy of the vertical ramp at the same size. The ramp itself
    // stays untouched as the source of each later preview.
    const SIZE size = m_vertical.GetSize();
    const RECT whole{0, 0, size.cx, size.cy};
    m_strip.CopyFromRect(m_vertical, whole, whole, 24, TRUE);
  }
  // The placeholder in the dialog template gives the curve its rectangle and its id, so it is
  // measured before it is destroyed.
  const CRect place = DlgItemRect(this, IDC_BC_CURVE);
  ::DestroyWindow(GetDlgItemHandle(IDC_BC_CURVE));
  m_curve.Create(place, this, IDC_BC_CURVE);
  m_curve.SetMode(0);
  m_curve.SetChannelVisible(kToneMaster, FALSE);
  // Runs after the curve exists, since it sets the curve's colours and skips them when there is no
  // curve window.
  UpdateForFilmType();
  return TRUE;
}

void CBrightnessContrastPalette::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < kValueCount; ++i) {
    DDX_Text(dx, int(kControls[i].edit), m_values[i]);
    DDV_MinMaxInt(dx, m_values[i], -100, 100);
  }
}

// The copy is in value order, which RestoreValues and FirstChanged rely on: both expect a vector
// with all five entries.
std::vector<double> CBrightnessContrastPalette::SaveValues() const {
  return std::vector<double>(m_values, m_values + kValueCount);
}

void CBrightnessContrastPalette::RestoreValues(const std::vector<double>& values) {
  for (int i = 0; i < kValueCount; ++i) m_values[i] = int(values[size_t(i)]);
}

// Returns the slider id of the first value that differs, in kEditOrder, or 0 when none does. If
// contrast and red both differ, contrast's slider is named, because it stands before red in that
// order.
int32_t CBrightnessContrastPalette::FirstChanged(const std::vector<double>& before) const {
  for (int value : kEditOrder) {
    if (m_values[value] != int(before[size_t(value)])) return int32_t(kControls[value].slider);
  }
  return 0;
}

void CBrightnessContrastPalette::SlidersFollow() {
  for (int i = 0; i < kValueCount; ++i) SetSliderPos(this, kControls[i].slider, m_values[i]);
}

// The preview, the curve and WriteChange read the slider positions and not m_values, so a typed
// number counts only once the sliders have followed it.
void CBrightnessContrastPalette::ValuesEdited() { SlidersFollow(); }

void CBrightnessContrastPalette::OnEnter() {
  CCorrectionPalette::OnEnter();
  ValuesMoved();
}

void CBrightnessContrastPalette::ValuesMoved() {
  UpdatePreview();
  UpdateCurve();
}

// The table is built from identity on each call, so successive slider moves do not add up.
void CBrightnessContrastPalette::UpdateCurve() {
  if (m_curve.m_hWnd == nullptr) return;
  ToneLut lut;
  lut.SetIdentity();
  BuildBccLut(lut, GetSliderPos(this, IDC_BC_RED), GetSliderPos(this, IDC_BC_GREEN), GetSliderPos(this, IDC_BC_BLUE),
              GetSliderPos(this, IDC_BC_CONTRAST), GetSliderPos(this, IDC_BC_BRIGHTNESS), m_pivot);
  lut.Clamp();
  m_curve.SetInputTables(lut);
}

// Corrects from the untouched ramp into the strip, so each call replaces the last result instead
// of building on it.
void CBrightnessContrastPalette::UpdatePreview() {
  if (!m_vertical.IsValid() || !m_strip.IsValid()) return;
  ApplyBccToDib(m_vertical, m_strip, GetSliderPos(this, IDC_BC_RED), GetSliderPos(this, IDC_BC_GREEN),
                GetSliderPos(this, IDC_BC_BLUE), GetSliderPos(this, IDC_BC_CONTRAST),
                GetSliderPos(this, IDC_BC_BRIGHTNESS), m_pivot, FALSE);
  const CRect curve = DlgItemRect(this, IDC_BC_CURVE);
  // The same rectangle Paint uses: 12 pixels wide, ending 17 left of the curve. With the curve's
  // left edge at 100 it runs from 71 to 83. Change both places together, or the strip will not be
  // redrawn where it is drawn.
  RECT strip{curve.left - 17 - 12, curve.top, curve.left - 17, curve.bottom};
  ::InvalidateRect(m_hWnd, &strip, FALSE);
}

void CBrightnessContrastPalette::Paint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  const CRect curve = DlgItemRect(this, IDC_BC_CURVE);
  if (m_strip.IsValid()) DrawFramedBitmap(dc, m_strip, RECT{curve.left - 17 - 12, curve.top, curve.left - 17, curve.bottom});
  if (m_horizontal.IsValid()) {
    DrawFramedBitmap(dc, m_horizontal, RECT{curve.left, curve.bottom + 17, curve.right, curve.bottom + 17 + 12});
  }
  ::EndPaint(m_hWnd, &paint);
}

void CBrightnessContrastPalette::Reload() {
  // A copy, so showing zero balances for a film without colour leaves the stored record as it is.
  const CCorrection record = Environment().CurrentCorrection();
  const bool colour = IsColorFilm(GetCurrentFilmType());
  m_values[kContrast] = record.m_contrast;
  m_values[kBrightness] = record.m_brightness;
  m_values[kRed] = colour ? record.m_balanceRed : 0;
  m_values[kGreen] = colour ? record.m_balanceGreen : 0;
  m_values[kBlue] = colour ? record.m_balanceBlue : 0;
  UpdateData(FALSE);
  // The sliders are set before the preview and the curve, which take their numbers from them.
  SlidersFollow();
  UpdatePreview();
  UpdateCurve();
}

void CBrightnessContrastPalette::Refresh() {
  UpdateForFilmType();
  Reload();
}

void CBrightnessContrastPalette::UpdateForFilmType() {
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  if (m_curve.m_hWnd != nullptr) {
    if (colour) {
      m_curve.SetDefaultColors();
    } else {
      for (int i = 0; i < 8; ++i) m_curve.SetColor(i, RGB(0, 0, 0));
    }
  }
  // Without colour the balances are zeroed here, because their disabled controls could no longer
  // bring them back to zero.
  if (!colour) {
    m_values[kRed] = m_values[kGreen] = m_values[kBlue] = 0;
    UpdateData(FALSE);
    SlidersFollow();
    UpdatePreview();
    UpdateCurve();
  }
  for (UINT id : {UINT(IDC_BC_RED), UINT(IDC_BC_RED_EDIT), UINT(IDC_BC_RED_LABEL), UINT(IDC_BC_GREEN),
                  UINT(IDC_BC_GREEN_EDIT), UINT(IDC_BC_GREEN_LABEL), UINT(IDC_BC_BLUE), UINT(IDC_BC_BLUE_EDIT),
                  UINT(IDC_BC_BLUE_LABEL)}) {
    EnableDlgItem(int(id), colour);
  }
}

void CBrightnessContrastPalette::AutoSetting() {
  // There is no source until the page has handed over an image.
  if (m_source == nullptr) return;
  CCorrection& record = Environment().CheckOutCurrent();
  AutoContrast(*m_source, m_pivot, record);
  m_values[kContrast] = record.m_contrast;
  m_values[kBrightness] = record.m_brightness;
  m_values[kRed] = m_values[kGreen] = m_values[kBlue] = 0;
  UpdateData(FALSE);
  SlidersFollow();
  UpdatePreview();
  UpdateCurve();
  Environment().MarkCurrentChanged(Code(), FALSE);
  // WriteChange takes IDC_RESET to mean all five values, so this id covers the whole automatic
  // setting and not one slider.
  SetPending(IDC_RESET, true);
}

// A reset writes all five sliders into the record; another id writes just its own value, so the
// record's other fields keep what they hold. An unknown id writes nothing.
void CBrightnessContrastPalette::WriteChange(CCorrection& record, int32_t changedControl) {
  if (changedControl == IDC_RESET) {
    for (int i = 0; i < kValueCount; ++i) Field(record, i) = GetSliderPos(this, kControls[i].slider);
    return;
  }
  const int value = ValueOfControl(UINT(changedControl));
  if (value >= 0) Field(record, value) = GetSliderPos(this, kControls[value].slider);
}

void CBrightnessContrastPalette::OnShown(BOOL show) {
  if (!show) return;
  Refresh();
  Reload();
}

BOOL CBrightnessContrastPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A non-zero lParam means the command comes from a control, not from a menu or an accelerator.
  if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
    switch (LOWORD(wParam)) {
      case IDC_AUTO_SETTING:
        if (m_page == nullptr || !m_page->RefuseForSeveralFrames()) AutoSetting();
        return TRUE;
      case IDC_RESET:
        ResetValues([this] {
          for (int& value : m_values) value = 0;
        });
        return TRUE;
      default:
        break;
    }
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

LRESULT CBrightnessContrastPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Not passed on to the base class: Paint makes its own BeginPaint and EndPaint pair, which also
  // marks the window as painted.
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  // A trackbar sends its handle in lParam; zero would be the window's own scroll bar.
  if (message == WM_HSCROLL && lParam != 0) {
    SliderScrolled(wParam, lParam, [this](UINT id, int position) {
      const int value = ValueOfControl(id);
      if (value >= 0) m_values[value] = position;
    });
    return 0;
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
