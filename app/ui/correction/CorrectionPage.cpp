#include "CorrectionPage.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionJobStore.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "PaletteSupport.h"
#include "PanelHelpers.h"
#include "Preferences.h"
#include "Rotation.h"
#include "WindowHelpers.h"

namespace {

CQSCorrectPage* g_page = nullptr;

constexpr UINT_PTR kPageTimer = 1;
constexpr UINT kPageTimerMs = 120;
constexpr DWORD kPreviewPeriodMs = 200;
constexpr DWORD kThreadStopMs = 1000;
constexpr UINT kCommandDelete = 32782;
constexpr int kPreviewFlagsBefore = 63;
constexpr int kPreviewFlagsAfter = 255;

// The check boxes the flags mirror, in flag order, and the preference word
// each is kept in.
struct LayoutFlag {
  UINT id;
  int word;
};
constexpr LayoutFlag kLayoutFlags[8] = {
    {IDC_PAGE_ENTIRE, kPrefCorrectionPageLayout},         {IDC_PAGE_TONE_CURVE, kPrefCorrectionPageLayoutWords + 1},
    {IDC_PAGE_HUE_SAT, kPrefCorrectionPageLayoutWords + 2}, {IDC_PAGE_BRIGHTNESS, kPrefCorrectionPageLayoutWords + 4},
    {IDC_PAGE_VARIATION, kPrefCorrectionPageLayoutWords + 6}, {IDC_PAGE_COMPARE, kPrefCorrectionPageLayoutWords + 3},
    {IDC_PAGE_SELECTIVE, kPrefCorrectionPageLayoutWords},     {IDC_PAGE_UNSHARP, kPrefCorrectionPageLayoutWords + 5},
};
// Toggle of each palette, in the page's palette order.
constexpr UINT kToggles[6] = {IDC_PAGE_TONE_CURVE, IDC_PAGE_HUE_SAT, IDC_PAGE_BRIGHTNESS,
                              IDC_PAGE_VARIATION,  IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP};
struct ButtonIcon {
  UINT id, icon;
};
constexpr ButtonIcon kIcons[14] = {
    {IDC_PAGE_TONE_CURVE, IDI_CORRECT_TONE_CURVE}, {IDC_PAGE_BRIGHTNESS, IDI_CORRECT_BRIGHTNESS},
    {IDC_PAGE_HUE_SAT, IDI_CORRECT_HUE},           {IDC_PAGE_VARIATION, IDI_CORRECT_VARIATION},
    {IDC_PAGE_SELECTIVE, IDI_CORRECT_SELECTIVE},   {IDC_PAGE_UNSHARP, IDI_CORRECT_UNSHARP},
    {IDC_PAGE_UNDO, IDI_UNDO},                     {IDC_PAGE_REDO, IDI_REDO},
    {IDC_PAGE_RESET, IDI_CORRECT_RESET},                   {IDC_PAGE_SNAPSHOT, IDI_SNAPSHOT},
    {IDC_PAGE_JOB_REGISTER, IDI_JOB_REGISTER},     {IDC_PAGE_JOB_SELECT, IDI_JOB_SELECT},
    {IDC_PAGE_COMPARE, IDI_COMPARE},               {IDC_PAGE_ENTIRE, IDI_ENTIRE_IMAGE},
};

HBITMAP LoadProgramBitmap(UINT id) {
  return static_cast<HBITMAP>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_SHARED));
}

}  // namespace

CQSCorrectPage* GetCorrectionPage() { return g_page; }

CQSCorrectPage::CQSCorrectPage(CCorrectionPageHost& host)
    : CDialog(IDD_CORRECTION_PAGE),
      m_host(host),
      m_palettes{&m_toneCurve, &m_hueSat, &m_brightness, &m_variation, &m_selective, &m_unsharp} {
  g_page = this;
}

CQSCorrectPage::~CQSCorrectPage() {
  PrepareClose();
  if (m_hWnd != nullptr) DestroyWindow();
  if (g_page == this) g_page = nullptr;
}

BOOL CQSCorrectPage::CreateInRect(CWnd* parent, const RECT& rect) {
  if (!Create(IDD_CORRECTION_PAGE, parent)) return FALSE;
  MoveWindow(rect);
  return TRUE;
}

void CQSCorrectPage::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < 8; ++i) DDX_Check(dx, int(kLayoutFlags[i].id), m_flags[i]);
}

