// Message maps, window objects and command routing, on windows of the test
// thread (messages sent on one thread are handled at once, so no driver).
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks how window objects receive messages: map lookup from derived to base class, creation and
// destruction, subclassing, notifications to a parent, owner drawing and colour requests, and
// command routing between dialogs and the application. Small window classes record in members what
// reached their handlers; the tests send real Win32 messages and read those records. Where sender
// and window share a thread, SendMessage returns only after the handler ran, so a result can be
// read on the next line. The last tests cross threads: a worker sends kAppMessage to a window
// whose thread is waiting, which completes only if that wait serves sent messages.
constexpr UINT kAppMessage = WM_APP + 1;

class CBaseWindow : public CWnd {
public:
  // Only grows, so a test clears it before each message whose handling it wants to see alone.
  std::vector<std::string> m_log;
  int m_creates = 0;
  int m_postNcDestroys = 0;

protected:
  int OnCreate(LPCREATESTRUCTA cs) {
    ++m_creates;
    // The base's result has to be passed on: -1 as the answer to WM_CREATE would make the creation
    // fail, as CRefusingWindow shows.
    return CWnd::OnCreate(cs);
  }
  void OnBaseHundred() { m_log.push_back("base 100"); }
  // One handler serves ids 200 to 209, so the id goes into the text: command 205 logs "range 205".
  void OnRange(UINT id) { m_log.push_back("range " + std::to_string(id)); }
  // The answer depends on wParam, which proves both directions at once, parameter in and result
  // out: 5 gives 47 and 3 gives 45.
  LRESULT OnAppMessage(WPARAM wParam, LPARAM) { return LRESULT(42 + wParam); }
  // Counts the last callback of a window's life. The tests keep these objects on the stack, so an
  // override here must not delete the object.
  void PostNcDestroy() override { ++m_postNcDestroys; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWindow, CWnd)
  ON_WM_CREATE()
  ON_COMMAND(100, OnBaseHundred)
  ON_COMMAND_RANGE(200, 209, OnRange)
  ON_MESSAGE(kAppMessage, OnAppMessage)
END_MESSAGE_MAP()

class CDerivedWindow : public CBaseWindow {
public:
  // Read by the update handler of command 102 at the time of the command, so changing it takes
  // effect on the next message without any call to the window.
  BOOL m_enable102 = FALSE;

protected:
  void OnDerivedHundred() { m_log.push_back("derived 100"); }
  void OnDerivedOnly() { m_log.push_back("derived 101"); }
  void OnHundredTwo() { m_log.push_back("derived 102"); }
  void OnUpdateHundredTwo(CCmdUI* state) { state->Enable(m_enable102); }
  DECLARE_MESSAGE_MAP()
};

// The second name links the maps. Command 100 is found here and goes no further, while 205 has no
// entry here and is looked up in the base's map. Naming CWnd instead would cut off the base's
// commands and its WM_CREATE handler.
BEGIN_MESSAGE_MAP(CDerivedWindow, CBaseWindow)
  ON_COMMAND(100, OnDerivedHundred)
  ON_COMMAND(101, OnDerivedOnly)
  ON_COMMAND(102, OnHundredTwo)
  ON_UPDATE_COMMAND_UI(102, OnUpdateHundredTwo)
END_MESSAGE_MAP()

BOOL CreateTopLevel(CWnd& window, const char* caption) {
  // The null class name selects the framework's own window class, which a later test relies on
  // when it searches by that class. WS_VISIBLE is not set, so the window stays hidden until a test
  // shows it.
  return window.CreateEx(0, nullptr, caption, WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr);
}

TEST(MessageMap, DerivedEntriesComeBeforeTheBaseMap) {
  CDerivedWindow window;
  ASSERT_TRUE(CreateTopLevel(window, "Framework Map Chain"));
  EXPECT_EQ(1, window.m_creates);  // WM_CREATE reached the object

  struct Case {
    WPARAM command;
    LPARAM control;
    const char* logged;  // nullptr: nothing handled
  };
  // A button of id 102 (a system control with an object): its click is a
  // command from a control.
  CWnd buttonObject;
  // The button's id equals the command that has an update handler, so the table can send the same
  // command 102 with and without a control handle and compare the outcomes.
  ASSERT_TRUE(buttonObject.Create("BUTTON", "102", WS_CHILD, CRect(0, 0, 50, 20), &window, 102));
  HWND button = buttonObject.m_hWnd;
  EXPECT_EQ(&buttonObject, CWnd::FromHandle(button));
  const Case cases[] = {
      {100, 0, "derived 100"},            // the derived entry hides the base's
      {101, 0, "derived 101"},
      {205, 0, "range 205"},              // an id range of the base map
      {209, 0, "range 209"},
      {210, 0, nullptr},                  // just outside the range
      {102, 0, nullptr},                  // without a control: dropped while disabled
      {102, LPARAM(button), "derived 102"},  // from the button: not asked, not dropped
  };
  for (const Case& c : cases) {
    window.m_log.clear();
    ::SendMessageA(window.m_hWnd, WM_COMMAND, c.command, c.control);
    if (c.logged) {
      // The whole log is compared, not just searched: if command 100 ran the derived and then the
      // base handler, the second entry would fail the test.
      EXPECT_EQ(std::vector<std::string>{c.logged}, window.m_log) << c.command;
    } else {
      EXPECT_TRUE(window.m_log.empty()) << c.command;
    }
  }
  // Command 102 without a control was dropped in the table; only this flag changes, so the update
  // handler alone accounts for the different outcome.
  window.m_enable102 = TRUE;
  window.m_log.clear();
  ::SendMessageA(window.m_hWnd, WM_COMMAND, 102, 0);
  EXPECT_EQ(std::vector<std::string>{"derived 102"}, window.m_log);

  EXPECT_EQ(47, ::SendMessageA(window.m_hWnd, kAppMessage, 5, 0));  // ON_MESSAGE result
  window.DestroyWindow();
  // Destroying the window has to clear the handle in the object, which lives on until the end of
  // the test.
  EXPECT_EQ(nullptr, window.m_hWnd);
  EXPECT_EQ(1, window.m_postNcDestroys);
}

class CRefusingWindow : public CWnd {
protected:
  // -1 from WM_CREATE makes Windows destroy the window and report the creation as failed, so
  // CreateEx has to return FALSE and leave no handle behind.
  int OnCreate(LPCREATESTRUCTA) { return -1; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRefusingWindow, CWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(MessageMap, WindowRefusedInCreateLeavesNoObject) {
  CRefusingWindow window;
  EXPECT_FALSE(CreateTopLevel(window, "Framework Refused"));
  EXPECT_EQ(nullptr, window.m_hWnd);
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Framework Refused"));
}

UINT LookUpFromAnotherThread(LPVOID param) {
  // The pointer leads to a variable in the test's own frame, so the test must join this thread
  // before that variable goes out of scope. The return value becomes the thread's exit code.
  HWND window = *static_cast<HWND*>(param);
  return CWnd::FromHandle(window) != nullptr ? 1 : 0;
}

TEST(MessageMap, NamedWindowIsFoundByCaptionAndItsObjectFromAnyThread) {
  CDerivedWindow window;
  ASSERT_TRUE(CreateTopLevel(window, "Framework Find Me"));
  EXPECT_EQ(window.m_hWnd, ::FindWindowA(nullptr, "Framework Find Me"));
  EXPECT_EQ(window.m_hWnd, ::FindWindowA(AfxFrameworkWindowClass(), "Framework Find Me"));
  EXPECT_EQ(&window, CWnd::FromHandle(window.m_hWnd));

  // Kept apart because m_hWnd is null after DestroyWindow, while the lookup for the old handle is
  // still to be checked.
  HWND handle = window.m_hWnd;
  std::unique_ptr<CWinThread> thread = AfxBeginThread(LookUpFromAnotherThread, &handle);
  // The exit code holds the procedure's answer only once the thread has ended, hence the join
  // first. ASSERT stops the test here if that takes more than five seconds.
  ASSERT_EQ(DWORD(WAIT_OBJECT_0), thread->Join(5000));
  DWORD found = 0;
  thread->GetExitCode(found);
  EXPECT_EQ(1u, found);

  // The framework's class: double clicks, arrow cursor, no background brush.
  WNDCLASSA wc = {};
  ASSERT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), AfxFrameworkWindowClass(), &wc));
  EXPECT_TRUE(wc.style & CS_DBLCLKS);
  EXPECT_EQ(nullptr, wc.hbrBackground);
  EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)), wc.hCursor);

  window.DestroyWindow();
  // The entry must go with the window. Windows reuses handle values, so a stale entry could later
  // link a foreign window to a dead object.
  EXPECT_EQ(nullptr, CWnd::FromHandle(handle));
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Framework Find Me"));
}

