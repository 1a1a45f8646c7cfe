// What the user sees of the scanner library's result codes: the action
// error box, the start-up error box, plain string-table messages, and the
// state line of the progress dialogs. Every box goes through one message
// sink: message boxes in the programs, a recorder in tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>

#include "CString.h"
#include "FilmCodes.h"
#include "TVXTypes.h"

// Where message boxes and their beeps go.
class CMessageSink {
public:
  virtual ~CMessageSink() = default;
  virtual void Beep(UINT type) = 0;
  // The box's answer (IDOK, IDCANCEL, ...).
  virtual int Show(HWND owner, const char* text, const char* caption, UINT flags) = 0;
};

// Installs a sink (not owned); null puts back the system's message boxes.
void SetMessageSink(CMessageSink* sink);
CMessageSink& GetMessageSink();

// Shows each text once on the thread that installed it; other threads'
// boxes pass through. A scanner that cannot set itself up gives the same
// complaint at every round of the wait. The beep that goes before a box is
// held until its text is known, so a repeated box is not heard either.
class CShowOnceSink : public CMessageSink {
public:
  CShowOnceSink() : m_next(&GetMessageSink()), m_thread(::GetCurrentThreadId()) { SetMessageSink(this); }
  ~CShowOnceSink() override { SetMessageSink(m_next); }
  CShowOnceSink(const CShowOnceSink&) = delete;
  CShowOnceSink& operator=(const CShowOnceSink&) = delete;

  void Beep(UINT type) override {
    if (::GetCurrentThreadId() != m_thread) {
      m_next->Beep(type);
      return;
    }
    m_heldBeep = type;
    m_beepHeld = true;
  }
  int Show(HWND owner, const char* text, const char* caption, UINT flags) override {
    if (::GetCurrentThreadId() == m_thread) {
      const bool held = m_beepHeld;
      m_beepHeld = false;
      if (!m_shown.insert(text ? text : "").second) return IDOK;
      if (held) m_next->Beep(m_heldBeep);
    }
    return m_next->Show(owner, text, caption, flags);
  }

private:
  CMessageSink* m_next;
  DWORD m_thread;
  // Used by the installing thread only.
  std::set<std::string> m_shown;
  UINT m_heldBeep = 0;
  bool m_beepHeld = false;
};

// The two boxes' texts of one result code. A string id, or one of these.
enum : int32_t {
  kMessageSilent = -1,        // no box at all
  kMessageCodeLineAlone = 0,  // "Error = %d\n" and nothing after it
};

struct ScannerMessageEntry {
  int32_t code;
  int32_t actionText;   // ShowScannerError
  int32_t startupText;  // ShowStartupScannerError
};

// The code-to-text tables of one program. An action box for a code the
// table does not list shows string actionFallbackBase + code (the code line
// alone when there is no such string); a start-up box shows the code line
// alone. The caption is the application's title.
struct ScannerMessageTable {
  const ScannerMessageEntry* entries;
  int entryCount;
  int32_t actionFallbackBase;
  UINT captionId;
};

const ScannerMessageTable& MainProgramMessageTable();
// The table the two boxes use (not owned); null puts back the main
// program's. The other programs of the suite install their own at start-up.
void SetScannerMessageTable(const ScannerMessageTable* table);

// The action box: "Error = %d\n" and the code's text, after a beep
// (MessageBeep 0xFFFF); the code is taken as a 16-bit value. 1 without a box
// for a silent code (0, 8, 35, 45), else the box's answer. flags are the
// box's style bits (MB_OK or MB_OKCANCEL); owner may be null. The second
// argument is not read. While the folder HomePath names cannot be reached
// (UnreachableDataFolder), a code that shows a box shows the data folder's
// box naming it instead, with the same beep, buttons and answer.
int ShowScannerError(int32_t code, int32_t reserved = 0, UINT flags = MB_OK, HWND owner = nullptr);
// The start-up box: the same with the start-up table (0, 35 and 45 silent).
int ShowStartupScannerError(int32_t code, UINT flags = MB_OK, HWND owner = nullptr);
// A string-table message with the application's title, no beep.
int ShowProgramMessage(UINT textId, UINT flags = MB_OK, HWND owner = nullptr);
// The same with the string's "%s" places filled with the texts given.
int ShowProgramMessage(UINT textId, const char* first, const char* second, UINT flags = MB_OK,
                       HWND owner = nullptr);
// A text made of string-table texts, with the application's title.
int ShowProgramText(const char* text, UINT flags = MB_OK, HWND owner = nullptr);

// The state line of one progress callback of an action (0x2000 final scan,
// 0x2001 prescan, 0x2002 index scan) while the given film format is current:
// the state's text, with the record's current count and then its total
// count where the text counts frames. The slide feeder ("SDF ") never shows
// counts.
CString FormatScannerStatusText(const TVXStatusRecord& record, int32_t actionCode,
                                FilmFormatCode currentFormat);
