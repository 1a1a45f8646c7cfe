/*
 * Runs one round of dragging a palette's slider and then closing the page, and measures both.
 * While the drag runs on the calling thread, a probe thread posts time stamps to the top-level
 * window, whose handler passes them to Answer, which keeps the longest wait. The caller's
 * StressFigures gathers the results over the rounds.
 */
#include "StressScenario.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>

#include "CorrectionPage.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"

namespace {

// Shared by the whole process, since Answer is static and gets no probe; a new probe resets it, so
// use one at a time.
std::atomic<LONG> g_longest{0};

LONG Now() {
  LARGE_INTEGER counter, frequency;
  ::QueryPerformanceCounter(&counter);
  ::QueryPerformanceFrequency(&frequency);
  return LONG(counter.QuadPart * 1000 / frequency.QuadPart);
}

}  // namespace

RoundTripProbe::RoundTripProbe(HWND target) : m_target(target) {
  g_longest = 0;
  m_thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

RoundTripProbe::~RoundTripProbe() {
  ::InterlockedExchange(&m_stop, 1);
  if (m_thread != nullptr) {
    ::WaitForSingleObject(m_thread, 5000);
    ::CloseHandle(m_thread);
  }
}

DWORD WINAPI RoundTripProbe::Run(LPVOID param) {
  auto* self = static_cast<RoundTripProbe*>(param);
  while (!self->m_stop) {
    ::PostMessageA(self->m_target, kMessage, 0, Now());
    ::Sleep(5);
  }
  return 0;
}

void RoundTripProbe::Answer(LPARAM stamp) {
  const LONG waited = Now() - LONG(stamp);
  LONG seen = g_longest.load();
  // A failed exchange reloads seen, so the loop ends once the stored wait is at least this one:
  // with 12 stored, 30 replaces it and 8 changes nothing.
  while (waited > seen && !g_longest.compare_exchange_weak(seen, waited)) {
  }
}

DWORD RoundTripProbe::LongestMs() const { return DWORD(std::max<LONG>(0, g_longest.load())); }

void ScriptedDrag(CWnd& palette, UINT sliderId, int from, int to, int steps, DWORD pauseMs) {
  HWND slider = ::GetDlgItem(palette.m_hWnd, int(sliderId));
  int position = from;
  for (int i = 0; i <= steps; ++i) {
    // From 0 to 40 in 8 steps gives 0, 5, 10 and so on to 40, nine positions; max keeps zero steps
    // from dividing by zero.
    position = from + (to - from) * i / std::max(1, steps);
    ::SendMessageA(slider, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message is sent by
    // hand.
    palette.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    Pump(pauseMs);
  }
  palette.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, position), reinterpret_cast<LPARAM>(slider));
}

void RunDragAndClose(CQSCorrectPage& page, int round, StressFigures& figures) {
  struct Choice {
    UINT toggle, slider;
    int palette;
  };
  static const Choice kChoices[4] = {{IDC_PAGE_HUE_SAT, IDC_HS_HUE, 1},
                                     {IDC_PAGE_BRIGHTNESS, IDC_BC_BRIGHTNESS, 2},
                                     {IDC_PAGE_SELECTIVE, IDC_SC_CYAN, 4},
                                     {IDC_PAGE_UNSHARP, IDC_US_AMOUNT, 5}};
  const Choice& choice = kChoices[round % 4];
  page.CheckDlgButton(int(choice.toggle), 1);
  page.ApplyPaletteToggles();
  CCorrectionPalette& palette = *page.Palettes()[choice.palette];
  {
    // The inner block ends the probe before PrepareClose, so the close does not count as a round
    // trip.
    RoundTripProbe probe(::GetAncestor(page.m_hWnd, GA_ROOT));
    ScriptedDrag(palette, choice.slider, 0, 40 + round % 50, 8, 15);
    // Closing while the thumb still moves: a change waits in the palette.
    HWND slider = ::GetDlgItem(palette.m_hWnd, int(choice.slider));
    palette.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 5), reinterpret_cast<LPARAM>(slider));
    Pump(20);
    figures.longestRoundTripMs = std::max(figures.longestRoundTripMs, probe.LongestMs());
  }
  if (!page.PrepareClose()) ++figures.lateCloses;
  figures.longestCloseMs = std::max(figures.longestCloseMs, page.LastCloseMs());
  ++figures.rounds;
}