// A static that keeps the texts set on it to itself, as a skinned caption does.
class CTextKeepingStatic : public CWnd {
public:
  std::string m_kept;
  HWND m_seenBeforeSubclass = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETTEXT) {
      // The text is copied, as the sender's pointer is good only while the message is being
      // handled. Returning without the base call keeps the text from the static's own procedure,
      // so the window's stored text does not change.
      m_kept = reinterpret_cast<const char*>(lParam);
      return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

protected:
  // Runs with m_hWnd already set, so a derived class can look at the existing window at this
  // point; the test compares the handle seen here with the label's.
  void PreSubclassWindow() override { m_seenBeforeSubclass = m_hWnd; }
};

TEST(MessageMap, SubclassedControlTakesItsMessagesUntilDetached) {
  CDerivedWindow parent;
  ASSERT_TRUE(CreateTopLevel(parent, "Framework Subclass Host"));
  // Made with the plain API, so no object belongs to it yet, like a control from a dialog
  // template. For a child window the menu argument is its id, here 77, by which SubclassDlgItem
  // finds it.
  HWND label = ::CreateWindowExA(0, "STATIC", "template text", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                                 parent.m_hWnd, reinterpret_cast<HMENU>(77), nullptr, nullptr);
  ASSERT_NE(nullptr, label);

  CTextKeepingStatic caption;
  ASSERT_TRUE(caption.SubclassDlgItem(77, &parent));
  EXPECT_EQ(label, caption.m_seenBeforeSubclass);
  EXPECT_EQ(&caption, CWnd::FromHandle(label));
  CTextKeepingStatic second;
  EXPECT_FALSE(second.SubclassWindow(label));  // one object per window

  ::SetWindowTextA(label, "hint");
  EXPECT_EQ("hint", caption.m_kept);
  // Only WM_SETTEXT is intercepted. Reading the text still reaches the static's procedure, which
  // gives the text from creation although m_kept holds "hint".
  EXPECT_EQ("template text", caption.GetWindowText().Str());  // the window's own text stays

  // Detaching parts object and window without destroying the window: the handle is returned and
  // stays usable, and the child goes away with its parent.
  EXPECT_EQ(label, caption.Detach());
  EXPECT_EQ(nullptr, CWnd::FromHandle(label));
  ::SetWindowTextA(label, "after");
  EXPECT_EQ("hint", caption.m_kept);
  char text[32] = "";
  ::GetWindowTextA(label, text, sizeof text);
  EXPECT_STREQ("after", text);  // the static's own procedure is back
}

