/*
 * Edits the exposure corrections of the selected frames, one value each for red, green, blue and
 * master, next to the current frame's preview and its histograms. A slider or edit changes the
 * member for its channel and writes that channel into the selected frames, while reset and load
 * write the whole block. The preview does not follow by itself: ApplyToPreview prescans the
 * current frame again with the values switched on. ReloadPanel is the way back, filling picture,
 * members, histograms and controls from the cache and the current frame. Frame data is read and
 * written under a FilmHolderLock, which is not held while a prescan or dialog runs.
 */
#include "ExposurePanel.h"

#include <cmath>
#include <cstdlib>

#include "CDC.h"
#include "DataExchange.h"
#include "ExposureSettings.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexWindowDisabler.h"
#include "PaletteSupport.h"
#include "CorrectionResources.h"
#include "QS_Varo88_2_res.h"
#include "TextUtilities.h"
#include "WindowHelpers.h"

namespace {

// Kept between lifetimes of the panel.
int32_t g_exposureFit = 0;

// Slider positions are tenths of the exposure value, so the range is -2.0 to 2.0 with a tick at
// each half step.
constexpr int kSliderMin = -20;
constexpr int kSliderMax = 20;
constexpr int kSliderTicks = 5;
constexpr int kEditChars = 5;
// The string offered as the name in the save dialog.
constexpr UINT kIdsNewSetting = 9099;
// Histogram 0 is the luminance one and the colour channels follow, so channel c uses entry c + 1
// here, in m_counts and in m_histograms.
constexpr COLORREF kHistogramColours[CExposurePanel::kHistogramCount] = {RGB(0, 0, 0), RGB(192, 0, 0),
                                                                         RGB(0, 192, 0), RGB(0, 0, 192)};

// The counterpart of ValueOf for a frame's block; both have to map the channels alike, with
// anything but the three colours meaning master.
double& Field(CExposureAdjust& block, int channel) {
  switch (channel) {
    case CExposurePanel::kRed:
      return block.m_red;
    case CExposurePanel::kGreen:
      return block.m_green;
    case CExposurePanel::kBlue:
      return block.m_blue;
    default:
      return block.m_master;
  }
}

}  // namespace

// Master, red, green, blue histogram places follow the channel order of
// the controls: the luminance box over the master slider.
const CExposurePanel::ChannelControls CExposurePanel::kControls[4] = {
    {IDC_EXPOSURE_RED_SLIDER, IDC_EXPOSURE_RED_EDIT, IDC_EXPOSURE_RED_LABEL, IDC_EXPOSURE_RED_BOX},
    {IDC_EXPOSURE_GREEN_SLIDER, IDC_EXPOSURE_GREEN_EDIT, IDC_EXPOSURE_GREEN_LABEL, IDC_EXPOSURE_GREEN_BOX},
    {IDC_EXPOSURE_BLUE_SLIDER, IDC_EXPOSURE_BLUE_EDIT, IDC_EXPOSURE_BLUE_LABEL, IDC_EXPOSURE_BLUE_BOX},
    {IDC_EXPOSURE_MASTER_SLIDER, IDC_EXPOSURE_MASTER_EDIT, 0, IDC_EXPOSURE_MASTER_BOX},
};

CExposurePanel::CExposurePanel() : CFramePanel(IDD_EXPOSURE_PANEL, kIdFit, &g_exposureFit) {}

// Destroys the window while the image and histogram controls are still alive, as members go only
// after this body.
CExposurePanel::~CExposurePanel() {
  if (m_hWnd != nullptr) DestroyWindow();
}

double* CExposurePanel::ValueOf(int channel) {
  switch (channel) {
    case kRed:
      return &m_red;
    case kGreen:
      return &m_green;
    case kBlue:
      return &m_blue;
    default:
      return &m_master;
  }
}

// The cast only lets the two forms share one switch; nothing is written through it.
const double* CExposurePanel::ValueOf(int channel) const { return const_cast<CExposurePanel*>(this)->ValueOf(channel); }

// Only the fit box is exchanged. The four values go through UpdateControls, OnSlider and
// CommitEdit, so UpdateData neither reads nor overwrites them.
void CExposurePanel::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, kIdFit, m_fit); }

