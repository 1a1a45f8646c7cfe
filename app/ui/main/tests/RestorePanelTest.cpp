// The restoration panel: levels with their range checks reach every
// selected frame, the layout follows grain reduction, the sample area is
// held to the frame's limit, and a sample scan puts the frame and the
// colour depth back however it ends.
#include <gtest/gtest.h>

#include <string>

#include "BatchQueue.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "ImageData.h"
#include "MainWindowTestSupport.h"
#include "PanelTestWorld.h"
#include "Preferences.h"
#include "RestorePanel.h"

namespace {

// The five restoration levels of one frame as a single value, so that one expectation also catches
// a change in a level the test did not touch. Initialisers follow the order kap, pyx, shadow,
// highlight, threshold: {4, 77, 20, 30, 200} is a pyx of 77 and a threshold of 200.
struct Levels {
  int32_t kap, pyx, shadow, highlight, threshold;
  bool operator==(const Levels& o) const {
    return kap == o.kap && pyx == o.pyx && shadow == o.shadow && highlight == o.highlight &&
           threshold == o.threshold;
  }
};

// Reads the frame itself and not the panel's controls. The levels are copied out under the holder
// lock and returned by value, so the caller compares them after the lock is released and keeps no
// pointer into the table.
Levels FrameLevels(int index) {
  FilmHolderLock lock;
  const CFilmFrame* f = GetFilmFrame(kFormat35mm, index);
  return {f->GetKapLevel(), f->GetPyxLevel(), f->GetZelShadow(), f->GetZelHighlight(), f->GetZelThreshold()};
}

// Writes past the panel, straight into the frame, so the controls are brought up to date by a
// separate ReloadPanel, as SetUp does.
void SetFrameLevels(int index, const Levels& l) {
  FilmHolderLock lock;
  CFilmFrame* f = GetFilmFrame(kFormat35mm, index);
  f->SetKapLevel(l.kap);
  f->SetPyxLevel(l.pyx);
  f->SetZelShadow(l.shadow);
  f->SetZelHighlight(l.highlight);
  f->SetZelThreshold(l.threshold);
}

// Starts each test with six frames at the same levels and frames 0 and 2 selected. Frame 1 lies
// between them unselected and shows whether a write spills over to frames outside the selection.
class RestorePanelTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before the frames and the panel are used.
    if (IsSkipped() || HasFatalFailure()) return;
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefFadedColour) = 1;
    prefs.Word(kPrefGrainReduction) = 1;
    prefs.Word(kPrefShadowHighlight) = 1;
    // The five values differ from one another, so a level written into the wrong field shows up in
    // a comparison.
    for (int i = 0; i < 6; ++i) SetFrameLevels(i, {4, 10, 20, 30, 40});
    WritePreview(0);
    host.selected = {0, 2};
    Place(panel);
    // Comes last: the preferences, the levels, the preview and the selection are in place before
    // the panel loads them.
    panel.ReloadPanel(FALSE);
  }
  // Plays a thumb drag. TBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL
  // that a real drag would send follows by hand. The slider has to move first, so that its own
  // position and the one in the message agree.
  void Drag(int level, int position) {
    HWND slider = panel.GetDlgItemHandle(int(CRestorePanel::kLevels[level].slider));
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), LPARAM(slider));
  }
  std::string Edit(int level) { return panel.GetDlgItemText(int(CRestorePanel::kLevels[level].edit)).c_str(); }

  CRestorePanel panel;
};

TEST_F(RestorePanelTest, SlidersAndEditsWriteTheirLevelIntoEverySelectedFrame) {
  Drag(CRestorePanel::kPyx, 77);
  EXPECT_EQ("77", Edit(CRestorePanel::kPyx));
  panel.SetDlgItemText(int(CRestorePanel::kLevels[CRestorePanel::kThreshold].edit), "200");
  // Setting the text does not move the focus, so the notification for leaving the edit is sent
  // explicitly; this is the second way into a level, next to the slider.
  SendControlNotification(panel, int(CRestorePanel::kLevels[CRestorePanel::kThreshold].edit), EN_KILLFOCUS);
  // From {4, 10, 20, 30, 40} the drag changes 10 to 77 and the edit changes 40 to 200; the three
  // other levels must stay as they were.
  for (int i : {0, 2}) EXPECT_EQ((Levels{4, 77, 20, 30, 200}), FrameLevels(i)) << i;
  EXPECT_EQ((Levels{4, 10, 20, 30, 40}), FrameLevels(1)) << "a frame not selected";
}

