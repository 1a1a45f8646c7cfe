// The size and resolution panel on a frame of the simulated scanner (a
// type-13 model: native 5400 dpi, input resolutions from 337), hosted by a
// popup that records the panel's notifications. The panel is modeless, so
// the test thread drives it directly; a driver thread answers the boxes it
// shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "IndexTestWorld.h"
#include "MainPages.h"
#include "MainWindowTestSupport.h"
#include "MessagePump.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScanJobStore.h"
#include "SizePanel.h"

namespace size_panel_test {

enum : int {
  kInRes = 2096, kOutRes = 2098, kInW = 2157, kInH = 2159, kMag = 2153, kOutW = 2224, kOutH = 2226,
  kUnit = 2281, kInLock = 2158, kOutLock = 2225, kSummary = 2657, kJobName = 2169,
};

class CPanelHost : public CPlaceholderDialog {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == CSizePanel::IDD) codes.push_back(header->code);
    }
    return CPlaceholderDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> codes;
};

// The panel with the index selection a test gives.
class CTestSizePanel : public CSizePanel {
public:
  std::vector<int> selected;
  int resets = 0;

protected:
  std::vector<int> SelectedFrames() override { return selected; }
  void ResetForNewFilm() override { ++resets; }
};

std::string Text(HWND window) { return ui::WindowText(window); }

// Serves the queue as the program's loops do: each message offered to the
// windows' pre-translation first.
void PumpThroughPreTranslation(DWORD milliseconds) {
  ui::ServeMessagesFor(milliseconds, [](MSG& msg) { return AfxPreTranslateMessage(&msg) != FALSE; });
}

HWND WaitForDialog(const char* caption) {
  ui::WindowQuery query;
  query.caption = caption;
  return ui::WaitForTopWindow(query);
}

class SizePanel : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    GetJobCategoryLists().displayNames.RemoveAll();
    GetJobCategoryLists().folderNames.RemoveAll();
    CreateJobFolders();
    frame = GetFilmFrame(kFormat35mm, 0);
    ASSERT_TRUE(host.CreateOnTemplate(0, nullptr, false, "Size panel"));
    ASSERT_TRUE(panel.CreatePanel(&host));
    host.SetWindowPos(nullptr, 40, 40, 260, 400, SWP_NOZORDER);
    panel.SetWindowPos(nullptr, 0, 0, 240, 360, SWP_NOZORDER);
    panel.ShowWindow(SW_SHOW);
    host.ShowWindow(SW_SHOW);
    panel.SetFrame(frame);
    PumpMessagesFor(20);
  }
  void TearDown() override {
    if (panel.m_hWnd) panel.DestroyWindow();
    if (host.m_hWnd) host.DestroyWindow();
    GetJobCategoryLists().displayNames.RemoveAll();
    GetJobCategoryLists().folderNames.RemoveAll();
  }

  HWND Item(int id) const { return GetDlgItem(panel.m_hWnd, id); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  GeometryRequest& Geometry() { return frame->GetFrameSetting().m_area.Geometry(); }
  // The focus leaves the field for the host's own window.
  void Leave() {
    SetFocus(host.m_hWnd);
    PumpMessagesFor(10);
  }

  IndexTestWorld world{6};
  CPanelHost host;
  CTestSizePanel panel;
  CFilmFrame* frame = nullptr;
};

