// The variation palette: the corrected preview in the middle of a grid of
// variants one step away in colour balance, brightness and contrast, or
// saturation; a click adds that step to the selected frames at once (no
// refresh thread).
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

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
#include "Rotation.h"

namespace {

// Posted by the preview thread: a new grid of variants is ready.
constexpr UINT kMsgGridReady = WM_APP + 0x43;

constexpr UINT_PTR kBlinkTimer = 1;
constexpr int kMinWidth = 190, kMinHeight = 200;

// One step of a cell, in units of the step: red, green and blue balance,
// contrast, brightness, saturation.
struct CellStep {
  int red, green, blue, contrast, brightness, saturation;
};
constexpr CellStep kNone{0, 0, 0, 0, 0, 0};
// Indexed by mode, then by cell; slots past kCellCount hold kNone as filler. In mode 0 opposite
// corners of the hexagon undo each other: cell 0 adds green and cell 6 takes it away.
constexpr CellStep kSteps[3][9] = {
    {{0, 1, 0, 0, 0, 0}, {0, 0, -1, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}, kNone, {1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
     {0, -1, 0, 0, 0, 0}, kNone, kNone},
    {{0, 0, 0, -1, -1, 0}, {0, 0, 0, 0, -1, 0}, {0, 0, 0, 1, -1, 0}, {0, 0, 0, -1, 0, 0}, kNone,
     {0, 0, 0, 1, 0, 0}, {0, 0, 0, -1, 1, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 0}},
    {{0, 0, 0, 0, 0, -1}, kNone, {0, 0, 0, 0, 0, 1}, kNone, kNone, kNone, kNone, kNone, kNone},
};
// These counts bound the loops over labels, layout and rendering and the range check on clicks, so
// a new cell needs its step, label and place as well as a higher count here.
constexpr int kCellCount[3] = {7, 9, 3};
// The cell in each mode whose step is kNone. It shows the picture as it is now, and a click on it
// changes no frame.
constexpr int kCurrentCell[3] = {3, 4, 1};
constexpr UINT kLabels[3][9] = {{9166, 9180, 9164, 9165, 9176, 9163, 9172, 0, 0},
                                {9179, 9178, 9177, 9175, 9174, 9173, 9171, 9169, 9168},
                                {9170, 9165, 9167, 0, 0, 0, 0, 0, 0}};
const char* const kModeNames[3] = {"Color balance", "Brightness & contrast", "Saturation"};

int Clamp100(int value) { return std::min(100, std::max(-100, value)); }

// Where a cell of a mode sits in the 3 x 3 grid, and whether its row is
// shifted by half a cell (the colour hexagon of mode 0).
void CellPlace(int mode, int cell, int* column, int* row, bool* shifted) {
  *shifted = false;
  if (mode == 0) {
    // The rows hold two, three and two cells. The outer rows start at column 0 and get their
    // half-cell shift from the caller, as this function only reports it.
    static const int columns[7] = {0, 1, 0, 1, 2, 0, 1}, rows[7] = {0, 0, 1, 1, 1, 2, 2};
    *column = columns[cell];
    *row = rows[cell];
    *shifted = *row != 1;
  } else if (mode == 1) {
    *column = cell % 3;
    *row = cell / 3;
  } else {
    *column = cell;
    *row = 1;
  }
}

// The record's fields after the step of the cell, each clamped.
void AddStep(CorrectionSettings& record, const CorrectionSettings& from, const CellStep& step, int s) {
  // A zero in the step leaves the record's own field alone instead of copying it from the source.
  // With a balance of 95 and s = 10, a step of 1 gives 105, clamped to 100. With s = 0 a nonzero
  // step copies the source's value, which ClickCell makes use of.
  if (step.red) record.m_balanceRed = Clamp100(from.m_balanceRed + step.red * s);
  if (step.green) record.m_balanceGreen = Clamp100(from.m_balanceGreen + step.green * s);
  if (step.blue) record.m_balanceBlue = Clamp100(from.m_balanceBlue + step.blue * s);
  if (step.contrast) record.m_contrast = Clamp100(from.m_contrast + step.contrast * s);
  if (step.brightness) record.m_brightness = Clamp100(from.m_brightness + step.brightness * s);
  if (step.saturation) record.m_saturation = Clamp100(from.m_saturation + step.saturation * s);
}

}  // namespace

CVariationPalette::CVariationPalette() : CCorrectionPalette(IDD_VARIATION_PALETTE, kWindowVariationPalette, false) {}

// The order matters: the label texts, the mailbox target, the cells, the mode names and the label
// height must be in place before UpdateForFilmType, which lays out the cells and requests the
// first grid.
BOOL CVariationPalette::OnInitDialog() {
  CCorrectionPalette::OnInitDialog();
  for (int mode = 0; mode < 3; ++mode) {
    for (int cell = 0; cell < kCellCount[mode]; ++cell) m_texts[mode][cell].LoadString(kLabels[mode][cell]);
  }
  LOGFONTA logFont{};
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (dialogFont != nullptr && ::GetObjectA(dialogFont, sizeof logFont, &logFont) != 0) m_font.CreateFontIndirect(&logFont);
  m_mailbox->target = m_hWnd;
  for (int cell = 0; cell < 9; ++cell) {
    m_cells[cell] = std::make_unique<CImageCtrl>();
    // The cells start hidden at a placeholder size, and Relayout places and shows those the mode
    // uses. Their ids are consecutive so that OnNotify can turn an id back into a cell index by
    // subtraction.
    m_cells[cell]->Create(WS_CHILD, CRect(0, 0, 10, 10), this, UINT(IDC_VAR_CELL_FIRST + cell));
    m_cells[cell]->SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
    m_labels[cell].Create("", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(0, 0, 10, 10), this);
    if (m_font.m_hObject != nullptr) m_labels[cell].SendMessage(WM_SETFONT, WPARAM(HFONT(m_font)), FALSE);
  }
  for (const char* name : kModeNames) ::SendDlgItemMessageA(m_hWnd, IDC_VAR_MODE, CB_ADDSTRING, 0, LPARAM(name));
  SetUpSlider(this, IDC_VAR_STEP, 1, 20, 5, m_step);
  if (m_font.m_hObject != nullptr) m_labelHeight = MeasureFontSampleHeight(m_font);
  UpdateData(FALSE);
  UpdateForFilmType();
  // The timer keeps running between clicks; its ticks do nothing while m_blink is 0.
  SetTimer(kBlinkTimer, 100);
  return TRUE;
}

void CVariationPalette::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, IDC_VAR_MODE, m_mode);
  DDX_Check(dx, IDC_VAR_LIMIT, m_limit);
  DDX_Text(dx, IDC_VAR_STEP_EDIT, m_step);
  DDV_MinMaxInt(dx, m_step, 1, 20);
}