BOOL CQSCorrectPage::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, IDD_CORRECTION_PAGE);
  LoadLayout();
  m_readout.SubclassDlgItem(IDC_PAGE_READOUT, this);
  m_counter.SubclassDlgItem(IDC_PAGE_COUNTER, this);
  ::SendDlgItemMessageA(m_hWnd, IDC_PAGE_PREVIOUS, BM_SETIMAGE, IMAGE_BITMAP,
                        LPARAM(LoadProgramBitmap(IDB_FRAME_PREVIOUS)));
  ::SendDlgItemMessageA(m_hWnd, IDC_PAGE_NEXT, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(LoadProgramBitmap(IDB_FRAME_NEXT)));
  PlaceButtons();
  SetIcons();
  for (CImageCtrl* view : {&m_beforeView, &m_afterView}) {
    view->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                 view == &m_beforeView ? IDC_PAGE_BEFORE_VIEW : IDC_PAGE_AFTER_VIEW);
    view->SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
    view->EnableHoverNotify(TRUE);
  }
  m_snapshots.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), this, IDC_PAGE_GALLERY);
  m_snapshots.EnableRename(TRUE, 31);
  for (CCorrectionPalette* palette : m_palettes) palette->CreatePalette(this);
  m_threadTarget = m_hWnd;
  m_wake.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
  m_previewThread = AfxBeginThread(PreviewLoop, this, THREAD_PRIORITY_LOWEST);
  ApplyFitMode();
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  return TRUE;
}

void CQSCorrectPage::SetIcons() {
  for (const ButtonIcon& icon : kIcons) SetButtonIcon(this, icon.id, icon.icon);
}

void CQSCorrectPage::PlaceButtons() {
  RECT rect{};
  PlaceFrameButton(this, &rect, IDC_PAGE_TONE_CURVE);
  for (UINT id : {IDC_PAGE_BRIGHTNESS, IDC_PAGE_HUE_SAT, IDC_PAGE_VARIATION, IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP}) {
    PlaceFrameButtonAfter(this, &rect, 0, id);
  }
  PlaceFrameButtonAfter(this, &rect, 4, IDC_PAGE_UNDO);
  for (UINT id : {IDC_PAGE_REDO, IDC_PAGE_RESET, IDC_PAGE_COMPARE, IDC_PAGE_ENTIRE}) PlaceFrameButtonAfter(this, &rect, 0, id);
  for (UINT id : {IDC_PAGE_SNAPSHOT, IDC_PAGE_JOB_REGISTER, IDC_PAGE_JOB_SELECT}) PlaceFrameButton(this, &rect, id);
}

// ---- Threads ----------------------------------------------------------------

UINT CQSCorrectPage::PreviewLoop(LPVOID param) {
  auto* self = static_cast<CQSCorrectPage*>(param);
  while (!self->m_stopFlag.load()) {
    self->RefreshAfterView();
    ::WaitForSingleObject(self->m_wake.get(), kPreviewPeriodMs);
  }
  return 0;
}

void CQSCorrectPage::CorrectInto(const CCorrection& record, CDib& destination) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const uint8_t pivot = GetFrameAverageLuminance(format, -1);
  ApplyCorrectionToDib(IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE, *m_beforeImage, destination, pivot, record);
}

bool CQSCorrectPage::RefreshAfterView() {
  CSingleLock lock(&m_pageLock, TRUE);
  if (!m_visibleForThread.load() || !m_beforeImage || !m_work) return false;
  CCorrection record;
  {
    FilmHolderLock holder;
    if (!GetCurrentFrameChanged()) return false;
    record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
    ClearCurrentFrameChanged();
  }
  CorrectInto(record, *m_work);
  // The after image and the palettes are the user-interface thread's: it
  // takes the work bitmap over when the message arrives.
  if (!m_readyPosted.exchange(true)) {
    if (!::PostMessageA(m_threadTarget.load(), kMsgAfterImageReady, 0, 0)) m_readyPosted = false;
  }
  return true;
}

void CQSCorrectPage::OnPreviewReady() {
  m_readyPosted = false;
  if (m_stopFlag.load()) return;
  {
    CSingleLock lock(&m_pageLock, TRUE);
    if (!m_work || !m_afterImage) return;
    const SIZE a = m_work->GetSize(), b = m_afterImage->GetSize();
    if (a.cx != b.cx || a.cy != b.cy || m_work->GetStride() != m_afterImage->GetStride()) return;
    std::memcpy(m_afterImage->GetBits(), m_work->GetBits(), size_t(m_work->GetStride()) * size_t(a.cy));
  }
  m_afterView.SetImage(m_afterImage.get(), FALSE);
  NotifyPalettes();
}

void CQSCorrectPage::UpdateAfterView() {
  if (m_beforeImage && m_afterImage) {
    CCorrection record;
    {
      FilmHolderLock holder;
      record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
      ClearCurrentFrameChanged();
    }
    CorrectInto(record, *m_afterImage);
    m_afterView.SetImage(m_afterImage.get(), FALSE);
  }
  NotifyPalettes();
}

