// Control wrappers: bitmap buttons by state (read back from the screen),
// the common controls' values, lists, tabs, popup menus, tooltips and
// window regions. Round trips run on a modeless dialog of the test thread;
// what a user does runs in a modal loop worked by a driver thread.
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Marker message that Settle posts and OnSettled counts. The WM_APP range is left to applications,
// so it cannot clash with a system message.
constexpr UINT kSettled = WM_APP + 20;

// The two colours of each test bitmap (TestBitmaps.rc), as the screen shows them.
struct TwoTone {
  // Colour of the columns 0 to 15; right covers 16 to 31.
  uint32_t left;
  uint32_t right;
};
// The eight colours of the four states all differ, so a button that shows another state's bitmap
// is wrong at all 512 pixels.
constexpr TwoTone kUpColours = {0xFF0000, 0xFFFFFF};
constexpr TwoTone kDownColours = {0x00FF00, 0x000000};
constexpr TwoTone kFocusColours = {0x0000FF, 0xFFFF00};
constexpr TwoTone kDisabledColours = {0x808080, 0x404040};

// A tooltip that counts the messages relayed to it.
class CCountingToolTip : public CToolTipCtrl {
public:
  // Atomic because the dialog's thread counts while the driver thread reads.
  std::atomic<int> m_relayed{0};

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == TTM_RELAYEVENT) ++m_relayed;
    return CToolTipCtrl::WindowProc(message, wParam, lParam);
  }
};

// The dialog that the control tests share. OnInitDialog fills the controls, and the handlers
// record what reaches the parent. The driver thread may read the atomic members while the dialog
// runs; the two CString members have no such protection and are read after DoModal has returned.
class CControlsDialog : public CDialog {
public:
  CControlsDialog() : CDialog(IDD_TEST_CONTROLS) {}

  CBitmapButton m_up, m_down, m_focus, m_disabled;
  CBitmap m_pictureBitmap;  // outlives the static that shows it
  CStatic m_picture;
  CSliderCtrl m_slider;
  CSpinButtonCtrl m_spin;
  CEdit m_spinEdit;
  CProgressCtrl m_progress;
  CTabCtrl m_tabs;  // each tab's text colour in its lParam
  CButton m_check;
  CComboBox m_combo;
  CListBox m_list;
  CEdit m_edit;
  CCountingToolTip m_toolTip;

