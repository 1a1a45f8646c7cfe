// Dialogs in their modal loops, driven from a second thread as a user would
// work them: keys, clicks, typing, commands, worker-thread dialogs.
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

// The window that takes keys in the dialog: the focused one, else the control.
HWND KeyTarget(HWND dialog, int fallbackId) {
  // The driver calls this from its own thread, where plain GetFocus would report only that
  // thread's input queue, so the question goes through a helper that takes the dialog.
  HWND focus = ui::FocusOf(dialog);
  return focus ? focus : GetDlgItem(dialog, fallbackId);
}

// Sets the application's main window for a test.
class MainWindowScope {
public:
  explicit MainWindowScope(CWnd* window) { TestApp().m_pMainWnd = window; }
  MainWindowScope(const MainWindowScope&) = delete;
  MainWindowScope& operator=(const MainWindowScope&) = delete;
  // Clears the pointer instead of restoring an earlier one, so two scopes must not be nested. The
  // tests declare the scope after the window object, so the pointer is reset before that object
  // goes. ParentlessDialogsUnhandledCommandReachesTheApplication asserts that it is null when it
  // starts.
  ~MainWindowScope() { TestApp().m_pMainWnd = nullptr; }
};

// ---- Enter and Escape reach PreTranslateMessage before the dialog processing ----

class CKeyDialog : public CDialog {
public:
  explicit CKeyDialog(bool swallowReturn) : CDialog(IDD_TEST_PLAIN), m_swallowReturn(swallowReturn) {}
  // A plain vector is enough: the modal loop fills it on the test's thread, and the test reads it
  // there once DoModal has returned.
  std::vector<WPARAM> m_keys;
  int m_okCount = 0;

  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
      // The key is recorded before the decision to swallow it, so m_keys shows what arrived even
      // when the base class never sees it.
      m_keys.push_back(msg->wParam);
      // TRUE marks the message as handled, so it is neither passed to the base class nor
      // dispatched. Enter therefore never becomes IDOK, and OnOK does not run.
      if (msg->wParam == VK_RETURN && m_swallowReturn) return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  void OnOK() override {
    ++m_okCount;
    CDialog::OnOK();
  }

private:
  bool m_swallowReturn;
};

TEST(ModalDialog, EnterAndEscapeReachPreTranslateMessageBeforeTheDialog) {
  struct Case {
    bool swallowReturn;
    std::vector<WPARAM> pressed;
    int result;
    int okCount;
  };
  const Case cases[] = {
      // Taken by the dialog's own PreTranslateMessage: Enter presses nothing,
      // Escape still cancels through the dialog processing.
      {true, {VK_RETURN, VK_ESCAPE}, IDCANCEL, 0},
      {false, {VK_RETURN}, IDOK, 1},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case starts with no recorded keys and a zero count. In the first
    // case Enter is recorded and swallowed, then Escape closes the dialog, which leaves two keys,
    // IDCANCEL and no OnOK call.
    CKeyDialog dialog(c.swallowReturn);
    // The driver has to exist before DoModal, because that call blocks this thread until the
    // driver's keys close the dialog.
    Driver driver("Framework Plain Dialog", [&](HWND window) {
      if (c.swallowReturn) Screenshot(window, "plain_dialog");
      for (WPARAM key : c.pressed) ui::PressKey(KeyTarget(window, IDC_TEST_EDIT), UINT(key));
    });
    EXPECT_EQ(c.result, dialog.DoModal());
    EXPECT_EQ(c.pressed, dialog.m_keys);
    EXPECT_EQ(c.okCount, dialog.m_okCount);
  }
}

// ---- An accelerator command disabled by its update handler is dropped ----

