// The wizard pages dressed by the generated skins (bin/EasyScan beside the
// test program), in a wizard window of the test; their hint line, moving,
// hand cursor and commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CWinApp.h"
#include "EasyPage.h"
#include "EasyScan_res.h"
#include "PathUtilities.h"
#include "SkinTestSupport.h"
#include "TestIds.h"
#include "UiDriver.h"

namespace {

// The skins the build drew: <program folder>\EasyScan.
CString GeneratedSkinRoot() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  CString folder(path);
  // Cutting at the last backslash drops the program's file name and the backslash itself, leaving
  // the bare folder for JoinPath.
  folder = folder.Left(folder.ReverseFind('\\'));
  return JoinPath(folder, "EasyScan");
}

// The wizard window of the tests, recording the commands its pages send.
class CWizardHost : public CDialog {
public:
  // The window exists as soon as the object does, so a test can pass the host straight to
  // CreatePage as the parent.
  CWizardHost() {
    Create(IDD_TEST_WIZARD, nullptr);
    SetWindowPos(nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  // The application must not keep a main window pointer to a dead object. The window is destroyed
  // here, while the overrides below still belong to a living CWizardHost.
  ~CWizardHost() override {
    if (AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
    if (m_hWnd) DestroyWindow();
  }
  // Wraps the client area around the page.
  void FitTo(CWnd& page) {
    CRect pageRect, window, client;
    page.GetWindowRect(&pageRect);
    GetWindowRect(&window);
    GetClientRect(&client);
    // The frame, window size minus client size, is added to the page's size, so the client area
    // ends up exactly as large as the page.
    SetWindowPos(nullptr, 0, 0, pageRect.Width() + window.Width() - client.Width(),
                 pageRect.Height() + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
  std::vector<UINT> m_commands;
  CEasyPage* m_hintPage = nullptr;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Notifications from controls carry the control's handle in lParam; zero leaves just the
    // commands sent without a control, which is the form the tests expect from a page.
    if (lParam == 0) m_commands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // The wizard's 300 ms hint refresh.
    if (message == WM_TIMER && wParam == 1 && m_hintPage) m_hintPage->UpdateHint();
    return CDialog::OnWndMsg(message, wParam, lParam, result);
  }
};

// A page that registers every control of its template (buttons, the hint,
// sliders) and the gallery or preview the real pages make, then applies
// the skin folder it was given.
class CTestPage : public CEasyPage {
public:
  explicit CTestPage(const char* skinFolder) : m_skinFolder(skinFolder) {}

  // Every control has to be registered before ApplySkin near the end, because the skin is applied
  // to the items known at that moment. The gallery and the preview are created here, as the loop
  // over the existing children does not meet them.
  BOOL OnInitDialog() override {
    CEasyPage::OnInitDialog();
    static const std::map<UINT, const char*> kSliderNames = {
        {IDC_EASY_BRIGHTNESS, "BRIT"}, {IDC_EASY_CONTRAST, "CONT"}, {IDC_EASY_SATURATION, "SATU"}};
    // The children come in z-order, which for a dialog is the order of its template. That makes it
    // the registration order too, on which the radio group test relies for its first and last
    // peer.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      const UINT id = UINT(::GetDlgCtrlID(child));
      const std::string kind = tvx::uitest::ClassName(child);
      if (_stricmp(kind.c_str(), "Button") == 0) {
        // Each wrapper is allocated on its own, so its address stays the same when the vector
        // grows; the page's item list holds pointers to such wrappers.
        m_buttons.push_back(std::make_unique<CSkinButton>());
        AddSkinButton(*m_buttons.back(), id);
        AddCursorControl(id);
      } else if (id == IDC_EASY_HINT || id == 2044) {
        AddSkinCaption(id == IDC_EASY_HINT ? m_hint : m_caption, id);
      } else if (kSliderNames.count(id)) {
        m_sliders.push_back(std::make_unique<CSkinSliderCtrl>());
        m_sliders.back()->SetSkinName(kSliderNames.at(id));
        AddSkinSlider(*m_sliders.back(), id);
        // The range is set before the position, as a trackbar keeps its position within its range.
        // Brightness at 40 in -100 to 100 puts the thumb at 140/200, or 70 percent of its travel;
        // the others sit in the middle.
        m_sliders.back()->SetRange(-100, 100);
        m_sliders.back()->SetPos(id == IDC_EASY_BRIGHTNESS ? 40 : 0);
      } else if (id == 2370) {
        // The progress bar is subclassed and put in the item list by hand, with its skin name set
        // before the skin is applied.
        m_progress.SubclassDlgItem(id, this);
        m_progress.SetSkinName("PROGRESS");
        m_skinItems.push_back(&m_progress);
      }
    }
    if (m_templateId == IDD_EASY_INDEX_PAGE) {
      // The 100 by 100 rectangle is a placeholder: applying the skin moves the window to the
      // rectangle its record gives.
      m_gallery.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, IDC_EASY_GALLERY);
      m_gallery.SetSkinName("GAL_");
      AddSkinGallery(m_gallery);
    }
    if (m_templateId == IDD_EASY_ADJUST_PAGE) {
      m_image.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, IDC_EASY_PREVIEW);
      m_image.SetSkinName("PICT");
      m_image.SetBackgroundColor(RGB(0xDF, 0xE2, 0xE5));
      AddSkinImage(m_image);
    }
    // The result is kept for the tests, since it is produced inside CreatePage, where they cannot
    // see it.
    m_applied = ApplySkin(m_skinFolder);
    CString hint;
    hint.LoadString(IDS_EASY_LOAD_FILM_HINT);
    GetHintPanel().SetDefaultText(hint);
    return TRUE;
  }
  // Stays empty unless this hook runs, so a test can tell a skin that was applied from one that
  // was refused.
  void OnSkinApplied(CSkinManager& manager) override { m_appliedWith = manager.GetFolder(); }

  CString m_skinFolder;
  // Starts at -1, which differs from both results the tests check, so a page whose OnInitDialog
  // never ran cannot pass for either.
  int m_applied = -1;
  CString m_appliedWith;
  std::vector<std::unique_ptr<CSkinButton>> m_buttons;
  std::vector<std::unique_ptr<CSkinSliderCtrl>> m_sliders;
  CSkinStatic m_caption;
  CSkinProgressCtrl m_progress;
  CSkinGalleryCtrl m_gallery;
  CSkinImageCtrl m_image;
};

struct PageCase {
  UINT templateId;
  const char* skin;
};
const PageCase kPages[] = {{IDD_EASY_START_PAGE, "Page0"}, {IDD_EASY_FILM_PAGE, "Page1"},
                           {IDD_EASY_INDEX_PAGE, "Page2"}, {IDD_EASY_ADJUST_PAGE, "Page3"},
                           {IDD_EASY_OUTPUT_PAGE, "Page4"}};

// A place on the screen that belongs to no window of the program.
void CursorOutsideTheProgram(CWnd& host) {
  CRect window;
  host.GetWindowRect(&window);
  ::SetCursorPos(window.right + 40, window.bottom + 40);
  // The messages caused by the move are handled before the caller goes on.
  PumpMessages(30);
}

// Whether the control's rectangle on the screen is painted by the control:
// something other than the page's background picture under it, and more
// than the one colour a window shows where nothing painted it.
bool ShowsItsPictures(const tvx::uitest::Picture& shown, const CDib& background, const CRect& place,
                      bool oneColour) {
  // Both flags only ever turn on, so a single differing pixel is enough for each. An empty place,
  // or one outside the capture, leaves them false and the result is false.
  bool differs = false, varies = false;
  for (int y = place.top; y < place.bottom && y < shown.height; ++y) {
    for (int x = place.left; x < place.right && x < shown.width; ++x) {
      const uint32_t rgb = shown.At(x, y);
      // The capture holds red in the high byte and COLORREF holds it in the low one: 0xDFE2E5 must
      // become 0xE5E2DF before the two can be compared.
      const COLORREF screen = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      differs |= COLORREF(background.GetPixelColor(x, y)) != screen;
      // The top-left pixel of the place is the reference; a place filled with one colour never
      // differs from it.
      varies |= rgb != shown.At(place.left, place.top);
    }
  }
  // A control that is rightly one flat colour is excused from varying, but it must still differ
  // from the background.
  return differs && (varies || oneColour);
}

TEST(EasyPages, EachGeneratedPageTakesItsBackgroundAndPlacesEveryControl) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.skin);
    const CString folder = JoinPath(GeneratedSkinRoot(), c.skin);
    // The host is declared before the page, so the page is destroyed first, while its parent still
    // exists.
    CWizardHost host;
    CTestPage page(folder);
    ASSERT_TRUE(page.CreatePage(&host, c.templateId, nullptr));
    EXPECT_EQ(1, page.m_applied);
    EXPECT_EQ(folder, page.m_appliedWith);
    // A second manager reads the same folder on its own, which gives the expected rectangles
    // without asking the page that is being tested.
    CSkinManager skin;
    skin.Load(folder);
    const CRect background = skin.GetBackgroundRect(nullptr);
    CRect client;
    page.GetClientRect(&client);
    EXPECT_EQ(background.Size(), client.Size());
    page.ShowWindow(SW_SHOW);
    // Fitted after the skin has set the page's size; otherwise the host would cut the page off and
    // the capture would miss controls.
    host.FitTo(page);
    ShowInFront(host.m_hWnd);
    tvx::uitest::Picture shown;
    ASSERT_TRUE(CaptureAsShown(page.m_hWnd, &shown, c.skin));
    EXPECT_EQ(background.Width(), shown.width);
    EXPECT_EQ(background.Height(), shown.height);
    for (CSkinItem* item : page.GetSkinItems()) {
      const CSkinControl* control = skin.FindControl(item->GetSkinName());
      ASSERT_NE(nullptr, control) << "no skin part for " << item->GetSkinName().c_str();
      CRect place;
      item->GetSkinWindow()->GetWindowRect(&place);
      // The records hold rectangles relative to the background's origin, which is the page's
      // client origin, so the screen rectangle is converted before the comparison.
      page.ScreenToClient(&place);
      EXPECT_EQ(control->GetRect(), place) << item->GetSkinName().c_str();
      // A button the page shows only when it is wanted (the start page's
      // NEXT for a holder left loaded) paints nothing while hidden.
      if ((::GetWindowLongA(item->GetSkinWindow()->m_hWnd, GWL_STYLE) & WS_VISIBLE) == 0) continue;
      // An empty gallery and a preview without a picture fill their place
      // with one colour.
      const bool oneColour = item->GetSkinName() == CString("GAL_") || item->GetSkinName() == CString("PICT");
      EXPECT_TRUE(ShowsItsPictures(shown, page.GetBackground(), place, oneColour)) << item->GetSkinName().c_str();
    }
  }
}

