// The index, adjust and output pages in a wizard window of the test, over
// the fake scanner library's scanner and the generated skins: what they
// store in the wizard context, their switches and enabling rules, the
// adjust page's worker, and the output page's modes and hints.
#include <gtest/gtest.h>

#include <string>

#include "CWinApp.h"
#include "Dib.h"
#include "EasyAdjustPage.h"
#include "EasyFilmHolderTable.h"
#include "EasyFrameCache.h"
#include "EasyIndexPage.h"
#include "EasyOutputPage.h"
#include "EasyScanner.h"
#include "FakeScannerFixture.h"
#include "EasyScan_res.h"
#include "FilmSelection.h"
#include "PagesTestSupport.h"
#include "WizardSettings.h"

namespace {

// The window's own visible style (its parent, the test's wizard window,
// need not be on the screen).
bool Shown(CWnd& window) { return (::GetWindowLongA(window.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

class Pages : public FakeScannerFixture<> {
protected:
  void SetUp() override {
    FakeScannerFixture::SetUp();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = kFilmColourNegative;
    context.m_indexScanNeeded = 0;
  }

  // A press on a switch as the user makes it: the skinned check box turns
  // over, then tells the page.
  template <typename Page>
  void Press(Page& page, UINT id) {
    CSkinButton& button = page.Button(id);
    if (button.m_kind != kSkinButton) button.m_checked = button.m_checked ? 0 : 1;
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button.m_hWnd));
  }

  // A cached preview for frame number n of the strip.
  void CachePreview(int32_t frameNumber) {
    CDib preview;
    ASSERT_TRUE(preview.Create(SIZE{120, 80}, 24, nullptr, nullptr, RGB(90, 120, 150)));
    ASSERT_NE(-1, easy::SavePrescanToCache(kFormat35mm, frameNumber, preview));
  }

  easy::CEasyWizardContext context;
};

// ---- Adjust page ----

TEST_F(Pages, AdjustSaturationStoresNegativePositionsHalvedAndShowsThemDoubled) {
  easy::CEasyAdjustPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  struct Case {
    int position;
    int32_t stored;
  };
  for (const Case& c : {Case{-100, -50}, Case{-37, -18}, Case{-1, 0}, Case{0, 0}, Case{100, 100}}) {
    page.Saturation().SetPos(c.position);
    page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, c.position), LPARAM(page.Saturation().m_hWnd));
    EXPECT_EQ(c.stored, context.m_saturation) << c.position;
  }
  context.m_saturation = -50;
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(-100, page.Saturation().GetPos());
  page.StopWorker();
}

TEST_F(Pages, AdjustKapHidesTheSlidersAndZeroesThem) {
  easy::CEasyAdjustPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  context.m_brightness = 30;
  context.m_contrast = -20;
  context.m_saturation = 25;
  page.ShowWindow(SW_SHOW);
  host.FitTo(page);
  ASSERT_EQ(30, page.Brightness().GetPos());
  Press(page, IDC_EASY_KAP);
  EXPECT_EQ(1, context.m_kap);
  for (CSkinSliderCtrl* slider : {&page.Brightness(), &page.Contrast(), &page.Saturation()}) {
    EXPECT_FALSE(Shown(*slider));
    EXPECT_EQ(0, slider->GetPos());
  }
  EXPECT_EQ(0, context.m_brightness);
  EXPECT_EQ(0, context.m_contrast);
  EXPECT_EQ(0, context.m_saturation);
  Press(page, IDC_EASY_KAP);
  EXPECT_TRUE(Shown(page.Brightness()));
  EXPECT_TRUE(Shown(page.Saturation()));
  page.StopWorker();
}

TEST_F(Pages, AdjustMonochromeFilmDisablesTheSwitchesAndHidesSaturation) {
  context.m_filmType = kFilmMonoNegative;
  context.m_vex = 1;
  context.m_autoCorrection = 0x80000000u;
  easy::CEasyAdjustPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  EXPECT_FALSE(page.Button(IDC_EASY_VEX).IsWindowEnabled());
  EXPECT_FALSE(page.Button(IDC_EASY_AUTO_CORRECTION).IsWindowEnabled());
  EXPECT_FALSE(Shown(page.Saturation()));
  EXPECT_TRUE(Shown(page.Brightness()));
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EASY_NEXT, BN_CLICKED), 0);
  EXPECT_EQ(0, context.m_vex);
  EXPECT_EQ(0u, context.m_autoCorrection);
  page.StopWorker();
}