void CQSCorrectPage::NotifyPalettes() {
  if (m_stopFlag.load()) return;
  const int32_t code = GetCurrentFramePaletteCode();
  // Page order: tone curve 0, hue/saturation 1, brightness 2, variation 3,
  // selective colour 4, unsharp mask 5; sent in the order below, skipping
  // the palette that made the change (the tone curve tests that itself).
  struct Target {
    int palette;
    int32_t skipCode;
  };
  static const Target kOrder[6] = {{1, IDD_HUE_SAT_PALETTE}, {2, IDD_BRIGHTNESS_PALETTE}, {0, 0},
                                   {3, 0},                   {5, IDD_UNSHARP_PALETTE},    {4, IDD_SELECTIVE_COLOR_PALETTE}};
  for (const Target& target : kOrder) {
    if (target.skipCode != 0 && code == target.skipCode) continue;
    CCorrectionPalette* palette = m_palettes[target.palette];
    if (palette->m_hWnd == nullptr) continue;
    ++m_notifyCounts[target.palette];
    palette->SendMessage(WM_COMMAND, kCommandReloadWhenVisible, 0);
  }
}

bool CQSCorrectPage::PrepareClose() {
  if (m_stopFlag.exchange(true)) return true;
  const DWORD start = ::GetTickCount();
  if (m_hWnd != nullptr) {
    SaveLayout();
    KillTimer(kPageTimer);
    m_timerRunning = false;
  }
  bool ended = true;
  if (m_previewThread) {
    if (m_wake) ::SetEvent(m_wake.get());
    if (m_previewThread->Join(kThreadStopMs) == WAIT_OBJECT_0) {
      m_previewThread.reset();
    } else {
      ended = false;
    }
  }
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(&m_toneCurve),
                                      static_cast<CCorrectionPalette*>(&m_hueSat),
                                      static_cast<CCorrectionPalette*>(&m_brightness),
                                      static_cast<CCorrectionPalette*>(&m_selective),
                                      static_cast<CCorrectionPalette*>(&m_unsharp)}) {
    ended &= palette->StopRefreshThread(kThreadStopMs);
  }
  m_lastCloseMs = ::GetTickCount() - start;
  return ended;
}

// ---- Frames -------------------------------------------------------------------

int CQSCorrectPage::ForEachSelectedFrame(const std::function<void()>& edit) {
  const std::vector<int> selected = m_host.GetSelectedThumbnails();
  FilmHolderLock lock;
  if (selected.empty()) {
    edit();
    return 1;
  }
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (int index : selected) {
    SelectCurrentFrame(format, index);
    edit();
  }
  SelectCurrentFrame(format, selected.front());
  return int(selected.size());
}

int CQSCorrectPage::SelectedCount() { return int(m_host.GetSelectedThumbnails().size()); }

bool CQSCorrectPage::RefuseForSeveralFrames() {
  if (SelectedCount() <= 1) return false;
  ShowTooManySelected(this);
  return true;
}

void CQSCorrectPage::ShowCurrentFrame(BOOL prescanIfMissing) {
  if (m_host.UpdateHolderFrameCounts() != 0) {
    m_host.ResetForNewFilm();
    return;
  }
  LoadCurrentFrame(prescanIfMissing);
}

void CQSCorrectPage::LoadCurrentFrame(BOOL prescanIfMissing) {
  UpdateFrameNavigation();
  LoadPreviews(prescanIfMissing);
  ReloadSnapshots();
  m_beforeView.Invalidate(FALSE);
  m_afterView.Invalidate(FALSE);
}

void CQSCorrectPage::LoadPreviews(BOOL prescanIfMissing) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  auto before = std::make_unique<CDib>();
  auto after = std::make_unique<CDib>();
  int loaded = m_host.LoadFramePreview(format, index, *before, kPreviewFlagsBefore);
  if (!loaded && prescanIfMissing) {
    m_host.PrescanCurrentFrame();
    loaded = m_host.LoadFramePreview(format, index, *before, kPreviewFlagsBefore);
  }
  if (loaded) loaded = m_host.LoadFramePreview(format, index, *after, kPreviewFlagsAfter);
  // The page lock alone keeps the preview thread out of the exchange: it
  // holds the lock for its whole step.
  CSingleLock lock(&m_pageLock, TRUE);
  ClearImages();
  if (!loaded || !before->IsValid() || !after->IsValid()) return;
  m_work = std::make_unique<CDib>(*after);
  m_beforeImage = std::move(before);
  m_afterImage = std::move(after);
  m_beforeView.SetImage(m_beforeImage.get(), FALSE);
  m_afterView.SetImage(m_afterImage.get(), FALSE);
  const uint8_t pivot = GetFrameAverageLuminance(format, index);
  CDib* b = m_beforeImage.get();
  CDib* a = m_afterImage.get();
  for (CCorrectionPalette* palette : m_palettes) palette->SetSource(b, a, pivot);
}

void CQSCorrectPage::ClearImages() {
  for (CCorrectionPalette* palette : m_palettes) palette->SetSource(nullptr, nullptr, 0);
  if (m_beforeView.m_hWnd != nullptr) m_beforeView.SetImage(nullptr, FALSE);
  if (m_afterView.m_hWnd != nullptr) m_afterView.SetImage(nullptr, FALSE);
  m_beforeImage.reset();
  m_afterImage.reset();
  m_work.reset();
}