  // What the user did, recorded on the dialog's thread.
  std::atomic<int> m_settled{0};
  // Sum of the proposed steps, so a click up and a click down would cancel out.
  std::atomic<int> m_spinDelta{0};
  std::atomic<int> m_comboChoices{0};
  std::atomic<int> m_listChoices{0};
  std::atomic<int> m_menuRuns{0};
  // Starts at a value that is neither a command of the menu nor 0, because 0 is a real result: the
  // menu was dismissed.
  std::atomic<UINT> m_menuResult{~0u};
  std::atomic<UINT> m_insertedState{0};
  CString m_chosenComboText;
  CString m_chosenListText;
  std::atomic<bool> m_menuFromResource{false};

protected:
  // Attaches each wrapper to its control. Until this has run, the wrappers have no window to work
  // on.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_TEST_BITMAP_UP, m_up);
    DDX_Control(dx, IDC_TEST_BITMAP_DOWN, m_down);
    DDX_Control(dx, IDC_TEST_BITMAP_FOCUS, m_focus);
    DDX_Control(dx, IDC_TEST_BITMAP_DISABLED, m_disabled);
    DDX_Control(dx, IDC_TEST_PICTURE, m_picture);
    DDX_Control(dx, IDC_TEST_SLIDER, m_slider);
    DDX_Control(dx, IDC_TEST_SPIN, m_spin);
    DDX_Control(dx, IDC_TEST_SPIN_EDIT, m_spinEdit);
    DDX_Control(dx, IDC_TEST_PROGRESS, m_progress);
    DDX_Control(dx, IDC_TEST_TABS, m_tabs);
    DDX_Control(dx, IDC_TEST_CHECK, m_check);
    DDX_Control(dx, IDC_TEST_CB_INDEX, m_combo);
    DDX_Control(dx, IDC_TEST_LIST, m_list);
    DDX_Control(dx, IDC_TEST_EDIT, m_edit);
  }

  BOOL OnInitDialog() override {
    // Has to come first, because the base class runs the exchange that attaches the wrappers used
    // below.
    CDialog::OnInitDialog();
    CBitmapButton* buttons[] = {&m_up, &m_down, &m_focus, &m_disabled};
    for (CBitmapButton* button : buttons) {
      // Each button gets all four bitmaps, so what it shows depends on its state alone.
      button->LoadBitmaps(IDB_TEST_UP, IDB_TEST_DOWN, IDB_TEST_FOCUS, IDB_TEST_DISABLED);
      // Gives the button the 32 by 16 pixels that ExpectTwoTone demands.
      button->SizeToContent();
    }
    m_pictureBitmap.LoadBitmap(IDB_TEST_FOCUS);
    m_picture.SetBitmap(m_pictureBitmap);
    m_slider.SetRange(0, 100, TRUE);
    m_slider.SetTicFreq(10);
    m_slider.SetPos(30);
    // As the print preview's copies: the up arrow counts down from 99 to 1.
    m_spin.SetBuddy(m_spinEdit);
    m_spin.SetRange(99, 1);
    m_spin.SetPos32(5);
    m_progress.SetRange32(0, 200);
    m_progress.SetPos(50);
    m_tabs.InsertItem(0, "Prescan", RGB(0, 0, 0));
    m_tabs.InsertItem(1, "Exposure control", RGB(128, 128, 128));
    for (const char* item : {"300", "600", "1200"}) m_combo.AddString(item);
    for (const char* item : {"Low", "Medium", "High"}) m_list.AddString(item);
    m_toolTip.Create(this);
    m_toolTip.AddTool(m_edit, "Reduce grain");
    // The delay is in milliseconds, so the tip is due almost at once when the mouse rests on the
    // edit.
    m_toolTip.SetDelayTime(TTDT_INITIAL, 1);
    m_toolTip.Activate(TRUE);
    return TRUE;
  }

  // A tooltip learns of the mouse through relayed messages. This method sees messages taken from
  // the queue before they are dispatched, so a mouse message has to be posted, not sent, to pass
  // through here.
  BOOL PreTranslateMessage(MSG* msg) override {
    m_toolTip.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
  }

  LRESULT OnSettled(WPARAM, LPARAM) {
    ++m_settled;
    return 0;
  }
  // The notification arrives before the position changes. iDelta is the proposed step, and the
  // zero result lets the control take it; a nonzero one would refuse it.
  void OnSpinDelta(NMHDR* header, LRESULT* result) {
    m_spinDelta += reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    *result = 0;
  }
  void OnComboChosen() {
    // The text is stored before the counter rises, so a thread that sees the new count knows the
    // choice is fully recorded.
    m_chosenComboText = m_combo.GetLBText(m_combo.GetCurSel());
    ++m_comboChoices;
  }
  void OnListChosen() {
    m_chosenListText = m_list.GetText(m_list.GetCurSel());
    ++m_listChoices;
  }

  // The "Master Setup" menu: a popup of the menu resource with the stored
  // settings inserted after a separator, the current one checked.
  void OnMenuButton() {
    // Owns the loaded menu and with it the popup, so it has to stay in scope until TrackPopupMenu
    // has returned.
    CMenu menu;
    if (!menu.LoadMenu(IDR_TEST_MENU)) return;
    CMenu* popup = menu.GetSubMenu(0);
    // Checked before the inserts, which raise the count from 4 to 7.
    m_menuFromResource = popup && popup->GetMenuItemCount() == 4 &&
                         popup->GetMenuString(0, MF_BYPOSITION) == "Reset";
    // Positions 1, 2 and 3, filled in this order, put the separator and both settings right behind
    // "Reset" and push the resource's other items down by three.
    popup->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
    popup->InsertMenu(2, MF_BYPOSITION | MF_STRING, ID_TEST_MENU_SETTING, "Slides");
    popup->InsertMenu(3, MF_BYPOSITION | MF_STRING | MF_CHECKED, ID_TEST_MENU_SETTING + 1, "Negatives");
    // Looked up by command, so the answer does not depend on where the item ended up.
    m_insertedState = popup->GetMenuState(ID_TEST_MENU_SETTING + 1, MF_BYCOMMAND);
    CRect button;
    ::GetWindowRect(GetDlgItemHandle(IDC_TEST_MENU_BUTTON), &button);
    // Raised before the menu opens, because the next call does not return until the menu has
    // closed.
    ++m_menuRuns;
    // With TPM_RETURNCMD the chosen command is the return value, or 0 if the menu is dismissed.
    // The menu opens at the button's lower left corner, in screen coordinates.
    m_menuResult = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, button.left, button.bottom, this);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
  ON_MESSAGE(kSettled, OnSettled)
  ON_NOTIFY(UDN_DELTAPOS, IDC_TEST_SPIN, OnSpinDelta)
  ON_CBN_SELCHANGE(IDC_TEST_CB_INDEX, OnComboChosen)
  ON_LBN_SELCHANGE(IDC_TEST_LIST, OnListChosen)
  ON_BN_CLICKED(IDC_TEST_MENU_BUTTON, OnMenuButton)
