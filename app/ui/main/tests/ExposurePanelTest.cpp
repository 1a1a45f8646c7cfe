// The exposure panel on a frame with a preview: the values typed, dragged,
// reset and loaded reach every selected frame (and no other), the controls
// follow the film type, and the settings dialogs save and load whole files
// only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "ExposurePanel.h"
#include "ExposureSettings.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "MainWindowTestSupport.h"
#include "PanelTestWorld.h"

namespace {

constexpr UINT kIdsCannotCreate = 9096;
constexpr UINT kIdsCannotOpen = 9033;
constexpr UINT kIdsInvalidName = 9101;

CExposureAdjust FrameBlock(int index) {
  FilmHolderLock lock;
  CExposureAdjust block;
  GetFilmFrame(kFormat35mm, index)->GetExposureAdjust(block);
  return block;
}

// Replaces the whole block of one frame without going through the panel. The preview flag is not a
// parameter and stays as a fresh CExposureAdjust has it.
void SetFrameBlock(int index, double red, double green, double blue, double master, uint8_t flag) {
  FilmHolderLock lock;
  CExposureAdjust block;
  block.m_red = red;
  block.m_green = green;
  block.m_blue = blue;
  block.m_master = master;
  block.m_flag = flag;
  GetFilmFrame(kFormat35mm, index)->SetExposureAdjust(block);
}

// The order here must agree with the panel's channel constants, which the tests pass in as the
// index; a channel outside 0 to 3 would read past the array.
double Channel(const CExposureAdjust& block, int channel) {
  const double values[4] = {block.m_red, block.m_green, block.m_blue, block.m_master};
  return values[channel];
}

std::string Text(CWnd& panel, UINT id) { return panel.GetDlgItemText(int(id)).c_str(); }

class ExposurePanelTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Zero in all six frames is the baseline that the checks on unselected frames rely on.
    for (int i = 0; i < 6; ++i) SetFrameBlock(i, 0, 0, 0, 0, 0);
    WritePreview(0);
    host.selected = {0, 2};
    Place(panel);
    panel.ReloadPanel(FALSE);
  }
  // Types into the channel's edit and leaves it.
  void Type(int channel, const char* text) {
    const UINT edit = CExposurePanel::kControls[channel].edit;
    panel.SetDlgItemText(int(edit), text);
    // Setting the text from code moves no focus, so the notification that makes the panel take the
    // value is sent by hand.
    SendControlNotification(panel, int(edit), EN_KILLFOCUS);
  }
  void Drag(int channel, int position) {
    HWND slider = panel.GetDlgItemHandle(int(CExposurePanel::kControls[channel].slider));
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS moves the thumb without telling the parent, hence the scroll message. The
    // position travels in a 16-bit half of the parameter, where -13 becomes 0xFFF3, so its sign
    // survives only if that half is read as a signed value.
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), LPARAM(slider));
  }

  CExposurePanel panel;
};

TEST_F(ExposurePanelTest, TypedValuesAreClampedTruncatedAndStoredInEverySelectedFrame) {
  struct Case {
    int channel;
    const char* typed;
    double stored;
    const char* shown;
  };
  // The range ends at 2 and -2, and further decimals are cut towards zero: -0.37 gives -0.3, where
  // rounding would give -0.4, and 0.99 gives 0.9. Text that is no number counts as 0.
  for (const Case c : {Case{CExposurePanel::kMaster, "3", 2.0, "2"}, Case{CExposurePanel::kRed, "-0.37", -0.3, "-0.3"},
                       Case{CExposurePanel::kGreen, "bright", 0.0, "0"}, Case{CExposurePanel::kBlue, "-5", -2.0, "-2"},
                       Case{CExposurePanel::kMaster, "0.99", 0.9, "0.9"}}) {
    SCOPED_TRACE(c.typed);
    // Zero is also the starting value, so without a 1 typed first the check would pass even if
    // nothing had been stored.
    if (c.stored == 0.0) Type(c.channel, "1");  // a change to undo
    Type(c.channel, c.typed);
    EXPECT_DOUBLE_EQ(c.stored, Channel(FrameBlock(0), c.channel));
    EXPECT_DOUBLE_EQ(c.stored, Channel(FrameBlock(2), c.channel));
    EXPECT_DOUBLE_EQ(0.0, Channel(FrameBlock(1), c.channel)) << "a frame not selected";
    EXPECT_EQ(c.shown, Text(panel, CExposurePanel::kControls[c.channel].edit));
    const LRESULT position =
        panel.SendDlgItemMessage(int(CExposurePanel::kControls[c.channel].slider), TBM_GETPOS, 0, 0);
    // The half, added with the sign of the value, rounds to the nearest step before the cast cuts:
    // -0.3 gives -3.5 and then -3, 0.9 gives 9.5 and then 9.
    EXPECT_EQ(int(c.stored * 10.0 + (c.stored < 0 ? -0.5 : 0.5)), int(position));
  }
}

