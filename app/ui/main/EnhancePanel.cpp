/*
 * Shows the current frame's preview beside the choice between automatic enhancement and presets,
 * and keeps that choice as one flag word per frame. A click goes from the controls into the
 * members, is encoded to a word, is written into the selected frames, and is then read back from
 * the current frame by the reload. The preview comes from the cache, after a prescan if the caller
 * asks for one. Frame data is touched only under a FilmHolderLock, which is released before any
 * reload.
 */
#include "EnhancePanel.h"

#include <algorithm>

#include "CorrectionSettings.h"
#include "DataExchange.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "PaletteSupport.h"
#include "PanelHelpers.h"
#include "CorrectionResources.h"
#include "QS_Varo88_2_res.h"
#include "WindowHelpers.h"

namespace {

// Its address goes to the base class, so the fit choice is not tied to the lifetime of one panel.
int32_t g_enhanceFit = 0;

// Colour, brightness, scene: m_lists, Selection() and the label table below use the same order, so
// a change here has to be made there too.
constexpr UINT kLists[3] = {CEnhancePanel::kIdColour, CEnhancePanel::kIdBrightness, CEnhancePanel::kIdScene};
constexpr UINT kLabels[3] = {CEnhancePanel::kIdColourLabel, CEnhancePanel::kIdBrightnessLabel,
                             CEnhancePanel::kIdSceneLabel};

}  // namespace

CEnhancePanel::CEnhancePanel() : CFramePanel(IDD_ENHANCE_PANEL, kIdFit, &g_enhanceFit) {}

// The window has to go while the image control and the lists still exist, since members are
// destroyed after this body has run.
CEnhancePanel::~CEnhancePanel() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// The mode is the index within the radio group that starts at the automatic button, 0 automatic
// and 1 custom. A list without a selection exchanges as -1.
void CEnhancePanel::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, kIdFit, m_fit);
  DDX_Radio(dx, kIdAuto, m_mode);
  DDX_LBIndex(dx, kIdColour, m_colour);
  DDX_LBIndex(dx, kIdBrightness, m_brightness);
  DDX_LBIndex(dx, kIdScene, m_scene);
}

BOOL CEnhancePanel::OnInitDialog() {
  CFramePanel::OnInitDialog();
  RECT rect{};
  PlaceFrameButton(this, &rect, kIdFit);
  // The size is a placeholder: Layout gives the real one, and it returns at once while the image
  // has no window, so the control is created first.
  m_image.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdImage);
  m_image.SetZoomMode(1, TRUE);
  m_image.SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
  m_image.SetTool(CImageCtrl::kPointerPan);
  m_image.EnableHoverNotify(TRUE);
  m_icons.Set(this, kIdFit, IDI_ENTIRE_IMAGE);
  m_icons.Set(this, kIdApplyAll, IDI_APPLY_TO_ALL);
  // The lists' texts come from the string table, in the order of the bits.
  for (int i = 0; i < 3; ++i) m_lists[i].SubclassDlgItem(kLists[i], this);
  FillEnhancePresetLists(&m_lists[0], &m_lists[1], &m_lists[2]);
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  UpdateNavigation();
  UpdateData(FALSE);
  ApplyFitState();
  AddTooltips();
  return TRUE;
}

void CEnhancePanel::ApplyFitState() {
  if (m_hWnd == nullptr) return;
  CheckDlgButton(kIdFit, m_fit ? BST_CHECKED : BST_UNCHECKED);
  if (m_image.m_hWnd != nullptr) m_image.SetZoomMode(m_fit ? 0 : 1, TRUE);
}

// The right and bottom edges are held at or beyond the left and top ones. With the image place
// starting at x 150 and a client 100 wide, 96 is raised to 150, the rectangle is empty and
// PaintFrames draws nothing.
void CEnhancePanel::Layout(int cx, int cy) {
  if (m_image.m_hWnd == nullptr) return;
  const CRect top = DlgItemRect(this, kIdImageTop);
  m_imageRect = CRect(top.left, top.top, std::max(int(top.left), cx - 4), std::max(int(top.top), cy - 4));
  m_image.MoveWindow(m_imageRect);
  PlaceFitCheck(cx);
  UpdateListState();
  Invalidate(TRUE);
}

void CEnhancePanel::UpdateListState() {
  const BOOL custom = m_mode == 1 ? TRUE : FALSE;
  for (int i = 0; i < 3; ++i) {
    if (!custom) ::SendDlgItemMessageA(m_hWnd, int(kLists[i]), LB_SETCURSEL, WPARAM(-1), 0);
    EnableDlgItem(int(kLists[i]), custom);
    EnableDlgItem(int(kLabels[i]), custom);
  }
  // The lists were cleared by message, without a data exchange, so the members are set to match;
  // otherwise the old presets would still be in them.
  if (!custom) m_colour = m_brightness = m_scene = -1;
}

void CEnhancePanel::PaintFrames(CDC* dc) {
  if (!m_imageRect.IsRectEmpty()) DrawImageFrame(dc, m_imageRect);
}