TEST(EasyPages, AGeneratedSkinIsTheSameForEveryRadioGroupMember) {
  // The film-type buttons and the twenty sizes are one group each, in
  // registration order.
  CWizardHost host;
  CTestPage page(JoinPath(GeneratedSkinRoot(), "Page4"));
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, nullptr));
  CSkinItem* first = page.GetSkinItems().front();
  // The size is asserted before the peers are used, as index 19 below needs all twenty of them.
  ASSERT_EQ(20u, first->m_peers.size());
  EXPECT_EQ(CString("P001"), first->m_peers.front()->GetSkinName());
  EXPECT_EQ(CString("P020"), first->m_peers.back()->GetSkinName());
  // The index is set through the first member and read through the last, which shows that the
  // choice reaches the whole group and not just the button it was made on.
  first->SetCheckedIndex(3);
  EXPECT_EQ(3, first->m_peers[19]->GetCheckedIndex());
}

TEST(EasyPages, PageWithoutBackgroundKeepsItsTemplateSize) {
  // An empty folder loads without an error but has no background, so the skin is refused and the
  // hook that records the folder is not called.
  TempFolder empty;
  CWizardHost host;
  CTestPage bare(empty.Path());
  ASSERT_TRUE(bare.CreatePage(&host, IDD_EASY_START_PAGE, nullptr));
  EXPECT_EQ(0, bare.m_applied);
  EXPECT_EQ(CString(), bare.m_appliedWith);
  // These are dialog units, which MapDialogRect turns into pixels by the dialog's font: with base
  // units of 6 by 13, 320 becomes 480 and 280 becomes 455.
  CRect templateSize(0, 0, 320, 280);
  ::MapDialogRect(bare.m_hWnd, &templateSize);
  CRect client;
  bare.GetClientRect(&client);
  EXPECT_EQ(templateSize.Size(), client.Size());
  // A later page with a background still takes its size.
  CTestPage skinned(JoinPath(GeneratedSkinRoot(), "Page1"));
  ASSERT_TRUE(skinned.CreatePage(&host, IDD_EASY_FILM_PAGE, nullptr));
  EXPECT_EQ(1, skinned.m_applied);
  skinned.GetClientRect(&client);
  EXPECT_EQ(CSize(640, 560), client.Size());
}

