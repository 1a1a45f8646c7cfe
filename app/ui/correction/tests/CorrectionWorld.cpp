/*
 * Builds the surroundings the correction page runs in and drives it as a user would. SetUp
 * prepares the film data and then the host window; OpenPage puts a page into that window, and the
 * page asks the host for previews and selected frames. Scroll and Drag send slider messages
 * straight to a palette, while results that arrive as posted messages need Pump, PumpUntil or
 * Settle to be served. The page holds a reference to the host, so it has to be closed before the
 * host goes.
 */
#include "CorrectionWorld.h"

#include <windows.h>

#include <commctrl.h>

#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionJobStore.h"
#include "CorrectionProtocol.h"
#include "Dib.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "StressScenario.h"
#include "TestResources.h"
#include "MessagePump.h"
#include "UiDriver.h"

CTestMainWindow::CTestMainWindow() : CDialog(IDD_TEST_MAIN_WINDOW) {}

void CTestMainWindow::SendCommand(UINT command) {
  // Counted here and not in OnCommand, because SendMessage runs the handler on the window's own
  // thread, where the caller's thread can no longer be seen.
  if (::GetCurrentThreadId() != uiThread) ++checkOutsOffThread;
  SendMessage(WM_COMMAND, command, 0);
}

LRESULT CTestMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == RoundTripProbe::kMessage) {
    RoundTripProbe::Answer(lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CTestMainWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kCommandCheckOut && lParam == 0) {
    ++checkOuts;
    // The pointer is null while no page is open, and the check-out is then just counted.
    if (page != nullptr) page->DeselectSnapshots();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// A preview with a diagonal colour gradient; with the correction flag the
// frame's correction is applied, as the cache's loader does.
int CTestMainWindow::LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) {
  if (previewsMissing) return 0;
  const SIZE size = previewSize;
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 241 needs 723 bytes and takes 724.
  std::vector<uint8_t> bits(size_t((size.cx * 3 + 3) & ~3) * size_t(size.cy));
  const size_t stride = size_t((size.cx * 3 + 3) & ~3);
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      uint8_t* pixel = &bits[size_t(y) * stride + size_t(x) * 3];
      // Scales the column to 0..255, so at 240 wide x = 239 gives 255. The lower bound of 1 avoids
      // a division by zero for a preview one pixel wide.
      pixel[0] = uint8_t(x * 255 / std::max<LONG>(1, size.cx - 1));
      pixel[1] = uint8_t(y * 255 / std::max<LONG>(1, size.cy - 1));
      pixel[2] = uint8_t(255 - (x + y) * 255 / std::max<LONG>(1, size.cx + size.cy - 2));
      // Darkens columns 0 to 2 of each group of 8 to a quarter of their value.
      if (previewBars && x % 8 < 3) {
        for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] / 4);
      }
    }
  }
  if (!dib.Create(size, 24, bits.data(), nullptr, 0)) return 0;
  if (flags & kPreviewCorrect) {
    // The correction reads from one image and writes to another, so the plain pixels are copied
    // first.
    CDib plain(dib);
    ApplyCorrectionToDib(IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE, plain, dib,
                         GetFrameAverageLuminance(format, index), GetFrameCorrection(format, index));
  }
  return 1;
}

namespace {

bool PreTranslate(MSG& message) { return AfxPreTranslateMessage(&message) != FALSE; }

}  // namespace

void Pump(DWORD milliseconds) { tvx::uitest::ServeMessagesFor(milliseconds, PreTranslate); }

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  return tvx::uitest::ServeMessagesUntil(condition, timeoutMs, PreTranslate);
}

std::string ScreenshotPath(const char* name) { return tvx::uitest::ScreenshotPath("app_ui_correction", name); }

void Screenshot(HWND window, const char* name) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(300);
  EXPECT_TRUE(tvx::uitest::SaveWindowBitmap(window, ScreenshotPath(name))) << name;
}

// The thread starts looking for a box at once and gives up after 3 seconds, so create this object
// just before the action that opens the box.
MessageBoxAnswerer::MessageBoxAnswerer() { m_thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr); }

MessageBoxAnswerer::~MessageBoxAnswerer() {
  // Text has already waited for the thread and closed its handle.
  if (m_thread == nullptr) return;
  while (::WaitForSingleObject(m_thread, 5) == WAIT_TIMEOUT) Pump(0);
  ::CloseHandle(m_thread);
}