BOOL CExposurePanel::OnInitDialog() {
  CFramePanel::OnInitDialog();
  // The tool row: load, save and reset side by side, a gap, apply and fit.
  RECT rect{};
  // The rectangle is handed on from call to call, so the order of the calls is the order of the
  // buttons.
  PlaceFrameButton(this, &rect, kIdLoad);
  PlaceFrameButtonAfter(this, &rect, 0, kIdSave);
  PlaceFrameButtonAfter(this, &rect, 0, kIdReset);
  PlaceFrameButtonAfter(this, &rect, 4, kIdApply);
  PlaceFrameButtonAfter(this, &rect, 0, kIdFit);
  for (const ChannelControls& c : kControls) {
    ::SendDlgItemMessageA(m_hWnd, int(c.edit), EM_LIMITTEXT, kEditChars, 0);
    HWND slider = GetDlgItemHandle(int(c.slider));
    ::SendMessageA(slider, TBM_SETRANGEMIN, FALSE, LPARAM(kSliderMin));
    ::SendMessageA(slider, TBM_SETRANGEMAX, TRUE, LPARAM(kSliderMax));
    ::SendMessageA(slider, TBM_SETTICFREQ, kSliderTicks, 0);
    ::SendMessageA(slider, TBM_SETPOS, TRUE, 0);
  }
  m_red = m_green = m_blue = m_master = 0.0;
  m_icons.Set(this, kIdLoad, IDI_LOAD_SETTING);
  m_icons.Set(this, kIdSave, IDI_SAVE_SETTING);
  m_icons.Set(this, kIdReset, IDI_RESET);
  m_icons.Set(this, kIdFit, IDI_ENTIRE_IMAGE);
  // Both icons are needed before SetApplyHighlight, which picks one of them.
  m_applyIcon = LoadProgramIcon(IDI_APPLY_TO_PREVIEW);
  m_applyHighlightIcon = LoadProgramIcon(IDI_APPLY_TO_PREVIEW_HIGHLIGHT);
  SetApplyHighlight(FALSE);
  ShowDlgItem(kIdHiddenButton, SW_HIDE);

  // The histogram places, read before the image control takes id 2144.
  CRect boxes[kHistogramCount];
  boxes[0] = DlgItemRect(this, kControls[kMaster].histogramBox);
  for (int c = kRed; c <= kBlue; ++c) boxes[c + 1] = DlgItemRect(this, kControls[c].histogramBox);
  for (int h = 0; h < kHistogramCount; ++h) {
    m_histograms[h].Create(boxes[h], this, kIdHistogram);
    m_histograms[h].SetColor(kHistogramColours[h]);
    m_histograms[h].SetCounts(m_counts[h]);
  }
  m_image.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdImage);
  m_image.SetZoomMode(0, TRUE);
  m_image.SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
  m_image.SetTool(CImageCtrl::kPointer);
  m_image.EnableHoverNotify(TRUE);
  m_image.SetFrameAnimated(FALSE);
  CRect client;
  GetClientRect(&client);
  // Comes after the image control is created, because Layout does nothing without its window.
  Layout(client.Width(), client.Height());
  UpdateNavigation();
  UpdateControls();
  UpdateData(FALSE);
  ApplyFitState();
  AddTooltips();
  return TRUE;
}

void CExposurePanel::ApplyFitState() {
  if (m_hWnd == nullptr) return;
  CheckDlgButton(kIdFit, m_fit ? BST_CHECKED : BST_UNCHECKED);
  if (m_image.m_hWnd != nullptr) m_image.SetZoomMode(m_fit ? 0 : 1, TRUE);
}

void CExposurePanel::SetApplyHighlight(BOOL on) {
  if (m_hWnd == nullptr) return;
  ::SendDlgItemMessageA(m_hWnd, kIdApply, BM_SETIMAGE, IMAGE_ICON,
                        LPARAM(on ? m_applyHighlightIcon : m_applyIcon));
}