// Without a window just the base class call runs, and the first grid then comes from OnInitDialog.
// With a window, each new source requests a new grid.
void CVariationPalette::SetSource(CDib* before, CDib* after, uint8_t pivot) {
  CCorrectionPalette::SetSource(before, after, pivot);
  if (m_hWnd != nullptr) Rebuild();
}

void CVariationPalette::Reload() {
  UpdateData(FALSE);
  // Layout first: the variants are rendered at the cell size that Relayout works out.
  Relayout();
  Rebuild();
}

void CVariationPalette::Refresh() {
  UpdateForFilmType();
}

// The mode is used as a table index without a check, so it must be 0, 1 or 2.
void CVariationPalette::SetMode(int mode) {
  m_mode = mode;
  UpdateData(FALSE);
  Relayout();
  RenderVariants();
}

void CVariationPalette::UpdateForFilmType() {
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  // Film without colour gets brightness and contrast alone, with the mode list disabled. The mode
  // stays at 1 when colour film comes back, until another one is chosen.
  if (!colour && m_mode != 1) m_mode = 1;
  UpdateData(FALSE);
  EnableDlgItem(IDC_VAR_MODE, colour);
  Relayout();
  Rebuild();
}

// Uses the group box's present position, so the box must be moved before its cells are. With cells
// of 40 x 30, column 2 and row 1 start at left + 18 + 2 x 58 = left + 134 and top + 24 + 48 = top
// + 72. The gap of 18 below a row also holds the labels.
CRect CVariationPalette::CellRect(int column, int row) const {
  const CRect group = DlgItemRect(const_cast<CVariationPalette*>(this), IDC_VAR_GROUP);
  const int x = group.left + 18 + column * (m_cellSize.cx + 18);
  const int y = group.top + 24 + row * (m_cellSize.cy + 18);
  return CRect(x, y, x + m_cellSize.cx, y + m_cellSize.cy);
}