TEST_F(Pages, EndingTheWizardDuringARenderingWaitsForIt) {
  CachePreview(1);
  easy::CEasyAdjustPage::SetRenderPauseForTests(700);
  easy::CEasyAdjustPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(page.HasWorker());
  // The first refresh follows 100 ms after the page is shown.
  ASSERT_TRUE(PumpUntil([&] { return page.IsRendering(); }, 20000));
  page.StopWorker();
  easy::CEasyAdjustPage::SetRenderPauseForTests(0);
  EXPECT_FALSE(page.HasWorker());
  EXPECT_FALSE(page.IsRendering());
  EXPECT_EQ(1, page.RenderCount());
  // The frame's records got the context's values in that rendering.
  EXPECT_EQ(0x80000000u & context.m_autoCorrection, easy::GetFrameAutoEnhanceRecord(kFormat35mm, -1).m_flags);
}

TEST_F(Pages, AdjustWithoutACachedPreviewPrescansFirstWithNextAndPrevDisabled) {
  // The fake library's prescan delivers nothing: the window ends, the
  // buttons come back and the preview stays empty.
  easy::CEasyAdjustPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_NEXT)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_PREV)));
  ASSERT_TRUE(PumpUntil([&] { return fake.CountCalls(tvx::fakelib::Call::Action) > 0; }, 10000));
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_NEXT)) != FALSE; }, 10000));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_PREV)));
  EXPECT_EQ(nullptr, page.Image().GetImage());
  page.StopWorker();
}

// ---- Index page ----

TEST_F(Pages, IndexStoresTheChoicesOfTheFirstFortyFramesOnly) {
  easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 45);
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  ASSERT_EQ(45, page.Gallery().GetItemCount());
  page.Gallery().ClearSelection();
  for (int item : {3, 17, 39, 40, 44}) page.Gallery().SetItemSelected(item, TRUE);
  page.StoreChoices();
  for (int i = 0; i < easy::CEasyWizardContext::kSelectionCount; ++i)
    EXPECT_EQ(i == 3 || i == 17 || i == 39, context.IsFrameSelected(i) != FALSE) << i;
  EXPECT_EQ(3, page.GetFirstChosenFrame());
  // The gallery's hint says that the later frames cannot be chosen.
  EXPECT_EQ(CString("Only the first 40 frames can be chosen for scanning."),
            page.GetHintPanel().HintFor(page.Gallery().m_hWnd));
}

TEST_F(Pages, IndexKapRemovesTheAdjustStep) {
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  context.m_brightness = 12;
  page.ShowWindow(SW_SHOW);
  Press(page, IDC_EASY_ADJUST_SWITCH);
  EXPECT_EQ(1, context.m_adjust);
  EXPECT_TRUE(page.Button(IDC_EASY_ADJUST_STEP).IsWindowEnabled());
  Press(page, IDC_EASY_KAP);
  EXPECT_EQ(1, context.m_kap);
  EXPECT_EQ(0, context.m_adjust);
  EXPECT_EQ(0, context.m_brightness);
  EXPECT_FALSE(page.Button(IDC_EASY_ADJUST_SWITCH).IsWindowEnabled());
  EXPECT_FALSE(page.Button(IDC_EASY_ADJUST_STEP).IsWindowEnabled());
  Press(page, IDC_EASY_KAP);
  EXPECT_TRUE(page.Button(IDC_EASY_ADJUST_SWITCH).IsWindowEnabled());
  EXPECT_EQ(0, context.m_adjust);
}

