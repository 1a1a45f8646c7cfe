#include "ScannerMessages.h"

#include <atomic>

#include "CWinApp.h"
#include "CWnd.h"
#include "FilmSelection.h"
#include "QS_Varo88_2_res.h"
#include "ScanningStrings.h"

namespace {

constexpr int32_t kSilent = kMessageSilent;
constexpr int32_t kCodeLine = kMessageCodeLineAlone;

// The main program's two tables. Code 13 shows the busy text after an
// action and the light-source text at start-up; codes 22, 40 and 46 take
// their action texts from the fallback rule (22 finds none).
constexpr ScannerMessageEntry kMainEntries[] = {
    {TVX_SUCCESS, kSilent, kSilent},
    {TVX_ERR_UNKNOWN, IDS_UNKNOWN_ERROR, IDS_UNKNOWN_ERROR},
    {TVX_ERR_PARAMETER, IDS_PARAMETER, kCodeLine},
    {TVX_ERR_TIMEOUT, IDS_TIMEOUT, kCodeLine},
    {TVX_ERR_NO_SCANNER, IDS_NO_SCANNER, IDS_NO_SCANNER},
    {TVX_ERR_NO_HOLDER, IDS_NO_HOLDER, IDS_NO_HOLDER},
    {TVX_ERR_APS_NO_FILM, IDS_APS_NO_FILM, IDS_APS_NO_FILM},
    {TVX_ERR_MEMORY, IDS_INSUFFICIENT_MEMORY, IDS_INSUFFICIENT_MEMORY},
    {TVX_CANCELLED, kSilent, kCodeLine},
    {TVX_ERR_HOLDER_FORMAT, IDS_HOLDER_FORMAT, IDS_HOLDER_FORMAT},
    {TVX_ERR_NO_SUCH_FRAME, IDS_NO_SUCH_FRAME, IDS_NO_SUCH_FRAME},
    {TVX_ERR_DOOR_OPEN, IDS_DOOR_OPEN, IDS_DOOR_OPEN},
    {TVX_ERR_HARDWARE, IDS_HARDWARE, IDS_HARDWARE},
    {TVX_ERR_DEVICE_BUSY_OR_LIGHT, IDS_SCANNER_BUSY, IDS_LIGHT_SOURCE},
    {TVX_ERR_LIGHT_SOURCE, IDS_LIGHT_SOURCE, IDS_LIGHT_SOURCE},
    {TVX_ERR_LED, IDS_LED, IDS_LED},
    {TVX_ERR_HOME_POSITION, IDS_HOME_POSITION, IDS_HOME_POSITION},
    {TVX_ERR_FOCUS_HOME_POSITION, IDS_FOCUS_HOME_POSITION, IDS_FOCUS_HOME_POSITION},
    {TVX_ERR_SCAN_HEAD, IDS_SCAN_HEAD, IDS_SCAN_HEAD},
    {TVX_ERR_SETUP_FAILED, IDS_SETUP_FAILED, IDS_SETUP_FAILED},
    {TVX_ERR_DISK_SPACE, IDS_DISK_SPACE, IDS_DISK_SPACE},
    {TVX_ERR_FILE_OPEN, IDS_FILE_OPEN, IDS_FILE_OPEN},
    {TVX_ERR_DEFECT_REMOVAL, IDS_DEFECT_REMOVAL_FAILED, IDS_DEFECT_REMOVAL_FAILED},
    {TVX_ERR_RESTORATION, IDS_RESTORATION_FAILED, kCodeLine},
    {TVX_ERR_NOT_MONITOR_PROFILE, IDS_NOT_MONITOR_PROFILE, IDS_NOT_MONITOR_PROFILE},
    {TVX_ERR_COLOUR_MATCHING, IDS_COLOUR_MATCHING_FAILED, IDS_COLOUR_MATCHING_FAILED},
    {TVX_ERR_PROFILE, IDS_PROFILE, IDS_PROFILE},
    {TVX_ERR_PROFILE_NOT_FOUND, IDS_PROFILE_NOT_FOUND, IDS_PROFILE_NOT_FOUND},
    {TVX_ERR_PROFILE_OPEN, IDS_PROFILE_OPEN, IDS_PROFILE_OPEN},
    {TVX_ERR_PROFILE_CORRUPT, IDS_PROFILE_CORRUPT, IDS_PROFILE_CORRUPT},
    {TVX_ERR_PROFILE_INCOMPLETE, IDS_PROFILE_INCOMPLETE, kCodeLine},
    {TVX_ERR_PROFILE_WRONG_DEVICE, IDS_PROFILE_WRONG_DEVICE, IDS_PROFILE_WRONG_DEVICE},
    {TVX_SETTING_UP, IDS_SETTING_UP, kCodeLine},
    {TVX_BUSY, IDS_SCANNER_BUSY, IDS_SCANNER_BUSY},
    {TVX_FILM_CHANGED, kSilent, kSilent},
    {TVX_ERR_APS_DOOR_OPEN, IDS_APS_DOOR_OPEN, IDS_APS_DOOR_OPEN},
    {TVX_ERR_APS_DOOR, IDS_APS_DOOR_OPEN, IDS_APS_DOOR_OPEN},
    {TVX_ERR_FILM_TRANSPORT, IDS_FILM_TRANSPORT, IDS_FILM_TRANSPORT},
    {TVX_ERR_FILM_REWIND, IDS_FILM_REWIND, IDS_FILM_REWIND},
    {TVX_ERR_REMOVE_HOLDER, IDS_REMOVE_HOLDER, IDS_REMOVE_HOLDER},
    {TVX_ERR_CLOSE_FRONT_DOOR, IDS_CLOSE_FRONT_DOOR, IDS_CLOSE_FRONT_DOOR},
    {TVX_ERR_FRONT_DOOR_APS, IDS_FRONT_DOOR_APS, IDS_FRONT_DOOR_APS},
    {TVX_ERR_FRONT_DOOR_35MM, IDS_FRONT_DOOR_35MM, IDS_FRONT_DOOR_35MM},
    {TVX_SETUP_NEEDED, kSilent, kSilent},
    {TVX_ERR_LIGHT_COVER_OPEN_2, IDS_LIGHT_COVER_OPEN, kCodeLine},
    {TVX_SCAN_END, IDS_SCAN_END, kCodeLine},
    {TVX_ERR_SLIDE_FEEDER_INSTALLED, IDS_SLIDE_FEEDER_INSTALLED, kCodeLine},
    {TVX_ERR_HOLDER, IDS_HOLDER_ERROR, IDS_HOLDER_ERROR},
};

const ScannerMessageTable kMainTable = {
    kMainEntries, int(sizeof kMainEntries / sizeof kMainEntries[0]), IDS_RESULT_TEXT_BASE,
    IDS_APP_TITLE};

std::atomic<const ScannerMessageTable*> g_table{&kMainTable};

class CSystemMessageSink : public CMessageSink {
public:
  void Beep(UINT type) override { MessageBeep(type); }
  int Show(HWND owner, const char* text, const char* caption, UINT flags) override {
    return MessageBoxA(BoxOwner(owner), text, caption, flags);
  }