END_MESSAGE_MAP()

// Posts a marker behind what the driver posted and waits until the dialog
// has handled it, so everything posted before has been handled too.
void Settle(HWND dialog, CControlsDialog& object) {
  // Has to be read before the marker is posted. Read afterwards, the count might already include
  // the marker, and the wait would run into its timeout.
  const int before = object.m_settled.load();
  PostMessageA(dialog, kSettled, 0, 0);
  EXPECT_TRUE(ui::WaitFor([&] { return object.m_settled.load() > before; }));
}

// Compares each pixel of a captured button with the two halves of its bitmap. A failed ASSERT
// leaves only this helper, so the caller goes on with the next state.
void ExpectTwoTone(const ui::Picture& picture, TwoTone colours, const char* state) {
  // The size is settled first, since the loops below address 32 by 16 pixels whatever was
  // captured.
  ASSERT_EQ(32, picture.width) << state;
  ASSERT_EQ(16, picture.height) << state;
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    // Mismatches are counted, so a wrong bitmap gives one message and not one for each pixel.
    for (int x = 0; x < 32; ++x) wrong += picture.At(x, y) != (x < 16 ? colours.left : colours.right);
  }
  EXPECT_EQ(0, wrong) << state << ": pixels that differ from its bitmap";
}

TEST(BitmapButton, EachStateShowsItsOwnBitmapOnTheScreen) {
  CControlsDialog dialog;
  Driver driver("Framework Controls Dialog", [&](HWND window) {
    HWND down = GetDlgItem(window, IDC_TEST_BITMAP_DOWN);
    HWND focus = GetDlgItem(window, IDC_TEST_BITMAP_FOCUS);
    // With TRUE as the last argument, wParam is the handle of the control to focus. The dialog
    // moves the focus on its own thread, which the driver's thread could not do with a plain
    // SetFocus.
    PostMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
    EXPECT_TRUE(ui::WaitFor([&] { return ui::FocusOf(window) == focus; }));
    DWORD_PTR ignored = 0;
    // Gives the pressed look without a click, so the button stays down while it is captured. The
    // timeout keeps a stuck dialog from blocking the driver for good.
    SendMessageTimeoutA(down, BM_SETSTATE, TRUE, 0, SMTO_NORMAL, 5000, &ignored);
    Settle(window, dialog);
    Screenshot(window, "bitmap_button_states");
    struct Case {
      int id;
      TwoTone colours;
      const char* state;
    };
    const Case cases[] = {
        {IDC_TEST_BITMAP_UP, kUpColours, "up"},
        {IDC_TEST_BITMAP_DOWN, kDownColours, "down"},
        {IDC_TEST_BITMAP_FOCUS, kFocusColours, "focus"},
        {IDC_TEST_BITMAP_DISABLED, kDisabledColours, "disabled"},
    };
    for (const Case& c : cases) {
      ui::Picture picture;
      ASSERT_TRUE(ui::CaptureWindow(GetDlgItem(window, c.id), &picture)) << c.state;
      ExpectTwoTone(picture, c.colours, c.state);
    }
    // Released, the pressed button shows its up bitmap again.
    SendMessageTimeoutA(down, BM_SETSTATE, FALSE, 0, SMTO_NORMAL, 5000, &ignored);
    Settle(window, dialog);
    ui::Picture released;
    ASSERT_TRUE(ui::CaptureWindow(down, &released));
    ExpectTwoTone(released, kUpColours, "released");
    // Ends the modal loop, so that DoModal returns on the test thread.
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST(Controls, ValuesRoundTripThroughTheWrappers) {
  CControlsDialog dialog;
  // The dialog is modeless and belongs to this thread, so the wrappers can be called directly and
  // no driver is needed.
  ASSERT_TRUE(dialog.Create(IDD_TEST_CONTROLS));

  // Bitmap buttons are owner-drawn and sized to their bitmaps.
  EXPECT_EQ(UINT(BS_OWNERDRAW), dialog.m_up.GetButtonStyle());
  CRect rect;
  dialog.m_up.GetClientRect(&rect);
  EXPECT_EQ(CSize(32, 16), rect.Size());

  EXPECT_EQ(0, dialog.m_slider.GetRangeMin());
  EXPECT_EQ(100, dialog.m_slider.GetRangeMax());
  EXPECT_EQ(30, dialog.m_slider.GetPos());
  EXPECT_EQ(11u, dialog.m_slider.GetNumTics());  // every 10, both ends included
  dialog.m_slider.SetPos(250);
  EXPECT_EQ(100, dialog.m_slider.GetPos());  // held within the range

  int lower = 0, upper = 0;
  // The reversed range comes back as it was set, not sorted.
  dialog.m_spin.GetRange32(lower, upper);
  EXPECT_EQ(99, lower);
  EXPECT_EQ(1, upper);
  EXPECT_EQ(5, dialog.m_spin.GetPos32());
  EXPECT_EQ(dialog.m_spinEdit.m_hWnd, dialog.m_spin.GetBuddy());

  EXPECT_EQ(50, dialog.m_progress.SetPos(120));  // the previous position
  EXPECT_EQ(120, dialog.m_progress.GetPos());
  dialog.m_progress.GetRange(lower, upper);
  EXPECT_EQ(0, lower);
  EXPECT_EQ(200, upper);
  dialog.m_progress.SetStep(30);
  // One step of 30 from 120 gives 150, still below the upper end of 200.
  dialog.m_progress.StepIt();
  EXPECT_EQ(150, dialog.m_progress.GetPos());

  EXPECT_EQ(2, dialog.m_tabs.GetItemCount());
  EXPECT_EQ(CString("Exposure control"), dialog.m_tabs.GetItemText(1));
  // The item data is the colour that OnInitDialog passed to InsertItem.
  EXPECT_EQ(LPARAM(RGB(128, 128, 128)), dialog.m_tabs.GetItemData(1));
  EXPECT_TRUE(dialog.m_tabs.SetItemData(1, RGB(0, 0, 0)));
  EXPECT_EQ(LPARAM(0), dialog.m_tabs.GetItemData(1));

  EXPECT_EQ(3, dialog.m_combo.GetCount());
  EXPECT_EQ(2, dialog.m_combo.FindStringExact(-1, "1200"));
  // An exact search needs the whole text; a search by prefix would have found "1200" here.
  EXPECT_EQ(CB_ERR, dialog.m_combo.FindStringExact(-1, "120"));
  EXPECT_EQ(CString("600"), dialog.m_combo.GetLBText(1));
  // Index 7 lies past the three items, and the wrapper answers with an empty string.
  EXPECT_EQ(CString(), dialog.m_combo.GetLBText(7));
  // SelectString matches by prefix. Index 1 also shows that the list keeps the order of insertion:
  // sorted, "Medium" would come last, at 2.
  EXPECT_EQ(1, dialog.m_list.SelectString(-1, "Med"));
  EXPECT_EQ(1, dialog.m_list.GetCurSel());
  EXPECT_EQ(CString("Medium"), dialog.m_list.GetText(1));
  dialog.m_list.SetItemData(2, 88);
  EXPECT_EQ(DWORD_PTR(88), dialog.m_list.GetItemData(2));

  dialog.m_check.SetCheck(BST_CHECKED);
  EXPECT_EQ(BST_CHECKED, dialog.m_check.GetCheck());
  // Only the pushed bit may change; the check mark set above has to stay.
  dialog.m_check.SetState(TRUE);
  EXPECT_EQ(UINT(BST_CHECKED | BST_PUSHED), dialog.m_check.GetState() & (BST_CHECKED | BST_PUSHED));
  dialog.m_check.SetState(FALSE);
  EXPECT_EQ(0u, dialog.m_check.GetState() & BST_PUSHED);

  EXPECT_EQ(HBITMAP(dialog.m_pictureBitmap), dialog.m_picture.GetBitmap());

  // The edit's limit holds what is typed; the selection is the caret.
  dialog.m_edit.LimitText(5);
  EXPECT_EQ(5u, dialog.m_edit.GetLimitText());
  // The limit applies to typed characters, so the text goes in as WM_CHAR messages. Setting the
  // text as a whole would bypass the limit.
  for (char ch : std::string("1234567")) dialog.m_edit.SendMessage(WM_CHAR, WPARAM(ch), 1);
  EXPECT_EQ(CString("12345"), dialog.m_edit.GetWindowText());
  dialog.m_edit.SetSel(1, 3);
  int start = 0, end = 0;
  dialog.m_edit.GetSel(start, end);
  EXPECT_EQ(1, start);
  EXPECT_EQ(3, end);
  // The selection from 1 to 3 covers "23", so "12345" becomes "1x45" and the caret stands behind
  // the x, at 2.
  dialog.m_edit.ReplaceSel("x");
  EXPECT_EQ(CString("1x45"), dialog.m_edit.GetWindowText());
  EXPECT_EQ(2, dialog.m_edit.GetCaretIndex());
  dialog.m_edit.SetCaretIndex(4);
  EXPECT_EQ(4, dialog.m_edit.GetCaretIndex());
  // Turns character 3 into client coordinates and back again.
  EXPECT_EQ(3, dialog.m_edit.CharFromPos(dialog.m_edit.PosFromChar(3)));

  dialog.m_toolTip.m_relayed = 0;
  EXPECT_EQ(1, dialog.m_toolTip.GetToolCount());
  EXPECT_EQ(CString("Reduce grain"), dialog.m_toolTip.GetText(dialog.m_edit));
  // Replaces the text of the tool already registered for the edit.
  dialog.m_toolTip.UpdateTipText("Reduce dust and scratches", dialog.m_edit);
  EXPECT_EQ(CString("Reduce dust and scratches"), dialog.m_toolTip.GetText(dialog.m_edit));
}

// (Tabs that refuse a change through their reflected TCN_SELCHANGING:
// DialogTest.cpp.)
TEST(Controls, UsersChoicesReachTheParent) {
  CControlsDialog dialog;
  Driver driver("Framework Controls Dialog", [&](HWND window) {
    // The spin's upper arrow counts down: its range runs from 99 to 1.
    HWND spin = GetDlgItem(window, IDC_TEST_SPIN);
    RECT spinRect;
    GetClientRect(spin, &spinRect);
    // A quarter of the way down lies inside the upper of the two arrows.
    ui::ClickAt(spin, spinRect.right / 2, spinRect.bottom / 4);
    Settle(window, dialog);
    EXPECT_EQ(-1, dialog.m_spinDelta.load());

    EXPECT_TRUE(ui::ChooseComboItem(GetDlgItem(window, IDC_TEST_CB_INDEX), 2));
    EXPECT_TRUE(ui::ChooseListItem(GetDlgItem(window, IDC_TEST_LIST), 0));
    Settle(window, dialog);
    // Exactly one, so a choice that is reported twice fails as well.
    EXPECT_EQ(1, dialog.m_comboChoices.load());
    EXPECT_EQ(1, dialog.m_listChoices.load());

    // Mouse messages for the edit pass its tooltip on the way.
    HWND edit = GetDlgItem(window, IDC_TEST_EDIT);
    PostMessageA(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    Settle(window, dialog);
    // Other queued messages may be relayed too, so the exact number is left open.
    EXPECT_GT(dialog.m_toolTip.m_relayed.load(), 0);
    Screenshot(window, "controls_dialog");
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDOK)));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  // The modal loop has ended, so the dialog's thread no longer changes these strings.
  EXPECT_EQ(CString("1200"), dialog.m_chosenComboText);
  EXPECT_EQ(CString("Low"), dialog.m_chosenListText);
}

TEST(PopupMenu, ReturnsTheCommandTheUserPicksAndNothingWhenDismissed) {
  CControlsDialog dialog;
  // The menu window belongs to the thread that runs TrackPopupMenu, so the driver looks for it by
  // this thread's id.
  const DWORD thread = GetCurrentThreadId();
  Driver driver("Framework Controls Dialog", [&](HWND window) {
    HWND button = GetDlgItem(window, IDC_TEST_MENU_BUTTON);
    ASSERT_TRUE(ui::Click(button));
    ASSERT_NE(nullptr, ui::WaitForPopupMenu(thread));
    Screenshot(ui::WaitForPopupMenu(thread), "popup_menu");
    EXPECT_TRUE(ui::ChoosePopupMenuItem(thread, ID_TEST_MENU_SETTING + 1));
    // Waiting for the stored result makes sure the first menu has closed before the button is
    // clicked again.
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_menuResult.load() == ID_TEST_MENU_SETTING + 1; }));

    ASSERT_TRUE(ui::Click(button));
    EXPECT_TRUE(ui::ChoosePopupMenuItem(thread, ID_TEST_MENU_DELETE));
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_menuResult.load() == ID_TEST_MENU_DELETE; }));

    ASSERT_TRUE(ui::Click(button));
    EXPECT_TRUE(ui::DismissPopupMenu(thread));
    // The second run left the delete command as the result, so a 0 can come only from the third
    // menu being dismissed.
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_menuRuns.load() == 3 && dialog.m_menuResult.load() == 0; }));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(dialog.m_menuFromResource.load());
  EXPECT_TRUE(dialog.m_insertedState.load() & MF_CHECKED);
}

