// The hue, saturation and lightness palette: three sliders and the hue
// spectrum shown plain and as the settings turn it.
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

CHueSatPalette::CHueSatPalette(CPaletteEnvironment& environment)
    : CCorrectionPalette(IDD_HUE_SAT_PALETTE, kWindowHueSaturationPalette, true, environment) {}

BOOL CHueSatPalette::OnInitDialog() {
  CCorrectionPalette::OnInitDialog();
  SetUpSlider(this, IDC_HS_HUE, -180, 180, 90, m_hue);
  SetUpSlider(this, IDC_HS_SAT, -100, 100, 20, m_saturation);
  SetUpSlider(this, IDC_HS_LIGHT, -100, 100, 20, m_lightness);
  if (m_plain.LoadFromResource(IDB_HUE_SPECTRUM)) {
    const SIZE size = m_plain.GetSize();
    const RECT whole{0, 0, size.cx, size.cy};
    // The adjusted spectrum is a 24-bit copy of the same size; the plain one stays untouched, so
    // each preview starts from the original colours instead of adding to the last turn.
    m_adjusted.CopyFromRect(m_plain, whole, whole, 24, TRUE);
  }
  return TRUE;
}

// Each range check directly follows its field's exchange. A refused number may already be in the
// member by then, which is why ValidateControls puts the saved values back.
void CHueSatPalette::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_HS_HUE_EDIT, m_hue);
  DDV_MinMaxInt(dx, m_hue, -180, 180);
  DDX_Text(dx, IDC_HS_SAT_EDIT, m_saturation);
  DDV_MinMaxInt(dx, m_saturation, -100, 100);
  DDX_Text(dx, IDC_HS_LIGHT_EDIT, m_lightness);
  DDV_MinMaxInt(dx, m_lightness, -100, 100);
}

// The order hue, saturation, lightness is a contract with RestoreValues and FirstChanged, which
// index the vector by position.
std::vector<double> CHueSatPalette::SaveValues() const { return {double(m_hue), double(m_saturation), double(m_lightness)}; }

void CHueSatPalette::RestoreValues(const std::vector<double>& values) {
  m_hue = int(values[0]);
  m_saturation = int(values[1]);
  m_lightness = int(values[2]);
}

// Names the changed value by its slider's id, or 0 for none. With 10, 0, 0 saved and 10, 5, 0 now,
// the result is IDC_HS_SAT.
int32_t CHueSatPalette::FirstChanged(const std::vector<double>& before) const {
  if (m_hue != int(before[0])) return IDC_HS_HUE;
  if (m_lightness != int(before[2])) return IDC_HS_LIGHT;
  if (m_saturation != int(before[1])) return IDC_HS_SAT;
  return 0;
}

void CHueSatPalette::SlidersFollow() {
  SetSliderPos(this, IDC_HS_HUE, m_hue);
  SetSliderPos(this, IDC_HS_SAT, m_saturation);
  SetSliderPos(this, IDC_HS_LIGHT, m_lightness);
}

void CHueSatPalette::ValuesEdited() {
  // The sliders move first because UpdatePreview and WriteChange read their positions, not the
  // members; in the other order the preview would show the previous values.
  SlidersFollow();
  UpdatePreview();
}

void CHueSatPalette::ValuesMoved() { UpdatePreview(); }

void CHueSatPalette::UpdatePreview() {
  if (!m_plain.IsValid() || !m_adjusted.IsValid()) return;
  ApplyHueSaturationToDib(m_plain, m_adjusted, GetSliderPos(this, IDC_HS_HUE), GetSliderPos(this, IDC_HS_SAT),
                          GetSliderPos(this, IDC_HS_LIGHT), FALSE);
  CRect place = DlgItemRect(this, IDC_HS_ADJUSTED);
  ::InvalidateRect(m_hWnd, &place, FALSE);
}

