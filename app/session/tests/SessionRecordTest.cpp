// The sessions' record as its sessions use it: a message box of the watched
// process that comes during a step is answered, logged and pictured, and
// fails that step and the verdict; a program's own dialog that merely holds
// an unnamed static text is no message box and is left alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SessionRecord.h"
#include "SessionWindows.h"

namespace {

namespace ui = tvx::uitest;

std::string FreshFolder(const char* name) {
  char temp[MAX_PATH];
  ::GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + name + std::to_string(::GetCurrentProcessId()) + "\\";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return folder;
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A dialog template in memory: a caption, a static text of id 0xFFFF and
// the given controls (class atom, id) below it.
std::vector<WORD> DialogTemplate(const std::vector<std::pair<WORD, WORD>>& controls) {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const wchar_t* s) {
    for (; *s; ++s) t.push_back(WORD(*s));
    t.push_back(0);
  };
  auto align = [&] {
    if (t.size() % 2) t.push_back(0);
  };
  dword(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME);
  dword(0);
  t.push_back(WORD(1 + controls.size()));
  for (short v : {10, 10, 160, 80}) t.push_back(WORD(v));
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  text(L"Own dialog");
  auto item = [&](DWORD style, short y, WORD id, WORD atom, const wchar_t* title) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (short v : {short(8), y, short(140), short(12)}) t.push_back(WORD(v));
    t.push_back(id);
    t.push_back(0xFFFF);
    t.push_back(atom);
    text(title);
    t.push_back(0);  // no creation data
  };
  item(SS_LEFT, 8, 0xFFFF, 0x0082, L"Film is being transported");
  short y = 24;
  for (const auto& [atom, id] : controls) {
    item(atom == 0x0081 ? ES_LEFT | WS_BORDER : BS_PUSHBUTTON, y, id, atom, L"");
    y += 16;
  }
  return t;
}

TEST(SessionRecord, AMessageBoxDuringAStepIsAnsweredLoggedPicturedAndFailsTheStep) {
  const std::string folder = FreshFolder("tvx-record-box-");
  session::SessionRecord log(folder);
  log.WatchBoxesOf(::GetCurrentProcessId());
  int answer = 0;
  const bool ok = log.Run("step with a box", [&] {
    // The box of another thread of the watched process; the watcher
    // answers it (a box nobody answers would hold the step for good).
    std::thread shows([&] { answer = ::MessageBoxA(nullptr, "Scanner not found.", "Program", MB_OK); });
    shows.join();
    return std::string();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(IDOK, answer);
  EXPECT_TRUE(log.Run("later step", [] { return std::string(); }));
  EXPECT_EQ(1, log.Verdict("test session"));
  const std::string steps = ReadText(folder + "steps.log");
  EXPECT_NE(std::string::npos, steps.find("step with a box")) << steps;
  EXPECT_NE(std::string::npos, steps.find("FAILED in")) << steps;
  EXPECT_NE(std::string::npos, steps.find("message box \"Scanner not found.\"")) << steps;
  EXPECT_NE(std::string::npos, steps.find("later step             done")) << steps;
  EXPECT_TRUE(std::filesystem::exists(folder + "01-message-box.bmp"));
}

TEST(SessionRecord, AProgramsOwnDialogWithAnUnnamedTextIsNoMessageBox) {
  // Its controls beside the text decide: an edit box, or a button that no
  // message box has.
  for (const auto& other : {std::pair<WORD, WORD>{0x0081, 1001}, std::pair<WORD, WORD>{0x0080, 2046}}) {
    const std::string folder = FreshFolder("tvx-record-dialog-");
    session::SessionRecord log(folder);
    log.WatchBoxesOf(::GetCurrentProcessId());
    std::vector<WORD> form = DialogTemplate({other, {0x0080, IDCANCEL}});
    HWND dialog = nullptr;
    const bool ok = log.Run("step with a dialog", [&] {
      dialog = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                            reinterpret_cast<const DLGTEMPLATE*>(form.data()), nullptr,
                                            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
      if (!dialog) return std::string("no dialog");
      ui::ServeMessagesFor(1000);  // the watcher looks every 100 ms meanwhile
      return std::string();
    });
    EXPECT_TRUE(ok) << other.second;
    EXPECT_TRUE(dialog && ::IsWindow(dialog) && ::IsWindowVisible(dialog)) << "the dialog was answered";
    EXPECT_EQ(nullptr, session::FindMessageBoxOf(::GetCurrentProcessId()));
    EXPECT_EQ(0, log.Verdict("test session"));
    if (dialog) ::DestroyWindow(dialog);
  }
}

}  // namespace