TEST_F(ExposurePanelTest, SliderPositionsAreTenthsOfAnEvAndChangeOnlyTheirChannel) {
  // Frame 2 differs from the current frame 0 in its other channels and its flag, so copying frame
  // 0's whole block over it would be caught.
  SetFrameBlock(2, 0.5, 0.5, 0.5, 0.5, 3);
  Drag(CExposurePanel::kGreen, -13);
  EXPECT_EQ("-1.3", Text(panel, CExposurePanel::kControls[CExposurePanel::kGreen].edit));
  const CExposureAdjust other = FrameBlock(2);
  // The tolerance allows for a last-bit difference between 1.3 as written here and thirteen tenths
  // as calculated.
  EXPECT_NEAR(-1.3, other.m_green, 1e-9);
  EXPECT_DOUBLE_EQ(0.5, other.m_red);
  EXPECT_DOUBLE_EQ(0.5, other.m_master);
  EXPECT_EQ(3, other.m_flag) << "a slider changes the channel only";
  Drag(CExposurePanel::kMaster, 10);
  EXPECT_EQ("1", Text(panel, CExposurePanel::kControls[CExposurePanel::kMaster].edit));
  EXPECT_DOUBLE_EQ(1.0, FrameBlock(0).m_master);
}

TEST_F(ExposurePanelTest, MonochromeFilmShowsAndWritesZeroForTheColours) {
  // The colours are not zero in the frames, so a 0 in the edits below comes from the film type and
  // not from the stored values.
  SetFrameBlock(0, 0.7, 0.7, 0.7, 0.4, 0);
  SetFrameBlock(2, 0.7, 0.7, 0.7, 0.4, 0);
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  // The film was changed outside the panel, which has to be reloaded before its controls are read.
  panel.ReloadPanel(FALSE);
  for (int c : {CExposurePanel::kRed, CExposurePanel::kGreen, CExposurePanel::kBlue}) {
    EXPECT_EQ("0", Text(panel, CExposurePanel::kControls[c].edit)) << c;
    EXPECT_FALSE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CExposurePanel::kControls[c].slider)))) << c;
    EXPECT_FALSE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CExposurePanel::kControls[c].edit)))) << c;
  }
  EXPECT_EQ("0.4", Text(panel, CExposurePanel::kControls[CExposurePanel::kMaster].edit));
  Drag(CExposurePanel::kMaster, -5);
  EXPECT_DOUBLE_EQ(0.7, FrameBlock(2).m_red) << "the master slider leaves the colours";
  EXPECT_DOUBLE_EQ(-0.5, FrameBlock(2).m_master);
  // Reset clears the stored colours too, although their controls are disabled and a drag of the
  // master left them at 0.7.
  panel.ResetValues();
  for (int i : {0, 2}) {
    const CExposureAdjust block = FrameBlock(i);
    EXPECT_EQ(0.0, block.m_red + block.m_green + block.m_blue + block.m_master) << i;
  }
  // A colour film again gives the controls back.
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  panel.ReloadPanel(FALSE);
  EXPECT_TRUE(::IsWindowEnabled(panel.GetDlgItemHandle(int(CExposurePanel::kControls[0].edit))));
}