void CQSCorrectPage::GoToFrame(int index, BOOL prescanIfMissing) {
  (void)index;
  const std::vector<int> selected = m_host.GetSelectedThumbnails();
  if (selected.size() > 1) {
    FilmHolderLock lock;
    const FilmFormatCode format = GetCurrentFilmFormat();
    const int previous = GetCurrentFrameIndex();
    const int count = m_host.GetIndexThumbnailCount();
    for (int i = 0; i < count; ++i) {
      SelectCurrentFrame(format, i);
      ClearCurrentCorrectionHistory();
      CheckOutCurrentCorrection();
      CommitCurrentCorrection();
    }
    SelectCurrentFrame(format, previous);
  }
  if (IsWindowVisible()) ApplyPaletteToggles();
  ShowCurrentFrame(prescanIfMissing);
  UpdateFrameNavigation();
}

void CQSCorrectPage::SelectFrame(int index, BOOL prescanIfMissing) {
  if (m_host.UpdateHolderFrameCounts() != 0) {
    m_host.ResetForNewFilm();
    if (m_host.GetIndexThumbnailCount() <= index) {
      m_host.ReportMissingFrame();
      return;
    }
  }
  SelectCurrentFrame(GetCurrentFilmFormat(), index);
  GoToFrame(index, prescanIfMissing);
}

void CQSCorrectPage::StepFrame(int delta) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  m_host.SelectFrameInIndex(index);
  const int target = index + delta;
  if (m_host.UpdateHolderFrameCounts() != 0) {
    m_host.ResetForNewFilm();
    if (m_host.GetIndexThumbnailCount() <= target) {
      m_host.ReportMissingFrame();
      return;
    }
  }
  if (target < 0 || target > GetFrameCount(format) - 1) return;
  SelectCurrentFrame(format, target);
  GoToFrame(target, TRUE);
  m_host.SelectFrameInIndex(target);
}

void CQSCorrectPage::OnCorrectionChanged() {
  UpdateControlStates();
  m_toneCurve.Refresh();
  m_brightness.Refresh();
  m_hueSat.Refresh();
  m_variation.Refresh();
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
}

void CQSCorrectPage::OnFrameListChanged() {
  UpdateControlStates();
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
}

void CQSCorrectPage::ReloadAll() {
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
  NotifyPalettes();
  UpdateControlStates();
  UpdateFrameNavigation();
  m_toneCurve.Refresh();
  m_brightness.Refresh();
  m_variation.Refresh();
}

// ---- Edits ------------------------------------------------------------------------