TEST_F(SizePanel, UnitAndLocksDecideWhichFieldsCanBeUsed) {
  struct Case {
    uint16_t unit;  // 1 pixel, 2 mm
    uint8_t inputLock, outputLock;
    bool unitList, outRes, inSize, mag, inLock, outSize;
    int unitEntries;
  };
  const Case cases[] = {
      {2, 0, 0, true, true, true, true, true, true, 6},
      {1, 0, 0, true, false, false, false, false, true, 6},
      {1, 0, 1, false, false, false, false, false, false, 6},
      {2, 1, 0, true, true, false, true, true, true, 5},
      {2, 1, 1, true, true, false, false, true, false, 5},
      {2, 0, 1, true, true, true, true, true, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " locks " << int(c.inputLock) << int(c.outputLock));
    Geometry().unit = c.unit;
    Geometry().inputLock = c.inputLock;
    Geometry().outputLock = c.outputLock;
    panel.SetFrame(frame);
    EXPECT_EQ(c.unitList, Enabled(kUnit));
    EXPECT_EQ(c.outRes, Enabled(kOutRes));
    EXPECT_EQ(c.inSize, Enabled(kInW));
    EXPECT_EQ(c.inSize, Enabled(kInH));
    EXPECT_EQ(c.mag, Enabled(kMag));
    EXPECT_EQ(c.inLock, Enabled(kInLock));
    EXPECT_EQ(c.outSize, Enabled(kOutW));
    EXPECT_EQ(c.outSize, Enabled(kOutH));
    EXPECT_TRUE(Enabled(kInRes));
    EXPECT_TRUE(Enabled(kOutLock));
    EXPECT_EQ(c.unitEntries, int(SendMessageA(Item(kUnit), CB_GETCOUNT, 0, 0)));
    // The list shows the frame's unit whether or not "pixel" is offered.
    EXPECT_EQ(c.unit == 1 ? "pixel" : "mm", Text(Item(kUnit)));
  }
  // Without a frame nothing can be used and the fields are empty.
  panel.SetFrame(nullptr);
  for (int id : {int(kInRes), int(kOutRes), int(kInW), int(kMag), int(kOutW), int(kUnit), int(kInLock), int(kOutLock), 2277, 2298, 2261})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ("", Text(Item(kInW)));
}

TEST_F(SizePanel, ABelowMinimumResolutionStaysAsTypedUntilTheFieldIsLeft) {
  Geometry().unit = 2;
  panel.SetFrame(frame);
  host.codes.clear();
  SetFocus(Item(kInRes));
  ASSERT_TRUE(ui::TypeText(Item(kInRes), "300"));
  // Each keystroke recalculates (the frame holds the lowest resolution)
  // and the text stays as typed.
  EXPECT_EQ("300", Text(Item(kInRes)));
  EXPECT_EQ(337, Geometry().inputResolution);
  EXPECT_GE(host.codes.size(), 3u);
  for (UINT code : host.codes) EXPECT_EQ(UINT(kSizeNotifyRecalculated), code);
  Leave();
  EXPECT_EQ("337", Text(Item(kInRes)));
  EXPECT_EQ("337", std::string(panel.LastLoadedText(CSizePanel::kInRes).c_str()));
}

