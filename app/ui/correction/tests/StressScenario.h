// The scripted drag-and-close round shared by the stress test and the
// benchmark: a palette shown, its slider dragged while another thread
// measures how long posted messages wait for the user-interface thread,
// then the page closed with a change still waiting.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CWnd.h"

class CQSCorrectPage;

struct StressFigures {
  int rounds = 0;
  int lateCloses = 0;          // closes whose threads did not end within 1 s
  DWORD longestCloseMs = 0;    // PrepareClose, all threads joined
  DWORD longestRoundTripMs = 0;  // posted message to its handling, during drags
};

// Posts a message to a window of the user-interface thread every few
// milliseconds from its own thread and keeps the longest wait.
class RoundTripProbe {
public:
  explicit RoundTripProbe(HWND target);
  ~RoundTripProbe();
  DWORD LongestMs() const;
  // The target window's handler calls this with the message's lParam.
  static void Answer(LPARAM stamp);
  static constexpr UINT kMessage = WM_APP + 0x77;

private:
  static DWORD WINAPI Run(LPVOID self);
  HWND m_target;
  HANDLE m_thread = nullptr;
  volatile LONG m_stop = 0;
};

void RunDragAndClose(CQSCorrectPage& page, int round, StressFigures& figures);
// A scripted drag of a slider of the palette (thumb positions, then the end).
void ScriptedDrag(CWnd& palette, UINT sliderId, int from, int to, int steps, DWORD pauseMs);
