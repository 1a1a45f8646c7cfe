// Dialog data exchange: reading and validating with the framework's prompts,
// the focus going back to the refused control, and round trips of every
// kind of control.
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A dialog with one member for each kind of exchange. The members' start values let a test tell a
// value that was read from one that was left alone.
class CExchangeDialog : public CDialog {
public:
  CExchangeDialog() : CDialog(IDD_TEST_EXCHANGE) {}

  int m_int = -1;
  int m_range = -1;
  // An unsigned member has no -1, so 77 marks it as not yet read.
  UINT m_uint = 77;
  double m_real = -9;
  CString m_text = "old";
  int m_check = 0;
  int m_radio = -1;
  int m_cbIndex = -1;
  CString m_cbString;
  CString m_cbExact;
  int m_list = -1;

protected:
  // The same calls serve both directions: UpdateData(TRUE) reads the controls into the members,
  // and UpdateData(FALSE) writes them back. Each check directly follows the exchange of its value,
  // because a refusal returns the focus to the control exchanged last. A refusal also ends the
  // exchange, so the members further down keep their old values.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_TEST_INT, m_int);
    DDX_Text(dx, IDC_TEST_RANGE, m_range);
    DDV_MinMaxInt(dx, m_range, 0, 253);
    DDX_Text(dx, IDC_TEST_UINT, m_uint);
    DDV_MinMaxUInt(dx, m_uint, 1, 9999);
    DDX_Text(dx, IDC_TEST_REAL, m_real);
    DDV_MinMaxDouble(dx, m_real, -2.0, 2.0);
    DDX_Text(dx, IDC_TEST_TEXT, m_text);
    // When writing, this also sets the edit's text limit, which the round trip test reads back as
    // 8.
    DDV_MaxChars(dx, m_text, 8);
    DDX_Check(dx, IDC_TEST_CHECK, m_check);
    // Takes the first button of the group; the member is the zero-based index of the checked one,
    // or -1 for none.
    DDX_Radio(dx, IDC_TEST_RADIO1, m_radio);
    DDX_CBIndex(dx, IDC_TEST_CB_INDEX, m_cbIndex);
    DDX_CBString(dx, IDC_TEST_CB_STRING, m_cbString);
    DDX_CBStringExact(dx, IDC_TEST_CB_EXACT, m_cbExact);
    DDX_LBIndex(dx, IDC_TEST_LIST, m_list);
  }
  BOOL OnInitDialog() override {
    // The items have to be in place before the base class writes the members to the controls,
    // since an empty list has nothing to select.
    for (const char* item : {"Low", "Medium", "High"}) SendDlgItemMessage(IDC_TEST_CB_INDEX, CB_ADDSTRING, 0, LPARAM(item));
    for (int id : {IDC_TEST_CB_STRING, IDC_TEST_CB_EXACT}) {
      // The order matters: "1200" stands before "120", so a search by prefix for "120" stops at
      // item 0 and an exact one goes on to item 1.
      for (const char* item : {"1200", "120", "12000"}) SendDlgItemMessage(id, CB_ADDSTRING, 0, LPARAM(item));
    }
    for (const char* item : {"35mm", "APS", "Slide"}) SendDlgItemMessage(IDC_TEST_LIST, LB_ADDSTRING, 0, LPARAM(item));
    return CDialog::OnInitDialog();
  }
};

// Answers every message box the test thread shows while it runs and keeps
// their texts, so a test sees each prompt (and how many there were).
class PromptAnswerer {
public:
  // A message box holds up the test thread inside UpdateData, so a second thread has to answer it.
  // That thread starts in the constructor's body, when the members it uses are already
  // initialised.
  explicit PromptAnswerer(DWORD testThread) : m_testThread(testThread) {
    m_thread = AfxBeginThread(&PromptAnswerer::Run, this);
  }
  // Stops answering once the boxes seen so far are answered; the prompts seen.
  std::vector<std::string> Stop() {
    // The loop looks at the flag between boxes, so a box it has already found is still recorded
    // and answered.
    m_stop = true;
    // The vectors have no lock. The thread must have ended before m_prompts is returned here and
    // before the caller reads m_captions and m_owners.
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), m_thread->Join(10000));
    return m_prompts;
  }
  std::vector<std::string> m_captions;
  std::vector<HWND> m_owners;