TEST_F(ExposurePanelTest, HistogramsCountTheShownPictureAndAreEmptyWithoutOne) {
  // A picture of one colour puts all its pixels into a single entry of each table, so each
  // expected count is simply the picture's area.
  WritePreview(0, RGB(200, 100, 30));
  panel.ReloadPanel(FALSE);
  const CDib* shown = panel.Image().GetImage();
  ASSERT_NE(nullptr, shown);
  const SIZE size = shown->GetSize();
  const uint32_t pixels = uint32_t(size.cx * size.cy);
  ASSERT_GT(pixels, 0u);
  // The shown picture is one colour; find it in the red table and check the
  // others agree with it.
  const COLORREF colour = COLORREF(shown->GetPixelColor(0, 0));
  // The entries are looked up by the colour read back from the shown picture, not by the 200, 100
  // and 30 written, so the test does not depend on what the display does to the colour.
  EXPECT_EQ(pixels, panel.Counts(1)[GetRValue(colour)]);
  EXPECT_EQ(pixels, panel.Counts(2)[GetGValue(colour)]);
  EXPECT_EQ(pixels, panel.Counts(3)[GetBValue(colour)]);
  // Table 0 counts the mean of the three channels, cut to a whole number: 200, 100 and 30 would
  // fall into entry 110.
  EXPECT_EQ(pixels, panel.Counts(0)[(GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3]);

  // Frame 1 has no preview and none is asked for: no picture, no counts.
  SelectCurrentFrame(kFormat35mm, 1);
  // FALSE means that a missing preview is not to be fetched; the same call with TRUE below starts
  // a prescan.
  panel.ReloadPanel(FALSE);
  EXPECT_EQ(nullptr, panel.Image().GetImage());
  uint32_t total = 0;
  for (int h = 0; h < CExposurePanel::kHistogramCount; ++h)
    for (int v = 0; v < 256; ++v) total += panel.Counts(h)[v];
  // The counts of frame 0 must be cleared on the way, or they would stand beside an empty picture.
  EXPECT_EQ(0u, total);
  EXPECT_EQ(0, host.prescans);
  // Asked for, the missing preview is prescanned once.
  panel.ReloadPanel(TRUE);
  EXPECT_EQ(1, host.prescans);
}

TEST_F(ExposurePanelTest, ApplyToPreviewPrescansWithThePreviewFlagOnlyForThatPrescan) {
  Type(CExposurePanel::kMaster, "0.5");
  // -1 is neither state of the flag, so a prescan that did not take place cannot pass for one with
  // the flag off.
  int flagDuringPrescan = -1;
  double masterDuringPrescan = 0.0;
  // The hook looks at the frame in the middle of ApplyToPreview, because the flag is already back
  // at 0 when the call returns. It writes to the locals above by reference, so they must outlive
  // the prescan.
  host.onPrescan = [&] {
    const CExposureAdjust block = FrameBlock(0);
    flagDuringPrescan = block.m_previewAdjust;
    masterDuringPrescan = block.m_master;
  };
  panel.ApplyToPreview();
  EXPECT_EQ(1, host.prescans);
  EXPECT_EQ(1, flagDuringPrescan);
  EXPECT_DOUBLE_EQ(0.5, masterDuringPrescan);
  EXPECT_EQ(0, FrameBlock(0).m_previewAdjust);
  EXPECT_EQ(0, FrameBlock(2).m_previewAdjust) << "only the current frame is prescanned";
}

TEST_F(ExposurePanelTest, ApplyToPreviewOfAZoomedFrameScansTheWholeAreaAndKeepsTheCrop) {
  // The crop size goes into the first two entries and the origin into the last two; the arrays
  // during and after use the same order.
  uint16_t before[4] = {};
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
    frame->SetZoomPreview(1);
    GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
    g.cropOrigin[0] = 10;
    g.cropOrigin[1] = 12;
    g.cropSize[0] = 50;
    g.cropSize[1] = 40;
    std::memcpy(before, g.cropSize, sizeof g.cropSize);
    std::memcpy(before + 2, g.cropOrigin, sizeof g.cropOrigin);
  }
  // Whether zoom took effect is asked of the frame itself, since a model without zoomed previews
  // can still report 0 after it was switched on.
  const bool zoomShown = GetFilmFrame(kFormat35mm, 0)->IsZoomPreview() != 0;
  uint16_t during[4] = {};
  uint16_t extent[2] = {};
  host.onPrescan = [&] {
    FilmHolderLock lock;
    const GeometryRequest& g = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_area.Geometry();
    std::memcpy(during, g.cropSize, sizeof g.cropSize);
    std::memcpy(during + 2, g.cropOrigin, sizeof g.cropOrigin);
    // The extent is taken at the same moment as the crop, so the two can be compared as the
    // prescan saw them.
    std::memcpy(extent, g.previewExtent, sizeof extent);
  };
  panel.ApplyToPreview();
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
    const GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
    uint16_t after[4] = {};
    std::memcpy(after, g.cropSize, sizeof g.cropSize);
    std::memcpy(after + 2, g.cropOrigin, sizeof g.cropOrigin);
    // Checked ahead of the skip below, so the crop has to survive on models without zoomed
    // previews as well.
    EXPECT_EQ(0, std::memcmp(before, after, sizeof before)) << "the crop comes back";
    frame->SetZoomPreview(0);
  }
  if (!zoomShown) GTEST_SKIP() << "this model shows no zoomed previews";
  // A zoomed frame is scanned through the host's crop prescan, which has its own counter; the
  // ordinary one must stay at 0.
  EXPECT_EQ(1, host.cropPrescans);
  EXPECT_EQ(0, host.prescans);
  // Crop size equal to the preview extent, with the origin at 0, 0, is what makes it the whole
  // area.
  EXPECT_EQ(extent[0], during[0]);
  EXPECT_EQ(extent[1], during[1]);
  EXPECT_EQ(0, during[2]);
  EXPECT_EQ(0, during[3]);
}