void CQSCorrectPage::Undo() {
  ForEachSelectedFrame([] {
    if (UndoCurrentCorrection()) MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  UpdateControlStates();
}

void CQSCorrectPage::Redo() {
  ForEachSelectedFrame([] {
    if (RedoCurrentCorrection()) MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  UpdateControlStates();
}

void CQSCorrectPage::ResetSelectedFrames() {
  ForEachSelectedFrame([] {
    CheckOutCurrentCorrection().Reset();
    MarkCurrentCorrectionChanged(kPaletteCodePage, TRUE);
  });
  UpdateAfterView();
  UpdateControlStates();
}

void CQSCorrectPage::ApplyCorrectionJob(const char* name, BOOL addSnapshot) {
  if (name == nullptr || *name == '\0') return;
  CCorrection job;
  if (!GetCorrectionJobStore().LoadCorrectionJob(name, job)) return;
  if (!IsColorFilm(GetCurrentFilmType())) job.ResetColorParts();
  bool first = true;
  ForEachSelectedFrame([&] {
    static_cast<CorrectionSettings&>(CheckOutCurrentCorrection()) = job;
    if (addSnapshot) {
      AddSnapshot(std::make_unique<CCorrection>(job), name);
      if (first) AddSnapshotThumbnail(job, name);
    }
    first = false;
    MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  UpdateAfterView();
  UpdateControlStates();
}

void CQSCorrectPage::StoreSnapshot() {
  const CCorrection current = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  CString caption;
  caption.Format("%d", NextSnapshotNumber());
  AddSnapshot(std::make_unique<CCorrection>(current), caption);
  AddSnapshotThumbnail(current, caption);
}

void CQSCorrectPage::AddSnapshotThumbnail(const CCorrection& correction, const char* caption) {
  if (!m_beforeImage) return;
  const SIZE size = m_beforeImage->GetSize();
  const IntRect fitted = CenterRectInside(IntRect{0, 0, 120, 120}, IntRect{0, 0, size.cx, size.cy});
  const RECT target{0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top};
  CDib thumbnail;
  if (!thumbnail.CopyFromRect(*m_beforeImage, target, RECT{0, 0, size.cx, size.cy}, 24, TRUE)) return;
  const uint8_t pivot = GetFrameAverageLuminance(GetCurrentFilmFormat(), -1);
  CDib corrected(thumbnail);
  ApplyCorrectionToDib(IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE, thumbnail, corrected, pivot, correction);
  m_snapshots.AddItem(corrected, caption, TRUE);
  CRect client;
  m_snapshots.GetClientRect(&client);
  m_snapshots.SetCellRectNoLayout(CRect(0, 0, client.Width(), client.Width()));
}

void CQSCorrectPage::ReloadSnapshots() {
  m_snapshots.ResetContent();
  if (!m_beforeImage) return;
  for (int i = 0; i < GetSnapshotCount(); ++i) {
    CString caption;
    if (const CCorrection* snapshot = GetSnapshot(i, caption)) AddSnapshotThumbnail(*snapshot, caption);
  }
}

void CQSCorrectPage::ChooseSnapshot(int index) {
  CString caption;
  const CCorrection* snapshot = GetSnapshot(index, caption);
  if (snapshot == nullptr) return;
  const CCorrection chosen = *snapshot;
  CommitCurrentCorrection();
  static_cast<CorrectionSettings&>(CheckOutCurrentCorrection()) = chosen;
  CommitCurrentCorrection();
  MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  NotifyPalettes();
  m_snapshots.SetItemSelected(index, TRUE);
  UpdateControlStates();
}

void CQSCorrectPage::DeselectSnapshots() {
  if (m_snapshots.m_hWnd != nullptr) m_snapshots.SelectAll(FALSE);
}

void CQSCorrectPage::AutoLevels() { m_toneCurve.AutoLevels(TRUE); }
void CQSCorrectPage::AutoBrightnessContrast() { m_brightness.AutoSetting(); }
void CQSCorrectPage::AutoHueSaturation() { m_hueSat.AutoSetting(); }

void CQSCorrectPage::EnablePalettes(BOOL enable) {
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(&m_toneCurve),
                                      static_cast<CCorrectionPalette*>(&m_hueSat),
                                      static_cast<CCorrectionPalette*>(&m_brightness),
                                      static_cast<CCorrectionPalette*>(&m_variation)}) {
    if (palette->m_hWnd != nullptr) palette->EnableWindow(enable);
  }
}

void CQSCorrectPage::StartTimer() {
  SetTimer(kPageTimer, kPageTimerMs);
  m_timerRunning = true;
}

void CQSCorrectPage::StopTimer() {
  if (m_hWnd != nullptr) KillTimer(kPageTimer);
  m_timerRunning = false;
}

// ---- Readout, pickers and states --------------------------------------------------------

void CQSCorrectPage::FormatReadout(COLORREF before, COLORREF after, BOOL percent, CString lines[3]) {
  FormatPixelValueLines(before, after, percent, lines);
}

void CQSCorrectPage::UpdateColorReadout(CImageCtrl* view) {
  if (view == nullptr) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(view->m_hWnd, &cursor);
  POINT image{};
  for (CString& line : m_readoutLines) line.Empty();
  if (m_beforeImage && m_afterImage && view->ClientToImage(cursor.x, cursor.y, &image)) {
    const int32_t b = m_beforeImage->GetPixelColor(image.x, image.y);
    const int32_t a = m_afterImage->GetPixelColor(image.x, image.y);
    if (b >= 0 && a >= 0) FormatReadout(COLORREF(b), COLORREF(a), m_shiftDown, m_readoutLines);
    if (a >= 0 && m_toneCurve.Curve().m_hWnd != nullptr) m_toneCurve.Curve().ShowColorMarker(COLORREF(a), TRUE);
  }
  if (m_readoutLines[0].IsEmpty()) {
    ClearColorReadout();
    return;
  }
  DrawPixelValueList(m_shiftDown, &m_readout, m_readoutLines[0], m_readoutLines[1],
                     m_readoutLines[2]);
}

void CQSCorrectPage::ClearColorReadout() {
  for (CString& line : m_readoutLines) line.Empty();
  if (m_readout.m_hWnd != nullptr) DrawHeaderStripBitmap(&m_readout);
  if (m_toneCurve.Curve().m_hWnd != nullptr) m_toneCurve.Curve().ShowColorMarker(0, FALSE);
}

void CQSCorrectPage::SetPickerMode(int32_t command, int32_t paletteCode) {
  m_pickerCommand = command;
  m_pickerPalette = paletteCode;
  int32_t cursor = -1;
  if (command == kPickerBlack) cursor = IDC_TC_BLACK;
  if (command == kPickerGrey) cursor = IDC_TC_GREY;
  if (command == kPickerWhite) cursor = IDC_TC_WHITE;
  if (cursor < 0) m_pickerCommand = -1;
  for (CImageCtrl* view : {&m_beforeView, &m_afterView}) {
    if (view->m_hWnd != nullptr) view->SetToolCursors(cursor, -1, -1);
  }
}

void CQSCorrectPage::OnPickerPress(CImageCtrl* view, LPARAM data) {
  (void)data;
  if (m_pickerCommand < 0 || !m_beforeImage) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(view->m_hWnd, &cursor);
  POINT image{};
  if (!view->ClientToImage(cursor.x, cursor.y, &image)) return;
  const int32_t colour = m_beforeImage->GetPixelColor(image.x, image.y);
  if (colour < 0) return;
  if (m_pickerPalette == IDD_TONE_CURVE_PALETTE) m_toneCurve.ApplyPicker(m_pickerCommand, COLORREF(colour), TRUE);
  UpdateColorReadout(view);
}

void CQSCorrectPage::ApplyPaletteToggles() {
  UpdateData(TRUE);
  for (int i = 0; i < 6; ++i) {
    CCorrectionPalette* palette = m_palettes[i];
    if (palette->m_hWnd == nullptr) continue;
    if (IsDlgButtonChecked(int(kToggles[i])) && ::IsWindowEnabled(GetDlgItemHandle(int(kToggles[i])))) {
      palette->ShowWindow(SW_SHOWNOACTIVATE);
      palette->SendMessage(WM_COMMAND, kCommandReload, 0);
    } else {
      palette->ShowWindow(SW_HIDE);
    }
  }
}

void CQSCorrectPage::UpdateControlStates() {
  EnableDlgItem(IDC_PAGE_PREVIOUS, TRUE);
  EnableDlgItem(IDC_PAGE_NEXT, TRUE);
  const BOOL image = m_beforeImage && m_beforeImage->IsValid() ? TRUE : FALSE;
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  if (!image) {
    for (CCorrectionPalette* palette : m_palettes) {
      if (palette->m_hWnd != nullptr) palette->ShowWindow(SW_HIDE);
    }
  } else if (!colour) {
    if (m_hueSat.m_hWnd != nullptr) m_hueSat.ShowWindow(SW_HIDE);
    if (m_selective.m_hWnd != nullptr) m_selective.ShowWindow(SW_HIDE);
  }
  if (IsWindowVisible()) {
    for (int i = 0; i < 6; ++i) {
      if (m_palettes[i]->m_hWnd != nullptr) CheckDlgButton(int(kToggles[i]), m_palettes[i]->IsWindowVisible() ? 1 : 0);
    }
  }
  const int selected = SelectedCount();
  for (UINT id : {IDC_PAGE_TONE_CURVE, IDC_PAGE_BRIGHTNESS, IDC_PAGE_VARIATION, IDC_PAGE_RESET, IDC_PAGE_COMPARE,
                  IDC_PAGE_JOB_SELECT, IDC_PAGE_JOB_REGISTER, IDC_PAGE_ENTIRE}) {
    EnableDlgItem(int(id), image);
  }
  EnableDlgItem(IDC_PAGE_HUE_SAT, image && colour);
  EnableDlgItem(IDC_PAGE_UNSHARP, image && m_host.HasUnsharpMask());
  EnableDlgItem(IDC_PAGE_SELECTIVE, m_host.HasSelectiveColor() && image && colour);
  EnableDlgItem(IDC_PAGE_UNDO, image && CanUndoCurrentCorrection());
  EnableDlgItem(IDC_PAGE_REDO, image && CanRedoCurrentCorrection());
  EnableDlgItem(IDC_PAGE_SNAPSHOT, image && selected <= 1);
  m_toneCurve.UpdateForFilmType();
  m_brightness.UpdateForFilmType();
  if (m_snapshots.m_hWnd != nullptr) m_snapshots.EnableWindow(selected <= 1);
}

void CQSCorrectPage::UpdateFrameNavigation() {
  UpdatePrevNextButtons();
  UpdateFrameCounter();
}

void CQSCorrectPage::UpdatePrevNextButtons() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  const bool reversed = IsFrameListReversed(format) != 0;
  const int position = reversed ? count - index - 1 : index;
  const bool several = m_host.CurrentFormatHoldsSeveralFrames() != 0;
  const UINT towardsStart = reversed ? IDC_PAGE_NEXT : IDC_PAGE_PREVIOUS;
  const UINT towardsEnd = reversed ? IDC_PAGE_PREVIOUS : IDC_PAGE_NEXT;
  ShowDlgItem(int(towardsStart), several && position > 0 ? SW_SHOW : SW_HIDE);
  ShowDlgItem(int(towardsEnd), several && position < count - 1 ? SW_SHOW : SW_HIDE);
}

void CQSCorrectPage::UpdateFrameCounter() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  const int position = IsFrameListReversed(format) ? count - index : index + 1;
  m_counterText.Format("%d/%d", position, count);
  if (m_counter.m_hWnd != nullptr) DrawInfoListBox(&m_counter, m_counterText);
}

void CQSCorrectPage::ApplyFitMode() {
  UpdateData(TRUE);
  const int32_t mode = m_flags[0] ? 0 : 1;
  m_beforeView.SetZoomMode(mode, TRUE);
  m_afterView.SetZoomMode(mode, TRUE);
}

void CQSCorrectPage::LoadLayout() {
  const CPreferences& prefs = GetPreferences();
  for (int i = 0; i < 8; ++i) m_flags[i] = prefs.Word(kLayoutFlags[i].word) ? 1 : 0;
  UpdateData(FALSE);
}

void CQSCorrectPage::RestoreLayout() {
  UpdateData(TRUE);
  m_flags[0] = GetPreferences().Word(kPrefCorrectionPageLayout) ? 1 : 0;
  m_toneCurve.SetTargets();
  UpdateData(FALSE);
  ApplyFitMode();
}

void CQSCorrectPage::SaveLayout() {
  UpdateData(TRUE);
  CPreferences& prefs = GetPreferences();
  for (int i = 0; i < 8; ++i) prefs.Word(kLayoutFlags[i].word) = m_flags[i];
  m_toneCurve.StoreTargets();
}

// ---- Window -------------------------------------------------------------------------------

void CQSCorrectPage::Layout(int cx, int cy) {
  if (m_afterView.m_hWnd == nullptr) return;
  const CRect readout = DlgItemRect(this, IDC_PAGE_READOUT);
  const CRect entire = DlgItemRect(this, IDC_PAGE_ENTIRE);
  const int width = entire.Width(), height = entire.Height();
  const int entireLeft = std::max<LONG>(cx - 2 - width, readout.right + 6 + width);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_ENTIRE), entireLeft, entire.top, width, height, TRUE);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_COMPARE), entireLeft - width, entire.top, width, height, TRUE);
  m_snapshots.MoveWindow(55, 55, 132, std::max(0, cy - 55));
  UpdateData(TRUE);
  const bool compare = m_flags[5] != 0;
  const CRect area(190, 53, std::max(190, cx), std::max(53, cy));
  CRect beforeFrame, afterFrame;
  if (compare) {
    const int half = (area.Width() - 4) / 2;
    beforeFrame = CRect(area.left, area.top, area.left + half, area.bottom);
    afterFrame = CRect(area.right - half, area.top, area.right, area.bottom);
  } else {
    beforeFrame = CRect(area.left, area.top, area.left, area.bottom);
    afterFrame = area;
  }
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_BEFORE_FRAME), beforeFrame.left, beforeFrame.top, beforeFrame.Width(),
               beforeFrame.Height(), TRUE);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_AFTER_FRAME), afterFrame.left, afterFrame.top, afterFrame.Width(),
               afterFrame.Height(), TRUE);
  ShowDlgItem(IDC_PAGE_BEFORE_FRAME, compare ? SW_SHOW : SW_HIDE);
  auto inside = [](const CRect& frame) {
    return CRect(frame.left + 1, frame.top + 4, std::max(frame.left + 1, frame.right - 1),
                 std::max(frame.top + 4, frame.bottom - 1));
  };
  m_beforeView.MoveWindow(inside(beforeFrame));
  m_beforeView.ShowWindow(compare ? SW_SHOW : SW_HIDE);
  m_afterView.MoveWindow(inside(afterFrame));
  Invalidate();
}