TEST(Menu, ViewsDestroyNothingAndTheSystemMenuTakesAnItem) {
  CDialog window;
  ASSERT_TRUE(window.Create(IDD_TEST_MAIN));
  // Passing FALSE gives the window's own copy of the system menu, which may be changed.
  CMenu system = CMenu::View(window.GetSystemMenu(FALSE));
  const int before = system.GetMenuItemCount();
  EXPECT_TRUE(system.AppendMenu(MF_SEPARATOR));
  // The system uses the low four bits of a system command's id itself; 16 leaves them clear.
  EXPECT_TRUE(system.AppendMenu(MF_STRING, 16, "About QS_Varo88_2..."));
  EXPECT_EQ(before + 2, system.GetMenuItemCount());
  EXPECT_EQ(CString("About QS_Varo88_2..."), system.GetMenuString(16, MF_BYCOMMAND));
  EXPECT_FALSE(system.DestroyMenu());  // a view destroys nothing
  EXPECT_TRUE(::IsMenu(window.GetSystemMenu(FALSE)));

  HMENU made;
  {
    CMenu owned;
    ASSERT_TRUE(owned.CreatePopupMenu());
    EXPECT_FALSE(owned.CreatePopupMenu());  // one menu per object
    // Keeps the raw handle, so that IsMenu can show after the block that the destructor destroyed
    // the menu.
    made = owned;
    EXPECT_EQ(UINT(-1), owned.CheckMenuItem(5, MF_BYCOMMAND | MF_CHECKED));  // no such item
  }
  EXPECT_FALSE(::IsMenu(made));
}