// The image takes what is left beside the control column. With a column 200 wide and a client of
// 800 by 600 it runs from x 211 to 799 and down to 599.
void CExposurePanel::Layout(int cx, int cy) {
  if (m_image.m_hWnd == nullptr) return;
  const CRect column = DlgItemRect(this, kIdControlBox);
  const CRect top = DlgItemRect(this, kIdImageTop);
  m_imageRect = CRect(column.Width() + 10, top.top, cx, cy);
  m_imageRect.left += 1;
  m_imageRect.right -= 1;
  m_imageRect.bottom -= 1;
  // A client narrower than the column would turn the rectangle inside out. It is made empty
  // instead, and PaintFrames then skips the frame.
  if (m_imageRect.right < m_imageRect.left) m_imageRect.right = m_imageRect.left;
  if (m_imageRect.bottom < m_imageRect.top) m_imageRect.bottom = m_imageRect.top;
  m_image.MoveWindow(m_imageRect);
  PlaceFitCheck(cx);
  Invalidate(TRUE);
}

void CExposurePanel::PaintFrames(CDC* dc) {
  if (!m_imageRect.IsRectEmpty()) DrawImageFrame(dc, m_imageRect);
}

// The steps depend on each other: the histograms count the picture already set in the image
// control, and the controls show the members just read from the frame. Values held only in the
// panel are lost here, so callers store them in the frame first.
void CExposurePanel::ReloadPanel(BOOL prescanIfMissing) {
  if (m_hWnd == nullptr) return;
  ClearReadout();
  // Steps 1 and 4: the shown picture and the "before" of the readout, from
  // one load of the cache.
  m_geometric = std::make_unique<CDib>();
  std::unique_ptr<CDib> bitmap = LoadShownPreview(*m_geometric);
  if (!bitmap && prescanIfMissing) {
    CFramePanelHost& host = GetFramePanelHost();
    // A frame showing a zoomed crop needs its crop area prescanned, any other one the whole frame.
    if (GetCurrentFilmFrame()->IsZoomPreview()) {
      host.PrescanCropArea();
    } else {
      host.PrescanCurrentFrame();
    }
    // Still null when the prescan left nothing in the cache; the image and its crop frame are then
    // cleared.
    bitmap = LoadShownPreview(*m_geometric);
  }
  const bool loaded = bitmap != nullptr;
  // Step 2: the image, or none.
  if (loaded) {
    m_image.SetImage(bitmap.release(), TRUE);
  } else {
    m_image.SetImage(nullptr, FALSE);
    m_image.SetCropRect(CRect(), TRUE);
  }
  // Step 3: the frame's values.
  {
    // Held for this block only, after any prescan has finished.
    FilmHolderLock lock;
    CExposureAdjust block;
    GetCurrentFilmFrame()->GetExposureAdjust(block);
    m_red = block.m_red;
    m_green = block.m_green;
    m_blue = block.m_blue;
    m_master = block.m_master;
  }
  // Step 5: histograms of what is shown.
  ComputeHistograms();
  // Has to follow the counting, since it empties the colour tables for film without colour and
  // hands the tables to the histogram controls.
  UpdateControls();
  UpdateNavigation();
  UpdateData(FALSE);
  m_image.Invalidate(FALSE);
}

// The tables are zeroed before the checks, so a missing or unsuitable picture leaves empty
// histograms, not those of the frame before.
void CExposurePanel::ComputeHistograms() {
  for (auto& table : m_counts)
    for (uint32_t& count : table) count = 0;
  const CDib* dib = m_image.GetImage();
  if (dib == nullptr || !dib->IsValid() || !dib->IsDibSection() || dib->GetImageType() != 11) return;
  const SIZE size = dib->GetSize();
  const int32_t stride = dib->GetStride();
  const uint8_t* bits = dib->GetBits();
  uint32_t* red = m_counts[1];
  uint32_t* green = m_counts[2];
  uint32_t* blue = m_counts[3];
  uint32_t* luminance = m_counts[0];
  for (int32_t y = 0; y < size.cy; ++y) {
    // Rows are found by the stride, not by width times three, because DIB rows are padded to four
    // bytes: 5 pixels take 15 bytes in a row of 16.
    const uint8_t* p = bits + size_t(y) * size_t(stride);
    for (int32_t x = 0; x < size.cx; ++x, p += 3) {
      // The bytes of a DIB pixel are in the order blue, green, red.
      const unsigned b = p[0], g = p[1], r = p[2];
      ++red[r];
      ++green[g];
      ++blue[b];
      // Luminance is the plain mean, rounded down: 10, 20 and 33 count in entry 21. The sum is
      // formed in unsigned, so three times 255 does not wrap and the index stays at 255 or below.
      ++luminance[(b + g + r) / 3];
    }
  }
}