TEST_F(Pages, IndexSwitchesByFilmAndFormat) {
  struct Case {
    FilmFormatCode format;
    FilmTypeCode type;
    bool switches;
    bool scrollButtons;
  };
  const Case cases[] = {{kFormat35mm, kFilmColourNegative, true, false},
                        {kFormat35mm, kFilmMonoPositive, false, false},
                        {kFormatAps, kFilmColourNegative, true, true}};
  for (const Case& c : cases) {
    context.m_filmFormat = c.format;
    context.m_filmType = c.type;
    context.m_vex = 1;
    context.m_autoCorrection = 0x80000000u;
    easy::CEasyIndexPage page;
    ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(c.switches, page.Button(IDC_EASY_VEX).IsWindowEnabled() != FALSE);
    EXPECT_EQ(c.switches, page.Button(IDC_EASY_AUTO_CORRECTION_CAPTION).IsWindowEnabled() != FALSE);
    EXPECT_EQ(c.switches, page.Button(IDC_EASY_VEX).m_checked != 0);
    EXPECT_EQ(c.scrollButtons, Shown(page.Button(IDC_EASY_LINE_UP)) != FALSE);
    EXPECT_EQ(c.format != kFormatAps, page.Button(IDC_EASY_FILM_STEP).IsWindowEnabled() != FALSE);
    page.StoreChoices();
    EXPECT_EQ(c.switches ? 1 : 0, context.m_vex);
    EXPECT_EQ(c.switches ? 0x80000000u : 0u, context.m_autoCorrection);
    page.DestroyWindow();
  }
}

TEST_F(Pages, IndexRotatesTheFirstChosenFrameOrEveryFrame) {
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  context.ResetSelection();
  context.SelectFrame(0, FALSE);
  context.SelectFrame(3, TRUE);
  context.SelectFrame(5, TRUE);
  Press(page, IDC_EASY_ROTATE_LEFT);
  const auto rotation = [](int i) { return easy::GetFilmFrame(kFormat35mm, i)->GetRotation(); };
  EXPECT_EQ(270, rotation(3));
  EXPECT_EQ(0, rotation(5));
  Press(page, IDC_EASY_ROTATE_180);
  EXPECT_EQ(90, rotation(3));
  for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(180, rotation(i)) << i;
}

// A frame turned on its side has a thumbnail as high as its cell: it stands
// clear of the frame number in the cell's corner, as an upright one does.
TEST_F(Pages, IndexTurnedThumbnailsLeaveTheFrameNumberWhole) {
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  host.FitTo(page);
  host.ShowWindow(SW_SHOW);
  context.ResetSelection();
  context.SelectFrame(0, FALSE);
  context.SelectFrame(1, TRUE);
  Press(page, IDC_EASY_ROTATE_RIGHT);
  ASSERT_EQ(90, easy::GetFilmFrame(kFormat35mm, 1)->GetRotation());
  CGalleryCtrl& gallery = page.Gallery();
  // The number as the page draws it: two digits in the gallery's font, 5
  // pixels inside the caption's corner.
  CClientDC dc(&gallery);
  HGDIOBJ old = ::SelectObject(dc.m_hDC, gallery.GetCaptionFont()->m_hObject);
  SIZE digits{};
  ::GetTextExtentPoint32A(dc.m_hDC, "02", 2, &digits);
  ::SelectObject(dc.m_hDC, old);
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const CRect caption = gallery.CaptionRect(i);
    // A picture that touches the digits counts: two pixels are kept clear.
    CRect number(caption.left + 5, caption.top + 5, caption.left + 5 + digits.cx, caption.top + 5 + digits.cy);
    number.InflateRect(2, 2);
    const CRect picture = gallery.PictureRect(i);
    ASSERT_FALSE(picture.IsRectEmpty());
    CRect covered;
    EXPECT_FALSE(::IntersectRect(&covered, &picture, &number))
        << "picture " << picture.left << "," << picture.top << "-" << picture.right << "," << picture.bottom
        << " covers the number " << number.left << "," << number.top << "-" << number.right << "," << number.bottom;
    // Still inside its cell, and the turned one still a tall picture.
    const CRect cell = gallery.CellRect(i);
    CRect inside;
    ::IntersectRect(&inside, &picture, &cell);
    EXPECT_EQ(inside, picture);
  }
  EXPECT_GT(gallery.PictureRect(1).Height(), gallery.PictureRect(1).Width());
  gallery.Invalidate(TRUE);
  gallery.UpdateWindow();
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "index_page_turned_frame"));
}

// ---- Output page ----