TEST_F(ExposurePanelTest, NextAndPreviousStepThroughTheFramesAndTheCounterFollows) {
  // The counter starts at 1 while frame indexes start at 0, so index 0 reads 1/6 and index 1 reads
  // 2/6.
  EXPECT_EQ("1/6", std::string(panel.CounterText().c_str()));
  EXPECT_FALSE(::IsWindowVisible(panel.GetDlgItemHandle(CFramePanel::kIdPrevious))) << "nothing before frame 1";
  // With a preview of its own, frame 1 gives the panel no reason to prescan, which the last check
  // of this test depends on.
  WritePreview(1);
  SetFrameBlock(1, 0, 0, 0, 1.5, 0);
  ui::Click(panel.GetDlgItemHandle(CFramePanel::kIdNext));
  PumpMessagesFor(100);
  EXPECT_EQ(1, GetCurrentFrameIndex());
  EXPECT_EQ("2/6", std::string(panel.CounterText().c_str()));
  EXPECT_EQ("1.5", Text(panel, CExposurePanel::kControls[CExposurePanel::kMaster].edit)) << "the new frame's value";
  // Must stop the test when it fails, because back() on an empty vector is undefined.
  ASSERT_FALSE(host.indexSelections.empty());
  EXPECT_EQ(1, host.indexSelections.back()) << "the index window follows";
  EXPECT_TRUE(::IsWindowVisible(panel.GetDlgItemHandle(CFramePanel::kIdPrevious)));
  ui::Click(panel.GetDlgItemHandle(CFramePanel::kIdPrevious));
  PumpMessagesFor(100);
  EXPECT_EQ(0, GetCurrentFrameIndex());
  EXPECT_EQ(0, host.prescans) << "both frames have their previews";
}

TEST_F(ExposurePanelTest, EachControlTipsTheStringOfItsId) {
  struct Case {
    UINT id;
    const char* tip;
  };
  for (const Case c : {Case{CExposurePanel::kIdLoad, "To apply a saved exposure control value."},
                       Case{CExposurePanel::kIdApply, "To apply settings to preview image."},
                       Case{2598, "To control exposure."}, Case{CExposurePanel::kIdImage, "Preview display."}}) {
    // The first check ties the tip to the string of the same id, the second pins the wording, so a
    // changed resource text is noticed too.
    EXPECT_EQ(LoadedText(c.id), std::string(panel.TooltipOf(c.id).c_str())) << c.id;
    EXPECT_EQ(c.tip, std::string(panel.TooltipOf(c.id).c_str())) << c.id;
  }
}

// ---- The settings file and dialogs --------------------------------------------