class CCommandDialog : public CDialog {
public:
  CCommandDialog() : CDialog(IDD_TEST_COMMANDS) {
    // A table loaded from a resource is released by the system when the module goes, so the class
    // has no destructor for it.
    m_accelerators = LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_TEST_ACCELERATORS));
  }
  // The driver thread sets this flag and reads the two counters below while the modal loop uses
  // them on the test's thread, hence the atomics.
  std::atomic<bool> m_enabled{false};
  std::atomic<int> m_fromControl{0};
  std::atomic<int> m_withoutControl{0};

  BOOL PreTranslateMessage(MSG* msg) override {
    // TranslateAcceleratorA sends WM_COMMAND straight to the dialog, with no control handle in
    // lParam, before it returns. A nonzero result means that the key was an accelerator, so it
    // must not be dispatched as well.
    if (m_accelerators && ::TranslateAcceleratorA(m_hWnd, m_accelerators, msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // OnTestCommand gets no arguments, so the control handle is kept here before the base class
    // dispatches the command. A button click carries the button's handle, an accelerator carries
    // zero.
    m_lastCommandControl = lParam;
    return CDialog::OnCommand(wParam, lParam);
  }
  // The conditional selects the counter itself, not a copy of its value, so the increment lands on
  // one of the two atomics.
  void OnTestCommand() { ++(m_lastCommandControl ? m_fromControl : m_withoutControl); }
  void OnUpdateTestCommand(CCmdUI* state) { state->Enable(m_enabled.load()); }
  DECLARE_MESSAGE_MAP()

private:
  HACCEL m_accelerators = nullptr;
  LPARAM m_lastCommandControl = 0;
};

BEGIN_MESSAGE_MAP(CCommandDialog, CDialog)
  ON_COMMAND(ID_TEST_COMMAND, OnTestCommand)
  ON_UPDATE_COMMAND_UI(ID_TEST_COMMAND, OnUpdateTestCommand)
END_MESSAGE_MAP()

TEST(ModalDialog, DisabledAcceleratorCommandIsDroppedButTheButtonIsNot) {
  CCommandDialog dialog;
  Driver driver("Framework Command Dialog", [&](HWND window) {
    Screenshot(window, "command_dialog");
    // Disabled: the key (posted first) is dropped, the button's click is not.
    ui::PressKey(KeyTarget(window, ID_TEST_COMMAND), VK_F5);
    ASSERT_TRUE(ui::Click(GetDlgItem(window, ID_TEST_COMMAND)));
    // The key was posted before the click, so once the click has been counted the key has had its
    // turn too. Without this wait the zero checked next could simply mean that the key was still
    // queued.
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_fromControl.load() == 1; }));
    EXPECT_EQ(0, dialog.m_withoutControl.load());
    // Sent without a control: dropped as well.
    DWORD_PTR ignored = 0;
    // A sent message is processed before the call returns, so the counter can be checked at once
    // without waiting. The timeout of 5000 ms keeps the driver from hanging on a dialog that does
    // not answer.
    SendMessageTimeoutA(window, WM_COMMAND, ID_TEST_COMMAND, 0, SMTO_NORMAL, 5000, &ignored);
    EXPECT_EQ(0, dialog.m_withoutControl.load());
    // Enabled: the key runs the command.
    dialog.m_enabled = true;
    ui::PressKey(KeyTarget(window, ID_TEST_COMMAND), VK_F5);
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_withoutControl.load() == 1; }));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  // The driver's click on Cancel supplies this result. The counts below are read again after the
  // loop has ended, to catch a command that ran late or twice.
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(1, dialog.m_fromControl.load());
  EXPECT_EQ(1, dialog.m_withoutControl.load());
}

// ---- Reflected notifications reach the control's object, not the parent ----

class CFilteringCombo : public CWnd {
public:
  std::atomic<int> m_editUpdates{0};

protected:
  void OnEditUpdate() { ++m_editUpdates; }
  DECLARE_MESSAGE_MAP()
};

// The combo box sends its notification to the parent window. The reflect entry makes the framework
// hand it back to this object, where it is handled without the parent's map being used.
BEGIN_MESSAGE_MAP(CFilteringCombo, CWnd)
  ON_CONTROL_REFLECT(CBN_EDITUPDATE, OnEditUpdate)
END_MESSAGE_MAP()