TEST_F(SizePanel, TheInputResolutionsFollowTheModelsClassAndTheFormat) {
  struct Case {
    uint32_t model;
    FilmFormatCode format;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {13, kFormat35mm, {"5400", "2700", "1800", "1350", "900", "675", "540"}},
      {12, kFormat35mm, {"3200", "1600", "1200", "800", "600", "400", "320"}},
      {8, kFormat35mm, {"4800", "2400", "1600", "1200", "800", "600", "480"}},
      {8, kFormatB645, {"4800", "3200", "2400", "1600", "1200", "800", "600", "400", "320"}},
  };
  auto entries = [&] {
    std::vector<std::string> texts;
    HWND list = Item(kInRes);
    for (int i = 0, n = int(SendMessageA(list, CB_GETCOUNT, 0, 0)); i < n; ++i) {
      char text[16] = "";
      SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    CPreferences scratch;
    SetUpModelCapabilities(c.model, scratch);
    SetCurrentFilmSelection(c.format, 1, kFilmColourNegative);
    panel.ReloadResolutionList();
    EXPECT_EQ(c.entries, entries());
  }
  CPreferences scratch;
  SetUpModelCapabilities(13, scratch);
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
}

TEST_F(SizePanel, AQuarterTurnShowsTheStoredHeightAsTheInputWidth) {
  Geometry().unit = 2;
  Geometry().inputSize[0] = 24.0;
  Geometry().inputSize[1] = 36.5;
  Geometry().outputSize[0] = 120.25;
  Geometry().outputSize[1] = 182.5;
  frame->SetOrientation(90, 0, 0);
  panel.SetFrame(frame);
  EXPECT_EQ("36.50", Text(Item(kInW)));
  EXPECT_EQ("24.00", Text(Item(kInH)));
  EXPECT_EQ("182.50", Text(Item(kOutW)));
  EXPECT_EQ("120.25", Text(Item(kOutH)));
  frame->SetOrientation(0, 0, 0);
  panel.SetFrame(frame);
  EXPECT_EQ("24.00", Text(Item(kInW)));
}

TEST_F(SizePanel, ChoosingFromTheListRecalculatesAndReloadsTenMillisecondsLater) {
  Geometry().unit = 2;
  panel.SetFrame(frame);
  HWND list = Item(kInRes);
  const int index = int(SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("1350")));
  ASSERT_GE(index, 0) << "the list of the 5400 dpi class";
  host.codes.clear();
  SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(kInRes, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(1350, Geometry().inputResolution);
  EXPECT_EQ("1350", Text(list));
  EXPECT_EQ(std::vector<UINT>{kSizeNotifyRecalculated}, host.codes);
  // What the frame holds changes behind the panel; the timer's reload
  // shows it.
  Geometry().outputResolution = 720;
  EXPECT_NE("720", Text(Item(kOutRes))) << "not yet reloaded";
  PumpMessagesFor(200);
  EXPECT_EQ("720", Text(Item(kOutRes)));
  // The timer fired once: later changes stay unseen.
  Geometry().outputResolution = 600;
  PumpMessagesFor(100);
  EXPECT_EQ("720", Text(Item(kOutRes)));
}

TEST_F(SizePanel, ACropResizedByTheOutputSizeKeepsItsCentreInsideThePreview) {
  struct Case {
    RECT crop;     // preview pixels
    double scale;  // of the output width typed
    LONG centreX;  // expected, or -1: pushed to the left edge
  };
  // The simulated scanner's preview is 495 x 333 (half size).
  const Case cases[] = {{{150, 100, 350, 250}, 0.5, 250}, {{0, 100, 150, 250}, 2.0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crop.left);
    Geometry().unit = 2;
    Geometry().inputLock = 0;
    Geometry().outputLock = 0;
    frame->ApplyCropRectFromPreview(10, c.crop);
    panel.SetFrame(frame);
    const RECT before = frame->GetCropRect();
    char width[32];
    std::snprintf(width, sizeof width, "%.2f", panel.CachedSize(2) * c.scale);
    ASSERT_TRUE(ui::SetText(Item(kOutW), width));
    const RECT after = frame->GetCropRect();
    const LONG oldWidth = before.right - before.left, newWidth = after.right - after.left;
    EXPECT_NEAR(double(newWidth), oldWidth * c.scale, 2.0);
    EXPECT_NEAR((after.top + after.bottom) / 2.0, (before.top + before.bottom) / 2.0, 1.0);
    if (c.centreX >= 0) EXPECT_NEAR((after.left + after.right) / 2.0, double(c.centreX), 1.0);
    else EXPECT_EQ(0, after.left);
  }
}

TEST_F(SizePanel, EnterEscapeAndDeleteStayWithThePanel) {
  Geometry().unit = 2;
  panel.SetFrame(frame);
  HWND edit = Item(kOutW);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, 0);
  const std::string before = Text(edit);
  host.codes.clear();
  // Delete removes the first character, and the changed text is
  // recalculated (the program's keys would make it the main window's
  // Delete command).
  ui::PressKey(edit, VK_DELETE);
  ui::PressKey(edit, VK_RETURN);
  ui::PressKey(edit, VK_ESCAPE);
  PumpThroughPreTranslation(100);
  EXPECT_NE(before, Text(edit));
  EXPECT_FALSE(host.codes.empty());
  EXPECT_TRUE(IsWindowVisible(panel.m_hWnd));
  EXPECT_EQ(edit, GetFocus());
}

TEST_F(SizePanel, AnUnchangedSizeTextKeepsItsFullPrecision) {
  Geometry().unit = 2;
  Geometry().inputSize[0] = 24.123456;
  panel.SetFrame(frame);
  EXPECT_EQ("24.12", Text(Item(kInW)));
  const int index = int(SendMessageA(Item(kOutRes), CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("600")));
  ASSERT_GE(index, 0);
  SendMessageA(Item(kOutRes), CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(kOutRes, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(kOutRes)));
  EXPECT_EQ(600, Geometry().outputResolution);
  EXPECT_DOUBLE_EQ(24.123456, Geometry().inputSize[0]);
}