TEST(EasyPages, TheProgressAndCompletionSkinsDressTheirWindows) {
  const struct {
    UINT templateId;
    const char* skin;
    CSize size;
  } cases[] = {{IDD_TEST_PROGRESS, "Progress", {440, 104}}, {IDD_TEST_COMPLETE, "Complete", {288, 152}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skin);
    CTestPage window(JoinPath(GeneratedSkinRoot(), c.skin));
    // No parent is given here, unlike the wizard pages: these windows stand alone.
    ASSERT_TRUE(window.CreatePage(nullptr, c.templateId, nullptr));
    EXPECT_EQ(1, window.m_applied);
    CRect client;
    window.GetClientRect(&client);
    EXPECT_EQ(c.size, client.Size());
    // An item may have an empty m_name only if its skin name is CAPT or PROGRESS.
    for (CSkinItem* item : window.GetSkinItems()) EXPECT_FALSE(item->m_name.IsEmpty() && item->GetSkinName() != "CAPT" && item->GetSkinName() != "PROGRESS");
    // The two windows do not have the same controls, so a wrapper is used only when the page
    // attached a window to it.
    if (window.m_caption.m_hWnd) window.m_caption.SetWindowText("Scanning frame 3 of 6");
    if (window.m_progress.m_hWnd) {
      window.m_progress.ShowWindow(SW_SHOW);
      // The bar draws nothing while both ends of its range are equal. With 0 to 100 and position
      // 40, a bar 200 pixels wide is filled up to pixel 80.
      window.m_progress.SetRange32(0, 100);
      window.m_progress.SetPos(40);
    }
    window.SetWindowPos(nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowInFront(window.m_hWnd);
    tvx::uitest::Picture shown;
    EXPECT_TRUE(CaptureAsShown(window.m_hWnd, &shown, c.skin));
    window.DestroyWindow();
  }
}

// Shows the film page in a wizard host for the tests that drive the real mouse. The host is
// declared before the page and so outlives it. When an assertion in SetUp fails, the test body is
// skipped but TearDown still runs.
class EasyPageWindow : public testing::Test {
protected:
  void SetUp() override {
    AfxGetApp()->m_pMainWnd = &m_host;
    ASSERT_TRUE(m_page.CreatePage(&m_host, IDD_EASY_FILM_PAGE, nullptr));
    ASSERT_EQ(1, m_page.m_applied);
    m_page.ShowWindow(SW_SHOW);
    m_host.FitTo(m_page);
    ShowInFront(m_host.m_hWnd);
  }
  void TearDown() override {
    // A test may end with the button held down, as the background test does; it is released here
    // so the next test does not begin in the middle of a press.
    MouseUp();
    // Only the hint test starts this timer; for the others the call finds nothing to stop.
    m_host.KillTimer(1);
    AfxGetApp()->m_pMainWnd = nullptr;
  }
  // The centre is given in the page's client coordinates, the ones MouseTo is called with for the
  // page's window.
  CPoint CentreOf(UINT id) {
    CRect rect;
    ::GetWindowRect(m_page.GetDlgItemHandle(int(id)), &rect);
    m_page.ScreenToClient(&rect);
    return rect.CenterPoint();
  }

  CWizardHost m_host;
  CTestPage m_page{JoinPath(GeneratedSkinRoot(), "Page1")};
};

TEST_F(EasyPageWindow, HintFollowsTheMouseWithinTheRefreshPeriod) {
  // The page is set before the timer starts, as the host skips the refresh while it has none.
  m_host.m_hintPage = &m_page;
  m_host.SetTimer(1, 300);
  const CPoint next = CentreOf(IDC_EASY_NEXT);
  MouseTo(m_page.m_hWnd, next.x, next.y);
  const DWORD start = ::GetTickCount();
  // The timer message is dispatched only while messages are pumped, so the condition pumps them
  // itself before each look at the caption.
  EXPECT_TRUE(tvx::uitest::WaitFor([&] {
    PumpMessages(10);
    return m_page.GetHintCaption().GetText() == CString("To proceed to the next operation.");
  }));
  std::printf("hint shown %lu ms after the mouse came over NEXT (refresh every 300 ms)\n",
              static_cast<unsigned long>(::GetTickCount() - start));
  // The skin name stays the window text.
  EXPECT_EQ(CString("HINT"), m_page.GetHintCaption().GetWindowText());
  tvx::uitest::Picture shown;
  EXPECT_TRUE(CaptureAsShown(m_host.m_hWnd, &shown, "hint_over_next"));

  const CPoint radio = CentreOf(IDC_EASY_MONO_NEGATIVE);
  MouseTo(m_page.m_hWnd, radio.x, radio.y);
  EXPECT_TRUE(tvx::uitest::WaitFor([&] {
    PumpMessages(10);
    return m_page.GetHintCaption().GetText() == CString("To scan B&&W negative film.");
  }));

  // With the mouse over none of the controls, the panel falls back to the default text.
  CursorOutsideTheProgram(m_host);
  EXPECT_TRUE(tvx::uitest::WaitFor([&] {
    PumpMessages(10);
    return m_page.GetHintCaption().GetText() ==
           CString("Set film in the holder. Load the holder into the scanner.");
  }));
  // A forced text wins over everything.
  m_page.GetHintPanel().SetForcedText("Scanning");
  // Called directly instead of waiting for the next tick, so the check does not depend on the
  // timer.
  m_page.UpdateHint();
  EXPECT_EQ(CString("Scanning"), m_page.GetHintCaption().GetText());
}

TEST_F(EasyPageWindow, HintCaptionGetsTheBoldHintFontAndBannerMode) {
  LOGFONTA font = {};
  // Without a font handle GetObjectA would leave the description zeroed, and the checks below
  // would fail for a misleading reason.
  ASSERT_TRUE(m_page.GetHintCaption().GetOwnFont().m_hObject);
  ::GetObjectA(m_page.GetHintCaption().GetOwnFont().m_hObject, sizeof font, &font);
  // The program's country code is "US".
  EXPECT_EQ(CEasyPage::kHintFontHeight, font.lfHeight);
  EXPECT_EQ(FW_EXTRABOLD, font.lfWeight);
  EXPECT_EQ(1, m_page.GetHintCaption().m_bannerMode);
}

TEST(EasyPageRules, HintFontHeightAndButtonKinds) {
  EXPECT_EQ(14, CEasyPage::HintFontHeight("JP"));
  EXPECT_EQ(18, CEasyPage::HintFontHeight("US"));
  // The country code is compared with regard to case, so "jp" gets the ordinary height of 18 and
  // not the 14 of "JP".
  EXPECT_EQ(18, CEasyPage::HintFontHeight("jp"));
  const struct {
    DWORD style;
    int32_t kind;
  } kinds[] = {{BS_PUSHBUTTON, 1}, {BS_DEFPUSHBUTTON, 1}, {BS_CHECKBOX, 2}, {BS_AUTOCHECKBOX | BS_PUSHLIKE, 2},
               {BS_RADIOBUTTON, 3}, {BS_AUTORADIOBUTTON | BS_PUSHLIKE, 3}, {BS_GROUPBOX, 0}, {BS_3STATE, 0},
               {BS_OWNERDRAW, 0}};
  // BS_PUSHLIKE is a flag beside the button type and must not change the kind: an automatic check
  // box with it is still 2. Group boxes, three-state and owner-drawn buttons give 0.
  for (const auto& k : kinds) EXPECT_EQ(k.kind, CEasyPage::KindFromButtonStyle(k.style)) << k.style;
}

TEST_F(EasyPageWindow, PressingTheBackgroundMovesTheWizard) {
  CRect before, after;
  m_host.GetWindowRect(&before);
  // The point has to lie on bare background, since a press on a control would go to that control
  // and start no move.
  MouseTo(m_page.m_hWnd, 320, 75);  // between the heading and the film buttons
  MouseDown();
  EXPECT_TRUE(m_page.IsMoving());
  // From 320, 75 to 350, 95 is 30 to the right and 20 down, the shift expected of the host's
  // window. The page is its child and travels along.
  MouseTo(m_page.m_hWnd, 350, 95);
  MouseUp();
  EXPECT_FALSE(m_page.IsMoving());
  m_host.GetWindowRect(&after);
  EXPECT_EQ(before.left + 30, after.left);
  EXPECT_EQ(before.top + 20, after.top);
  EXPECT_EQ(before.Size(), after.Size());

  // A press on a button does not.
  const CPoint quit = CentreOf(IDC_EASY_QUIT);
  MouseTo(m_page.m_hWnd, quit.x, quit.y);
  MouseDown();
  EXPECT_FALSE(m_page.IsMoving());
  // The button is still held during this small movement, so a drag wrongly started by the press
  // would show up as a moved window.
  MouseTo(m_page.m_hWnd, quit.x + 3, quit.y + 2);
  CRect still;
  m_host.GetWindowRect(&still);
  EXPECT_EQ(after, still);
}

TEST_F(EasyPageWindow, HandCursorOverTheButtons) {
  // LoadCursor returns the same shared handle for the same resource, so the handle can be compared
  // with the one the page sets.
  const HCURSOR hand = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_EASY_HAND));
  ASSERT_NE(nullptr, hand);
  const CPoint next = CentreOf(IDC_EASY_NEXT);
  MouseTo(m_page.m_hWnd, next.x, next.y);
  // The extra pixel guarantees a real movement even if the cursor already stood at the first
  // point.
  MouseTo(m_page.m_hWnd, next.x + 1, next.y);
  EXPECT_EQ(hand, ::GetCursor());
  MouseTo(m_page.m_hWnd, 320, 75);
  MouseTo(m_page.m_hWnd, 321, 75);
  EXPECT_NE(hand, ::GetCursor());
}