private:
  static UINT Run(LPVOID param) {
    PromptAnswerer* self = static_cast<PromptAnswerer*>(param);
    ui::MessageBoxQuery query;
    query.threadId = self->m_testThread;
    while (!self->m_stop) {
      // The short wait brings the loop back to m_stop about every 50 ms when no box appears.
      HWND box = ui::WaitForMessageBox(query, 50);
      if (!box) continue;
      // Text, caption and owner are read before the answer, because the window is gone after it.
      self->m_prompts.push_back(ui::MessageBoxText(box));
      self->m_captions.push_back(ui::WindowText(box));
      self->m_owners.push_back(GetWindow(box, GW_OWNER));
      if (self->m_prompts.size() == 1) Screenshot(box, "exchange_prompt");
      ui::AnswerMessageBox(box, IDOK);
      // Without this wait the next round could find the closing box again and record it as a
      // second prompt.
      ui::WaitForWindowGone(box, 5000);
    }
    return 0;
  }

  DWORD m_testThread;
  std::atomic<bool> m_stop{false};
  std::vector<std::string> m_prompts;
  std::unique_ptr<CWinThread> m_thread;
};

// One row of the table: the texts put into the five edits, the prompt and focus to expect, and the
// members' values after the read.
struct ExchangeCase {
  const char* name;
  const char* intText;
  const char* rangeText;
  const char* uintText;
  const char* realText;
  const char* textText;
  const char* prompt;  // "" when the exchange succeeds
  int focusId;         // the control the focus returns to
  int intAfter;
  int rangeAfter;
  UINT uintAfter;
  double realAfter;
  const char* textAfter;
};

// The test resets the members to -1, -1, 77, -9 and "old" before each row, so these values mark
// what was not read. With "1,5" as the real number, 12, 7 and 30 have been read, the real number
// stays at -9 and the text stays "old".
const ExchangeCase kExchangeCases[] = {
    {"all valid", "12", "7", "30", "1.5", "abc", "", 0, 12, 7, 30, 1.5, "abc"},
    {"blanks around a number", " 42 ", "0", "1", "-2", "", "", 0, 42, 0, 1, -2, ""},
    {"not an integer", "x12", "7", "30", "1.5", "abc", "Please enter an integer.", IDC_TEST_INT, -1, -1, 77, -9,
     "old"},
    {"integer overflow", "99999999999", "7", "30", "1.5", "abc", "Please enter an integer.", IDC_TEST_INT, -1, -1,
     77, -9, "old"},
    // The value read before the refused one stays read; the refused one holds
    // what was typed.
    {"integer out of range", "12", "254", "30", "1.5", "abc", "Please enter an integer between 0 and 253.",
     IDC_TEST_RANGE, 12, 254, 77, -9, "old"},
    {"negative unsigned", "12", "7", "-1", "1.5", "abc", "Please enter a whole number of 0 or more.",
     IDC_TEST_UINT, 12, 7, 77, -9, "old"},
    {"unsigned out of range", "12", "7", "0", "1.5", "abc", "Please enter an integer between 1 and 9999.",
     IDC_TEST_UINT, 12, 7, 0, -9, "old"},
    {"not a number", "12", "7", "30", "1,5", "abc", "Please enter a number, such as 0.5.", IDC_TEST_REAL, 12, 7,
     30, -9, "old"},
    {"number out of range", "12", "7", "30", "2.5", "abc", "Please enter a number from -2 to 2.", IDC_TEST_REAL,
     12, 7, 30, 2.5, "old"},
    {"text too long", "12", "7", "30", "1.5", "123456789", "Please enter at most 8 characters.", IDC_TEST_TEXT, 12,
     7, 30, 1.5, "123456789"},
};

