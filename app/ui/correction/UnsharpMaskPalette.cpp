// The unsharp-mask palette: amount, radius, threshold and shadow
// protection; it writes its stored values, the radius in tenths of a pixel.
#include <windows.h>

#include <commctrl.h>

#include "Correction.h"
#include "CorrectionPage.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "Palettes.h"
#include "Preferences.h"

namespace {

// The radius word: tenths of a pixel, truncated (0.25 is stored as 2). The
// tiny allowance keeps a typed 2.3, whose binary value lies just below, at
// 23 rather than 22.
int32_t RadiusWord(double radius) { return int32_t(radius * 10.0 + 1e-9); }

}  // namespace

CUnsharpMaskPalette::CUnsharpMaskPalette()
    : CCorrectionPalette(IDD_UNSHARP_PALETTE, kWindowUnsharpMaskPalette, true) {}

BOOL CUnsharpMaskPalette::OnInitDialog() {
  CCorrectionPalette::OnInitDialog();
  SetUpSlider(this, IDC_US_AMOUNT, 0, 500, 100, 0);
  // The radius slider counts in tenths, so 1 to 50 covers the 0.1 to 5.0 that DoDataExchange
  // accepts.
  SetUpSlider(this, IDC_US_RADIUS, 1, 50, 10, 1);
  SetUpSlider(this, IDC_US_THRESHOLD, 0, 255, 51, 0);
  SetUpSlider(this, IDC_US_SHADOW, 0, 255, 51, 0);
  return TRUE;
}

void CUnsharpMaskPalette::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_US_THRESHOLD_EDIT, m_threshold);
  DDV_MinMaxInt(dx, m_threshold, 0, 255);
  DDX_Text(dx, IDC_US_RADIUS_EDIT, m_radius);
  DDV_MinMaxDouble(dx, m_radius, 0.1, 5.0);
  DDX_Text(dx, IDC_US_SHADOW_EDIT, m_shadow);
  DDV_MinMaxInt(dx, m_shadow, 0, 255);
  DDX_Text(dx, IDC_US_AMOUNT_EDIT, m_amount);
  DDV_MinMaxInt(dx, m_amount, 0, 500);
}

// The order is amount, radius, threshold, shadow. RestoreValues and FirstChanged rely on these
// positions, and the radius is the one value kept with its fraction.
std::vector<double> CUnsharpMaskPalette::SaveValues() const {
  return {double(m_amount), m_radius, double(m_threshold), double(m_shadow)};
}

void CUnsharpMaskPalette::RestoreValues(const std::vector<double>& values) {
  m_amount = int(values[0]);
  m_radius = values[1];
  m_threshold = int(values[2]);
  m_shadow = int(values[3]);
}

// Reports one control even if several values differ, in the order amount, shadow, threshold,
// radius, which is not the order of the vector. The result is 0 when nothing changed.
int32_t CUnsharpMaskPalette::FirstChanged(const std::vector<double>& before) const {
  if (m_amount != int(before[0])) return IDC_US_AMOUNT;
  if (m_shadow != int(before[3])) return IDC_US_SHADOW;
  if (m_threshold != int(before[2])) return IDC_US_THRESHOLD;
  // Compared as doubles without conversion: an untouched radius is the very number that was saved,
  // while a step from 2.31 to 2.32 counts as a change although both are stored as 23.
  if (m_radius != before[1]) return IDC_US_RADIUS;
  return 0;
}

void CUnsharpMaskPalette::SlidersFollow() {
  SetSliderPos(this, IDC_US_AMOUNT, m_amount);
  SetSliderPos(this, IDC_US_RADIUS, RadiusWord(m_radius));
  SetSliderPos(this, IDC_US_THRESHOLD, m_threshold);
  SetSliderPos(this, IDC_US_SHADOW, m_shadow);
}

void CUnsharpMaskPalette::ValuesEdited() { SlidersFollow(); }

void CUnsharpMaskPalette::Reload() {
  const CCorrection record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  m_amount = record.m_unsharpAmount;
  // A stored 23 becomes 2.3 here, and RadiusWord turns it back into 23 for the slider, so a reload
  // does not shift the value.
  m_radius = record.m_unsharpRadius * 0.1;
  m_threshold = record.m_unsharpThreshold;
  m_shadow = record.m_unsharpMinimumLevel;
  UpdateData(FALSE);
  SlidersFollow();
}

// Takes the values from the members, not from the sliders. A slider and its edit field count as
// the same control, and the settings that did not change keep what the record held. IDC_RESET
// writes all four.
void CUnsharpMaskPalette::WriteChange(CCorrection& record, int32_t changedControl) {
  const bool all = changedControl == IDC_RESET;
  if (all || changedControl == IDC_US_AMOUNT || changedControl == IDC_US_AMOUNT_EDIT) record.m_unsharpAmount = m_amount;
  if (all || changedControl == IDC_US_RADIUS || changedControl == IDC_US_RADIUS_EDIT) {
    record.m_unsharpRadius = RadiusWord(m_radius);
  }
  if (all || changedControl == IDC_US_THRESHOLD || changedControl == IDC_US_THRESHOLD_EDIT) {
    record.m_unsharpThreshold = m_threshold;
  }
  if (all || changedControl == IDC_US_SHADOW || changedControl == IDC_US_SHADOW_EDIT) {
    record.m_unsharpMinimumLevel = m_shadow;
  }
}

BOOL CUnsharpMaskPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam != 0 && LOWORD(wParam) == IDC_RESET && HIWORD(wParam) == BN_CLICKED) {
    // Amount 0 is the start of its slider, and the radius of 1.0 is stored as 10. The callback
    // sets just the members.
    ResetValues([this] {
      m_radius = 1.0;
      m_amount = 0;
      m_shadow = 16;
      m_threshold = 2;
    });
    return TRUE;
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

LRESULT CUnsharpMaskPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL && lParam != 0) {
    SliderScrolled(wParam, lParam, [this](UINT id, int position) {
      if (id == IDC_US_AMOUNT) m_amount = position;
      // Slider position 23 becomes 2.3, the reverse of what SlidersFollow does.
      if (id == IDC_US_RADIUS) m_radius = position * 0.1;
      if (id == IDC_US_THRESHOLD) m_threshold = position;
      if (id == IDC_US_SHADOW) m_shadow = position;
    });
    return 0;
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