class CDrawnSlider : public CWnd {
public:
  std::atomic<int> m_customDraws{0};

protected:
  // CDRF_DODEFAULT lets the slider paint itself as usual, so the handler only counts and does not
  // change the drawing.
  void OnCustomDraw(NMHDR*, LRESULT* result) {
    ++m_customDraws;
    *result = CDRF_DODEFAULT;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDrawnSlider, CWnd)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class CReflectDialog : public CDialog {
public:
  CReflectDialog() : CDialog(IDD_TEST_REFLECT) {}
  CFilteringCombo m_combo;
  CDrawnSlider m_slider;
  std::atomic<int> m_parentEditUpdatesOfOwnCombo{0};
  std::atomic<int> m_parentEditUpdatesOfPlainCombo{0};
  std::atomic<int> m_parentCustomDrawsOfOwnSlider{0};
  std::atomic<int> m_parentCustomDrawsOfPlainSlider{0};
  std::atomic<int> m_choices{0};
  // Starts at -1, which is no item's index, so a choice that was never recorded cannot pass for
  // one.
  std::atomic<int> m_chosen{-1};

protected:
  void DoDataExchange(CDataExchange* dx) override {
    // Attaches the C++ objects to two of the controls. The plain combo and the plain slider are
    // left without an object on purpose, as the counterpart whose notifications stay with the
    // parent.
    DDX_Control(dx, IDC_TEST_COMBO_REFLECTED, m_combo);
    DDX_Control(dx, IDC_TEST_SLIDER_REFLECTED, m_slider);
  }
  void OnOwnComboEditUpdate() { ++m_parentEditUpdatesOfOwnCombo; }
  void OnPlainComboEditUpdate() { ++m_parentEditUpdatesOfPlainCombo; }
  BOOL OnInitDialog() override {
    // The items are sent to the control by its identifier, so this works before the base class has
    // attached any objects.
    for (const char* item : {"300", "600", "1200"}) SendDlgItemMessage(IDC_TEST_COMBO_PLAIN, CB_ADDSTRING, 0, LPARAM(item));
    return CDialog::OnInitDialog();
  }
  void OnPlainComboChosen() {
    // The index is stored before m_choices goes up. The driver waits for m_choices to reach 1 and
    // then reads m_chosen, so the reverse order could show it the old value.
    m_chosen = int(SendDlgItemMessage(IDC_TEST_COMBO_PLAIN, CB_GETCURSEL));
    ++m_choices;
  }
  void OnOwnSliderCustomDraw(NMHDR*, LRESULT*) { ++m_parentCustomDrawsOfOwnSlider; }
  void OnPlainSliderCustomDraw(NMHDR*, LRESULT* result) {
    ++m_parentCustomDrawsOfPlainSlider;
    *result = CDRF_DODEFAULT;
  }
  DECLARE_MESSAGE_MAP()
};

// The two entries for the reflected controls are there to stay unused: their handlers would count
// a notification that reached the parent although the control's object had taken it.
BEGIN_MESSAGE_MAP(CReflectDialog, CDialog)
  ON_CBN_EDITUPDATE(IDC_TEST_COMBO_REFLECTED, OnOwnComboEditUpdate)
  ON_CBN_EDITUPDATE(IDC_TEST_COMBO_PLAIN, OnPlainComboEditUpdate)
  ON_CBN_SELCHANGE(IDC_TEST_COMBO_PLAIN, OnPlainComboChosen)
  ON_NOTIFY(NM_CUSTOMDRAW, IDC_TEST_SLIDER_REFLECTED, OnOwnSliderCustomDraw)
  ON_NOTIFY(NM_CUSTOMDRAW, IDC_TEST_SLIDER_PLAIN, OnPlainSliderCustomDraw)
END_MESSAGE_MAP()

TEST(ModalDialog, ReflectedNotificationsReachTheControlObjectAndNotTheParent) {
  CReflectDialog dialog;
  Driver driver("Framework Reflection Dialog", [&](HWND window) {
    // Painting the sliders asks their custom drawing.
    EXPECT_TRUE(ui::WaitFor([&] {
      return dialog.m_slider.m_customDraws.load() > 0 && dialog.m_parentCustomDrawsOfPlainSlider.load() > 0;
    }));
    EXPECT_TRUE(ui::TypeText(GetDlgItem(window, IDC_TEST_COMBO_REFLECTED), "1200"));
    EXPECT_TRUE(ui::TypeText(GetDlgItem(window, IDC_TEST_COMBO_PLAIN), "300"));
    // The index is zero-based, so 2 is the third of the three items added in OnInitDialog.
    EXPECT_TRUE(ui::ChooseComboItem(GetDlgItem(window, IDC_TEST_COMBO_PLAIN), 2));
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_choices.load() == 1; }));
    EXPECT_EQ(2, dialog.m_chosen.load());
    Screenshot(window, "reflection_dialog");
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  // Typing can raise one update for each character, so the test asks for more than none instead of
  // an exact number.
  EXPECT_GT(dialog.m_combo.m_editUpdates.load(), 0);
  EXPECT_EQ(0, dialog.m_parentEditUpdatesOfOwnCombo.load());
  EXPECT_GT(dialog.m_parentEditUpdatesOfPlainCombo.load(), 0);  // no object: the parent's map
  EXPECT_EQ(0, dialog.m_parentCustomDrawsOfOwnSlider.load());
}

