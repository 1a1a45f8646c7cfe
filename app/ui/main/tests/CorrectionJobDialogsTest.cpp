// The image-correction Job dialogs on the program's templates, run modally
// on the test thread while a driver thread works them, against Job files in
// a data folder of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CFile.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionJobDialogs.h"
#include "CorrectionJobStore.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "IndexTestWorld.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"

namespace correction_job_dialogs_test {

// Called on the driver thread, since the test thread is inside DoModal while the dialog is up. It
// finds the window by its caption.
HWND WaitForDialog(const char* caption) {
  ui::WindowQuery query;
  query.caption = caption;
  return ui::WaitForTopWindow(query);
}

// A Job that differs from the default record in brightness alone, so its effect on a picture can
// be recomputed in the test.
CCorrection Brightened(int32_t brightness) {
  CCorrection record;
  record.m_brightness = brightness;
  return record;
}

// The bitmap's rows as bytes, padding left out.
std::vector<uint8_t> Pixels(const CDib& dib) {
  std::vector<uint8_t> bytes;
  const SIZE size = dib.GetSize();
  // Row padding has no defined content, so comparing it could make equal pictures differ. A 24-bit
  // row 5 pixels wide has 15 bytes of pixels in a stride of 16.
  const int rowBytes = size.cx * dib.GetBitCount() / 8;
  for (int y = 0; y < size.cy; ++y) {
    const uint8_t* row = dib.GetBits() + size_t(y) * size_t(dib.GetStride());
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  return bytes;
}

// Gives each test its own data folder and Job folder. The tests share a pattern: a driver thread
// works the dialog and stores what it sees in local variables, and the test thread checks these
// once DoModal has returned.
class CorrectionJobDialogs : public testing::Test {
protected:
  void SetUp() override {
    // The standard preferences folder comes first, because the Job folder lies inside it.
    EnsurePrefsStandardFolder();
    GetCorrectionJobStore().CreateCorrectionJobFolder();
  }

  void SaveJob(const char* name, const CCorrection& record) {
    // A failed ASSERT in a helper leaves only the helper, so the test body carries on with the
    // failure recorded.
    ASSERT_EQ(1, GetCorrectionJobStore().SaveCorrectionJob(name, record));
  }
  std::string JobFolder() const { return home.Path("Prefs\\Standard\\ImageCorrectJob\\"); }

  // Runs the select dialog; the script gets the dialog window and object.
  int RunSelect(const CDib* before, CString& chosen, std::function<void(HWND, CSelectCorrectionJobDlg&)> script) {
    CSelectCorrectionJobDlg dialog(nullptr, before, kFilmColourNegative);
    // The driver has to be started before DoModal, which blocks this thread until the dialog
    // closes.
    Driver driver([&dialog, script] {
      HWND window = WaitForDialog("Select image-correction Job");
      ASSERT_NE(nullptr, window);
      script(window, dialog);
      // A script may return with the dialog still open. Cancel is then posted so that DoModal
      // ends, and such a test gets IDCANCEL as its result.
      if (IsWindow(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    const int result = dialog.DoModal();
    chosen = dialog.ChosenName();
    return result;
  }

  // Opens the caption of item 0 for renaming, types the name and ends the
  // rename with Enter; the text of the box that follows (empty: none).
  static std::string Rename(CSelectCorrectionJobDlg& dialog, const std::string& name) {
    CGalleryCtrl& gallery = dialog.Gallery();
    const CRect caption = gallery.CaptionRect(0);
    // The double-click goes to the middle of the caption, in the gallery's client coordinates: a
    // caption from 10 to 90 across and 100 to 116 down is hit at (50, 108).
    const LPARAM at = MAKELPARAM((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2);
    PostMessageA(gallery.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    // The edit control's handle is read before the caption opens; the wait that follows looks for
    // the control becoming visible, not for a new window.
    HWND edit = gallery.RenameEdit().m_hWnd;
    if (!ui::WaitFor([&] { return IsWindowVisible(edit) != FALSE; })) return "the caption did not open";
    ui::SetText(edit, name);
    ui::PressKey(edit, VK_RETURN);
    std::string text;
    // An accepted rename shows no box, so it takes the full 1500 ms before the empty text is
    // returned.
    if (HWND box = ui::WaitForMessageBox({}, 1500)) {
      text = ui::MessageBoxText(box);
      ui::AnswerMessageBox(box, IDOK);
      ui::WaitForWindowGone(box);
    }
    // The next rename must not start while this edit is still open, or its wait for a visible edit
    // would succeed at once.
    ui::WaitFor([&] { return IsWindowVisible(edit) == FALSE; });
    return text;
  }

  TestHome home;
};

TEST_F(CorrectionJobDialogs, WithoutAPictureTheJobsAreShownOnTheGreyRamp) {
  SaveJob("Bright", Brightened(60));
  SaveJob("Plain", CCorrection());
  // Listed (every file of the folder) but not readable as a Job.
  WriteFileBytes(JobFolder() + "Notes.txt", Bytes{1, 2, 3});
  // With no picture given, the dialog is expected to fall back on this resource, so it serves as
  // the reference for the large view and the thumbnails.
  CDib ramp;
  ASSERT_TRUE(ramp.LoadFromResource(IDB_NO_PREVIEW));
  std::vector<std::string> captions;
  std::vector<std::vector<uint8_t>> thumbnails;
  std::vector<uint8_t> shown;
  bool okEnabled = false;
  CString chosen;
  const int result = RunSelect(nullptr, chosen, [&](HWND window, CSelectCorrectionJobDlg& dialog) {
    // OK becoming enabled is the sign that the gallery has its Jobs; reading the items earlier
    // could find an empty list.
    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE; });
    okEnabled = IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE;
    CGalleryCtrl& gallery = dialog.Gallery();
    for (int i = 0; i < gallery.GetItemCount(); ++i) {
      CString caption;
      gallery.GetItemCaption(i, caption);
      captions.push_back(caption.c_str());
      CDib thumbnail;
      gallery.GetItemBitmap(i, thumbnail);
      thumbnails.push_back(Pixels(thumbnail));
    }
    if (dialog.PictureView().GetImage()) shown = Pixels(*dialog.PictureView().GetImage());
    const CRect cell = gallery.CellRect(0);
    EXPECT_EQ(cell.Width(), cell.Height()) << "square cells";
    // Each Job shows whole in the list, beside the scroll bar, at about the
    // size of the original's frame.
    CRect client, original;
    gallery.GetClientRect(&client);
    dialog.PictureView().GetClientRect(&original);
    EXPECT_EQ(client.Width(), cell.Width());
    EXPECT_LE(cell.Height(), client.Height());
    const CRect picture = gallery.PictureRect(0);
    EXPECT_TRUE(picture.left >= 0 && picture.top >= 0 && picture.right <= client.right &&
                picture.bottom <= client.bottom)
        << picture.left << "," << picture.top << "," << picture.right << "," << picture.bottom << " in "
        << client.right << "x" << client.bottom;
    // The cell may differ from the original's view by an eighth of its width: for a view 400 wide,
    // 350 to 450 passes.
    EXPECT_NEAR(original.Width(), cell.Width(), original.Width() / 8);
    bool saved = false;
    for (const std::string& problem :
         ui::SaveWindowBitmapAndCheckLayout(window, ScreenshotPath("select_correction_job"), &saved, {2168, 2221}))
      ADD_FAILURE() << problem;
    EXPECT_TRUE(saved);
    ui::Click(GetDlgItem(window, IDOK));
    ui::WaitForWindowGone(window);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_STREQ("Bright", chosen.c_str()) << "the first Job is selected at the start";
  EXPECT_TRUE(okEnabled);
  // The three bytes of Notes.txt must not produce an item: two captions are expected from three
  // files.
  EXPECT_EQ((std::vector<std::string>{"Bright", "Plain"}), captions);
  const std::vector<uint8_t> rampPixels = Pixels(ramp);
  EXPECT_EQ(rampPixels, shown);
  ASSERT_EQ(2u, thumbnails.size());
  CDib expected(ramp);
  // The expected thumbnail is made by the engine itself with the same record and the ramp's own
  // average luminance, so the comparison can be exact to the byte.
  ApplyCorrectionToDib(TRUE, ramp, expected, AverageLuminance(ramp), Brightened(60));
  EXPECT_EQ(Pixels(expected), thumbnails[0]);
  // Guards against a correction that does nothing, with which the line above would pass for an
  // unchanged ramp.
  EXPECT_NE(rampPixels, thumbnails[0]);
  EXPECT_EQ(rampPixels, thumbnails[1]) << "a Job that changes nothing shows the ramp itself";
}

TEST_F(CorrectionJobDialogs, ARenameToAnotherJobsNameIsRefusedAndTheCaptionComesBack) {
  SaveJob("Alpha", Brightened(20));
  SaveJob("Beta", Brightened(-20));
  std::string duplicate, same, invalid, renamed, captionAfter, cancelBefore, cancelAfter;
  CString chosen;
  RunSelect(nullptr, chosen, [&](HWND window, CSelectCorrectionJobDlg& dialog) {
    // The Cancel button's text is read before the first refused rename and again before the
    // accepted one, so the comparison covers only the attempts that must change nothing.
    cancelBefore = ui::WindowText(GetDlgItem(window, IDCANCEL));
    duplicate = Rename(dialog, "Beta");
    CString caption;
    dialog.Gallery().GetItemCaption(0, caption);
    captionAfter = caption.c_str();
    // Item 0 is still Alpha here because the rename to Beta was refused. Giving a Job its own name
    // must not be taken for a clash with another Job.
    same = Rename(dialog, "Alpha");
    invalid = Rename(dialog, "A;B");
    cancelAfter = ui::WindowText(GetDlgItem(window, IDCANCEL));
    renamed = Rename(dialog, "Gamma");
  });
  EXPECT_EQ(LoadedText(9009), duplicate);
  EXPECT_EQ("Alpha", captionAfter);
  EXPECT_EQ("", same) << "renaming a Job to its own name shows nothing";
  EXPECT_EQ(LoadedText(9003), invalid);
  EXPECT_EQ("Cancel", cancelBefore);
  EXPECT_EQ("Cancel", cancelAfter) << "refused renames change nothing";
  EXPECT_EQ("", renamed);
  // The script leaves the dialog to be cancelled, yet the new name is in the store: a rename takes
  // effect at once and does not wait for OK.
  EXPECT_TRUE(GetCorrectionJobStore().CorrectionJobExists("Gamma"));
  EXPECT_FALSE(GetCorrectionJobStore().CorrectionJobExists("Alpha"));
  EXPECT_TRUE(GetCorrectionJobStore().CorrectionJobExists("Beta"));
}

TEST_F(CorrectionJobDialogs, DeletingTheOnlyJobLeavesCloseWithTheFocus) {
  SaveJob("Only", Brightened(30));
  std::string cancelText;
  // The starting values are the opposite of what is expected, so a script that stops early cannot
  // let the test pass.
  int items = -1;
  bool okEnabled = true, focusOnCancel = false;
  CString chosen;
  const int result = RunSelect(nullptr, chosen, [&](HWND window, CSelectCorrectionJobDlg& dialog) {
    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE; });
    ui::PressKey(dialog.Gallery().m_hWnd, VK_DELETE);
    // The changed button text marks the end of the deletion, so the item count and the focus are
    // read only after it.
    ui::WaitFor([&] { return ui::WindowText(GetDlgItem(window, IDCANCEL)) == LoadedText(9010); });
    cancelText = ui::WindowText(GetDlgItem(window, IDCANCEL));
    items = dialog.Gallery().GetItemCount();
    okEnabled = IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE;
    focusOnCancel = ui::FocusOf(window) == GetDlgItem(window, IDCANCEL);
    ui::Click(GetDlgItem(window, IDCANCEL));
    ui::WaitForWindowGone(window);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(LoadedText(9010), cancelText);
  EXPECT_EQ(0, items);
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(focusOnCancel);
  // The dialog was closed through the Cancel button, so this also shows that closing that way does
  // not bring a deleted Job back.
  EXPECT_FALSE(GetCorrectionJobStore().CorrectionJobExists("Only"));
}

TEST_F(CorrectionJobDialogs, WithAPictureTheThumbnailsAreMadeFromItsFittedCopy) {
  SaveJob("Bright", Brightened(50));
  CDib picture;
  ASSERT_TRUE(picture.Create(SIZE{600, 400}, 24, nullptr, nullptr, RGB(255, 255, 255)));
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      // Rows are a stride apart and pixels 3 bytes apart. The three channels get different
      // gradients that stay within a byte: the largest value is (599 + 399) / 4 = 249, and pixel
      // (300, 200) holds 100, 100 and 125.
      uint8_t* p = picture.GetBits() + size_t(y) * size_t(picture.GetStride()) + size_t(x) * 3;
      p[0] = uint8_t(x / 3), p[1] = uint8_t(y / 2), p[2] = uint8_t((x + y) / 4);
    }
  SIZE previewSize{}, thumbnailSize{};
  CString chosen;
  RunSelect(&picture, chosen, [&](HWND, CSelectCorrectionJobDlg& dialog) {
    previewSize = dialog.Preview().GetSize();
    CDib thumbnail;
    dialog.Gallery().GetItemBitmap(0, thumbnail);
    thumbnailSize = thumbnail.GetSize();
  });
  // Shrunk into the picture place with its aspect ratio kept.
  EXPECT_LT(previewSize.cx, 600);
  // The tolerance allows for rounding to whole pixels: 301 by 200 gives 1.505 and still passes.
  EXPECT_NEAR(double(previewSize.cx) / previewSize.cy, 1.5, 0.02);
  // Equal sizes show that the thumbnail comes from the fitted copy and not from the 600 by 400
  // picture.
  EXPECT_EQ(previewSize.cx, thumbnailSize.cx);
  EXPECT_EQ(previewSize.cy, thumbnailSize.cy);
}

// A sharpening Job's thumbnail sharpens as the saved image would, scaled
// down to the thumbnail: a 5-pixel halo of a 6000-pixel image is a fraction
// of a pixel on the thumbnail, not 5 pixels.
TEST_F(CorrectionJobDialogs, ASharpeningJobsThumbnailHasTheHaloOfTheSavedImageScaledDown) {
  CCorrection sharpen;
  sharpen.m_unsharpAmount = 150;
  sharpen.m_unsharpRadius = 50;
  sharpen.m_unsharpThreshold = 0;
  SaveJob("Sharpen", sharpen);
  CFilmFrame* frame = GetFilmFrame(GetCurrentFilmFormat(), -1);
  ASSERT_NE(nullptr, frame);
  // This is a reference into the shared film frame, so the writes below change what the dialog
  // reads. The old values are copied first, to be put back after the run.
  GeometryRequest& saved = frame->GetFrameSetting().m_area.Geometry();
  const GeometryRequest kept = saved;
  saved.pixelWidth = 6000;
  saved.pixelHeight = 4000;
  // Dark bars every 8 columns over a grey: edges to sharpen.
  CDib picture;
  ASSERT_TRUE(picture.Create(SIZE{600, 400}, 24, nullptr, nullptr, RGB(160, 160, 160)));
  // Nine bytes are three 24-bit pixels, so each bar is 3 columns wide with 5 grey columns after
  // it. The last bar starts at column 592 and ends inside the row.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; x += 8)
      for (int c = 0; c < 9; ++c) picture.GetBits()[size_t(y) * size_t(picture.GetStride()) + size_t(x) * 3 + c] = 40;
  std::unique_ptr<CDib> preview;
  CDib thumbnail;
  CString chosen;
  RunSelect(&picture, chosen, [&](HWND, CSelectCorrectionJobDlg& dialog) {
    // Both pictures are copied out because the dialog that owns them is gone when RunSelect
    // returns.
    preview = std::make_unique<CDib>(dialog.Preview());
    dialog.Gallery().GetItemBitmap(0, thumbnail);
  });
  // The frame's geometry is put back before the assertions below, any of which would leave the
  // test early and pass the changed size on to later tests.
  saved = kept;
  ASSERT_TRUE(preview && preview->IsValid());
  ASSERT_TRUE(thumbnail.IsValid());
  const SIZE size = preview->GetSize();
  // Sharpens the preview with a given pair of reference sides, whose ratio scales the halo. For a
  // preview side of 300 and a saved side of 6000 the ratio is 1/20, and a 5-pixel halo becomes a
  // quarter of a pixel.
  const auto applied = [&](int32_t shownSide, int32_t savedSide) {
    CCorrection record = sharpen;
    record.m_previewReferenceWidth = shownSide;
    record.m_outputReferenceWidth = savedSide;
    CDib out(*preview);
    ApplyCorrectionToDib(TRUE, *preview, out, AverageLuminance(*preview), record);
    return Pixels(out);
  };
  const std::vector<uint8_t> scaled = applied(std::max(size.cx, size.cy), 6000);
  // Sides of 1 and 1 leave the halo unscaled. Were both results alike, the comparison below would
  // pass even for a thumbnail that ignored the scale.
  ASSERT_NE(scaled, applied(1, 1)) << "the fixture tells the two halos apart";
  EXPECT_EQ(Pixels(thumbnail), scaled);
}

TEST_F(CorrectionJobDialogs, RegisteringRefusesBadNamesAndAsksBeforeReplacing) {
  SaveJob("Warm", Brightened(10));
  // The string passes the proposed name into the dialog and, after OK, carries the registered name
  // out.
  CString name = LoadedText(9013).c_str();
  std::string proposed, refusal, question, kept;
  size_t longest = 0;
  bool emptyDisablesOk = false;
  // The driver starts before the dialog exists, and WaitForDialog bridges the gap until DoModal
  // shows it.
  Driver driver([&] {
    HWND window = WaitForDialog("Register image-correction Job");
    ASSERT_NE(nullptr, window);
    HWND edit = GetDlgItem(window, 2103), ok = GetDlgItem(window, IDOK);
    proposed = ui::WindowText(edit);
    bool saved = false;
    for (const std::string& problem :
         ui::SaveWindowBitmapAndCheckLayout(window, ScreenshotPath("register_correction_job"), &saved))
      ADD_FAILURE() << problem;
    EXPECT_TRUE(saved);
    ui::TypeText(edit, "");
    emptyDisablesOk = !IsWindowEnabled(ok);
    // Thirty characters are typed and the field is expected to keep 27, the limit for a Job's name
    // here.
    ui::TypeText(edit, std::string(30, 'w'));
    longest = ui::WindowText(edit).size();
    ui::TypeText(edit, "Warm, bright");
    ui::Click(ok);
    // If no box comes, the text stays empty and the comparison at the end fails, so a missing
    // message is reported there.
    if (HWND box = ui::WaitForMessageBox({})) {
      refusal = ui::MessageBoxText(box);
      ui::AnswerMessageBox(box, IDOK);
      ui::WaitForWindowGone(box);
    }
    ui::TypeText(edit, "Warm");
    ui::Click(ok);
    if (HWND box = ui::WaitForMessageBox({})) {
      question = ui::MessageBoxText(box);
      // Refusing to replace the Job must leave the dialog open with the typed name still in the
      // field, which is read next.
      ui::AnswerMessageBox(box, IDCANCEL);
      ui::WaitForWindowGone(box);
    }
    kept = ui::WindowText(edit);
    // No Job has this name, so the click on OK closes the dialog without a question.
    ui::TypeText(edit, "Cool");
    ui::Click(ok);
    ui::WaitForWindowGone(window);
  });
  CRegisterCorrectionJobDlg dialog(nullptr, &name);
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(LoadedText(9013), proposed);
  EXPECT_TRUE(emptyDisablesOk);
  EXPECT_EQ(27u, longest);
  EXPECT_EQ(LoadedText(9003), refusal);
  EXPECT_EQ(LoadedText(9111), question);
  EXPECT_EQ("Warm", kept);
  EXPECT_STREQ("Cool", name.c_str());
}

TEST_F(CorrectionJobDialogs, ThePagesRunnerReturnsTheChosenJob) {
  SaveJob("Cool", Brightened(-10));
  SaveJob("Warm", Brightened(10));
  CCorrectionJobDialogRunner runner;
  // A recognisable value, to show that a cancelled dialog does not write to the caller's string.
  CString name = "unchanged";
  {
    // The inner block ends this driver's life before the second one starts, as both look for a
    // window with the same caption.
    Driver driver([&] {
      HWND window = WaitForDialog("Select image-correction Job");
      ASSERT_NE(nullptr, window);
      ui::Click(GetDlgItem(window, IDCANCEL));
    });
    EXPECT_FALSE(runner.RunSelectDialog(nullptr, kFilmColourNegative, name));
  }
  EXPECT_STREQ("unchanged", name.c_str());
  Driver driver([&] {
    HWND window = WaitForDialog("Select image-correction Job");
    ASSERT_NE(nullptr, window);
    // OK is clicked without choosing anything, so the Job selected at the start, Cool, must be the
    // one returned.
    ui::Click(GetDlgItem(window, IDOK));
  });
  EXPECT_TRUE(runner.RunSelectDialog(nullptr, kFilmColourNegative, name));
  EXPECT_STREQ("Cool", name.c_str());
}

}  // namespace correction_job_dialogs_test