 private:
  // Without a window of its own the box belongs to the active one, as the
  // framework's application box does. A worker thread (the eject, a scan's
  // progress worker) has no active window: its box then belongs to the
  // program's main window, so that it stands in front of the window the
  // user is looking at, which waits busy for the worker, instead of behind.
  static HWND BoxOwner(HWND owner) {
    if (owner && IsWindow(owner)) return owner;
    if (HWND active = GetActiveWindow()) return active;
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd || !IsWindow(main->m_hWnd)) return nullptr;
    return GetLastActivePopup(main->m_hWnd);
  }
};

CSystemMessageSink g_systemSink;
std::atomic<CMessageSink*> g_sink{&g_systemSink};

enum class Box { Action, Startup };

const ScannerMessageEntry* FindEntry(const ScannerMessageTable& table, int32_t code) {
  for (int i = 0; i < table.entryCount; ++i)
    if (table.entries[i].code == code) return &table.entries[i];
  return nullptr;
}

int32_t TextOf(const ScannerMessageTable& table, Box box, int32_t code) {
  const ScannerMessageEntry* entry = FindEntry(table, code);
  if (entry) return box == Box::Action ? entry->actionText : entry->startupText;
  if (box == Box::Startup) return kCodeLine;
  const int32_t id = table.actionFallbackBase + code;
  return id > 0 ? id : kCodeLine;
}

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);  // an id without an entry leaves the text empty
  return text;
}