DWORD WINAPI MessageBoxAnswerer::Run(LPVOID param) {
  auto* self = static_cast<MessageBoxAnswerer*>(param);
  HWND box = tvx::uitest::WaitForMessageBox({}, 3000);
  if (box != nullptr) {
    self->m_text = tvx::uitest::MessageBoxText(box);
    // No lock is needed for these members, as Text and Seen read them after the thread has ended.
    self->m_seen = true;
    tvx::uitest::AnswerMessageBox(box, IDOK);
  }
  return 0;
}

// Waits for the thread and serves messages meanwhile, so this thread's windows keep responding.
// Later calls return the stored text, which stays empty if no box came.
std::string MessageBoxAnswerer::Text() {
  if (m_thread != nullptr) {
    while (::WaitForSingleObject(m_thread, 5) == WAIT_TIMEOUT) Pump(0);
    ::CloseHandle(m_thread);
    m_thread = nullptr;
  }
  return m_text;
}

bool MessageBoxAnswerer::Seen() {
  // Called for its wait: before the thread ends, m_seen isn't final.
  Text();
  return m_seen;
}

void CorrectionWorld::SetUp() {
  FilmDataTest::SetUp();
  // The main window makes the correction Jobs' folder at start-up.
  GetCorrectionJobStore().CreateCorrectionJobFolder();
  host = std::make_unique<CTestMainWindow>();
  host->uiThread = ::GetCurrentThreadId();
  ASSERT_TRUE(host->Create(IDD_TEST_MAIN_WINDOW, nullptr));
  ReleaseFilmHolderTable();
  CreateDefaultFilmFrame(host.get());
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
}

void CorrectionWorld::TearDown() {
  // Does nothing if the test has closed its page already.
  ClosePage();
  if (host && host->m_hWnd != nullptr) host->DestroyWindow();
  host.reset();
  FilmDataTest::TearDown();
}

void CorrectionWorld::OpenPage(bool loadFrame) {
  page = std::make_unique<CQSCorrectPage>(*host);
  // Set before the window is created, so a check-out during creation already finds the page.
  host->page = page.get();
  CRect client;
  host->GetClientRect(&client);
  ASSERT_TRUE(page->CreateInRect(host.get(), client));
  page->ShowWindow(SW_SHOW);
  if (loadFrame) page->LoadCurrentFrame(FALSE);
  page->UpdateControlStates();
  Pump(20);
}

void CorrectionWorld::ClosePage() {
  if (!page) return;
  page->PrepareClose();
  page->DestroyWindow();
  // Cleared before the page is deleted, so OnCommand can't reach a page that is gone.
  host->page = nullptr;
  page.reset();
}

CCorrection& CorrectionWorld::Working(int index) { return GetFilmFrame(kFormat35mm, index)->GetCorrection(); }

int CorrectionWorld::HistorySize(int index) { return int(GetFilmFrame(kFormat35mm, index)->GetHistorySize()); }

// The first frame listed also becomes the current one; an empty list leaves the current frame as
// it was.
void CorrectionWorld::Select(std::vector<int> frames) {
  host->selected = std::move(frames);
  if (!host->selected.empty()) SelectCurrentFrame(kFormat35mm, host->selected.front());
}

void CorrectionWorld::Scroll(CWnd& palette, UINT sliderId, UINT code, int position) {
  HWND slider = ::GetDlgItem(palette.m_hWnd, int(sliderId));
  ::SendMessageA(slider, TBM_SETPOS, TRUE, position);
  // Setting a trackbar's position by message doesn't notify its parent, so the scroll message is
  // sent by hand after it.
  palette.SendMessage(WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(slider));
}

// Needs at least one position, as the closing message repeats the last one.
void CorrectionWorld::Drag(CWnd& palette, UINT sliderId, const std::vector<int>& positions, DWORD pauseMs) {
  for (int position : positions) {
    Scroll(palette, sliderId, TB_THUMBTRACK, position);
    Pump(pauseMs);
  }
  Scroll(palette, sliderId, TB_ENDTRACK, positions.back());
}

bool CorrectionWorld::Settle(CCorrectionPalette& palette, DWORD timeoutMs) {
  return PumpUntil([&] { return !palette.HasPendingChange(); }, timeoutMs);
}