class ExposureSettingsTest : public ExposurePanelTest {
protected:
  void SetUp() override {
    ExposurePanelTest::SetUp();
    // A skip or fatal failure in the base SetUp ends just that function, so it has to be asked for
    // again here before the folders are made.
    if (IsSkipped() || HasFatalFailure()) return;
    ::CreateDirectoryA(world.home.Path("Prefs").c_str(), nullptr);
    ::CreateDirectoryA(world.home.Path("Prefs\\Standard").c_str(), nullptr);
  }
  std::string Folder() { return world.home.Path("Prefs\\Standard\\EVSetting"); }
  // Kept out of SetUp, which stops at the parent folder, so that a test can start without the
  // settings folder or put something else in its place.
  void MakeFolder() { ::CreateDirectoryA(Folder().c_str(), nullptr); }
  void WriteBytes(const char* name, const Bytes& bytes) { WriteFileBytes(Folder() + "\\" + name, bytes); }
  // Builds the 48 bytes expected in a setting file: four little-endian doubles from offset 8 to
  // 39, the flag at 40, the preview flag at 41 and zeros elsewhere. The preview flag is 1 by
  // default, so a test can show that loading does not pass it on to the frames.
  static Bytes Setting(double red, double green, double blue, double master, uint8_t flag) {
    Bytes bytes(48, 0);
    tvx::StoreLEDouble(bytes.data() + 8, red);
    tvx::StoreLEDouble(bytes.data() + 16, green);
    tvx::StoreLEDouble(bytes.data() + 24, blue);
    tvx::StoreLEDouble(bytes.data() + 32, master);
    bytes[40] = flag;
    bytes[41] = 1;
    return bytes;
  }
  // Runs the panel's Load (or Save) on this thread while the script works
  // the dialog; the dialog is cancelled if the script left it open.
  void WithDialog(const char* caption, std::function<void()> action, std::function<void(HWND)> script) {
    // The driver has to exist before the action starts, because Load and Save do not return while
    // their dialog is open.
    Driver driver([&] {
      ui::WindowQuery query;
      query.caption = caption;
      HWND dialog = ui::WaitForTopWindow(query);
      // A failure here leaves just this lambda: the script is not run on a null window, but the
      // test itself goes on to its own checks.
      ASSERT_NE(nullptr, dialog) << caption;
      script(dialog);
      if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    action();
  }
  std::vector<std::string> ListItems(HWND dialog) {
    HWND list = ui::FindControl(dialog, CLoadSettingsDlg::kIdList);
    std::vector<std::string> items;
    const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // A null or wrong list window gives a count of 0 or less, so the result is then simply empty.
    for (int i = 0; i < count; ++i) {
      char text[MAX_PATH] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      items.push_back(text);
    }
    return items;
  }
};

TEST_F(ExposureSettingsTest, TheFileKeepsEachFieldAtItsOffset) {
  MakeFolder();
  CExposureAdjust block;
  // Each value differs from the others, so two fields written at each other's offsets would show.
  block.m_red = 0.3;
  block.m_green = -1.2;
  block.m_blue = 2.0;
  block.m_master = -0.1;
  block.m_flag = 5;
  block.m_previewAdjust = 1;
  const CString path = GetExposureSettingPath("Portrait");
  ASSERT_TRUE(WriteExposureSettingFile(path, block));
  const Bytes bytes = ReadFileBytes(path.c_str());
  ASSERT_EQ(48u, bytes.size());
  // Comparing the whole file also requires zeros in the bytes that belong to no field.
  EXPECT_EQ(Setting(0.3, -1.2, 2.0, -0.1, 5), bytes);
  CExposureAdjust read;
  ASSERT_TRUE(ReadExposureSettingFile(path, read));
  EXPECT_DOUBLE_EQ(-1.2, read.m_green);
  EXPECT_DOUBLE_EQ(-0.1, read.m_master);
  // A file of fewer bytes is no setting.
  WriteBytes("Short.evs", Bytes(40, 0));
  // Forty bytes hold all four doubles but end just before the flag at offset 40, and that is
  // already too short.
  EXPECT_FALSE(ReadExposureSettingFile(GetExposureSettingPath("Short"), read));
  EXPECT_DOUBLE_EQ(-1.2, read.m_green) << "the record is left as it was";
}

TEST_F(ExposureSettingsTest, LoadAppliesAllFourValuesToEverySelectedFrameWithTheFirstFlagZero) {
  MakeFolder();
  // The 9 in the file and the 7 set in the frames below are both unlike 0, so a flag of 0
  // afterwards can come from neither.
  WriteBytes("Sunset.evs", Setting(0.2, -0.4, 0.6, -1.0, 9));
  // This file has the right length, so it can be kept out of the list by its name alone.
  WriteBytes("notes.txt", Bytes(48, 1));
  SetFrameBlock(0, 0, 0, 0, 0, 7);
  SetFrameBlock(2, 0, 0, 0, 0, 7);
  std::vector<std::string> items;
  WithDialog("Load Settings", [&] { panel.LoadSetting(); }, [&](HWND dialog) {
    items = ListItems(dialog);
    // OK is pressed without choosing anything, which relies on the dialog opening with its first
    // entry selected.
    ui::Click(ui::FindControl(dialog, IDOK));
    // Waiting for the window to go keeps the cancel in WithDialog from reaching a dialog that is
    // still closing.
    ui::WaitForWindowGone(dialog);
  });
  EXPECT_EQ(std::vector<std::string>{"Sunset"}, items) << "only setting files are listed";
  for (int i : {0, 2}) {
    const CExposureAdjust block = FrameBlock(i);
    EXPECT_DOUBLE_EQ(0.2, block.m_red) << i;
    EXPECT_DOUBLE_EQ(-0.4, block.m_green) << i;
    EXPECT_DOUBLE_EQ(0.6, block.m_blue) << i;
    EXPECT_DOUBLE_EQ(-1.0, block.m_master) << i;
    EXPECT_EQ(0, block.m_flag) << i;
    EXPECT_EQ(0, block.m_previewAdjust) << i;
  }
  EXPECT_DOUBLE_EQ(0.0, FrameBlock(1).m_master) << "a frame not selected";
  EXPECT_EQ("-1", Text(panel, CExposurePanel::kControls[CExposurePanel::kMaster].edit));
}

TEST_F(ExposureSettingsTest, AShortSettingIsReportedAndNothingIsApplied) {
  MakeFolder();
  // Twenty bytes end inside the second double, so a partial read could fill red and leave the
  // rest.
  WriteBytes("Broken.evs", Bytes(20, 0x40));
  SetFrameBlock(0, 0.5, 0.5, 0.5, 0.5, 0);
  bool stayed = false;
  WithDialog("Load Settings", [&] { panel.LoadSetting(); }, [&](HWND dialog) {
    ui::Click(ui::FindControl(dialog, IDOK));
    ui::WaitFor([&] { return !world.boxes.Texts().empty(); });
    // Gives the dialog time to close after the message, so that finding it still open means
    // something.
    Sleep(100);
    stayed = IsWindow(dialog) != FALSE;
  });
  ASSERT_FALSE(world.boxes.Texts().empty());
  EXPECT_EQ(LoadedText(kIdsCannotOpen), world.boxes.Texts().back());
  EXPECT_TRUE(stayed);
  EXPECT_DOUBLE_EQ(0.5, FrameBlock(0).m_master);
}

TEST_F(ExposureSettingsTest, DeleteKeyRemovesTheChosenSettingAtOnce) {
  MakeFolder();
  WriteBytes("Alpha.evs", Setting(0, 0, 0, 0.1, 0));
  WriteBytes("Beta.evs", Setting(0, 0, 0, 0.2, 0));
  std::vector<std::string> after;
  // Starts as true, so the check at the end fails if the script does not get as far as reading the
  // button.
  bool okEnabled = true;
  WithDialog("Load Settings", [&] { panel.LoadSetting(); }, [&](HWND dialog) {
    HWND list = ui::FindControl(dialog, CLoadSettingsDlg::kIdList);
    ui::PressKey(list, VK_DELETE);
    // The second key press must wait until the first deletion shows in the list. No entry is
    // clicked in between, so the selection has to move on to Beta by itself.
    ui::WaitFor([&] { return ListItems(dialog).size() == 1; });
    after = ListItems(dialog);
    ui::PressKey(list, VK_DELETE);
    ui::WaitFor([&] { return ListItems(dialog).empty(); });
    okEnabled = IsWindowEnabled(ui::FindControl(dialog, IDOK)) != FALSE;
  });
  EXPECT_EQ(std::vector<std::string>{"Beta"}, after);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Folder() + "\\Alpha.evs").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Folder() + "\\Beta.evs").c_str()));
  EXPECT_FALSE(okEnabled) << "nothing left to load";
}