int ShowResultBox(Box box, int32_t code, UINT flags, HWND owner) {
  const ScannerMessageTable& table = *g_table.load();
  const int32_t textId = TextOf(table, box, code);
  if (textId == kSilent) return 1;
  CString text;
  // A data folder gone after the start (a network folder away) fails the
  // library's files there as any file that cannot be opened, or as a
  // missing colour profile: the folder is named instead. Looked at only
  // when something failed.
  const CString away = UnreachableDataFolder();
  if (!away.IsEmpty()) {
    text.Format(LoadText(IDS_DATA_FOLDER_AWAY), away.c_str());
    flags = (flags & ~MB_ICONMASK) | MB_ICONSTOP;
  } else {
    text.Format("Error = %d\n", int(code));
    if (textId != kCodeLine) text += LoadText(UINT(textId));
  }
  CMessageSink& sink = GetMessageSink();
  sink.Beep(0xFFFF);
  return sink.Show(owner, text, LoadText(table.captionId), flags);
}

// The progress states and their texts: a string id, or a word of the
// system's own; the counted form takes the current and the total count.
struct StateText {
  int32_t state;
  UINT textId;             // 0: the word below, or the scan's own text
  const char* word;
  bool counted;
  UINT slideFeederTextId;  // the text without counts for the slide feeder
};

constexpr StateText kStateTexts[] = {
    {TVX_STATE_IDLE, 0, "IDLE", false, 0},
    {TVX_STATE_SETTING_UP, IDS_SETTING_UP, nullptr, false, 0},
    {TVX_STATE_SCANNING, 0, nullptr, true, IDS_STATE_SCANNING},
    {TVX_STATE_EXPOSURE, IDS_STATE_EXPOSURE_COUNTED, nullptr, true, IDS_STATE_EXPOSURE},
    {TVX_STATE_FOCUS, IDS_STATE_FOCUS_COUNTED, nullptr, true, IDS_STATE_FOCUS},
    {TVX_STATE_FILM_TRANSPORT, IDS_STATE_FILM_TRANSPORT, nullptr, false, 0},
    {TVX_STATE_HOME_POSITION, 0, "HOMEPOSITION", false, 0},
    {TVX_STATE_INITIAL_LOAD, 0, "InitialLoad", false, 0},
    {TVX_STATE_BUSY, 0, "BUSY", false, 0},
};

struct ActionScanText {
  int32_t actionCode;
  UINT textId;
};

// What the scanning state shows for each scan action; any other action
// shows nothing.
constexpr ActionScanText kScanningTexts[] = {
    {TVX_ACTION_FINAL_SCAN, IDS_STATE_FINAL_SCAN_COUNTED},
    {TVX_ACTION_PRESCAN, IDS_STATE_PRESCAN_COUNTED},
    {TVX_ACTION_INDEX_SCAN, IDS_STATE_INDEX_SCAN_COUNTED},
};

}  // namespace

void SetMessageSink(CMessageSink* sink) { g_sink = sink ? sink : &g_systemSink; }

CMessageSink& GetMessageSink() { return *g_sink.load(); }

const ScannerMessageTable& MainProgramMessageTable() { return kMainTable; }

void SetScannerMessageTable(const ScannerMessageTable* table) { g_table = table ? table : &kMainTable; }

int ShowScannerError(int32_t code, int32_t, UINT flags, HWND owner) {
  return ShowResultBox(Box::Action, int16_t(code), flags, owner);
}

int ShowStartupScannerError(int32_t code, UINT flags, HWND owner) {
  return ShowResultBox(Box::Startup, code, flags, owner);
}

int ShowProgramMessage(UINT textId, UINT flags, HWND owner) {
  return GetMessageSink().Show(owner, LoadText(textId), LoadText(g_table.load()->captionId), flags);
}

int ShowProgramMessage(UINT textId, const char* first, const char* second, UINT flags, HWND owner) {
  CString text;
  text.Format(LoadText(textId), first ? first : "", second ? second : "");
  return ShowProgramText(text, flags, owner);
}

int ShowProgramText(const char* text, UINT flags, HWND owner) {
  return GetMessageSink().Show(owner, text, LoadText(g_table.load()->captionId), flags);
}

CString FormatScannerStatusText(const TVXStatusRecord& record, int32_t actionCode,
                                FilmFormatCode currentFormat) {
  for (const StateText& row : kStateTexts) {
    if (row.state != record.state) continue;
    if (row.word) return CString(row.word);
    if (row.counted && currentFormat == kFormatSlideFeeder) return LoadText(row.slideFeederTextId);
    UINT id = row.textId;
    if (record.state == TVX_STATE_SCANNING) {
      for (const ActionScanText& scan : kScanningTexts)
        if (scan.actionCode == actionCode) id = scan.textId;
      if (id == 0) return CString();
    }
    if (!row.counted) return LoadText(id);
    CString text;
    text.Format(LoadText(id), int(record.currentCount), int(record.totalCount));
    return text;
  }
  return CString();
}
