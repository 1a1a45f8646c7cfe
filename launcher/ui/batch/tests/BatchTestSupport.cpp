/*
 * Builds the scanner, film and preference state the batch dialogs read, takes it down again, and
 * gives test scripts helpers to drive and read windows. The constructor runs its steps in order,
 * each relying on the open scanner; m_ready turns true at the end and tells both the tests and the
 * destructor how far it got. The helpers wait for a window with a time limit or read a control by
 * window messages.
 */
#include "BatchTestSupport.h"

#include <gtest/gtest.h>

#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

BatchWorld::BatchWorld() {
  ClearScannerLibraryBusy();
  // With no scanner or more than one, m_ready stays false: Ready() reports it, and the destructor
  // leaves out the film holder table.
  if (launcher::OpenScannersOfThisModel() != 1) return;
  // What the launcher window's first set-up does before the batch
  // settings open.
  launcher::SetUpModelCapabilities();
  launcher::CreateDefaultFilmFrame();
  launcher::CreateJobFolders();
  const CPreferences& prefs = launcher::GetPreferences();
  int32_t types[launcher::kSlotCount];
  int32_t glass[launcher::kSlotCount];
  for (int i = 0; i < launcher::kSlotCount; ++i) {
    types[i] = prefs.Word(launcher::kFilmTypeBySlot + i);
    glass[i] = prefs.Word(launcher::kGlassBySlot + i);
  }
  // The glass array goes first, then the film types; entry i of both belongs to slot i.
  launcher::LoadAllScanInfoCaches(glass, types);
  const FilmFormatCode format = GetSlotFilmFormat(0);
  const FilmTypeCode type = GetSlotFilmType(0, types[0]);
  // The slot's frame and the current selection are given the same format, glass 1 and type, so
  // that the two agree before the frame is selected.
  launcher::GetFilmFrame(format, 0)->SetFormatGlassAndFilmType(format, 1, type);
  SetCurrentFilmSelection(format, 1, type);
  launcher::SelectCurrentFrame(format, 0);
  m_ready = true;
}

// Members are destroyed after this body, so the fake library and the data folder still exist while
// the scanners are deleted.
BatchWorld::~BatchWorld() {
  if (m_ready) launcher::ReleaseFilmHolderTable();
  DeleteScannersAndUnloadLibrary();
}

std::string BatchWorld::Users() const { return home.Path("prefs\\batch\\users"); }

// CreateDirectoryA makes one level at a time, so parents come first; a folder that already exists
// makes a call fail, which is ignored.
void BatchWorld::MakeUsersFolder() const {
  ::CreateDirectoryA(home.Path("prefs").c_str(), nullptr);
  ::CreateDirectoryA(home.Path("prefs\\batch").c_str(), nullptr);
  ::CreateDirectoryA(Users().c_str(), nullptr);
}

void BatchWorld::MakeSetting(const std::string& name) const {
  MakeUsersFolder();
  ASSERT_TRUE(launcher::SaveUserPreferences((Users() + "\\" + name).c_str())) << name;
}

HWND WaitForDialog(const char* caption, int controlId, DWORD timeoutMs) {
  ui::WindowQuery query;
  query.caption = caption;
  query.controlId = controlId;
  return ui::WaitForTopWindow(query, timeoutMs);
}

namespace {

// Combo boxes and list boxes answer the same three questions under different message numbers,
// which the callers pass in.
std::vector<std::string> Items(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage) {
  std::vector<std::string> items;
  const int count = int(::SendMessageA(control, countMessage, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = int(::SendMessageA(control, lengthMessage, WPARAM(i), 0));
    // The reported length leaves out the terminating null: "abc" gives 3 and needs 4 bytes. Taking
    // c_str() below drops that null again.
    std::string text(size_t(length < 0 ? 0 : length) + 1, '\0');
    ::SendMessageA(control, textMessage, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]));
    items.push_back(text.c_str());
  }
  return items;
}

}  // namespace

std::vector<std::string> ComboItems(HWND combo) {
  return Items(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

std::vector<std::string> ListItems(HWND list) { return Items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }

bool IsChecked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool IsEnabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

// Reads the text before the answer closes the box, then waits until it is gone so that a following
// call does not find the same box. On time-out the returned text makes the caller's comparison
// fail readably.
std::string AnswerBox(int button, DWORD timeoutMs) {
  HWND box = ui::WaitForMessageBox({}, timeoutMs);
  if (!box) return "(no message box)";
  const std::string text = ui::MessageBoxText(box);
  ui::AnswerMessageBox(box, button);
  ui::WaitForWindowGone(box);
  return text;
}

std::string BatchScreenshot(const char* name) { return ui::ScreenshotPath("launcher", name); }