TEST_F(RestorePanelTest, AnOutOfRangeLevelIsRefusedAndTheEditReturnsToTheSlider) {
  const int edit = int(CRestorePanel::kLevels[CRestorePanel::kKap].edit);
  std::string prompt;
  // Has to be running before the notification below is sent, because that call does not come back
  // while the message box is open.
  Driver driver([&] {
    // Long enough for a loaded machine; a box that comes later still is
    // closed by the driver's watch.
    HWND box = ui::WaitForMessageBox({}, 30000);
    if (box == nullptr) {
      ADD_FAILURE() << "no message box for the level out of range";
      return;
    }
    // Read before the box is answered: afterwards the window is gone, and the test thread may
    // already be looking at the prompt.
    prompt = ui::MessageBoxText(box);
    ui::AnswerMessageBox(box, IDOK);
  });
  panel.SetDlgItemText(edit, "7");
  SendControlNotification(panel, edit, EN_KILLFOCUS);
  EXPECT_FALSE(prompt.empty()) << "the range check speaks";
  // The refused 7 gives way to 4, the level SetUp gave the frames, in the edit as well as in both
  // selected frames.
  EXPECT_EQ("4", Edit(CRestorePanel::kKap));
  EXPECT_EQ(4, FrameLevels(0).kap);
  EXPECT_EQ(4, FrameLevels(2).kap);
}

TEST_F(RestorePanelTest, ResetWritesAllFiveDefaultsIntoEverySelectedFrame) {
  panel.ResetLevels();
  for (int i : {0, 2}) EXPECT_EQ((Levels{2, 50, 50, 0, 127}), FrameLevels(i)) << i;
  EXPECT_EQ((Levels{4, 10, 20, 30, 40}), FrameLevels(1));
  EXPECT_EQ("127", Edit(CRestorePanel::kThreshold));
}

TEST_F(RestorePanelTest, FeatureSwitchesEnableTheirControlsAndGrainReductionSplitsTheImageArea) {
  CRect client;
  panel.GetClientRect(&client);
  ASSERT_FALSE(panel.ResultRect().IsRectEmpty());
  EXPECT_NEAR(panel.SampleAreaRect().Width(), panel.ResultRect().Width(), 2) << "two equal halves";

  CPreferences& prefs = GetPreferences();
  prefs.Word(kPrefGrainReduction) = 0;
  prefs.Word(kPrefFadedColour) = 0;
  // The preference words were written directly, so the panel is told to take up the new switches
  // before its layout is checked.
  panel.UpdatePyxControls();
  EXPECT_TRUE(panel.ResultRect().IsRectEmpty());
  EXPECT_FALSE(::IsWindowVisible(panel.Result().m_hWnd));
  EXPECT_GT(panel.SampleAreaRect().Width(), client.Width() / 2) << "one sample control the full width";
  EXPECT_FALSE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CRestorePanel::kLevels[CRestorePanel::kPyx].slider))));
  EXPECT_FALSE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CRestorePanel::kLevels[CRestorePanel::kKap].edit))));
  // The shadow and highlight switch is still 1 from SetUp, so the threshold stays usable while the
  // kap and pyx controls are off.
  EXPECT_TRUE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CRestorePanel::kLevels[CRestorePanel::kThreshold].edit))));
  // The next tick shows no sample rectangle; the sample scan still
  // prescans but scans no sample.
  panel.SendMessage(WM_TIMER, CFramePanel::kTimer, 0);
  EXPECT_TRUE(panel.SampleArea().m_cropRect.IsRectEmpty());
  panel.RunSampleScan();
  EXPECT_EQ(1, host.prescans);
  EXPECT_EQ(0, host.sampleScans);
}