TEST(WindowRegion, SystemGetsACopyAndTheRegionObjectStaysUsable) {
  CDialog window;
  ASSERT_TRUE(window.Create(IDD_TEST_PLAIN));
  CRect client;
  // Holds the whole window's rectangle in screen coordinates, despite its name; only its width and
  // height are used.
  window.GetWindowRect(&client);
  CRgn rounded;
  ASSERT_TRUE(rounded.CreateRoundRectRgn(0, 0, client.Width(), client.Height(), 10, 10));
  // Windows takes over the region handle it is given, so the wrapper has to pass a copy. Otherwise
  // the second call and GetObjectType would work on a handle that is no longer the object's.
  ASSERT_TRUE(window.SetWindowRgn(rounded, FALSE));
  ASSERT_TRUE(window.SetWindowRgn(rounded, FALSE));  // again: the object is still ours
  EXPECT_NE(0u, rounded.GetObjectType());
  CRgn shape;
  // GetWindowRgn fills a region that exists already; the empty rectangle is just a container.
  ASSERT_TRUE(shape.CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(COMPLEXREGION, ::GetWindowRgn(window, shape));
  EXPECT_FALSE(shape.PtInRegion(0, 0));  // a rounded corner
  EXPECT_TRUE(shape.PtInRegion(client.Width() / 2, client.Height() / 2));
}

TEST(ScrollBar, LimitIsTheRangesEndLessThePage) {
  CDialog window;
  ASSERT_TRUE(window.Create(IDD_TEST_PLAIN));
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(SBS_HORZ, CRect(0, 0, 100, 16), &window, 77));
  struct Case {
    int minPos, maxPos;
    UINT page;
    int limit;
  };
  // A view that shows 100 rows of a 500-row picture scrolls to row 400.
  for (Case c : {Case{0, 500, 100, 400}, Case{0, 500, 0, 500}, Case{0, 50, 100, 0}}) {
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE, c.minPos, c.maxPos, c.page, 0, 0};
    bar.SetScrollInfo(&info);
    // The limit is maxPos less page but not below 0: 500 - 100 is 400, 500 - 0 is 500, and a page
    // of 100 on a range of 50 gives 0.
    EXPECT_EQ(c.limit, bar.GetScrollLimit()) << c.maxPos << " " << c.page;
  }
  // The last case left the range at 0 to 50, so 1000 is cut back.
  bar.SetScrollPos(1000);
  EXPECT_LE(bar.GetScrollPos(), 50);
}