TEST(DataExchange, RefusedValuesShowOnePromptAndReturnTheFocus) {
  CExchangeDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_TEST_EXCHANGE));
  dialog.ShowWindow(SW_SHOW);
  const DWORD testThread = GetCurrentThreadId();
  for (const ExchangeCase& c : kExchangeCases) {
    SCOPED_TRACE(c.name);
    dialog.m_int = -1;
    dialog.m_range = -1;
    dialog.m_uint = 77;
    dialog.m_real = -9;
    dialog.m_text = "old";
    const std::pair<int, const char*> texts[] = {{IDC_TEST_INT, c.intText},   {IDC_TEST_RANGE, c.rangeText},
                                                 {IDC_TEST_UINT, c.uintText}, {IDC_TEST_REAL, c.realText},
                                                 {IDC_TEST_TEXT, c.textText}};
    // The edit's text limit holds back typing, not text set by the program, so the nine characters
    // of the last row get in.
    for (const auto& text : texts) dialog.SetDlgItemText(text.first, text.second);
    // Parks the focus on the check box, so an edit that has it afterwards got it from the refusal.
    dialog.GotoDlgCtrl(dialog.GetDlgItemHandle(IDC_TEST_CHECK));

    // Has to run before UpdateData, which does not return while a prompt is open.
    PromptAnswerer answerer(testThread);
    BOOL read = dialog.UpdateData(TRUE);
    std::vector<std::string> prompts = answerer.Stop();

    const bool refused = *c.prompt != '\0';
    EXPECT_EQ(!refused, read != FALSE);
    // The whole list is compared, so a second prompt fails a refused row and any prompt fails a
    // valid one.
    EXPECT_EQ(refused ? std::vector<std::string>{c.prompt} : std::vector<std::string>{}, prompts);
    if (refused) {
      EXPECT_EQ(std::vector<std::string>{TestApp().m_pszAppName}, answerer.m_captions);
      // Owned by the dialog, the message box keeps it disabled until it is answered.
      EXPECT_EQ(std::vector<HWND>{dialog.m_hWnd}, answerer.m_owners);
      HWND control = dialog.GetDlgItemHandle(c.focusId);
      EXPECT_EQ(control, ::GetFocus());
      DWORD start = 0, end = 0;
      ::SendMessageA(control, EM_GETSEL, WPARAM(&start), LPARAM(&end));
      // The whole text is selected, so the user's next typing replaces the refused value.
      EXPECT_EQ(0u, start);
      EXPECT_EQ(DWORD(::GetWindowTextLengthA(control)), end);
    }
    EXPECT_EQ(c.intAfter, dialog.m_int);
    EXPECT_EQ(c.rangeAfter, dialog.m_range);
    EXPECT_EQ(c.uintAfter, dialog.m_uint);
    EXPECT_DOUBLE_EQ(c.realAfter, dialog.m_real);
    EXPECT_STREQ(c.textAfter, dialog.m_text.c_str());
  }
}