// Brings the controls in line with the members. For film without colour it also changes the
// members: the three colour values become 0, and a later write of the whole block carries those
// zeros into the frames.
void CExposurePanel::UpdateControls() {
  if (m_hWnd == nullptr) return;
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  for (int c = kRed; c <= kBlue; ++c) {
    const ChannelControls& controls = kControls[c];
    if (!colour) {
      *ValueOf(c) = 0.0;
      for (auto& count : m_counts[c + 1]) count = 0;
    }
    EnableDlgItem(int(controls.slider), colour);
    EnableDlgItem(int(controls.edit), colour);
    EnableDlgItem(int(controls.label), colour);
    // Without colour the histogram is drawn in the dialog's face colour.
    m_histograms[c + 1].SetColor(colour ? kHistogramColours[c + 1] : face);
  }
  for (int h = 0; h < kHistogramCount; ++h) {
    m_histograms[h].SetCounts(m_counts[h]);
    m_histograms[h].Invalidate(FALSE);
  }
  // The slider takes the value in tenths, cut towards zero: 1.25 gives position 12 and -1.25 gives
  // -12. Setting a position by message sends no scroll notification, so this does not come back
  // through OnSlider.
  for (int c = kRed; c <= kMaster; ++c) {
    CString text;
    FormatOneDecimal(*ValueOf(c), text);
    SetDlgItemText(int(kControls[c].edit), text);
    ::SendDlgItemMessageA(m_hWnd, int(kControls[c].slider), TBM_SETPOS, TRUE,
                          LPARAM(int(std::trunc(*ValueOf(c) * 10.0))));
  }
}

// The preview flag is 1 only while ApplyToPreview has its prescan made; the other callers pass 0.
CExposureAdjust CExposurePanel::PanelBlock(uint8_t previewFlag) const {
  CExposureAdjust block;
  block.m_red = m_red;
  block.m_green = m_green;
  block.m_blue = m_blue;
  block.m_master = m_master;
  block.m_flag = 0;
  block.m_previewAdjust = previewFlag;
  return block;
}

// Reads each frame's block, changes one field and writes it back, so the other channels keep what
// each frame had. Moving green to 1.0 leaves a red of 0.5 in one frame and 0.2 in another.
void CExposurePanel::ApplyValueToSelection(int channel) {
  const std::vector<int> selected = Selected();
  const FilmFormatCode format = GetCurrentFilmFormat();
  FilmHolderLock lock;
  for (int index : selected) {
    CFilmFrame* frame = GetFilmFrame(format, index);
    CExposureAdjust block;
    frame->GetExposureAdjust(block);
    Field(block, channel) = *ValueOf(channel);
    frame->SetExposureAdjust(block);
  }
}

// Unlike ApplyValueToSelection this replaces the complete block, so all four values become equal
// across the selection.
void CExposurePanel::ApplyAllToSelection(uint8_t previewFlag) {
  const std::vector<int> selected = Selected();
  const FilmFormatCode format = GetCurrentFilmFormat();
  const CExposureAdjust block = PanelBlock(previewFlag);
  FilmHolderLock lock;
  for (int index : selected) GetFilmFrame(format, index)->SetExposureAdjust(block);
}

// The channel is found by the slider's window, and a window that is none of the four is ignored.
// Position 15 becomes 1.5.
void CExposurePanel::OnSlider(HWND slider) {
  for (int c = kRed; c <= kMaster; ++c) {
    if (GetDlgItemHandle(int(kControls[c].slider)) != slider) continue;
    const int position = int(::SendMessageA(slider, TBM_GETPOS, 0, 0));
    *ValueOf(c) = position * 0.1;
    ApplyValueToSelection(c);
    CString text;
    // Only the texts are refreshed while dragging; the histograms and the slider positions need no
    // change, as the picture stays the same.
    for (int e = kRed; e <= kMaster; ++e) {
      FormatOneDecimal(*ValueOf(e), text);
      SetDlgItemText(int(kControls[e].edit), text);
    }
    return;
  }
}