// ---- Notification records of the custom controls ----

// The record custom controls send: the standard header, then one
// pointer-sized data field; wParam carries the control's window handle.
struct ControlNotifyRecord {
  // Must stay the first member: the parent's handler receives a pointer to this header and casts
  // it back to the whole record.
  NMHDR header;
  void* data;
};

class CNotifyingControl : public CWnd {
public:
  LRESULT Notify(UINT code, void* data) {
    // The record can live on the stack because SendMessage returns only after the parent handled
    // it; a posted message would carry a pointer to a dead frame. The return value is what the
    // handler stored in its result.
    ControlNotifyRecord record = {{m_hWnd, UINT_PTR(GetDlgCtrlID()), code}, data};
    return ::SendMessageA(::GetParent(m_hWnd), WM_NOTIFY, reinterpret_cast<WPARAM>(m_hWnd),
                          reinterpret_cast<LPARAM>(&record));
  }
};

class CNotifiedWindow : public CWnd {
public:
  void* m_pulledData = nullptr;
  UINT m_releasedId = 0;

protected:
  void OnPulled(NMHDR* header, LRESULT* result) {
    m_pulledData = reinterpret_cast<ControlNotifyRecord*>(header)->data;
    *result = 7;
  }
  // Leaves the result alone, and the test expects 0 from the send, so the result has to be preset
  // to 0 before a handler is called.
  void OnReleased(UINT id, NMHDR*, LRESULT*) { m_releasedId = id; }
  DECLARE_MESSAGE_MAP()
};

// The notification code comes first, then the control id. Both entries accept id 500, so the code
// decides: 1025 goes to OnPulled and 1026 to OnReleased.
BEGIN_MESSAGE_MAP(CNotifiedWindow, CWnd)
  ON_NOTIFY(1025, 500, OnPulled)
  ON_NOTIFY_RANGE(1026, 500, 509, OnReleased)
END_MESSAGE_MAP()