TEST_F(SizePanel, ALongDigitStringIsHeldAtTheHighestResolution) {
  HWND edit = FindWindowExA(Item(kInRes), nullptr, "Edit", nullptr);
  ASSERT_NE(nullptr, edit);
  // 70000 would come back as 4464 in the 16-bit field, a valid resolution.
  for (const char* digits : {"70000", "99999999999999999999999"}) {
    SCOPED_TRACE(digits);
    Geometry().unit = 2;
    Geometry().inputResolution = 1350;
    panel.SetFrame(frame);
    std::string prompt;
    Driver driver([&] {
      HWND box = ui::WaitForMessageBox({});
      ASSERT_NE(nullptr, box);
      prompt = ui::MessageBoxText(box);
      ui::AnswerMessageBox(box, IDOK);
    });
    // A text past the list's length limit (set by a program, not typed; the
    // list tells of a change as after typing): the framework refuses the
    // text, and the value read is held by the geometry rules.
    ASSERT_TRUE(ui::SetText(edit, digits, 30000));
    SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(kInRes, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(Item(kInRes)));
    EXPECT_NE(std::string::npos, prompt.find('4')) << prompt;
    EXPECT_EQ(5400, Geometry().inputResolution);
    // The text stays as it stands until the field is left; leaving commits
    // it, the framework refuses it once more, and the held value shows.
    {
      Driver again([&] {
        if (HWND box = ui::WaitForMessageBox({})) ui::AnswerMessageBox(box, IDOK);
      });
      Leave();
    }
    EXPECT_EQ("5400", Text(Item(kInRes)));
  }
}

// Typed as a user types, key by key: no keystroke finds its text replaced
// by a held value (which the next digit would then overwrite), and leaving
// the field, or Enter, shows the held value with every other field made
// from it.
TEST_F(SizePanel, TypedValuesStayAsTypedAndAreHeldOnlyWhenTheFieldIsLeftOrConfirmed) {
  HWND resolutionEdit = FindWindowExA(Item(kInRes), nullptr, "Edit", nullptr);
  ASSERT_NE(nullptr, resolutionEdit);
  struct Row {
    const char* name;
    HWND field;
    int id;
    const char* typed;
    bool enter;
    const char* held;
  };
  const Row rows[] = {
      {"resolution 99999, left", resolutionEdit, kInRes, "99999", false, "5400"},
      {"resolution 99999, Enter", resolutionEdit, kInRes, "99999", true, "5400"},
      {"output width 0, Enter", Item(kOutW), kOutW, "0", true, nullptr},
      {"output width 0, left", Item(kOutW), kOutW, "0", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Geometry().unit = 1;  // pixels: the output width is held at one pixel at least
    Geometry().inputResolution = 1350;
    panel.SetFrame(frame);
    SetFocus(row.field);
    SendMessageA(row.field, EM_SETSEL, 0, -1);
    ASSERT_TRUE(ui::TypeText(row.field, row.typed));
    PumpThroughPreTranslation(50);
    const std::string typed = Text(Item(row.id));
    EXPECT_EQ(0u, std::string(row.typed).rfind(typed, 0)) << "the field shows " << typed;
    EXPECT_NE("337", typed);
    if (row.enter) {
      ui::PressKey(row.field, VK_RETURN);
      PumpThroughPreTranslation(100);
      EXPECT_EQ(row.field, GetFocus()) << "Enter stays in the field";
    } else {
      Leave();
    }
    const std::string shown = Text(Item(row.id));
    if (row.held) {
      EXPECT_EQ(row.held, shown);
      EXPECT_EQ(5400, Geometry().inputResolution) << "the largest resolution";
    } else {
      EXPECT_NE(row.typed, shown) << "the held width is shown";
    }
    // The panel shows the frame's values, every field of them.
    const std::string before[] = {Text(Item(kInRes)), Text(Item(kOutW)), Text(Item(kOutH)), Text(Item(kMag))};
    panel.SetFrame(frame);
    const std::string after[] = {Text(Item(kInRes)), Text(Item(kOutW)), Text(Item(kOutH)), Text(Item(kMag))};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << "field " << i;
  }
}

TEST_F(SizePanel, ParsingHoldsTheValueAtItsLimit) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  for (const Case& c : {Case{"1200", 1200}, Case{"  36", 36}, Case{"", 0}, Case{"12.5", 12}, Case{"x5", 0},
                        Case{"65535", 65535}, Case{"65536", 65535}, Case{"184467440737095516161234", 65535}}) {
    EXPECT_EQ(c.expected, ParseSaturated(c.text, 65535)) << c.text;
  }
}