void CVariationPalette::Relayout() {
  if (m_hWnd == nullptr || !m_cells[0]) return;
  CRect client;
  GetClientRect(&client);
  // A reload after every edit of a drag lands here: nothing moves unless
  // the size or the mode changed.
  const LayoutKey key{client.Width(), client.Height(), m_mode, m_labelHeight};
  if (key == m_layout) return;
  m_layout = key;
  const CRect reset = DlgItemRect(this, IDC_RESET);
  const int resetLeft = client.right - 6 - reset.Width(), resetTop = client.bottom - 6 - reset.Height();
  ::MoveWindow(GetDlgItemHandle(IDC_RESET), resetLeft, resetTop, reset.Width(), reset.Height(), TRUE);
  const CRect group = DlgItemRect(this, IDC_VAR_GROUP);
  // The box keeps its top edge and reaches down to 6 pixels above the Reset button, but stays at
  // least 60 high in a very low window.
  const CRect placed(6, group.top, client.right - 6, std::max<LONG>(group.top + 60, resetTop - 6));
  ::MoveWindow(GetDlgItemHandle(IDC_VAR_GROUP), placed.left, placed.top, placed.Width(), placed.Height(), TRUE);
  CRect inner = placed;
  inner.top += 6;
  // Leaves room for margins and gaps before dividing by three. A client width of 300 gives a box
  // of 288, an inner width of 216 and cells of 72; with the gaps they end at 18 + 3 x 72 + 2 x 18
  // = 270, 18 short of the right edge.
  inner.DeflateRect(36, 36);
  m_cellSize = CSize(std::max(1, inner.Width() / 3), std::max(1, inner.Height() / 3));
  for (int cell = 0; cell < 9; ++cell) {
    const bool used = cell < kCellCount[m_mode];
    if (used) {
      int column = 0, row = 0;
      bool shifted = false;
      CellPlace(m_mode, cell, &column, &row, &shifted);
      CRect rect = CellRect(column, row);
      // ClickCell repeats this shift for its highlight frame, so the two must stay the same.
      if (shifted) rect.OffsetRect(m_cellSize.cx / 2, 0);
      m_cells[cell]->MoveWindow(rect);
      m_labels[cell].MoveWindow(rect.left, rect.bottom, rect.Width(), m_labelHeight);
      m_labels[cell].SetWindowText(m_texts[m_mode][cell]);
    }
    m_cells[cell]->ShowWindow(used ? SW_SHOW : SW_HIDE);
    m_labels[cell].ShowWindow(used ? SW_SHOW : SW_HIDE);
  }
  Invalidate();
}

// Returns the milliseconds spent on the calling thread. With a page the rendering itself is handed
// over and not counted; without one it runs inside this call.
DWORD CVariationPalette::Rebuild() {
  const DWORD start = ::GetTickCount();
  RenderVariants();
  return ::GetTickCount() - start;
}