TEST_F(RestorePanelTest, TheSampleAreaIsHeldToTheFramesLimitWhileItIsDragged) {
  CImageCtrl& area = panel.SampleArea();
  ASSERT_NE(nullptr, area.GetImage());
  const SIZE size = area.GetImage()->GetSize();
  // The user pulls the bottom-right corner to the image's far corner.
  area.m_cropRect = CRect(0, 0, size.cx, size.cy);
  // No mouse is involved: the crop, the grabbed corner and the notification are set by hand to
  // look like a drag in progress.
  area.m_hitZone = CImageCtrl::kZoneBottomRight;
  NMHDR header{area.m_hWnd, UINT_PTR(CRestorePanel::kIdSampleArea), UINT(CImageCtrl::kNotifyCropChanging)};
  panel.SendMessage(WM_NOTIFY, CRestorePanel::kIdSampleArea, LPARAM(&header));
  RECT point{};
  {
    FilmHolderLock lock;
    point = GetFilmFrame(kFormat35mm, 0)->GetPointRect();
  }
  EXPECT_EQ(CRect(point), area.m_cropRect) << "the control shows what the frame keeps";
  EXPECT_LT(area.m_cropRect.Width() * area.m_cropRect.Height(), size.cx * size.cy)
      << "a whole preview is more than the sample allows";
  // Ctrl+E asks for the whole image and gets what the frame allows.
  area.SetCropRect(CRect(0, 0, 4, 4), TRUE);
  // Starting from a crop of 4 by 4, a command that did nothing would fail the size checks below.
  panel.SendMessage(WM_COMMAND, CRestorePanel::kCmdWholeImage, 0);
  RECT whole{};
  {
    FilmHolderLock lock;
    whole = GetFilmFrame(kFormat35mm, 0)->GetPointRect();
  }
  EXPECT_EQ(CRect(whole), area.m_cropRect);
  // Width and height are compared with the dragged result, but not the corner, since the two
  // requests may place the area differently.
  EXPECT_EQ(CRect(point).Width(), area.m_cropRect.Width()) << "held to the same limit";
  EXPECT_EQ(CRect(point).Height(), area.m_cropRect.Height());
}

TEST_F(RestorePanelTest, ACancelledSampleScanPutsBackTheFrameAndTheColourDepth) {
  GetPreferences().Word(kPrefColourDepth) = 1;
  GeometryRequest before{};
  {
    FilmHolderLock lock;
    // Depth and locks start at 1 because the scan is expected to run with them at 0; otherwise
    // neither the change nor the putting back could be seen.
    GeometryRequest& g = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_area.Geometry();
    g.inputLock = 1;
    g.outputLock = 1;
    before = g;
  }
  // The starting values -1 and 9 match none of the expected ones, so a field the hook never filled
  // cannot pass.
  struct During {
    int32_t depthWord = -1, entryDepth = -1, sampleMode = -1;
    bool mark = false;
    uint8_t inputLock = 9, outputLock = 9;
  } during;
  // Runs in the middle of RunSampleScan and only records; the expectations follow once the scan is
  // back.
  host.onSampleScan = [&](CBatchEntry& entry, CImageData&) {
    during.depthWord = GetPreferences().Word(kPrefColourDepth);
    during.entryDepth = entry.m_preferences.Word(kPrefColourDepth);
    during.mark = host.overrideMark;
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
    during.sampleMode = frame->GetFrameSetting().m_sampleMode;
    during.inputLock = frame->GetFrameSetting().m_area.Geometry().inputLock;
    during.outputLock = frame->GetFrameSetting().m_area.Geometry().outputLock;
    return IDCANCEL;
  };
  panel.RunSampleScan();
  ASSERT_EQ(1, host.sampleScans);
  EXPECT_EQ(0, during.depthWord);
  EXPECT_EQ(0, during.entryDepth) << "the scan is asked at 8 bits";
  EXPECT_TRUE(during.mark);
  EXPECT_EQ(1, during.sampleMode);
  EXPECT_EQ(0, during.inputLock);
  EXPECT_EQ(0, during.outputLock);

  EXPECT_EQ(1, GetPreferences().Word(kPrefColourDepth));
  EXPECT_FALSE(host.overrideMark);
  // Held to the end of the test, because setting and after are references into the frame and not
  // copies.
  FilmHolderLock lock;
  const CFrameSetting& setting = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting();
  EXPECT_EQ(0, setting.m_sampleMode);
  const GeometryRequest& after = setting.m_area.Geometry();
  EXPECT_EQ(before.inputLock, after.inputLock);
  EXPECT_EQ(before.outputLock, after.outputLock);
  EXPECT_EQ(before.cropOrigin[0], after.cropOrigin[0]);
  EXPECT_EQ(before.cropOrigin[1], after.cropOrigin[1]);
  EXPECT_EQ(before.cropSize[0], after.cropSize[0]);
  EXPECT_EQ(before.cropSize[1], after.cropSize[1]);
  EXPECT_EQ(nullptr, panel.Result().GetImage()) << "no result from a cancelled scan";
}