TEST(MessageMap, NotificationRecordsReachTheParentsHandlers) {
  CNotifiedWindow parent;
  ASSERT_TRUE(CreateTopLevel(parent, "Framework Notified"));
  CNotifyingControl control;
  ASSERT_TRUE(control.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 40, 20), &parent, 500));
  // Its address is what counts: the test checks that the same pointer arrives, not the number.
  int marker = 2;
  EXPECT_EQ(7, control.Notify(1025, &marker));
  EXPECT_EQ(&marker, parent.m_pulledData);
  EXPECT_EQ(0, control.Notify(1026, nullptr));
  EXPECT_EQ(500u, parent.m_releasedId);
}

// ---- Owner drawing and control colours offered to the control first ----

class CDrawnButton : public CWnd {
public:
  int m_draws = 0;
  // A stock brush belongs to the system, so nobody has to delete it.
  HBRUSH m_brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

protected:
  void DrawItem(LPDRAWITEMSTRUCT item) {
    ++m_draws;
    FillRect(item->hDC, &item->rcItem, m_brush);
  }
  DECLARE_MESSAGE_MAP()
};

// The reflect entry lets the control's own object handle a drawing request that Windows sends to
// the parent.
BEGIN_MESSAGE_MAP(CDrawnButton, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class CColouredLabel : public CWnd {
public:
  int m_asked = 0;

protected:
  HBRUSH CtlColor(HDC, UINT) {
    ++m_asked;
    return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColouredLabel, CWnd)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CDrawingHost : public CWnd {
public:
  std::vector<int> m_drawnFor;
  std::vector<int> m_colouredFor;

protected:
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    m_drawnFor.push_back(id);
    FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind) {
    m_colouredFor.push_back(::GetDlgCtrlID(control));
    // The id is noted before the default handling, whose brush is the answer for controls that
    // have no colours of their own.
    return CWnd::OnCtlColor(dc, control, kind);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDrawingHost, CWnd)
  ON_WM_DRAWITEM()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(MessageMap, OwnerDrawingAndColoursGoToTheControlsObjectFirst) {
  CDrawingHost host;
  ASSERT_TRUE(CreateTopLevel(host, "Framework Drawing Host"));
  CDrawnButton ownButton;
  ASSERT_TRUE(ownButton.Create("BUTTON", "", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 40, 20), &host, 11));
  // The second of each pair is made without an object, so nothing can take its request first and
  // the host has to be asked: 11 and 13 have objects, 12 and 14 have none.
  HWND plainButton = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 50, 0, 40, 20,
                                       host.m_hWnd, reinterpret_cast<HMENU>(12), nullptr, nullptr);
  CColouredLabel ownLabel;
  ASSERT_TRUE(ownLabel.Create("STATIC", "own", WS_VISIBLE, CRect(0, 30, 40, 50), &host, 13));
  HWND plainLabel = ::CreateWindowExA(0, "STATIC", "plain", WS_CHILD | WS_VISIBLE, 50, 30, 40, 20, host.m_hWnd,
                                      reinterpret_cast<HMENU>(14), nullptr, nullptr);
  ASSERT_TRUE(plainButton && plainLabel);
  host.ShowWindow(SW_SHOW);
  // Drawing and colour requests come only with painting. RDW_UPDATENOW paints before the call
  // returns and RDW_ALLCHILDREN includes the controls, so the records are filled when the checks
  // run.
  host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

  // Only more than zero is asked for, since showing and redrawing may each paint the control.
  EXPECT_GT(ownButton.m_draws, 0);
  EXPECT_GT(ownLabel.m_asked, 0);
  auto asked = [](const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  EXPECT_FALSE(asked(host.m_drawnFor, 11));
  EXPECT_TRUE(asked(host.m_drawnFor, 12));
  EXPECT_FALSE(asked(host.m_colouredFor, 13));
  EXPECT_TRUE(asked(host.m_colouredFor, 14));
}

// ---- Routing of commands that dialogs do not handle ----

class CRoutingOwner : public CDialog {
public:
  CRoutingOwner() : CDialog(IDD_TEST_MAIN) {}
  int m_ownerCommands = 0;
  CWnd* m_forwardTo = nullptr;  // offers every command to this window first

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
    // The other window goes first and ends the search if it takes the command. When that window is
    // a popup which itself passes commands to its owner, the request comes back here, so the
    // framework has to break the circle.
    if (m_forwardTo && m_forwardTo->OnCmdMsg(id, code, extra, info)) return TRUE;
    return CDialog::OnCmdMsg(id, code, extra, info);
  }

protected:
  void OnOwnerCommand() { ++m_ownerCommands; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRoutingOwner, CDialog)
  ON_COMMAND(ID_TEST_OWNER_COMMAND, OnOwnerCommand)
END_MESSAGE_MAP()

TEST(CommandRouting, PopupCommandsGoToTheOwnerThenTheApplication) {
  CRoutingOwner owner;
  ASSERT_TRUE(owner.Create(IDD_TEST_MAIN));
  CDialog popup(IDD_TEST_PLAIN, &owner);
  ASSERT_TRUE(popup.Create(IDD_TEST_PLAIN, &owner));
  // The routing under test follows ownership, so the popup must really be an owned window and not
  // a child.
  ASSERT_EQ(owner.m_hWnd, ::GetWindow(popup.m_hWnd, GW_OWNER));
  // The owner offers what it gets to the popup, as a main window offers
  // commands to its popup index window: nothing may loop.
  owner.m_forwardTo = &popup;

  struct Case {
    UINT command;
    int ownerCommands;
    int printSetups;
  };
  const Case cases[] = {
      {ID_TEST_OWNER_COMMAND, 1, 0},      // the owner's map takes it
      {ID_TEST_PRINT_SETUP, 0, 1},        // neither window: the application
      {ID_TEST_UNHANDLED_COMMAND, 0, 0},  // nobody, and once only
  };
  for (const Case& c : cases) {
    // Both counters start from zero for each command, so a command that is delivered twice shows
    // as 2 and fails.
    owner.m_ownerCommands = 0;
    TestApp().m_printSetupCount = 0;
    ::SendMessageA(popup.m_hWnd, WM_COMMAND, c.command, 0);
    EXPECT_EQ(c.ownerCommands, owner.m_ownerCommands) << c.command;
    EXPECT_EQ(c.printSetups, TestApp().m_printSetupCount.load()) << c.command;
  }

  // A child page's commands do not go to its parent's map.
  owner.m_forwardTo = nullptr;
  CDialog page;
  ASSERT_TRUE(page.Create(IDD_TEST_PAGE, &owner));
  owner.m_ownerCommands = 0;
  ::SendMessageA(page.m_hWnd, WM_COMMAND, ID_TEST_OWNER_COMMAND, 0);
  EXPECT_EQ(0, owner.m_ownerCommands);
}

// ---- Waiting for a thread that sends to the waiting thread ----

struct SendingWorker {
  // Shared by two threads: the worker writes the answer, and the test reads it only after a wait
  // has shown that the worker ended.
  HWND target;
  LRESULT answer = 0;
};

UINT SendToTarget(LPVOID param) {
  SendingWorker* worker = static_cast<SendingWorker*>(param);
  // Blocks until the window's thread handles the message. With wParam 3 the handler answers 42 + 3
  // = 45.
  worker->answer = ::SendMessageA(worker->target, kAppMessage, 3, 0);
  return 0;
}

TEST(ServingWait, JoiningAThreadThatSendsToUsCompletes) {
  CDerivedWindow window;
  ASSERT_TRUE(CreateTopLevel(window, "Framework Join Target"));
  SendingWorker worker = {window.m_hWnd};
  std::unique_ptr<CWinThread> thread = AfxBeginThread(SendToTarget, &worker, THREAD_PRIORITY_NORMAL, 0,
                                                      CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  thread->ResumeThread();
  // A plain wait does not serve the sent message: the worker stays blocked.
  EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread->GetHandle(), 300));
  // Serving sent messages during the wait lets the window answer, which frees the worker to end
  // and so signals the handle being waited on.
  EXPECT_EQ(DWORD(WAIT_OBJECT_0), AfxWaitServingSentMessages(thread->GetHandle(), 5000));
  EXPECT_EQ(45, worker.answer);

  // The thread owner's join serves them too.
  worker.answer = 0;
  thread = AfxBeginThread(SendToTarget, &worker);
  EXPECT_EQ(DWORD(WAIT_OBJECT_0), thread->Join(5000));
  EXPECT_EQ(45, worker.answer);
  worker.answer = 0;
  thread = AfxBeginThread(SendToTarget, &worker);
  // Dropping the object has to wait for the worker too, and serve its message meanwhile; otherwise
  // the answer would still be 0 on the next line.
  thread.reset();  // the destructor's join
  EXPECT_EQ(45, worker.answer);
}

TEST(ServingWait, TimeOutHoldsWhileNothingEnds) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD start = GetTickCount();
  EXPECT_EQ(DWORD(WAIT_TIMEOUT), AfxWaitServingSentMessages(never, 100));
  // The unsigned difference stays right even if the tick count wraps around in between. The limit
  // is 90 and not 100 because the tick count advances in coarse steps.
  EXPECT_GE(GetTickCount() - start, 90u);
  CloseHandle(never);
}

}  // namespace
