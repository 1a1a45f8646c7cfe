/*
 * Drives the modal detail dialog from a second thread and reads back what it shows. Run blocks its
 * own thread in DoModal while the script, on the driver's thread, waits for the window and then
 * works tabs, pages and message boxes through window messages. Both threads belong to one process,
 * so these messages can carry pointers to local buffers.
 */
#include "BatchDetailTestSupport.h"

#include <commctrl.h>

namespace batchtest {

HWND WaitForDetailDialog(DWORD timeoutMs) {
  ui::WindowQuery query;
  query.caption = "Detail settings";
  query.controlId = IDC_DETAIL_TABS;
  return ui::WaitForTopWindow(query, timeoutMs);
}

HWND PageControl(launcher::CBatchDetailDlg& dialog, int tab, int id) {
  return ::GetDlgItem(dialog.Page(tab).m_hWnd, id);
}

void Notify(HWND control, WORD code) {
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(::GetParent(control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), code),
                        reinterpret_cast<LPARAM>(control), SMTO_NORMAL, 20000, &answer);
}

bool ClickTab(HWND dialog, int tab) {
  HWND tabs = ui::FindControl(dialog, IDC_DETAIL_TABS);
  RECT item{};
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(tabs, TCM_GETITEMRECT, WPARAM(tab), reinterpret_cast<LPARAM>(&item), SMTO_NORMAL, 20000,
                        &answer);
  // Aims at the middle of the tab: edges 60 and 120 give x = 90. If the rectangle request times
  // out, item stays zero and the click goes to 0,0.
  if (!ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2)) return false;
  return ui::WaitFor([&] { return SelectedTab(dialog) == tab; }, 20000);
}

int SelectedTab(HWND dialog) {
  // Stays -1 if the message times out, the same value the control gives for no selection.
  DWORD_PTR answer = DWORD_PTR(-1);
  ::SendMessageTimeoutA(ui::FindControl(dialog, IDC_DETAIL_TABS), TCM_GETCURSEL, 0, 0, SMTO_NORMAL, 20000, &answer);
  return int(answer);
}

int ShownPage(launcher::CBatchDetailDlg& dialog) {
  int shown = -1;
  for (int tab = 0; tab < launcher::CBatchDetailDlg::kTabCount; ++tab) {
    if (!::IsWindowVisible(dialog.Page(tab).m_hWnd)) continue;
    // With pages 0 and 2 visible, shown is already 0 when tab 2 is reached, so the answer is -1.
    if (shown >= 0) return -1;
    shown = tab;
  }
  return shown;
}

std::string AnswerMessageBox(DWORD timeoutMs) {
  ui::MessageBoxQuery query;
  HWND box = ui::WaitForMessageBox(query, timeoutMs);
  if (!box) return "";
  // Read before the answer, which destroys the box and its text.
  const std::string text = ui::MessageBoxText(box);
  ui::AnswerMessageBox(box, IDOK);
  ui::WaitForWindowGone(box, timeoutMs);
  return text;
}

std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> items;
  const int count = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer size, so an item may have at most 127 characters.
    char text[128] = {};
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

int ComboSelection(HWND combo) { return int(::SendMessageA(combo, CB_GETCURSEL, 0, 0)); }
int ListSelection(HWND list) { return int(::SendMessageA(list, LB_GETCURSEL, 0, 0)); }
bool Enabled(HWND control) { return control && ::IsWindowEnabled(control); }

std::string Screenshot(const char* name) { return ui::ScreenshotPath("launcher_batch", name); }

DetailDialogTest::DetailDialogTest() {
  working.SetNameAndFlag(10, "MaxSize");
}

int DetailDialogTest::Run(const std::function<void(HWND, launcher::CBatchDetailDlg&)>& script,
                          launcher::CFilmFrame* frame) {
  launcher::CBatchDetailDlg dialog(nullptr);
  dialog.SetFrame(frame);
  int result = -1;
  {
    // Must exist before DoModal, which does not return until the dialog ends.
    DialogScript<launcher::CBatchDetailDlg> driver(dialog, [&] {
      HWND window = WaitForDetailDialog();
      // A failed assertion leaves only this lambda: the script is skipped, and Run still waits in
      // DoModal.
      ASSERT_NE(window, nullptr);
      script(window, dialog);
    });
    result = dialog.DoModal();
  }
  return result;
}

}  // namespace batchtest