TEST(TimerPause, TimerIsStoppedForTheScopeAndSetAgainAfterIt) {
  CDialog window;
  ASSERT_TRUE(window.Create(IDD_TEST_PLAIN));
  // A minute is far longer than the test, so what counts is whether the timer exists, not whether
  // it fires.
  ASSERT_TRUE(window.SetTimer(1, 60000));
  {
    CTimerPause pause(&window, 1, 60000);
    // KillTimer fails for a timer that does not exist, which makes it a probe for the pause.
    EXPECT_FALSE(window.KillTimer(1));  // not running
  }
  EXPECT_TRUE(window.KillTimer(1));  // running again
}

TEST(CommonControls, ClassicVersionWithoutManifest) {
  // Owner-drawn and skinned controls are drawn to match the classic look.
  HMODULE comctl = GetModuleHandleA("comctl32.dll");
  // GetModuleHandleA loads nothing, so this also checks that the library is already in the
  // process.
  ASSERT_NE(nullptr, comctl);
  auto getVersion = reinterpret_cast<HRESULT(CALLBACK*)(DLLVERSIONINFO*)>(
      reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
  ASSERT_NE(nullptr, getVersion);
  // The structure's size has to be filled in before the call, which reads it to tell the layout.
  DLLVERSIONINFO version = {sizeof version, 0, 0, 0, 0};
  ASSERT_EQ(S_OK, getVersion(&version));
  // Version 6 is loaded only for programs whose manifest asks for it.
  EXPECT_LT(version.dwMajorVersion, 6u);
}

}  // namespace