void CHueSatPalette::Paint() {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint run even without a bitmap: they validate the update region, and
  // without them WM_PAINT would keep coming.
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (m_plain.IsValid()) {
    const CRect icon = DlgItemRect(this, IDC_HS_ICON);
    ::DrawIconEx(dc, icon.left, icon.top, LoadProgramIcon(IDI_HUE_ARROW, 16), 16, 16, 0, nullptr, DI_NORMAL);
    DrawFramedBitmap(dc, m_plain, DlgItemRect(this, IDC_HS_PLAIN));
    DrawFramedBitmap(dc, m_adjusted, DlgItemRect(this, IDC_HS_ADJUSTED));
  }
  ::EndPaint(m_hWnd, &paint);
}

void CHueSatPalette::Reload() {
  // A copy is enough for reading; nothing is checked out or marked changed, so a reload leaves no
  // change waiting.
  const CCorrection record = Environment().CurrentCorrection();
  m_hue = record.m_hue;
  m_saturation = record.m_saturation;
  m_lightness = record.m_lightness;
  UpdateData(FALSE);
  SlidersFollow();
  UpdatePreview();
}

void CHueSatPalette::AutoSetting() {
  if (m_source == nullptr) return;
  CCorrection& record = Environment().CheckOutCurrent();
  AutoSaturation(*m_source, m_pivot, record);
  m_hue = record.m_hue;
  m_saturation = record.m_saturation;
  m_lightness = record.m_lightness;
  UpdateData(FALSE);
  SlidersFollow();
  UpdatePreview();
  // The record already holds the automatic values here. If no control was waiting,
  // m_changedControl is 0, so the later ApplyPending writes no value through WriteChange but still
  // marks the frame with commit set.
  Environment().MarkCurrentChanged(Code(), m_commitPending.load());
  // The value words stay: the refresh walk then commits the selected frames.
  SetPending(m_changedControl, true);
}

// Writes only the value that changed, because ApplyPending runs this for each selected frame:
// dragging hue to 30 gives them all hue 30 while each keeps its own saturation and lightness.
// Reset writes all three.
void CHueSatPalette::WriteChange(CCorrection& record, int32_t changedControl) {
  switch (changedControl) {
    case IDC_HS_HUE:
    case IDC_HS_HUE_EDIT:
      record.m_hue = GetSliderPos(this, IDC_HS_HUE);
      break;
    case IDC_HS_SAT:
    case IDC_HS_SAT_EDIT:
      record.m_saturation = GetSliderPos(this, IDC_HS_SAT);
      break;
    case IDC_HS_LIGHT:
    case IDC_HS_LIGHT_EDIT:
      record.m_lightness = GetSliderPos(this, IDC_HS_LIGHT);
      break;
    case IDC_RESET:
      record.m_hue = GetSliderPos(this, IDC_HS_HUE);
      record.m_saturation = GetSliderPos(this, IDC_HS_SAT);
      record.m_lightness = GetSliderPos(this, IDC_HS_LIGHT);
      break;
    default:
      break;
  }
}

BOOL CHueSatPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, the same high word that the page's reload commands carry; a non-zero lParam
  // tells a real button from those, which go on to the base class.
  if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
    switch (LOWORD(wParam)) {
      case IDC_AUTO_SETTING:
        // A page may refuse the automatic setting when several frames are selected; without a page
        // there is only the current frame, so nothing is asked.
        if (m_page == nullptr || !m_page->RefuseForSeveralFrames()) AutoSetting();
        return TRUE;
      case IDC_RESET:
        ResetValues([this] { m_hue = m_saturation = m_lightness = 0; });
        return TRUE;
      default:
        break;
    }
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

LRESULT CHueSatPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  if (message == WM_HSCROLL && lParam != 0) {
    // The position goes into the member before SliderScrolled calls UpdateData(FALSE), which
    // copies the members to the edits; otherwise the field would show the old number.
    SliderScrolled(wParam, lParam, [this](UINT id, int position) {
      if (id == IDC_HS_HUE) m_hue = position;
      if (id == IDC_HS_SAT) m_saturation = position;
      if (id == IDC_HS_LIGHT) m_lightness = position;
    });
    return 0;
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