// ---- A reflected notification's result goes back to the control ----

constexpr UINT kMarker = WM_APP + 9;

// Tabs that refuse to change while locked, as the main window's page tabs do.
class CLockableTabs : public CWnd {
public:
  std::atomic<bool> m_locked{true};

protected:
  // The tab control reads this result before it switches: TRUE refuses the change and FALSE allows
  // it. That makes it a check that the value written here travels back to the control.
  void OnSelChanging(NMHDR*, LRESULT* result) { *result = m_locked ? TRUE : FALSE; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLockableTabs, CWnd)
  ON_NOTIFY_REFLECT(TCN_SELCHANGING, OnSelChanging)
END_MESSAGE_MAP()

class CTabDialog : public CDialog {
public:
  CTabDialog() : CDialog(IDD_TEST_TABS) {}
  CLockableTabs m_tabs;
  std::atomic<int> m_selectionChanges{0};
  std::atomic<int> m_markers{0};

protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_TABS, m_tabs); }
  BOOL OnInitDialog() override {
    // The base class has to run first, because the tabs are inserted through m_tabs, which is
    // attached to its control by DoDataExchange.
    CDialog::OnInitDialog();
    const char* names[] = {"Prescan", "Exposure control"};
    for (int i = 0; i < 2; ++i) {
      TCITEMA item = {};
      item.mask = TCIF_TEXT;
      // The structure's text pointer is not const because it also serves for reading text back.
      // Insertion only reads the string, so the literal is not written to.
      item.pszText = const_cast<char*>(names[i]);
      m_tabs.SendMessage(TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
    }
    return TRUE;
  }
  // The control sends this notification only after the selection has changed, so a refused click
  // leaves the count at zero.
  void OnSelChange(NMHDR*, LRESULT*) { ++m_selectionChanges; }
  // Posted after a click: when it arrives, the click has been handled.
  LRESULT OnMarker(WPARAM, LPARAM) {
    ++m_markers;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTabDialog, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_TEST_TABS, OnSelChange)
  ON_MESSAGE(kMarker, OnMarker)
END_MESSAGE_MAP()

TEST(ModalDialog, ReflectedNotificationsResultGoesBackToTheControl) {
  CTabDialog dialog;
  Driver driver("Framework Tab Dialog", [&](HWND window) {
    HWND tabs = GetDlgItem(window, IDC_TEST_TABS);
    RECT second = {};
    DWORD_PTR found = 0;
    // Both a timeout and a missing tab leave found at zero, so the one assertion below covers
    // them. The rectangle can be passed by pointer because both threads share one address space.
    SendMessageTimeoutA(tabs, TCM_GETITEMRECT, 1, LPARAM(&second), SMTO_NORMAL, 5000, &found);
    ASSERT_TRUE(found);
    // The argument is the running total of markers, not the number for this click. The counter is
    // never reset, so the first call waits for 1 and the second for 2.
    auto clickSecondAndSettle = [&](int markers) {
      ui::ClickAt(tabs, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
      PostMessageA(window, kMarker, 0, 0);
      EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_markers.load() == markers; }));
    };
    clickSecondAndSettle(1);  // locked: refused
    EXPECT_EQ(0, TabCtrl_GetCurSel(tabs));
    EXPECT_EQ(0, dialog.m_selectionChanges.load());
    dialog.m_tabs.m_locked = false;
    clickSecondAndSettle(2);
    EXPECT_EQ(1, TabCtrl_GetCurSel(tabs));
    EXPECT_EQ(1, dialog.m_selectionChanges.load());
    Screenshot(window, "tab_dialog");
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
}

// ---- A parentless dialog's command nobody handles reaches the application ----

TEST(ModalDialog, ParentlessDialogsUnhandledCommandReachesTheApplication) {
  ASSERT_EQ(nullptr, TestApp().m_pMainWnd);
  // The application object is shared by the tests, so the count is reset before this test expects
  // it to be exactly 1.
  TestApp().m_printSetupCount = 0;
  CDialog dialog(IDD_TEST_PLAIN);
  Driver driver("Framework Plain Dialog", [&](HWND window) {
    EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER));
    PostMessageA(window, WM_COMMAND, ID_TEST_PRINT_SETUP, 0);
    EXPECT_TRUE(ui::WaitFor([] { return TestApp().m_printSetupCount.load() == 1; }));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(1, TestApp().m_printSetupCount.load());
}

// ---- Modal dialogs on a worker thread, owned by the main window ----

// A dialog that counts the messages offered to its PreTranslateMessage: by
// message on its own thread, and those offered on any other thread.
class CCountingDialog : public CDialog {
public:
  using CDialog::CDialog;
  // An unguarded map, so only the window's own thread may touch it. Calls from other threads go to
  // the atomic counter below instead.
  std::map<UINT, int> m_preTranslated;
  std::atomic<int> m_foreignPreTranslates{0};

  BOOL PreTranslateMessage(MSG* msg) override {
    // Compares the calling thread with the one that created the window. A modal loop on a worker
    // that walked up into the main window's object would show up here as a foreign call.
    if (GetCurrentThreadId() != GetWindowThreadId()) {
      ++m_foreignPreTranslates;
    } else {
      ++m_preTranslated[msg->message];
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

class CTestMainWindow : public CCountingDialog {
public:
  CTestMainWindow() : CCountingDialog(IDD_TEST_MAIN) {}
};

// Carries the owner to the worker and the results back. The starter must keep it alive until the
// worker has finished, and may read the results only then.
struct WorkerDialogRun {
  CWnd* owner;
  int result = 0;
  BOOL ownerEnabledAfter = FALSE;
};

UINT RunWorkerDialog(LPVOID param) {
  WorkerDialogRun* run = static_cast<WorkerDialogRun*>(param);
  // The dialog is built on the worker's stack, so its window belongs to that thread and DoModal
  // runs its message loop there.
  CDialog dialog(IDD_TEST_WORKER, run->owner);
  run->result = dialog.DoModal();
  // Sampled as soon as DoModal returns, before the worker does anything else. This captures the
  // state that the dialog itself left the owner in, which another dialog ending later could
  // change.
  run->ownerEnabledAfter = ::IsWindowEnabled(run->owner->m_hWnd);
  return 0;
}

// The driver's part: the worker's dialog is up, owned by the main window,
// which is disabled meanwhile; then OK ends it.
void ConfirmWorkerDialog(HWND main, DWORD testThread, const char* screenshot) {
  ui::WindowQuery query;
  query.caption = "Framework Worker Dialog";
  // Caption and owner are both part of the query, so finding the window already proves that the
  // main window owns it.
  query.owner = main;
  HWND window = ui::WaitForTopWindow(query);
  ASSERT_NE(nullptr, window);
  EXPECT_NE(testThread, GetWindowThreadProcessId(window, nullptr));
  EXPECT_FALSE(IsWindowEnabled(main));
  if (screenshot) Screenshot(window, screenshot);
  EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
}

TEST(WorkerThreadDialog, EnabledOwnerIsEnabledAgainAfterTheRun) {
  CTestMainWindow main;
  ASSERT_TRUE(main.Create(IDD_TEST_MAIN));
  main.ShowWindow(SW_SHOW);
  MainWindowScope scope(&main);
  // The worker writes to this variable through a raw pointer, so it has to outlive the thread.
  // Join below comes before the results are read.
  WorkerDialogRun run = {&main};
  const DWORD testThread = GetCurrentThreadId();
  std::unique_ptr<CWinThread> worker = AfxBeginThread(RunWorkerDialog, &run);
  {
    Driver driver([&] { ConfirmWorkerDialog(main.m_hWnd, testThread, "worker_dialog"); }, {main.m_hWnd});
    // The worker disables and enables the main window by messages to this
    // thread: the join serves them.
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), worker->Join(20000));
  }
  EXPECT_EQ(IDOK, run.result);
  EXPECT_TRUE(run.ownerEnabledAfter);
  EXPECT_TRUE(main.IsWindowEnabled());
  EXPECT_EQ(0, main.m_foreignPreTranslates.load());  // the worker's loop asked only its own objects
}

// A modal progress dialog on the user-interface thread whose worker runs a
// second modal dialog with the main window as owner, as a set-up wait does
// during a scan.
class CWorkerProgressDialog : public CDialog {
public:
  explicit CWorkerProgressDialog(CWnd* main) : CDialog(IDD_TEST_PROGRESS, main), m_run{main} {}
  WorkerDialogRun m_run;

protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The worker does not close this dialog itself. It only sets a flag, and the timer looks at it
    // every 50 ms, so EndDialog is called on the thread that owns the window.
    SetTimer(1, 50);
    // Started from OnInitDialog, so the worker's dialog opens while this one is already being run
    // by DoModal and both have the main window as owner.
    m_worker = AfxBeginThread(&CWorkerProgressDialog::Work, this);
    return TRUE;
  }
  void OnTimer(UINT_PTR) {
    if (m_finished) EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()

private:
  static UINT Work(LPVOID param) {
    auto* self = static_cast<CWorkerProgressDialog*>(param);
    RunWorkerDialog(&self->m_run);
    // Set only after RunWorkerDialog has stored its results, so once the timer sees the flag,
    // m_run is complete and the test can read it after DoModal.
    self->m_finished = true;
    return 0;
  }
  std::atomic<bool> m_finished{false};
  std::unique_ptr<CWinThread> m_worker;
};

BEGIN_MESSAGE_MAP(CWorkerProgressDialog, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(WorkerThreadDialog, OwnerDisabledUnderAnotherModalDialogStaysDisabled) {
  CTestMainWindow main;
  ASSERT_TRUE(main.Create(IDD_TEST_MAIN));
  main.ShowWindow(SW_SHOW);
  MainWindowScope scope(&main);
  const DWORD testThread = GetCurrentThreadId();
  CWorkerProgressDialog progress(&main);
  Driver driver([&] { ConfirmWorkerDialog(main.m_hWnd, testThread, nullptr); }, {main.m_hWnd});
  EXPECT_EQ(IDOK, progress.DoModal());
  EXPECT_EQ(IDOK, progress.m_run.result);
  // The progress dialog was still up when the worker's dialog ended.
  EXPECT_FALSE(progress.m_run.ownerEnabledAfter);
  // Here the progress dialog has ended as well, so the main window must be usable again. The inner
  // dialog left it disabled, the outer one enables it.
  EXPECT_TRUE(main.IsWindowEnabled());
  EXPECT_EQ(0, main.m_foreignPreTranslates.load());
}

// ---- The pre-translation walk offers each message once to each object ----

constexpr UINT kCounted = WM_APP + 5;
// Posted last. Posted messages are taken from a thread's queue in order, so its arrival shows that
// the counted messages and keys before it have been handled.
constexpr UINT kSentinel = WM_APP + 6;
constexpr int kMessagesEach = 100;

class CCountingEdit : public CWnd {
public:
  std::map<UINT, int> m_preTranslated;
  std::map<UINT, int> m_received;
  std::atomic<bool> m_sentinel{false};

  BOOL PreTranslateMessage(MSG* msg) override {
    ++m_preTranslated[msg->message];
    // FALSE leaves the message untaken, so the walk goes on to the page and the windows above it.
    return FALSE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counts what is actually delivered to the window, as opposed to what was merely offered
    // above. Comparing the two shows a message that was lost or dispatched twice.
    ++m_received[message];
    if (message == kSentinel) m_sentinel = true;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class CCountingPage : public CCountingDialog {
public:
  CCountingEdit m_edit;

protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_PAGE_EDIT, m_edit); }
};

class CCountingHost : public CCountingDialog {
public:
  explicit CCountingHost(CWnd* parent) : CCountingDialog(IDD_TEST_HOST, parent) {}
  CCountingPage m_page;

protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The page becomes a child of the host, so it can be created only now that the host's own
    // window exists. This gives the chain of edit, page, host and main window that the test counts
    // along.
    m_page.Create(IDD_TEST_PAGE, this);
    m_page.SetWindowPos(nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
};

TEST(PreTranslation, EachQueuedMessageIsOfferedOnceAlongTheChainAndDeliveredOnce) {
  CTestMainWindow main;
  ASSERT_TRUE(main.Create(IDD_TEST_MAIN));
  main.ShowWindow(SW_SHOW);
  MainWindowScope scope(&main);
  CCountingHost host(&main);
  Driver driver(
      "Framework Host Dialog",
      [&](HWND window) {
        EXPECT_EQ(main.m_hWnd, GetWindow(window, GW_OWNER));
        // The edit is a child of the page and not of the host, and GetDlgItem looks only at direct
        // children.
        HWND edit = ui::FindControl(window, IDC_TEST_PAGE_EDIT);
        ASSERT_NE(nullptr, edit);
        for (int i = 0; i < kMessagesEach; ++i) {
          PostMessageA(edit, kCounted, WPARAM(i), 0);
          PostMessageA(edit, WM_KEYDOWN, 'A', 0x001E0001);
        }
        PostMessageA(edit, kSentinel, 0, 0);
        EXPECT_TRUE(ui::WaitFor([&] { return host.m_page.m_edit.m_sentinel.load(); }));
        Screenshot(window, "host_dialog_with_page");
        EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
      },
      {main.m_hWnd});
  EXPECT_EQ(IDCANCEL, host.DoModal());

  const CCountingEdit& edit = host.m_page.m_edit;
  // Uses find because the maps are const here and the index operator would insert an entry. A
  // message that was never counted reads as 0.
  auto count = [](const std::map<UINT, int>& counts, UINT message) {
    auto it = counts.find(message);
    return it == counts.end() ? 0 : it->second;
  };
  // A message nobody takes is offered to every object up to the main window
  // (the host's owner) and then delivered.
  EXPECT_EQ(kMessagesEach, count(edit.m_preTranslated, kCounted));
  EXPECT_EQ(kMessagesEach, count(host.m_page.m_preTranslated, kCounted));
  EXPECT_EQ(kMessagesEach, count(host.m_preTranslated, kCounted));
  EXPECT_EQ(kMessagesEach, count(main.m_preTranslated, kCounted));
  EXPECT_EQ(kMessagesEach, count(edit.m_received, kCounted));
  // A key is taken by the page's dialog processing, which delivers it once;
  // the windows above never see it.
  EXPECT_EQ(kMessagesEach, count(edit.m_preTranslated, WM_KEYDOWN));
  EXPECT_EQ(kMessagesEach, count(host.m_page.m_preTranslated, WM_KEYDOWN));
  EXPECT_EQ(0, count(host.m_preTranslated, WM_KEYDOWN));
  EXPECT_EQ(0, count(main.m_preTranslated, WM_KEYDOWN));
  EXPECT_EQ(kMessagesEach, count(edit.m_received, WM_KEYDOWN));
}

// ---- A modal window destroyed by its own handler ends the loop ----

class CSelfDestroyingDialog : public CDialog {
public:
  CSelfDestroyingDialog() : CDialog(IDD_TEST_PLAIN) {}

protected:
  LRESULT OnDestroyNow(WPARAM, LPARAM) {
    // Destroys the window from inside a handler that the modal loop is still dispatching.
    // EndDialog is never called, so no result is set and DoModal is expected to return -1.
    DestroyWindow();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// CTabDialog maps the same message number to a handler that only counts. Each class has its own
// message map, so the two uses do not meet.
BEGIN_MESSAGE_MAP(CSelfDestroyingDialog, CDialog)
  ON_MESSAGE(kMarker, OnDestroyNow)
END_MESSAGE_MAP()

TEST(ModalDialog, WindowDestroyedWithoutEndDialogEndsTheLoop) {
  CSelfDestroyingDialog dialog;
  Driver driver("Framework Plain Dialog", [&](HWND window) {
    // Posted, not sent, so the handler runs from the modal loop itself and the driver does not
    // wait on a window that is being destroyed.
    PostMessageA(window, kMarker, 0, 0);
  });
  EXPECT_EQ(-1, dialog.DoModal());
  EXPECT_EQ(nullptr, dialog.m_hWnd);
}

// ---- Modeless dialogs and templates in memory ----

TEST(ModelessDialog, EndDialogHidesItAndTheWindowStays) {
  CDialog owner;
  ASSERT_TRUE(owner.Create(IDD_TEST_MAIN));
  owner.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  owner.ShowWindow(SW_SHOW);
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_TEST_PLAIN, &owner));
  dialog.CenterWindow();  // on its owner
  CRect ownerRect, dialogRect;
  owner.GetWindowRect(&ownerRect);
  dialog.GetWindowRect(&dialogRect);
  // Halving an odd width or height drops half a pixel, so two centred rectangles can differ by
  // one.
  EXPECT_LE(std::abs(ownerRect.CenterPoint().x - dialogRect.CenterPoint().x), 1);
  EXPECT_LE(std::abs(ownerRect.CenterPoint().y - dialogRect.CenterPoint().y), 1);
  dialog.ShowWindow(SW_SHOW);
  EXPECT_FALSE(dialog.IsModal());
  // No modal loop is running that could end, so for this dialog the call only hides the window.
  // The object keeps its handle, which is why the second Create below is refused.
  dialog.EndDialog(IDOK);
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_FALSE(dialog.Create(IDD_TEST_PLAIN));  // one window per object
  EXPECT_FALSE(CDialog().Create(9999));         // no such template
}

// A dialog template built in memory: a caption and an OK button, at the
// given place.
std::vector<WORD> BuildOkTemplate(const wchar_t* caption, WORD x, WORD y) {
  std::vector<WORD> words;
  auto dword = [&](DWORD value) {
    // The low word goes first, as a 32-bit value lies in memory on Windows: 0x00010002 becomes
    // 0x0002 followed by 0x0001.
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
  };
  auto text = [&](const wchar_t* s) {
    for (; *s; ++s) words.push_back(WORD(*s));
    words.push_back(0);
  };
  // The style does not ask for a font, so the caption is followed directly by the items, with no
  // font size or name between them.
  dword(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dword(0);
  words.push_back(1);  // one control
  // Position and size are in dialog units, not pixels, so the size on the screen depends on the
  // dialog's font.
  words.insert(words.end(), {x, y, 120, 50});
  words.push_back(0);  // no menu
  words.push_back(0);  // the dialog class
  text(caption);
  // An even number of words is a multiple of 4 bytes. With the caption used below, 11 words of
  // header and 26 of text, counting its final zero, make 37, so one word of padding brings the
  // button to word 38, byte 76.
  if (words.size() % 2) words.push_back(0);  // items on 4-byte boundaries
  dword(BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  dword(0);
  // The button is 50 units wide at x 35 in a dialog of 120, which leaves 35 on either side. After
  // the identifier, 0xFFFF announces a class given by number instead of by name, and 0x0080 is the
  // button class.
  words.insert(words.end(), {35, 28, 50, 14, IDOK, 0xFFFF, 0x0080});
  text(L"OK");
  words.push_back(0);  // no creation data
  return words;
}

TEST(ModalDialog, TemplateInMemoryWithoutPositionRunsCentredOnItsOwner) {
  CTestMainWindow main;
  ASSERT_TRUE(main.Create(IDD_TEST_MAIN));
  main.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  struct Case {
    WORD x, y;
    bool centred;
  };
  // A position of 0, 0 counts as none given, so the dialog is centred on its owner. With 10, 10
  // the template's own place is kept, and the centres must not match.
  for (const Case& c : {Case{0, 0, true}, Case{10, 10, false}}) {
    std::vector<WORD> dialogTemplate = BuildOkTemplate(L"Framework Memory Template", c.x, c.y);
    CDialog dialog;
    // The buffer is declared before the dialog and so outlives it, which keeps the template
    // pointer valid until DoModal has finished.
    ASSERT_TRUE(dialog.InitModalIndirect(reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), &main));
    CRect ownerRect, dialogRect;
    main.GetWindowRect(&ownerRect);
    Driver driver(
        "Framework Memory Template",
        [&](HWND window) {
          // Written on the driver's thread before the click that closes the dialog and read after
          // DoModal has returned, so the two threads do not use it at the same time.
          GetWindowRect(window, &dialogRect);
          EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
        },
        {main.m_hWnd});
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    const bool centred = std::abs(ownerRect.CenterPoint().x - dialogRect.CenterPoint().x) <= 1 &&
                         std::abs(ownerRect.CenterPoint().y - dialogRect.CenterPoint().y) <= 1;
    // The x value is added to a failure message to tell which of the two cases it came from.
    EXPECT_EQ(c.centred, centred) << c.x;
  }
}

}  // namespace