// Works from the request alone and touches no window or palette member, so it can run on the
// preview thread. The result is never null: without an image, or when scaling fails, the grid
// comes back with empty variants.
std::unique_ptr<CVariationPalette::Grid> CVariationPalette::RenderGrid(const GridRequest& request) {
  auto grid = std::make_unique<Grid>();
  grid->mode = request.mode;
  if (!request.after) return grid;
  const SIZE size = request.after->GetSize();
  const IntRect fitted = CenterRectInside(IntRect{0, 0, request.cell.cx, request.cell.cy}, IntRect{0, 0, size.cx, size.cy});
  const RECT whole{0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top};
  CDib base;
  // The image is scaled to cell size once and each variant is made from that small copy, so the
  // corrections work on a cell's pixels and not on the full preview for each cell.
  if (whole.right <= 0 || whole.bottom <= 0 ||
      !base.CopyFromRect(*request.after, whole, RECT{0, 0, size.cx, size.cy}, 0, TRUE)) {
    return grid;
  }
  const int s = request.step;
  for (int cell = 0; cell < kCellCount[request.mode]; ++cell) {
    auto variant = std::make_unique<CDib>();
    // A failed copy leaves this one slot empty and the other cells still get their variants.
    if (!variant->CopyFromRect(base, whole, whole, 24, TRUE)) continue;
    const CellStep& step = kSteps[request.mode][cell];
    if (request.mode == 2) {
      ApplyHueSaturationToDib(base, *variant, 0, step.saturation * s, 0, request.limit);
    } else {
      ApplyBccToDib(base, *variant, step.red * s, step.green * s, step.blue * s, step.contrast * s,
                    step.brightness * s, request.pivot, request.limit);
    }
    grid->variants[cell] = std::move(variant);
  }
  return grid;
}

// Collects what the job needs by value, so later changes to the palette can't reach a grid being
// made. It returns before the new grid is shown: that happens in TakeGrid, when the posted message
// is handled.
void CVariationPalette::RenderVariants() {
  if (!m_cells[0]) return;
  GridRequest request;
  request.cell = m_cellSize;
  request.mode = m_mode;
  // The step is read from the slider and not from m_step, so a caller that changes m_step must
  // move the slider before calling this.
  request.step = GetSliderPos(this, IDC_VAR_STEP);
  request.limit = m_limit;
  request.pivot = m_pivot;
  // A copy, as the page rewrites the after image while the grid is made.
  if (m_source != nullptr && m_after != nullptr && m_after->IsValid() && m_cellSize.cx > 1) {
    request.after = std::make_shared<const CDib>(*m_after);
  }
  // Numbers the requests in order, so that TakeGrid can tell a late grid from a newer one.
  const unsigned generation = ++m_requested;
  // The job holds its own share of the mailbox, so the mailbox stays valid until the job ends even
  // if the palette is destroyed first.
  std::shared_ptr<GridMailbox> mailbox = m_mailbox;
  auto job = [mailbox, request, generation] {
    std::unique_ptr<Grid> grid = RenderGrid(request);
    grid->generation = generation;
    {
      std::lock_guard<std::mutex> hold(mailbox->lock);
      // The box holds one grid. A newer one replaces a grid not yet fetched, so a later message
      // can find the box empty, which TakeGrid accepts.
      mailbox->ready = std::move(grid);
    }
    ::PostMessageA(mailbox->target.load(), kMsgGridReady, 0, 0);
  };
  if (m_page != nullptr) {
    m_page->RunOnPreviewThread(std::move(job));
  } else {
    // Without a page the grid is made on this thread, but it still arrives through the mailbox and
    // the posted message.
    job();
  }
}

void CVariationPalette::TakeGrid() {
  std::unique_ptr<Grid> grid;
  {
    std::lock_guard<std::mutex> hold(m_mailbox->lock);
    // Just the move happens under the lock, so the preview thread isn't held up while the cells
    // are updated.
    grid = std::move(m_mailbox->ready);
  }
  // An older grid than the one shown, or one of another layout, is dropped;
  // a grid made for an earlier edit of a drag still shows until the newest
  // one comes.
  if (!grid || grid->generation <= m_shown || grid->mode != m_mode || !m_cells[0]) return;
  m_shown = grid->generation;
  // The cells repaint in their own paint messages, after the messages
  // already waiting, not one after another in this one.
  for (int cell = 0; cell < 9; ++cell) {
    m_cells[cell]->SetImage(grid->variants[cell].get(), FALSE, FALSE);
    // The cell gets the new image first, because this assignment destroys the old variant, which
    // the cell may still refer to. Moving the pointer doesn't move the image itself.
    m_variants[cell] = std::move(grid->variants[cell]);
  }
}