TEST_F(SizePanel, TheSummaryLineNamesTheScanOptions) {
  CPreferences& p = GetPreferences();
  const CPreferences saved = [&] {
    CPreferences copy;
    copy.CopyFrom(p);
    return copy;
  }();
  struct Case {
    int af, dial, slidesAe, negManual, depth, samples, matching, space, userProfile;
    FilmTypeCode film;
    std::vector<UINT> texts;
    const char* tail;
  };
  const Case cases[] = {
      // Autofocus, 16 bits, 4-fold sampling, Adobe RGB, no automatic exposure.
      {1, 0, 0, 1, 1, 2, 1, 5, 0, kFilmColourNegative, {9750, 9754, 9757, 9765}, ""},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, kFilmColourNegative, {9751, 9752, 9753}, ""},
      {0, 0, 1, 1, 2, 4, 1, 0, 0, kFilmColourPositive, {9752, 9755, 9759, 9760}, ""},
      {0, 0, 1, 0, 0, 0, 1, 9, 1, kFilmMonoNegative, {9753}, "/Studio"},
  };
  for (const Case& c : cases) {
    p.Word(kPrefAutofocusAtScan) = c.af;
    p.Word(kPrefManualFocusDial) = c.dial;
    p.Word(kPrefAutoExposureSlides) = c.slidesAe;
    p.Word(kPrefNegativeExposureManual) = c.negManual;
    p.Word(kPrefColourDepth) = c.depth;
    p.Word(kPrefSampleCount) = c.samples;
    p.Word(kPrefColourMatching) = c.matching;
    p.Word(kPrefOutputColourSpace) = c.space;
    p.Word(kPrefUseProfileFile) = c.userProfile;
    p.SetText(kPrefProfilePath, "C:\\Profiles\\Studio.icc");
    std::string expected;
    for (UINT id : c.texts) expected += LoadedText(id);
    expected += c.tail;
    EXPECT_EQ(expected, std::string(BuildScanSummary(c.film).c_str()));
    if (c.film == kFilmColourNegative && c.af == 1) {
      frame->SetFormatGlassAndFilmType(kFormat35mm, 1, kFilmColourNegative);
      panel.SetFrame(frame);
      EXPECT_EQ(expected, Text(Item(kSummary)));
      bool saved = false;
      for (const std::string& problem : ui::SaveWindowBitmapAndCheckLayout(panel.m_hWnd, ScreenshotPath("size_panel"), &saved))
        ADD_FAILURE() << problem;
      EXPECT_TRUE(saved);
    }
  }
  p.CopyFrom(saved);
}

TEST_F(SizePanel, UnitChoiceAndLocksTellTheCropPage) {
  Geometry().unit = 2;
  panel.SetFrame(frame);
  host.codes.clear();
  // "inch" in the full list.
  SendMessageA(Item(kUnit), CB_SETCURSEL, 3, 0);
  SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(kUnit, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(kUnit)));
  EXPECT_EQ(4, Geometry().unit);
  EXPECT_EQ(std::vector<UINT>{kSizeNotifyRecalculated}, host.codes);
  host.codes.clear();
  SendMessageA(Item(kOutLock), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(kOutLock, BN_CLICKED), reinterpret_cast<LPARAM>(Item(kOutLock)));
  EXPECT_EQ(1, Geometry().outputLock);
  EXPECT_EQ((std::vector<UINT>{kSizeNotifyRecalculated, kSizeNotifyLockChanged}), host.codes);
  EXPECT_FALSE(Enabled(kOutW));
}