void CQSCorrectPage::PaintFrames() {
  HDC dc = ::GetDC(m_hWnd);
  auto frame = [dc](CWnd& view) {
    RECT rect;
    ::GetWindowRect(view.m_hWnd, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(view.m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    ::InflateRect(&rect, 1, 1);
    HPEN black = static_cast<HPEN>(::GetStockObject(BLACK_PEN)), white = static_cast<HPEN>(::GetStockObject(WHITE_PEN));
    HGDIOBJ old = ::SelectObject(dc, black);
    ::MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    ::LineTo(dc, rect.left, rect.top);
    ::LineTo(dc, rect.right - 1, rect.top);
    ::SelectObject(dc, white);
    ::LineTo(dc, rect.right - 1, rect.bottom - 1);
    ::LineTo(dc, rect.left, rect.bottom - 1);
    ::SelectObject(dc, old);
  };
  frame(m_afterView);
  if (m_flags[5]) frame(m_beforeView);
  ::ReleaseDC(m_hWnd, dc);
  if (m_counter.m_hWnd != nullptr) DrawInfoListBox(&m_counter, m_counterText);
}

void CQSCorrectPage::OnShow(BOOL show) {
  m_visibleForThread = show != FALSE;
  if (show) {
    UpdateControlStates();
    ApplyPaletteToggles();
    m_beforeView.SetImage(nullptr, FALSE);
    m_afterView.SetImage(nullptr, FALSE);
    UpdateFrameNavigation();
    if (!m_host.IsScanInProgress()) StartTimer();
  } else {
    SaveLayout();
    for (CCorrectionPalette* palette : m_palettes) {
      if (palette->m_hWnd != nullptr) palette->ShowWindow(SW_HIDE);
    }
    KillTimer(kPageTimer);
    m_timerRunning = false;
  }
}

void CQSCorrectPage::OnTimerTick() {
  if (m_tabChanged) {
    m_tabChanged = 0;
    ShowCurrentFrame(TRUE);
  }
  UpdateControlStates();
  HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
  if (top == nullptr || ::IsWindowEnabled(top)) {
    const int32_t shift = (::GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
    if (shift != m_shiftDown) {
      m_shiftDown = shift;
      UpdateColorReadout(m_hoveredView);
    }
  }
}

void CQSCorrectPage::ScrollOtherView(CImageCtrl* from) {
  CImageCtrl* other = from == &m_beforeView ? &m_afterView : &m_beforeView;
  SetScrollPosition(other, SB_HORZ, from->GetScrollPos(SB_HORZ), TRUE);
  SetScrollPosition(other, SB_VERT, from->GetScrollPos(SB_VERT), TRUE);
  other->Invalidate(FALSE);
}

BOOL CQSCorrectPage::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) return FALSE;
  return CDialog::PreTranslateMessage(message);
}

BOOL CQSCorrectPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == kCommandDelete && lParam == 0) {
    const int index = m_snapshots.GetFirstSelected();
    if (index >= 0) {
      m_snapshots.DeleteItem(index);
      DeleteSnapshot(index);
      CRect client;
      m_snapshots.GetClientRect(&client);
      m_snapshots.SetCellRectNoLayout(CRect(0, 0, client.Width(), client.Width()));
    }
    return TRUE;
  }
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case IDC_PAGE_ENTIRE:
      ApplyFitMode();
      return TRUE;
    case IDC_PAGE_COMPARE: {
      CRect client;
      GetClientRect(&client);
      Layout(client.Width(), client.Height());
      return TRUE;
    }
    case IDC_PAGE_TONE_CURVE:
    case IDC_PAGE_BRIGHTNESS:
    case IDC_PAGE_HUE_SAT:
    case IDC_PAGE_VARIATION:
    case IDC_PAGE_SELECTIVE:
    case IDC_PAGE_UNSHARP:
      ApplyPaletteToggles();
      return TRUE;
    case IDC_PAGE_UNDO:
      Undo();
      return TRUE;
    case IDC_PAGE_REDO:
      Redo();
      return TRUE;
    case IDC_PAGE_RESET:
      ResetSelectedFrames();
      return TRUE;
    case IDC_PAGE_SNAPSHOT:
      StoreSnapshot();
      return TRUE;
    case IDC_PAGE_JOB_REGISTER: {
      CString name;
      name.LoadString(IDS_NEW_CORRECTION);
      if (m_host.JobDialogs().RunRegisterDialog(name)) {
        GetCorrectionJobStore().SaveCorrectionJob(name, GetFrameCorrection(GetCurrentFilmFormat(), -1));
      }
      return TRUE;
    }
    case IDC_PAGE_JOB_SELECT: {
      CString name;
      if (m_host.JobDialogs().RunSelectDialog(m_beforeImage.get(), GetCurrentFilmType(), name)) {
        ApplyCorrectionJob(name, TRUE);
      }
      return TRUE;
    }
    case IDC_PAGE_PREVIOUS:
      StepFrame(-1);
      return TRUE;
    case IDC_PAGE_NEXT:
      StepFrame(1);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

