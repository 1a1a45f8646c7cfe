// The selective-colour palette: cyan, magenta, yellow and black of one of
// six colour groups at a time.
#include <windows.h>

#include <commctrl.h>

#include "Correction.h"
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

// These indexes order the rows of kSelectiveControls, the entries of m_values and the cases of
// Component alike, so a new order here needs the same change in the table.
enum { kCyan, kMagenta, kYellow, kBlack, kSelectiveValueCount };
struct SelectiveValueControls {
  UINT slider, edit;
};
constexpr SelectiveValueControls kSelectiveControls[kSelectiveValueCount] = {{IDC_SC_CYAN, IDC_SC_CYAN_EDIT},
                                                  {IDC_SC_MAGENTA, IDC_SC_MAGENTA_EDIT},
                                                  {IDC_SC_YELLOW, IDC_SC_YELLOW_EDIT},
                                                  {IDC_SC_BLACK, IDC_SC_BLACK_EDIT}};
// The position in this list is the group number: the combo box is filled in this order and its
// selection indexes m_selective directly, which holds as long as the box does not sort its
// strings.
const char* const kGroupNames[kGroupCount] = {"Red(R)", "Green(G)", "Blue(B)", "Cyan(C)", "Magenta(M)", "Yellow(Y)"};

// Returns a reference, so that Reload reads and WriteChange writes through the same mapping. A
// value outside the three named cases lands on yellow.
int32_t& Component(SelectiveColorGroup& group, int value) {
  switch (value) {
    case kCyan: return group.cyan;
    case kMagenta: return group.magenta;
    case kBlack: return group.black;
    default: return group.yellow;
  }
}

}  // namespace

CSelectiveColorPalette::CSelectiveColorPalette()
    : CCorrectionPalette(IDD_SELECTIVE_COLOR_PALETTE, kWindowSelectiveColourPalette, true) {}

BOOL CSelectiveColorPalette::OnInitDialog() {
  CCorrectionPalette::OnInitDialog();
  for (const char* name : kGroupNames) ::SendDlgItemMessageA(m_hWnd, IDC_SC_GROUP, CB_ADDSTRING, 0, LPARAM(name));
  ::SendDlgItemMessageA(m_hWnd, IDC_SC_GROUP, CB_SETCURSEL, 0, 0);
  for (const SelectiveValueControls& controls : kSelectiveControls) SetUpSlider(this, controls.slider, -100, 100, 20, 0);
  return TRUE;
}

void CSelectiveColorPalette::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, IDC_SC_GROUP, m_group);
  for (int i = 0; i < kSelectiveValueCount; ++i) {
    DDX_Text(dx, int(kSelectiveControls[i].edit), m_values[i]);
    DDV_MinMaxInt(dx, m_values[i], -100, 100);
  }
}

// The order is that of the enum; RestoreValues and FirstChanged index by it, and an int passes
// through double unchanged.
std::vector<double> CSelectiveColorPalette::SaveValues() const {
  return {double(m_values[0]), double(m_values[1]), double(m_values[2]), double(m_values[3])};
}

void CSelectiveColorPalette::RestoreValues(const std::vector<double>& values) {
  for (int i = 0; i < kSelectiveValueCount; ++i) m_values[i] = int(values[size_t(i)]);
}

// Gives the slider id of the first value that differs, or 0 if none does. With cyan unchanged and
// magenta gone from 0 to 5 the result is IDC_SC_MAGENTA, and yellow and black are not looked at.
int32_t CSelectiveColorPalette::FirstChanged(const std::vector<double>& before) const {
  for (int i = 0; i < kSelectiveValueCount; ++i) {
    if (m_values[i] != int(before[size_t(i)])) return int32_t(kSelectiveControls[i].slider);
  }
  return 0;
}

// WriteChange takes its number from the slider, not from m_values, so a typed value can reach a
// record only after the slider has been moved here.
void CSelectiveColorPalette::ValuesEdited() {
  for (int i = 0; i < kSelectiveValueCount; ++i) SetSliderPos(this, kSelectiveControls[i].slider, m_values[i]);
}

void CSelectiveColorPalette::Reload() {
  const int selection = int(::SendDlgItemMessageA(m_hWnd, IDC_SC_GROUP, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 without a selection, which becomes group 0. m_group must be set before
  // UpdateData, because the exchange puts it back into the combo box.
  m_group = selection < 0 ? 0 : selection;
  CCorrection record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  for (int i = 0; i < kSelectiveValueCount; ++i) m_values[i] = Component(record.m_selective[m_group], i);
  UpdateData(FALSE);
  ValuesEdited();
}

void CSelectiveColorPalette::ResetAllGroups() {
  // On the user-interface thread: all 24 values of every selected frame;
  // the refresh walk then commits them.
  m_page->ForEachSelectedFrame([] {
    CCorrection& record = CheckOutCurrentCorrection();
    for (SelectiveColorGroup& group : record.m_selective) group = SelectiveColorGroup{0, 0, 0, 0};
  });
  for (int& value : m_values) value = 0;
  UpdateData(FALSE);
  ValuesEdited();
  // For control 0 WriteChange returns at once; the frames already hold their zeros from the walk
  // above.
  SetPending(0, true);
}

// Writes a single component of the group chosen in the combo box and leaves the other 23 values of
// the record alone. The slider id and the edit id of a row both lead to that row's slider.
void CSelectiveColorPalette::WriteChange(CCorrection& record, int32_t changedControl) {
  if (changedControl < IDC_SC_CYAN || changedControl > IDC_SC_MAGENTA_EDIT) return;
  const int group = int(::SendDlgItemMessageA(m_hWnd, IDC_SC_GROUP, CB_GETCURSEL, 0, 0));
  if (group < 0 || group >= kGroupCount) return;
  int value = kYellow;
  for (int i = 0; i < kSelectiveValueCount; ++i) {
    if (UINT(changedControl) == kSelectiveControls[i].slider || UINT(changedControl) == kSelectiveControls[i].edit) value = i;
  }
  Component(record.m_selective[group], value) = GetSliderPos(this, kSelectiveControls[value].slider);
}

BOOL CSelectiveColorPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam != 0 && LOWORD(wParam) == IDC_SC_GROUP && HIWORD(wParam) == CBN_SELCHANGE) {
    // Reload overwrites m_values with the values of the new group, so the typed fields are checked
    // first.
    if (ValidateControls()) Reload();
    return TRUE;
  }
  if (lParam != 0 && LOWORD(wParam) == IDC_RESET && HIWORD(wParam) == BN_CLICKED) {
    ResetAllGroups();
    return TRUE;
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

LRESULT CSelectiveColorPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL && lParam != 0) {
    if (!ValidateControls()) return 0;
    SliderScrolled(wParam, lParam, [this](UINT id, int position) {
      for (int i = 0; i < kSelectiveValueCount; ++i) {
        if (kSelectiveControls[i].slider == id) m_values[i] = position;
      }
    });
    return 0;
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