TEST_F(SizePanel, ARegisteredJobIsChosenForTheSelectedFrames) {
  Geometry().unit = 2;
  Geometry().outputResolution = 400;
  frame->SetName(LoadedText(9108).c_str());
  panel.SetFrame(frame);
  host.codes.clear();
  // Register under "Portrait" in the category "Custom" (the first).
  {
    Driver driver([&] {
      HWND dialog = WaitForDialog("Job registry");
      ASSERT_NE(nullptr, dialog);
      EXPECT_EQ(LoadedText(9017), Text(GetDlgItem(dialog, 2285))) << "a frame without a Job proposes \"Default\"";
      ui::ChooseComboItem(GetDlgItem(dialog, 2278), 0);
      ui::TypeText(GetDlgItem(dialog, 2285), "Portrait");
      ui::Click(GetDlgItem(dialog, IDOK));
      ui::WaitForWindowGone(dialog);
    });
    SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(2277, BN_CLICKED), reinterpret_cast<LPARAM>(Item(2277)));
  }
  EXPECT_EQ(1, FindJobByName(kFormat35mm, "Custom", "Portrait"));
  EXPECT_EQ("Portrait", std::string(frame->GetName().c_str()));
  EXPECT_EQ("Portrait", Text(Item(kJobName)));
  EXPECT_EQ(std::vector<UINT>{kSizeNotifyRecalculated}, host.codes);

  // Frames 2 and 4 take it through the selection dialog.
  CFilmFrame* second = GetFilmFrame(kFormat35mm, 2);
  CFilmFrame* fourth = GetFilmFrame(kFormat35mm, 4);
  second->GetFrameSetting().m_area.Geometry().outputResolution = 72;
  fourth->GetFrameSetting().m_area.Geometry().outputResolution = 72;
  CFilmFrame* third = GetFilmFrame(kFormat35mm, 3);
  third->GetFrameSetting().m_area.Geometry().outputResolution = 72;
  panel.selected = {2, 4};
  // The holder as the scanner reports it now, so that only a change counts.
  UpdateHolderFrameCounts();
  auto choose = [&] {
    Driver driver([&] {
      HWND dialog = WaitForDialog("Job selection");
      ASSERT_NE(nullptr, dialog);
      HWND list = GetDlgItem(dialog, 2284);
      ui::WaitFor([&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0; });
      EXPECT_EQ("400", Text(GetDlgItem(dialog, 2100)));
      bool saved = false;
      for (const std::string& problem : ui::SaveWindowBitmapAndCheckLayout(dialog, ScreenshotPath("job_selection"), &saved))
        ADD_FAILURE() << problem;
      EXPECT_TRUE(saved);
      ui::Click(GetDlgItem(dialog, IDOK));
      ui::WaitForWindowGone(dialog);
    });
    host.codes.clear();
    SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(2298, BN_CLICKED), reinterpret_cast<LPARAM>(Item(2298)));
  };
  // A film change found on OK starts over and applies nothing.
  GetPreferences().Word(kPrefFrameCountsPending) = 1;
  choose();
  EXPECT_EQ(1, panel.resets);
  EXPECT_EQ(72, second->GetFrameSetting().m_area.Geometry().outputResolution);
  EXPECT_TRUE(host.codes.empty());
  choose();
  EXPECT_EQ(1, panel.resets);
  EXPECT_EQ(400, second->GetFrameSetting().m_area.Geometry().outputResolution);
  EXPECT_EQ(400, fourth->GetFrameSetting().m_area.Geometry().outputResolution);
  EXPECT_EQ("Portrait", std::string(fourth->GetName().c_str()));
  EXPECT_EQ((std::vector<UINT>{kSizeNotifyJobApplied, kSizeNotifyJobApplied}), host.codes);
  EXPECT_EQ(72, third->GetFrameSetting().m_area.Geometry().outputResolution) << "frame 3 is not selected";

  // Button 2261 gives the current frame's Job to the selected frames, their
  // orientation put back.
  third->SetOrientation(90, 1, 0);
  third->SetName("Untitled");
  panel.selected = {3};
  host.codes.clear();
  SendMessageA(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(2261, BN_CLICKED), reinterpret_cast<LPARAM>(Item(2261)));
  EXPECT_EQ(400, third->GetFrameSetting().m_area.Geometry().outputResolution);
  EXPECT_EQ("Portrait", std::string(third->GetName().c_str()));
  EXPECT_EQ(0, third->GetRotation());
  EXPECT_EQ(0, third->GetFlipH());
  EXPECT_EQ(std::vector<UINT>{kSizeNotifyJobAppliedToSelection}, host.codes);
}

TEST_F(SizePanel, ItsOwnModalLoopEndsWithEnterOrEscape) {
  for (const auto& [key, result] : {std::pair<UINT, int>{VK_RETURN, 1}, std::pair<UINT, int>{VK_ESCAPE, 2}}) {
    Driver driver([&, key = key] {
      Sleep(100);
      ui::PressKey(Item(kOutW), key);
    });
    EXPECT_EQ(result, panel.DoModal());
    EXPECT_TRUE(IsWindowVisible(panel.m_hWnd));
  }
}

}  // namespace size_panel_test