// Takes over a step typed into the edit box, which has no handler of its own here. An empty text,
// 0 or -3 becomes 1 and 25 becomes 20; the corrected number is then written back and the grid
// rendered again.
void CVariationPalette::ApplyStepEdit() {
  BOOL parsed = FALSE;
  const int typed = int(::GetDlgItemInt(m_hWnd, IDC_VAR_STEP_EDIT, &parsed, TRUE));
  int step = typed;
  if (!parsed || typed < 1) step = 1;
  if (parsed && typed > 20) step = 20;
  const bool changed = step != m_step || step != GetSliderPos(this, IDC_VAR_STEP) || !parsed || typed != step;
  m_step = step;
  SetSliderPos(this, IDC_VAR_STEP, step);
  if (changed) {
    UpdateData(FALSE);
    RenderVariants();
  }
}

// Works out the new values once, from the record read here, and then gives the stepped fields of
// each selected frame those same values. With red at 20 and a step of 10, a selected frame that
// had red at 50 also ends at 30; fields the cell doesn't step keep each frame's own value.
void CVariationPalette::ClickCell(int cell) {
  // A click is ignored while the highlight of the last one still shows.
  if (m_blink != 0 || cell < 0 || cell >= kCellCount[m_mode]) return;
  ApplyStepEdit();
  const CCorrection record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  const int s = GetSliderPos(this, IDC_VAR_STEP);
  // Tested after ApplyStepEdit, so a click on the middle cell still takes over a typed step.
  if (cell == kCurrentCell[m_mode]) return;
  int column = 0, row = 0;
  bool shifted = false;
  CellPlace(m_mode, cell, &column, &row, &shifted);
  CRect rect = CellRect(column, row);
  if (shifted) rect.OffsetRect(m_cellSize.cx / 2, 0);
  m_highlight = CRect(rect.left - 8, rect.top - 10, rect.right + 8, rect.bottom + 16);
  ::MoveWindow(GetDlgItemHandle(IDC_VAR_HIGHLIGHT), m_highlight.left, m_highlight.top, m_highlight.Width(),
               m_highlight.Height(), TRUE);
  ShowDlgItem(IDC_VAR_HIGHLIGHT, SW_SHOW);
  m_blink = 1;
  CCorrection wanted = record;
  const CellStep step = kSteps[m_mode][cell];
  AddStep(wanted, record, step, s);
  if (!ValidateControls()) return;
  m_page->NotifyPalettes();
  m_page->ForEachSelectedFrame([&] {
    CCorrection& target = CheckOutCurrentCorrection();
    // The ones merely mark which fields to copy, even where the cell's step is negative: with s =
    // 0 AddStep adds nothing and takes the value from wanted.
    AddStep(target, wanted, CellStep{step.red ? 1 : 0, step.green ? 1 : 0, step.blue ? 1 : 0, step.contrast ? 1 : 0,
                                 step.brightness ? 1 : 0, step.saturation ? 1 : 0},
            0);
    MarkCurrentCorrectionChanged(Code(), TRUE);
  });
}

// Puts the limit and step back to their defaults, but clears just the fields the current mode
// edits: a reset in saturation leaves balance, contrast and brightness as they are.
void CVariationPalette::ResetMode() {
  m_limit = 0;
  m_step = 10;
  SetSliderPos(this, IDC_VAR_STEP, m_step);
  UpdateData(FALSE);
  const int mode = m_mode;
  auto reset = [mode](CCorrection& record) {
    if (mode == 0) record.m_balanceRed = record.m_balanceGreen = record.m_balanceBlue = 0;
    if (mode == 1) record.m_contrast = record.m_brightness = 0;
    if (mode == 2) record.m_saturation = 0;
  };
  reset(CheckOutCurrentCorrection());
  if (!ValidateControls()) return;
  m_page->NotifyPalettes();
  m_page->ForEachSelectedFrame([&] {
    reset(CheckOutCurrentCorrection());
    MarkCurrentCorrectionChanged(Code(), TRUE);
  });
  // The limit and step shape the variants too, so the grid is requested anew even if the
  // corrections were already zero.
  RenderVariants();
}