TEST_F(RestorePanelTest, AFinishedSampleScanShowsItsImageAndPutsBackTheCrop) {
  GeometryRequest before{};
  {
    FilmHolderLock lock;
    before = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_area.Geometry();
  }
  uint16_t scannedCrop[2] = {};
  host.onSampleScan = [&](CBatchEntry& entry, CImageData& image) {
    // Taken from the batch entry, which is what gets scanned, and compared below with the frame's
    // crop from before the scan.
    scannedCrop[0] = entry.m_setting.m_area.Geometry().cropSize[0];
    scannedCrop[1] = entry.m_setting.m_area.Geometry().cropSize[1];
    // When the image cannot be made the hook leaves with IDABORT, so the rows below are written
    // only into an existing image.
    if (!image.Create(CImageData::kHeap, SIZE{64, 48}, 11, TRUE, nullptr, nullptr, 96, 96, 100, FALSE)) return IDABORT;
    for (int y = 0; y < 48; ++y) {
      uint8_t* row = image.GetRowAddress(y);
      // Three bytes a pixel; the largest value is 191 + 47 = 238, so the gradient does not wrap.
      for (int x = 0; x < 64 * 3; ++x) row[x] = uint8_t(x + y);
    }
    return IDOK;
  };
  panel.RunSampleScan();
  ASSERT_EQ(1, host.sampleScans);
  const CDib* result = panel.Result().GetImage();
  ASSERT_NE(nullptr, result) << "the result control shows the sample";
  EXPECT_EQ(64, result->GetSize().cx);
  EXPECT_EQ(48, result->GetSize().cy);
  EXPECT_LT(scannedCrop[0], before.cropSize[0]) << "the scan is of the sample area only";
  FilmHolderLock lock;
  const GeometryRequest& after = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_area.Geometry();
  EXPECT_EQ(before.cropSize[0], after.cropSize[0]);
  EXPECT_EQ(before.cropSize[1], after.cropSize[1]);
  EXPECT_EQ(before.cropOrigin[0], after.cropOrigin[0]);
  EXPECT_EQ(before.cropOrigin[1], after.cropOrigin[1]);
}

TEST_F(RestorePanelTest, AFailedPrescanEndsTheSampleScanWithTheModeBackAtZero) {
  host.prescanResult = 0;
  panel.RunSampleScan();
  EXPECT_EQ(0, host.sampleScans);
  FilmHolderLock lock;
  // The mode is 1 while a sample is scanned, so a prescan that fails must not leave the frame
  // marked that way.
  EXPECT_EQ(0, GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_sampleMode);
}

TEST_F(RestorePanelTest, ControlsTipTheStringsOfTheirIds) {
  EXPECT_EQ("Adjust Digital PYX effect.", std::string(panel.TooltipOf(2124).c_str()));
  EXPECT_EQ("Digital PYX sample area.", std::string(panel.TooltipOf(CRestorePanel::kIdSampleArea).c_str()));
  EXPECT_EQ("To reset dialog box.", std::string(panel.TooltipOf(CRestorePanel::kIdReset).c_str()));
}

TEST_F(RestorePanelTest, ScreenshotOnAPrescannedFrame) {
  PumpMessagesFor(200);
  // The tick is sent by hand between two spells of message pumping, so the picture does not hang
  // on when the timer happens to fire.
  panel.SendMessage(WM_TIMER, CFramePanel::kTimer, 0);
  PumpMessagesFor(200);
  ScreenshotWithLayoutCheck(panel.m_hWnd, "restoration_panel_on_a_prescanned_frame");
}

}  // namespace