void CEnhancePanel::LoadFlags() {
  if (m_hWnd == nullptr) return;
  // Fetches the fit box too, so that the exchange back to the controls below does not undo it.
  UpdateData(TRUE);
  uint32_t word = 0;
  {
    FilmHolderLock lock;
    word = GetCurrentFilmFrame()->GetEnhancement().m_flags;
  }
  const EnhanceChoices choices = DecodeEnhanceFlags(word);
  m_mode = choices.custom;
  m_colour = choices.color;
  m_brightness = choices.brightnessContrast;
  m_scene = choices.scene;
  UpdateData(FALSE);
  UpdateListState();
}

// Each selected frame gets the whole word, so presets that differed between them become the same.
void CEnhancePanel::ApplyToSelection() {
  UpdateData(TRUE);
  const uint32_t word = EncodeEnhanceFlags(m_mode, m_colour, m_brightness, m_scene);
  const std::vector<int> selected = Selected();
  const FilmFormatCode format = GetCurrentFilmFormat();
  {
    FilmHolderLock lock;
    for (int index : selected) GetFilmFrame(format, index)->GetEnhancement().m_flags = word;
  }
  ReloadPanel(FALSE);
}

void CEnhancePanel::OnListChanged(UINT id) {
  const int list = id == kIdColour ? 0 : id == kIdBrightness ? 1 : 2;
  // The member still holds the choice from before the click, because no exchange has run since. If
  // item 2 was chosen and is clicked again, both numbers are 2, the list is cleared, and
  // ApplyToSelection then reads -1.
  const int32_t before = Selection(list);
  const int32_t now = int32_t(::SendDlgItemMessageA(m_hWnd, int(id), LB_GETCURSEL, 0, 0));
  // Clicking the chosen item again takes the choice back.
  if (now == before) ::SendDlgItemMessageA(m_hWnd, int(id), LB_SETCURSEL, WPARAM(-1), 0);
  ApplyToSelection();
}

void CEnhancePanel::ReloadPanel(BOOL prescanIfMissing) {
  if (m_hWnd == nullptr) return;
  ClearReadout();
  m_geometric = std::make_unique<CDib>();
  std::unique_ptr<CDib> bitmap = LoadShownPreview(*m_geometric);
  // The second load can fail as well, for instance when the prescan brought no picture; the image
  // and its crop frame are then cleared.
  if (!bitmap && prescanIfMissing) {
    GetFramePanelHost().PrescanCurrentFrame();
    bitmap = LoadShownPreview(*m_geometric);
  }
  if (bitmap) {
    m_image.SetImage(bitmap.release(), TRUE);
  } else {
    m_image.SetImage(nullptr, FALSE);
    m_image.SetCropRect(CRect(), TRUE);
  }
  UpdateNavigation();
  LoadFlags();
  m_image.Invalidate(FALSE);
}

void CEnhancePanel::ShowFrame(int index, BOOL prescanIfMissing) {
  LoadFlags();
  CFramePanel::ShowFrame(index, prescanIfMissing);
}

void CEnhancePanel::OnTimerTick() {
  if (m_refreshPending) {
    // Cleared before the reload, which may run a prescan, so that a tick arriving meanwhile does
    // not start a second one.
    m_refreshPending = 0;
    ReloadPanel(TRUE);
  }
  CFramePanel::OnTimerTick();
}

void CEnhancePanel::OnShow(BOOL show) {
  if (show) {
    UpdateNavigation();
    // No picture is loaded here; that is left to a pending refresh, which the timer tick carries
    // out.
    m_image.SetImage(nullptr, FALSE);
    LoadFlags();
    if (!GetFramePanelHost().IsScanning()) StartTimer();
  } else {
    StopTimer();
  }
}

BOOL CEnhancePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if ((id == kIdColour || id == kIdBrightness || id == kIdScene) && code == LBN_SELCHANGE) {
    OnListChanged(id);
    return TRUE;
  }
  switch (id) {
    case kIdAuto:
    case kIdCustom:
      if (code == BN_CLICKED) {
        // The mode has to be fetched first, because UpdateListState enables or clears the lists by
        // it.
        UpdateData(TRUE);
        UpdateListState();
        ApplyToSelection();
      }
      return TRUE;
    case kIdFit:
      ReadFit();
      ApplyFitState();
      return TRUE;
    case kIdApplyAll:
      return TRUE;
    default:
      return CFramePanel::OnCommand(wParam, lParam);
  }
}

BOOL CEnhancePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (HandleReadoutNotify(reinterpret_cast<const NMHDR*>(lParam), m_image, m_geometric.get(), result)) return TRUE;
  return CFramePanel::OnNotify(wParam, lParam, result);
}

namespace {

class CEnhancePage : public CPanelPage<CEnhancePanel> {};

}  // namespace

std::unique_ptr<CMainWindowPage> MakeEnhancePanelPage(int) { return std::make_unique<CEnhancePage>(); }