TEST_F(EasyPageWindow, QuitPrevNextBecomeTheWizardsCommands) {
  for (UINT id : {IDC_EASY_QUIT, IDC_EASY_PREV, IDC_EASY_NEXT}) {
    const CPoint centre = CentreOf(id);
    MouseTo(m_page.m_hWnd, centre.x, centre.y);
    MouseDown();
    MouseUp();
  }
  // The whole list is compared, so a missing, repeated or misordered command fails. The host
  // records commands without a control handle, hence the page's ID_ values and not the buttons'
  // IDC_ ones.
  EXPECT_EQ((std::vector<UINT>{ID_EASY_QUIT, ID_EASY_PREV_PAGE, ID_EASY_NEXT_PAGE}), m_host.m_commands);
}

TEST_F(EasyPageWindow, EnterAndEscapeAreLeftToTheWizard) {
  for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    // The message is built by hand and never posted. FALSE means the page did not consume the key;
    // a dialog would otherwise take Enter and Escape as OK and Cancel.
    MSG message = {m_page.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_FALSE(m_page.PreTranslateMessage(&message));
  }
}

// The paint figure of a busy page: the index page's 26 skinned controls and
// a gallery of 40 frames, painted whole.
TEST(EasyPagePaint, IndexPageWithFortyFramesPaintFigure) {
  CWizardHost host;
  CTestPage page(JoinPath(GeneratedSkinRoot(), "Page2"));
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, nullptr));
  CDib frame;
  ASSERT_TRUE(frame.Create({96, 64}, 24, nullptr, nullptr, RGB(180, 140, 90)));
  // The first callback fills the bitmap asked for and the second tells its size. Both ignore the
  // index, so all forty frames show the same picture.
  page.m_gallery.SetItemCallbacks(
      [&frame](int, CDib& bitmap) {
        const RECT whole = {0, 0, 96, 64};
        return bitmap.CopyFromRect(frame, whole, whole, 0, TRUE) ? 1 : 0;
      },
      [](int) { return SIZE{96, 64}; });
  for (int i = 0; i < 40; ++i) {
    char caption[8];
    std::snprintf(caption, sizeof caption, "%d", i + 1);
    page.m_gallery.AddCallbackItem(caption, FALSE);
  }
  // The layout is done once, after the last frame has been added.
  page.m_gallery.Relayout(TRUE);
  page.ShowWindow(SW_SHOW);
  host.FitTo(page);
  ShowInFront(host.m_hWnd);
  const size_t controls = page.GetSkinItems().size();
  // A lower bound on the items, so that the figure is not taken from a page where few controls
  // were registered.
  EXPECT_GE(controls, 24u);
  // Whole paints of the page and, for the breakdown, of the gallery alone.
  auto paintTime = [](CWnd& window) {
    constexpr int kRuns = 10;
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < kRuns; ++i) {
      // RDW_UPDATENOW makes the painting happen before the call returns, and the flush after it
      // sends off batched drawing, so both fall within the measured time.
      window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      ::GdiFlush();
    }
    ::QueryPerformanceCounter(&end);
    // Ticks become milliseconds and then the mean of the runs: 500000 ticks at 10 MHz are 50 ms,
    // or 5 ms a paint.
    return double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart) / kRuns;
  };
  // The times are only printed, not checked, since they depend on the machine.
  const double whole = paintTime(page);
  const double gallery = paintTime(page.m_gallery);
  const double button = paintTime(*page.m_buttons[0]);
  std::printf("index page, %u skinned controls and a 40-frame gallery: %.2f ms a whole paint "
              "(the gallery alone %.2f ms, one skinned button %.2f ms)\n",
              unsigned(controls), whole, gallery, button);
  tvx::uitest::Picture shown;
  EXPECT_TRUE(CaptureAsShown(host.m_hWnd, &shown, "index_page_40_frames"));
}

}  // namespace