BOOL CQSCorrectPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  const LPARAM data = reinterpret_cast<const CtrlNotifyRecord*>(lParam)->data;
  if (header->idFrom == IDC_PAGE_BEFORE_VIEW || header->idFrom == IDC_PAGE_AFTER_VIEW) {
    CImageCtrl* view = header->idFrom == IDC_PAGE_BEFORE_VIEW ? &m_beforeView : &m_afterView;
    switch (header->code) {
      case CImageCtrl::kNotifyButtonDown:
        OnPickerPress(view, data);
        break;
      case CImageCtrl::kNotifyHScroll:
      case CImageCtrl::kNotifyVScroll:
        ScrollOtherView(view);
        break;
      case CImageCtrl::kNotifyHover:
        m_hoveredView = view;
        UpdateColorReadout(view);
        break;
      case CImageCtrl::kNotifyLeave:
        ClearColorReadout();
        break;
      default:
        break;
    }
    *result = 0;
    return TRUE;
  }
  if (header->idFrom == IDC_PAGE_GALLERY) {
    if (header->code == 1025 || header->code == 1026) {
      const int index = m_snapshots.GetFirstSelected();
      if (index >= 0) ChooseSnapshot(index);
    } else if (header->code == 1029) {
      const int index = m_snapshots.GetFirstSelected();
      if (index >= 0) {
        CString caption;
        m_snapshots.GetItemCaption(index, caption);
        SetSnapshotCaption(index, caption);
      }
    }
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CQSCorrectPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgAfterImageReady:
      OnPreviewReady();
      return 0;
    case WM_SIZE:
      Layout(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_PAINT: {
      const LRESULT done = CDialog::WindowProc(message, wParam, lParam);
      PaintFrames();
      return done;
    }
    case WM_SHOWWINDOW:
      OnShow(BOOL(wParam));
      break;
    case WM_TIMER:
      if (wParam == kPageTimer) {
        OnTimerTick();
        return 0;
      }
      break;
    case WM_DESTROY:
      PrepareClose();
      for (CCorrectionPalette* palette : m_palettes) {
        if (palette->m_hWnd != nullptr) palette->DestroyWindow();
      }
      {
        CSingleLock lock(&m_pageLock, TRUE);
        ClearImages();
      }
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