TEST(DataExchange, EveryKindOfControlRoundTrips) {
  CExchangeDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_TEST_EXCHANGE));
  dialog.m_int = -5;
  dialog.m_range = 253;
  dialog.m_uint = 9999;
  dialog.m_real = 0.1;
  dialog.m_text = "Scan";
  dialog.m_check = 1;
  dialog.m_radio = 2;
  dialog.m_cbIndex = 1;
  dialog.m_cbString = "120";
  dialog.m_cbExact = "120";
  dialog.m_list = 2;
  ASSERT_TRUE(dialog.UpdateData(FALSE));

  EXPECT_STREQ("-5", dialog.GetDlgItemText(IDC_TEST_INT).c_str());
  // 0.1 has no exact binary form; the edit has to show the short text and not a long run of
  // digits.
  EXPECT_STREQ("0.1", dialog.GetDlgItemText(IDC_TEST_REAL).c_str());
  EXPECT_EQ(8, dialog.SendDlgItemMessage(IDC_TEST_TEXT, EM_GETLIMITTEXT));
  EXPECT_EQ(UINT(BST_CHECKED), dialog.IsDlgButtonChecked(IDC_TEST_CHECK));
  EXPECT_EQ(UINT(BST_UNCHECKED), dialog.IsDlgButtonChecked(IDC_TEST_RADIO1));
  // Index 2 is the third button of the group.
  EXPECT_EQ(UINT(BST_CHECKED), dialog.IsDlgButtonChecked(IDC_TEST_RADIO3));
  EXPECT_EQ(UINT(BST_UNCHECKED), dialog.IsDlgButtonChecked(IDC_TEST_AFTER_RADIOS));  // outside the group
  EXPECT_EQ(1, dialog.SendDlgItemMessage(IDC_TEST_CB_INDEX, CB_GETCURSEL));
  // "120" begins "1200", the first item; the exact exchange finds "120" itself.
  EXPECT_EQ(0, dialog.SendDlgItemMessage(IDC_TEST_CB_STRING, CB_GETCURSEL));
  EXPECT_EQ(1, dialog.SendDlgItemMessage(IDC_TEST_CB_EXACT, CB_GETCURSEL));
  EXPECT_EQ(2, dialog.SendDlgItemMessage(IDC_TEST_LIST, LB_GETCURSEL));

  // The user's changes come back into the members.
  dialog.CheckDlgButton(IDC_TEST_CHECK, BST_UNCHECKED);
  dialog.CheckRadioButton(IDC_TEST_RADIO1, IDC_TEST_RADIO3, IDC_TEST_RADIO1);
  dialog.SendDlgItemMessage(IDC_TEST_CB_INDEX, CB_SETCURSEL, 2);
  dialog.SendDlgItemMessage(IDC_TEST_LIST, LB_SETCURSEL, 0);
  // The messages above changed the controls alone; this call brings the changes into the members.
  ASSERT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(-5, dialog.m_int);
  EXPECT_EQ(253, dialog.m_range);
  EXPECT_EQ(9999u, dialog.m_uint);
  EXPECT_DOUBLE_EQ(0.1, dialog.m_real);
  EXPECT_STREQ("Scan", dialog.m_text.c_str());
  EXPECT_EQ(0, dialog.m_check);
  EXPECT_EQ(0, dialog.m_radio);
  EXPECT_EQ(2, dialog.m_cbIndex);
  // The list showed "1200" for the written "120", and reading takes the shown text, so the value
  // does not survive the round trip. The exact exchange below keeps it.
  EXPECT_STREQ("1200", dialog.m_cbString.c_str());
  EXPECT_STREQ("120", dialog.m_cbExact.c_str());
  EXPECT_EQ(0, dialog.m_list);

  // A value the list lacks: no item, the text in the edit part; none checked: -1.
  dialog.m_cbExact = "777";
  dialog.m_cbString = "";
  ASSERT_TRUE(dialog.UpdateData(FALSE));
  EXPECT_EQ(-1, dialog.SendDlgItemMessage(IDC_TEST_CB_EXACT, CB_GETCURSEL));
  EXPECT_STREQ("777", dialog.GetDlgItemText(IDC_TEST_CB_EXACT).c_str());
  EXPECT_EQ(-1, dialog.SendDlgItemMessage(IDC_TEST_CB_STRING, CB_GETCURSEL));
  dialog.CheckRadioButton(IDC_TEST_RADIO1, IDC_TEST_RADIO3, 0);
  // Clears each button, because -1 is read only when the group has no checked one.
  for (int id : {IDC_TEST_RADIO1, IDC_TEST_RADIO2, IDC_TEST_RADIO3}) dialog.CheckDlgButton(id, BST_UNCHECKED);
  ASSERT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_STREQ("777", dialog.m_cbExact.c_str());
  EXPECT_EQ(-1, dialog.m_radio);
}

// ---- Validation when an edit loses the focus ----