void CExposurePanel::CommitEdit(int channel) {
  // Writing the controls can bring further notifications, and the flag keeps one of those from
  // starting a commit inside this one.
  if (m_committing) return;
  m_committing = true;
  // Text that does not start with a number reads as 0. The result is clamped before it reaches the
  // frames, and UpdateControls then replaces the typed text with the value kept.
  const CString text = GetDlgItemText(int(kControls[channel].edit));
  *ValueOf(channel) = ClampExposureValue(std::atof(text));
  ApplyValueToSelection(channel);
  UpdateControls();
  m_committing = false;
}

void CExposurePanel::CommitFocusedEdit() {
  const HWND focus = ::GetFocus();
  for (int c = kRed; c <= kMaster; ++c) {
    if (focus != nullptr && GetDlgItemHandle(int(kControls[c].edit)) == focus) CommitEdit(c);
  }
}

// The tooltips see each message before anything can consume it, and accelerators come before the
// handling of Enter.
BOOL CExposurePanel::PreTranslateMessage(MSG* msg) {
  if (m_tips.m_hWnd != nullptr) m_tips.RelayEvent(msg);
  if (m_accelerators.Translate(msg)) return TRUE;
  // Enter commits the edit with the focus and stops here; passed on, dialog handling would take it
  // as a press of the default button.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    CommitFocusedEdit();
    return TRUE;
  }
  return CFramePanel::PreTranslateMessage(msg);
}

// Stores zeros in the selected frames at once, but the picture stays as it was prescanned until
// ApplyToPreview or a reload.
void CExposurePanel::ResetValues() {
  m_red = m_green = m_blue = m_master = 0.0;
  ApplyAllToSelection(0);
  UpdateControls();
}

// Prescans the current frame with the panel's values in effect. The order matters: set the flagged
// block, remove the cached preview, prescan, reload, and clear the flag again. Other selected
// frames are not touched.
void CExposurePanel::ApplyToPreview() {
  m_image.SetImage(nullptr, FALSE);
  // Noted before the prescan, so that the crop and the flag are put back in the frame they were
  // changed in.
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  CFramePanelHost& host = GetFramePanelHost();
  bool zoomed = false;
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetCurrentFilmFrame();
    frame->SetExposureAdjust(PanelBlock(1));
    zoomed = frame->IsZoomPreview() != 0;
  }
  if (zoomed) {
    // The cached view was made with the former values and must go, or the reload could show it
    // again.
    DeleteCropViewCacheFiles(format, index);
    // The whole scan area is the crop of this prescan; the crop comes back
    // afterwards.
    uint16_t size[2] = {}, origin[2] = {};
    {
      FilmHolderLock lock;
      GeometryRequest& geometry = GetCurrentFilmFrame()->GetFrameSetting().m_area.Geometry();
      // A crop of 300 by 200 at 100, 50 in a preview extent of 600 by 400 is kept in the two
      // arrays, and the frame gets 600 by 400 at 0, 0 for the prescan.
      for (int i = 0; i < 2; ++i) {
        size[i] = geometry.cropSize[i];
        origin[i] = geometry.cropOrigin[i];
        geometry.cropOrigin[i] = 0;
        geometry.cropSize[i] = geometry.previewExtent[i];
      }
    }
    host.PrescanCropArea();
    // The lock was released for the prescan, so it is taken again and the frame is looked up
    // afresh instead of using the earlier reference.
    FilmHolderLock lock;
    GeometryRequest& geometry = GetFilmFrame(format, index)->GetFrameSetting().m_area.Geometry();
    for (int i = 0; i < 2; ++i) {
      geometry.cropSize[i] = size[i];
      geometry.cropOrigin[i] = origin[i];
    }
  } else {
    DeletePrescanCacheFiles(format, index);
    host.PrescanCurrentFrame();
  }
  // No second prescan is asked for: if the one above brought no picture, the image stays empty.
  ReloadPanel(FALSE);
  FilmHolderLock lock;
  // The reload has filled the members from the current frame, so this writes the values once more
  // with the preview flag off.
  GetFilmFrame(format, index)->SetExposureAdjust(PanelBlock(0));
}