void CVariationPalette::OnShown(BOOL show) {
  if (!show) return;
  Relayout();
  Rebuild();
}

BOOL CVariationPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam == 0 && HIWORD(wParam) == 0 && LOWORD(wParam) == kCommandReload) return TRUE;
  if (lParam != 0) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_VAR_MODE && code == CBN_SELCHANGE) {
      // If validation fails, the cells keep their present layout and variants.
      if (ValidateControls()) {
        Relayout();
        RenderVariants();
      }
      return TRUE;
    }
    if (id == IDC_VAR_LIMIT && code == BN_CLICKED) {
      // Read straight from the check box, so an invalid step in the edit box doesn't hold up this
      // switch.
      m_limit = IsDlgButtonChecked(IDC_VAR_LIMIT) ? 1 : 0;
      RenderVariants();
      return TRUE;
    }
    if (id == IDC_RESET && code == BN_CLICKED) {
      ResetMode();
      return TRUE;
    }
  }
  return CCorrectionPalette::OnCommand(wParam, lParam);
}

BOOL CVariationPalette::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  const int cell = int(header->idFrom) - IDC_VAR_CELL_FIRST;
  // A double-click counts as a click, so quick repeated clicks add up, apart from those ClickCell
  // drops during the blink.
  if (cell >= 0 && cell < 9 &&
      (header->code == CImageCtrl::kNotifyButtonDown || header->code == CImageCtrl::kNotifyDoubleClick)) {
    ClickCell(cell);
    *result = 0;
    return TRUE;
  }
  return CCorrectionPalette::OnNotify(wParam, lParam, result);
}

LRESULT CVariationPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgGridReady:
      TakeGrid();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = kMinWidth;
      info->ptMinTrackSize.y = kMinHeight;
      return 0;
    }
    case WM_SIZE:
      // A size message can come while the dialog is being created, before OnInitDialog has made
      // the cells.
      if (m_cells[0]) {
        Relayout();
        Rebuild();
      }
      break;
    case WM_TIMER:
      if (wParam == kBlinkTimer) {
        // ClickCell sets the counter to 1; the first tick makes it 2 and the second 3, which hides
        // the frame. At 100 ms a tick it shows for between 100 and 200 ms.
        if (m_blink != 0 && ++m_blink >= 3) {
          m_blink = 0;
          ShowDlgItem(IDC_VAR_HIGHLIGHT, SW_HIDE);
        }
        return 0;
      }
      break;
    case WM_PAINT: {
      // The base class paints first and the size grip goes on top, through a separate device
      // context, as the paint cycle is over by then.
      const LRESULT done = CCorrectionPalette::WindowProc(message, wParam, lParam);
      CRect client;
      GetClientRect(&client);
      HDC dc = ::GetDC(m_hWnd);
      ::DrawIconEx(dc, client.right - 11, client.bottom - 11, LoadProgramIcon(IDI_SIZE_GRIP, 16), 11, 11, 0, nullptr,
                   DI_NORMAL);
      ::ReleaseDC(m_hWnd, dc);
      return done;
    }
    case WM_HSCROLL:
      if (lParam != 0 && ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_VAR_STEP) {
        const UINT code = LOWORD(wParam);
        m_step = GetSliderPos(this, IDC_VAR_STEP);
        ::SetDlgItemInt(m_hWnd, IDC_VAR_STEP_EDIT, UINT(m_step), TRUE);
        // While the thumb moves, just the number follows. The variants are requested when it is
        // released or the action ends, which spares a grid for each position passed.
        if (code == TB_THUMBPOSITION || (code == TB_ENDTRACK && ValidateControls())) RenderVariants();
        return 0;
      }
      break;
    default:
      break;
  }
  return CCorrectionPalette::WindowProc(message, wParam, lParam);
}