TEST_F(Pages, OutputModeFollowsThePressPosition) {
  easy::CEasyOutputPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(page.IsPrintMode());
  struct Press {
    int x, y;
    BOOL printAfter;
  };
  // From save mode: only a press strictly inside an area changes the mode.
  const Press presses[] = {{100, 400, FALSE}, {72, 200, FALSE}, {216, 200, FALSE}, {100, 180, FALSE},
                           {100, 200, TRUE},  {215, 295, TRUE},  {100, 300, TRUE},  {73, 463, FALSE}};
  for (const Press& p : presses) {
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    page.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(p.printAfter, page.IsPrintMode()) << p.x << "," << p.y;
    EXPECT_EQ(p.printAfter, page.Button(IDC_EASY_SIZE_1).IsWindowEnabled());
    EXPECT_EQ(!p.printAfter, page.Button(IDC_EASY_SIZE_11).IsWindowEnabled());
  }
}

TEST_F(Pages, OutputOpensInTheModeOfTheStoredSizeAndStoresTheChoice) {
  struct Row {
    int32_t stored;
    BOOL printMode;
  };
  // A file size chosen before MORE comes back lit in save mode; a print size
  // and no size at all open in print mode.
  for (const Row& row : {Row{12, FALSE}, Row{19, FALSE}, Row{3, TRUE}, Row{-1, TRUE}}) {
    context.m_outputSize = row.stored;
    easy::CEasyOutputPage page;
    ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(row.printMode, page.IsPrintMode()) << row.stored;
    EXPECT_EQ(row.stored, page.Button(IDC_EASY_SIZE_1).GetCheckedIndex());
    if (row.stored >= 0)
      EXPECT_TRUE(page.Button(easy::CEasyOutputPage::kButtonIds[row.stored]).IsWindowEnabled()) << row.stored;
    EXPECT_EQ(row.stored >= 0, page.HasLitSize()) << row.stored;
    page.DestroyWindow();
  }
  context.m_outputSize = 12;
  easy::CEasyOutputPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  page.SetPrintMode(TRUE);
  page.Button(IDC_EASY_SIZE_4).SetCheckedIndex(3);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EASY_OUTPUT_NEXT, BN_CLICKED), 0);
  EXPECT_EQ(3, context.m_outputSize);
  ASSERT_FALSE(host.m_commands.empty());
  EXPECT_EQ(UINT(ID_EASY_NEXT_PAGE), host.m_commands.back());
}

TEST_F(Pages, OutputRefusesScanWhileNoSizeOfTheShownModeIsLit) {
  // MAXIMUM chosen in save mode, then the print picture pressed: the file
  // size stays checked but unlit, and SCAN must neither scan nor save.
  context.m_outputSize = 19;
  easy::CEasyOutputPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
  page.ShowWindow(SW_SHOW);
  ASSERT_FALSE(page.IsPrintMode());
  page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
  page.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 200));
  ASSERT_TRUE(page.IsPrintMode());
  host.m_commands.clear();
  sink.boxes.clear();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EASY_OUTPUT_NEXT, BN_CLICKED), 0);
  EXPECT_TRUE(host.m_commands.empty()) << "SCAN went on with no size lit";
  ASSERT_EQ(1u, sink.boxes.size());
  EXPECT_EQ("Please choose the size of the prints or of the files.", sink.boxes[0].text);
  // With a print size lit, SCAN goes on.
  page.Button(IDC_EASY_SIZE_4).SetCheckedIndex(3);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EASY_OUTPUT_NEXT, BN_CLICKED), 0);
  ASSERT_EQ(1u, host.m_commands.size());
  EXPECT_EQ(UINT(ID_EASY_NEXT_PAGE), host.m_commands.back());
  EXPECT_EQ(3, context.m_outputSize);
}

TEST_F(Pages, OutputHintsGiveTheLengthsOfATurnedFrameTheOtherWay) {
  easy::CEasyOutputPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
  context.ResetSelection();
  const CString upright = page.SizeHintText(10);
  int first = 0, second = 0;
  ASSERT_EQ(2, std::sscanf(upright.c_str(), "To scan with pixel size of %dx%d.", &first, &second)) << upright.c_str();
  ASSERT_NE(first, second);
  easy::GetFilmFrame(kFormat35mm, 0)->Rotate(90);
  const CString turned = page.SizeHintText(10);
  int turnedFirst = 0, turnedSecond = 0;
  ASSERT_EQ(2, std::sscanf(turned.c_str(), "To scan with pixel size of %dx%d.", &turnedFirst, &turnedSecond));
  EXPECT_EQ(second, turnedFirst);
  EXPECT_EQ(first, turnedSecond);
}

}  // namespace