void CExposurePanel::SaveSetting() {
  // Lives until the function returns, and so covers the whole time the dialog is open.
  CIndexWindowDisabler disabler;
  CString name;
  name.LoadString(kIdsNewSetting);
  CExposureAdjust block;
  {
    FilmHolderLock lock;
    // What is saved are the values stored in the current frame, not the texts in the edits.
    GetCurrentFilmFrame()->GetExposureAdjust(block);
  }
  CSaveSettingsDlg dialog(this, name, block);
  dialog.DoModal();
}

void CExposurePanel::LoadSetting() {
  CIndexWindowDisabler disabler;
  CLoadSettingsDlg dialog(this);
  // Leaving the dialog in any way but OK changes neither the panel nor the frames.
  if (dialog.DoModal() != IDOK) return;
  const CExposureAdjust& record = dialog.Record();
  m_red = record.m_red;
  m_green = record.m_green;
  m_blue = record.m_blue;
  m_master = record.m_master;
  // Must come before the reload, which reads the members from the frame and would otherwise
  // replace the loaded values with the old ones.
  ApplyAllToSelection(0);
  ReloadPanel(FALSE);
}

void CExposurePanel::OnTimerTick() {
  if (m_refreshPending) {
    // Reset first, because the reload may run a prescan and a tick during it would find the
    // request still set.
    m_refreshPending = 0;
    ReloadPanel(TRUE);
  }
  CFramePanel::OnTimerTick();
}

// On showing, the picture is dropped and the controls show the members as they are; a pending
// refresh brings in the frame's picture and values on a timer tick. During a scan the timer is not
// started here.
void CExposurePanel::OnShow(BOOL show) {
  if (show) {
    UpdateNavigation();
    m_image.SetImage(nullptr, FALSE);
    UpdateControls();
    if (!GetFramePanelHost().IsScanning()) StartTimer();
  } else {
    CFramePanel::OnShow(show);
  }
}

BOOL CExposurePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == EN_KILLFOCUS) {
    for (int c = kRed; c <= kMaster; ++c) {
      if (kControls[c].edit != id) continue;
      const double typed = std::atof(GetDlgItemText(int(id)));
      // A number equal to the held value is not written, as that would copy it into the other
      // selected frames when the focus merely passes through.
      if (typed != *ValueOf(c)) CommitEdit(c);
      return TRUE;
    }
  }
  switch (id) {
    case kIdReset:
      ResetValues();
      return TRUE;
    case kIdSave:
      SaveSetting();
      return TRUE;
    case kIdLoad:
      LoadSetting();
      return TRUE;
    case kIdApply:
      ApplyToPreview();
      return TRUE;
    case kIdFit:
      // Takes the new state of the box over before ApplyFitState, which sets both the box and the
      // zoom mode from m_fit.
      ReadFit();
      ApplyFitState();
      return TRUE;
    default:
      return CFramePanel::OnCommand(wParam, lParam);
  }
}

BOOL CExposurePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The readout gets the shown image and the geometric preview from the same load, so both
  // describe the same frame.
  if (HandleReadoutNotify(reinterpret_cast<const NMHDR*>(lParam), m_image, m_geometric.get(), result)) return TRUE;
  return CFramePanel::OnNotify(wParam, lParam, result);
}

// ---- The main window's page --------------------------------------------------

namespace {

// Adds to the common panel page the one call particular to this tab, the highlight of the apply
// button.
class CExposurePage : public CPanelPage<CExposurePanel> {
public:
  void SetApplyHighlight(int on) override {
    // The call may come before the panel has been created, and is then dropped.
    if (Created()) m_panel.SetApplyHighlight(on);
  }
};

}  // namespace

// The tab number is not used.
std::unique_ptr<CMainWindowPage> MakeExposurePanelPage(int) { return std::make_unique<CExposurePage>(); }