TEST_F(ExposureSettingsTest, SaveWritesTheCurrentFramesBlockUnderTheName) {
  // MakeFolder is not called in this test, so saving has to create the settings folder itself.
  SetFrameBlock(0, 0.1, 0.2, 0.3, 0.4, 6);
  std::string shown;
  WithDialog("Save Settings", [&] { panel.SaveSetting(); }, [&](HWND dialog) {
    HWND edit = ui::FindControl(dialog, CSaveSettingsDlg::kIdName);
    // Read before anything is typed, as this is the name the dialog suggests.
    shown = ui::WindowText(edit);
    Sleep(200);
    ScreenshotWithLayoutCheck(dialog, "exposure_save_settings_dialog");
    ui::TypeText(edit, "Daylight");
    ui::Click(ui::FindControl(dialog, IDOK));
    ui::WaitForWindowGone(dialog);
  });
  EXPECT_EQ("New", shown);
  EXPECT_EQ(Setting(0.1, 0.2, 0.3, 0.4, 6).size(), ReadFileBytes(Folder() + "\\Daylight.evs").size());
  Bytes expected = Setting(0.1, 0.2, 0.3, 0.4, 6);
  // Outside a prescan the frame's preview flag is 0, so the byte at offset 41 differs from the 1
  // that Setting puts there.
  expected[41] = 0;
  EXPECT_EQ(expected, ReadFileBytes(Folder() + "\\Daylight.evs"));
}