class CKillFocusDialog : public CExchangeDialog {
public:
  // Counts the times an edit lost the focus and serves as the fuse in OnEditKillFocus.
  std::atomic<int> m_validations{0};
  std::atomic<int> m_failedValidations{0};

protected:
  BOOL OnInitDialog() override {
    CExchangeDialog::OnInitDialog();
    // Comes after the base class has filled the controls. The driver waits for the focus on this
    // edit before it types.
    GotoDlgCtrl(GetDlgItemHandle(IDC_TEST_RANGE));
    return FALSE;  // the focus is set
  }
  // Every edit validates all values when it loses the focus; the prompt and
  // the focus going back move the focus again.
  void OnEditKillFocus() {
    // A fuse, so that a framework that loops here fails the test instead of
    // hanging it.
    if (++m_validations > 20) return;
    // The prompt opens inside this call and takes the focus itself, so the handler can be entered
    // again before UpdateData returns.
    if (!UpdateData(TRUE)) ++m_failedValidations;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKillFocusDialog, CExchangeDialog)
  ON_EN_KILLFOCUS(IDC_TEST_INT, OnEditKillFocus)
  ON_EN_KILLFOCUS(IDC_TEST_RANGE, OnEditKillFocus)
  ON_EN_KILLFOCUS(IDC_TEST_UINT, OnEditKillFocus)
  ON_EN_KILLFOCUS(IDC_TEST_REAL, OnEditKillFocus)
  ON_EN_KILLFOCUS(IDC_TEST_TEXT, OnEditKillFocus)
END_MESSAGE_MAP()

TEST(DataExchange, ValidationOnLeavingAnEditShowsExactlyOnePrompt) {
  CKillFocusDialog dialog;
  // All five start values are valid, so the 254 typed by the driver is the only one that can be
  // refused.
  dialog.m_int = 1;
  dialog.m_range = 2;
  dialog.m_uint = 3;
  dialog.m_real = 0;
  dialog.m_text = "ok";
  const DWORD testThread = GetCurrentThreadId();
  std::vector<std::string> prompts;
  Driver driver("Framework Exchange Dialog", [&](HWND window) {
    HWND range = GetDlgItem(window, IDC_TEST_RANGE);
    ASSERT_TRUE(ui::WaitFor([&] { return ui::FocusOf(window) == range; }));
    ASSERT_TRUE(ui::SetText(range, "254"));
    ui::PressKey(range, VK_TAB);  // leaves the edit

    ui::MessageBoxQuery boxes;
    boxes.threadId = testThread;
    // The box appears on the dialog's thread, which is the test thread, so the query names that
    // thread.
    HWND box = ui::WaitForMessageBox(boxes);
    ASSERT_NE(nullptr, box);
    prompts.push_back(ui::MessageBoxText(box));
    ui::AnswerMessageBox(box, IDOK);
    ASSERT_TRUE(ui::WaitForWindowGone(box));
    // No second prompt follows, and the focus is back on the refused edit.
    HWND again = ui::WaitForMessageBox(boxes, 1000);
    // A second box is recorded and answered too, since left open it would block the dialog. The
    // comparison of the prompts after DoModal then reports it.
    if (again) {
      prompts.push_back(ui::MessageBoxText(again));
      ui::AnswerMessageBox(again, IDOK);
    }
    EXPECT_TRUE(ui::WaitFor([&] { return ui::FocusOf(window) == range; }, 2000));
    DWORD_PTR selection = 0;
    SendMessageTimeoutA(range, EM_GETSEL, 0, 0, SMTO_NORMAL, 2000, &selection);
    // Without pointers, EM_GETSEL returns the start in the low word and the end in the high word:
    // 0 and 3 cover all of "254".
    EXPECT_EQ(0u, LOWORD(selection));
    EXPECT_EQ(3u, HIWORD(selection));
    Screenshot(window, "exchange_dialog");
    // 20 lies within 0 to 253, so the validations set off by the next focus changes and by OK pass
    // without a prompt.
    ASSERT_TRUE(ui::SetText(range, "20"));
    // Choices made as the user makes them come back through the exchange.
    EXPECT_TRUE(ui::ChooseListItem(GetDlgItem(window, IDC_TEST_LIST), 2));
    EXPECT_TRUE(ui::ChooseComboItem(GetDlgItem(window, IDC_TEST_CB_INDEX), 1));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(std::vector<std::string>{"Please enter an integer between 0 and 253."}, prompts);
  // The one refusal is that of 254; leaving the edit again with 20 must not add another.
  EXPECT_EQ(1, dialog.m_failedValidations.load());
  EXPECT_EQ(20, dialog.m_range);
  EXPECT_EQ(2, dialog.m_list);
  EXPECT_EQ(1, dialog.m_cbIndex);
}

}  // namespace