TEST_F(ExposureSettingsTest, SaveRefusesLongAndForbiddenNamesAndReportsAFileThatCannotBeMade) {
  std::string typed;
  bool okForEmpty = true;
  bool stayedAfterSemicolon = false;
  bool stayedAfterFailure = false;
  // The settings folder cannot be made where a file of its name stands.
  WriteFileBytes(Folder(), Bytes{1});
  WithDialog("Save Settings", [&] { panel.SaveSetting(); }, [&](HWND dialog) {
    HWND edit = ui::FindControl(dialog, CSaveSettingsDlg::kIdName);
    // One character more than the edit takes: 28 are typed and 27 remain.
    ui::TypeText(edit, std::string(28, 'x'));
    typed = ui::WindowText(edit);
    ui::TypeText(edit, "");
    okForEmpty = IsWindowEnabled(ui::FindControl(dialog, IDOK)) != FALSE;
    ui::TypeText(edit, "a;b");
    ui::Click(ui::FindControl(dialog, IDOK));
    // Waiting for an exact number of messages keeps the two refusals apart, so texts[0] belongs to
    // the semicolon and texts[1] to the folder.
    ui::WaitFor([&] { return world.boxes.Texts().size() == 1; });
    stayedAfterSemicolon = IsWindow(dialog) != FALSE;
    // This name is acceptable, so the second message can come only from the attempt to make the
    // file.
    ui::TypeText(edit, "Fine");
    ui::Click(ui::FindControl(dialog, IDOK));
    ui::WaitFor([&] { return world.boxes.Texts().size() == 2; });
    Sleep(100);
    stayedAfterFailure = IsWindow(dialog) != FALSE;
  });
  EXPECT_EQ(std::string(27, 'x'), typed);
  EXPECT_FALSE(okForEmpty);
  const std::vector<std::string> texts = world.boxes.Texts();
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(LoadedText(kIdsInvalidName) + "\n", texts[0]);
  EXPECT_TRUE(stayedAfterSemicolon);
  EXPECT_EQ(LoadedText(kIdsCannotCreate), texts[1]);
  EXPECT_TRUE(stayedAfterFailure);
}

TEST_F(ExposureSettingsTest, ScreenshotsOfThePanelAndTheLoadDialog) {
  MakeFolder();
  WriteBytes("Sunset.evs", Setting(0.2, -0.4, 0.6, -1.0, 0));
  WriteBytes("Indoor.evs", Setting(0.2, -0.4, 0.6, -1.0, 0));
  Type(CExposurePanel::kMaster, "0.7");
  Type(CExposurePanel::kRed, "-0.3");
  PumpMessagesFor(200);
  ScreenshotWithLayoutCheck(panel.m_hWnd, "exposure_panel_on_a_prescanned_frame");
  WithDialog("Load Settings", [&] { panel.LoadSetting(); }, [&](HWND dialog) {
    // The window can be found before its controls are painted, so the picture waits a little. The
    // script leaves the dialog open, and WithDialog cancels it.
    Sleep(200);
    ScreenshotWithLayoutCheck(dialog, "exposure_load_settings_dialog");
  });
}

}  // namespace
