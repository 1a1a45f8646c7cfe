// Film frames: the record, orientation, the preview mapping, the scan
// conditions, and the correction editing protocol on the current frame.
#include <gtest/gtest.h>

#include <cstring>

#include "CMemFile.h"
#include "CorrectionProtocol.h"
#include "Dib.h"
#include "FilmDataTestSupport.h"
#include "FilmFrame.h"
#include "FrameCache.h"
#include "Preferences.h"

namespace {

using FilmFrameRecord = FilmDataTest;

// A frame whose every stored field differs from the defaults.
void Fill(CFilmFrame& frame) {
  // 270 does not fit in one byte, so the record test can check two bytes of the stored word.
  frame.SetOrientation(270, 1, 0);
  frame.SetNameAndFlag(4, "Portrait");
  frame.GetCorrection().m_brightness = 17;
  frame.GetFrameSetting().m_grainLevel = 33;
  CExposureAdjust e;
  e.m_red = 0.5;
  e.m_master = -1.25;
  e.m_flag = 1;
  // This is the value GetExposureAdjustByte returns after the record is decoded.
  e.m_previewAdjust = 7;
  frame.SetExposureAdjust(e);
  frame.GetEnhancement().m_flags = 0x12;
  frame.SetMeanLuminance(77);
  // The two entries get different fields set, so a mix-up between them shows in the record.
  frame.Conditions(0).conditionMark = 5;
  frame.Conditions(1).pending = 1;
  std::strcpy(frame.Conditions(1).profilePath, "C:\\profiles\\film.icc");
}

// The flag given to Encode leaves out the two scan-condition entries: 11,737 - 10,981 = 756 bytes,
// or 378 for each entry. Entry 1 therefore starts at 10,981 + 378 = 11,359.
TEST_F(FilmFrameRecord, RecordsHaveTheirFixedSizesAndRoundTripByteExact) {
  CFilmFrame frame(3, kFormat35mm, 1, kFilmColourNegative);
  Fill(frame);
  const auto full = frame.Encode(FALSE);
  const auto without = frame.Encode(TRUE);
  ASSERT_EQ(full.size(), 11737u);
  ASSERT_EQ(without.size(), 10981u);
  // Rotation at 10,664, name length byte at 10,668, mean luminance at 10,980.
  EXPECT_EQ(full[10664], 14);  // 270 = 0x10E
  EXPECT_EQ(full[10665], 1);
  EXPECT_EQ(full[10668], 8);
  EXPECT_EQ(0, std::memcmp(&full[10669], "Portrait", 8));
  EXPECT_EQ(full[10980], 77);
  EXPECT_EQ(full[10981 + 28], 5);          // entry 0's mark
  EXPECT_EQ(full[11359 + 114], 1);         // entry 1's pending flag

  // The second frame starts from the defaults, so whatever matches afterwards came from the
  // record. Encoding it again also compares the fields that have no check of their own below.
  CFilmFrame other(3, kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(other.Decode(full.data(), full.size(), FALSE), 1);
  EXPECT_EQ(other.Encode(FALSE), full);
  EXPECT_EQ(other.GetName(), "Portrait");
  EXPECT_EQ(other.GetRotation(), 270);
  EXPECT_EQ(other.GetExposureAdjustByte(), 7);
}

// Read must have the whole record before it changes the frame. The source is filled with values
// unlike the defaults, so a field taken from a cut record would show in the comparison.
TEST_F(FilmFrameRecord, AShortRecordLeavesTheFrameAsItWas) {
  CFilmFrame source(1, kFormat35mm, 1, kFilmColourNegative);
  Fill(source);
  auto bytes = source.Encode(FALSE);
  CFilmFrame target(1, kFormat35mm, 1, kFilmColourNegative);
  const auto before = target.Encode(FALSE);
  // The cuts fall well before the rotation, between the start of the name and the mean luminance,
  // and one byte short of the end.
  for (size_t cut : {size_t(100), size_t(10700), bytes.size() - 1}) {
    CMemFile file(bytes.data(), UINT(cut));
    EXPECT_EQ(target.Read(file, FALSE), 0) << cut;
    EXPECT_EQ(target.Encode(FALSE), before) << cut;
  }
}

// 100 degrees holds one whole quarter turn, so it reads as 90. The frame was upright before, so
// that turn also exchanges the image size from 420 x 280 to 280 x 420.
TEST_F(FilmFrameRecord, AStoredRotationIsTakenInWholeQuarterTurns) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  frame.SetImageSize(SIZE{420, 280});
  auto bytes = frame.Encode(FALSE);
  bytes[10664] = 100;  // 100 degrees
  ASSERT_EQ(frame.Decode(bytes.data(), bytes.size(), FALSE), 1);
  EXPECT_EQ(frame.GetRotation(), 90);
  EXPECT_EQ(frame.GetImageSize().cx, 280);
  EXPECT_EQ(frame.GetImageSize().cy, 420);
}

// The mirror buttons toggle the flip words between 0 and 1: a damaged word
// kept as stored (2, 0x7F7F7F7F) would toggle between two "flipped" values,
// and the buttons would do nothing for that frame.
TEST_F(FilmFrameRecord, AStoredFlipWordOtherThan0ReadsAs1AndTheMirrorButtonsStillUndoIt) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  auto bytes = frame.Encode(FALSE);
  std::memset(&bytes[10656], 0x7F, 4);  // flipH
  bytes[10660] = 2;                     // flipV
  ASSERT_EQ(frame.Decode(bytes.data(), bytes.size(), FALSE), 1);
  EXPECT_EQ(frame.GetFlipH(), 1);
  EXPECT_EQ(frame.GetFlipV(), 1);
  frame.ToggleFlip(1, 1);
  EXPECT_EQ(frame.GetFlipH(), 0);
  EXPECT_EQ(frame.GetFlipV(), 0);
}

// The path field starts at byte 118 of a 378-byte entry and takes its last 260 bytes. Filled
// completely it has no terminator, so Decode has to end the string in the last byte, which leaves
// 259 characters. Without that, strlen would run on past the field.
TEST_F(FilmFrameRecord, AProfilePathFillingItsFieldEndsInsideIt) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  auto bytes = frame.Encode(FALSE);
  std::memset(&bytes[10981 + 118], 'p', 260);
  ASSERT_EQ(frame.Decode(bytes.data(), bytes.size(), FALSE), 1);
  EXPECT_EQ(std::strlen(frame.Conditions(0).profilePath), 259u);
}

// The frame is built for another format and film than the record holds, so the stored values have
// to replace those given to the constructor. Encode and Decode get the same flag because it
// decides the record's length.
TEST_F(FilmFrameRecord, FormatAndFilmComeFromTheStoredScanArea) {
  CFilmFrame source(1, kFormatAps, 1, kFilmMonoNegative);
  const auto bytes = source.Encode(TRUE);
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(frame.Decode(bytes.data(), bytes.size(), TRUE), 1);
  EXPECT_EQ(frame.GetFilmFormat(), kFormatAps);
  EXPECT_EQ(frame.GetFilmType(), kFilmMonoNegative);
}

// What counts is the difference between the two rotations, not the new one alone: 90 to 270 is a
// half turn and keeps the size, while 180 to 90 is a quarter turn and exchanges it. The sides must
// differ, since a square would hide an exchange.
TEST_F(FilmFrameRecord, OrientationExchangesTheSizeOnOddQuarterTurns) {
  struct Case {
    int32_t from, to;
    bool exchanged;
  } cases[] = {{0, 90, true}, {0, 180, false}, {90, 270, false}, {0, 270, true}, {180, 90, true}};
  for (const Case& c : cases) {
    CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
    frame.SetImageSize(SIZE{420, 280});
    frame.SetOrientation(c.from, 0, 0);
    // Read after the first turn, which may itself have exchanged the sides: for the case starting
    // at 90 the size is already 280 x 420.
    const SIZE before = frame.GetImageSize();
    frame.SetOrientation(c.to, 0, 0);
    EXPECT_EQ(frame.GetImageSize().cx == before.cy && frame.GetImageSize().cx != before.cx, c.exchanged)
        << c.from << " -> " << c.to;
  }
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  frame.SetOrientation(90, 0, 0);
  frame.ToggleFlip(1, 0);  // on screen left-right is the image's top-bottom
  EXPECT_EQ(frame.GetFlipH(), 0);
  EXPECT_EQ(frame.GetFlipV(), 1);
  // A one-digit frame number is padded with a leading blank to two characters.
  EXPECT_EQ(CFilmFrame(5, kFormat35mm, 1, kFilmColourNegative).FormatFrameNumber(), " 5");
  EXPECT_EQ(CFilmFrame(12, kFormat35mm, 1, kFilmColourNegative).FormatFrameNumber(), "12");
}

// The starting rotation is settled when a frame is constructed, so each check builds a new one.
// With the preference on, the 35 mm frame still starts at 0.
TEST_F(FilmFrameRecord, ApsFramesStartTurnedOnlyWhenThePreferenceSaysSo) {
  EXPECT_EQ(CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 0);
  GetPreferences().Word(kPrefRotateApsFrames) = 1;
  EXPECT_EQ(CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 180);
  EXPECT_EQ(CFilmFrame(1, kFormat35mm, 1, kFilmColourNegative).GetRotation(), 0);
}

// GetCropRect maps image to preview and SetMeasureRect maps preview to image. The result goes into
// the measure rectangle, so the crop rectangle stays untouched as the reference for all sixteen
// combinations of rotation and flips.
TEST_F(FilmFrameRecord, PreviewMappingIsUndoneByTheInverseMapping) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  const RECT full = frame.GetFullImageRect();
  ASSERT_GT(full.right, 100);
  // 100 wide and 50 high, and placed near a corner, so that a wrong turn or mirror gives another
  // rectangle. On odd quarter turns the preview width is therefore 50.
  const RECT crop{10, 20, 110, 70};
  frame.GetFrameSetting().m_area.SetCropRect(crop);
  for (int rotation : {0, 90, 180, 270})
    for (int flips = 0; flips < 4; ++flips) {
      // Bit 0 of the counter is the horizontal flip and bit 1 the vertical one, so 0 to 3 cover
      // the four combinations.
      frame.SetOrientation(rotation, flips & 1, flips >> 1);
      const RECT preview = frame.GetCropRect();
      EXPECT_EQ(preview.right - preview.left, rotation % 180 ? 50 : 100) << rotation << " " << flips;
      frame.SetMeasureRect(preview);  // preview -> image
      const RECT back = frame.GetFrameSetting().m_area.GetMeasureRect();
      EXPECT_EQ(back.left, crop.left) << rotation << " " << flips;
      EXPECT_EQ(back.top, crop.top) << rotation << " " << flips;
      EXPECT_EQ(back.right, crop.right) << rotation << " " << flips;
      EXPECT_EQ(back.bottom, crop.bottom) << rotation << " " << flips;
    }
  // At 90 degrees the image's top-left corner lands at the preview's
  // top-right.
  frame.SetOrientation(90, 0, 0);
  // Turned by 90 degrees, the preview is as wide as the image is high, so its last column is
  // full.bottom - 1. One pixel of difference is allowed in each direction.
  const POINT p = frame.PreviewToImagePoint(full.bottom - 1, 0);
  EXPECT_LE(std::abs(p.x), 1);
  EXPECT_LE(std::abs(p.y), 1);
}

TEST_F(FilmFrameRecord, AnEmptyPreviewRectangleMeansTheWholeImage) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  // Left equals right, so the rectangle has no width; its height of 35 does not make it count as a
  // selection.
  frame.SetMeasureRect(RECT{5, 5, 5, 40});
  const RECT m = frame.GetFrameSetting().m_area.GetMeasureRect();
  const RECT full = frame.GetFullImageRect();
  EXPECT_EQ(m.right - m.left, full.right);
  EXPECT_EQ(m.bottom - m.top, full.bottom);
}

TEST_F(FilmFrameRecord, ThePointRectangleStaysAFittingCentredSquare) {
  // 64 preview pixels a side, half of it for half-resolution previews of
  // this high-resolution model.
  for (int half : {0, 1}) {
    GetPreferences().Word(kPrefSmallPrescan) = half;
    // Built after the preference is set, so that the rectangle the frame starts with follows it.
    CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
    const RECT full = frame.GetFullImageRect();
    const RECT p = frame.GetPointRectImage();
    const LONG side = half ? 32 : 64;
    EXPECT_EQ(p.right - p.left, side) << half;
    EXPECT_EQ(p.bottom - p.top, side) << half;
    EXPECT_EQ(p.left, (full.right - side) / 2) << half;
  }
}

// The crop is 200 x 150 and the request 240 x 150. The right edge must stay, and the height that
// goes with the locked output is centred on the requested one: if it became 180, the top would
// move up by (180 - 150) / 2 = 15 pixels.
TEST_F(FilmFrameRecord, ALockedOutputSizeKeepsTheEdgeTheUserDidNotMove) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  CFrameSetting& setting = frame.GetFrameSetting();
  setting.m_area.SetCropRect(RECT{100, 100, 300, 250});
  // The output size is computed from the crop before it is locked, so the lock holds a size that
  // belongs to this rectangle.
  setting.ComputeOutputGeometry();
  setting.m_area.Geometry().outputLock = 1;
  const RECT before = frame.GetCropRect();
  // Drag the left edge 40 pixels to the left.
  const RECT request{before.left - 40, before.top, before.right, before.bottom};
  frame.ApplyCropRectFromPreview(12, request);
  const RECT after = frame.GetCropRect();
  EXPECT_EQ(after.right, request.right);
  const LONG h = after.bottom - after.top;
  EXPECT_EQ(after.top, request.top + ((request.bottom - request.top) - h) / 2);
}

TEST_F(FilmFrameRecord, ASampleAreaNeverExceeds1024OutputPixels) {
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  CFrameSetting& setting = frame.GetFrameSetting();
  setting.m_area.Geometry().outputResolution = 4000;  // a large print of the preview area
  setting.ComputeOutputGeometry();
  const RECT full = frame.GetFullImageRect();
  // The size the full image would give is worked out on a copy, which leaves the frame's own
  // setting as it was for the call under test.
  CFrameSetting whole(setting);
  whole.m_area.SetCropRect(full);
  whole.SetGeometryMode(10, 0);
  ASSERT_GT(whole.m_area.Geometry().outputSize[0], 1024.0);  // the request is too large
  frame.SetPointRect(full, 0);
  CFrameSetting check(setting);
  check.m_area.SetCropRect(frame.GetPointRectImage());
  // With both locks off, the output size is worked out from the rectangle being checked and not
  // held at an earlier value.
  check.m_area.Geometry().inputLock = check.m_area.Geometry().outputLock = 0;
  check.SetGeometryMode(10, 0);
  // The one extra pixel leaves room for rounding.
  EXPECT_LE(check.m_area.Geometry().outputSize[0], 1024.0 + 1);
  EXPECT_LE(check.m_area.Geometry().outputSize[1], 1024.0 + 1);
  // An empty rectangle would pass the two limits above as well, so the width must be more than
  // zero.
  EXPECT_GT(frame.GetPointRectImage().right - frame.GetPointRectImage().left, 0);
}

// Holding the area to the limit makes it smaller than requested, and the code tells which edges
// give way. With the left edge pulled to 20, the request is 300 pixels wide; the right edge stays
// at 320 and the top at 400, and the left edge stops short of 20.
TEST_F(FilmFrameRecord, ASampleAreaHeldToTheLimitKeepsTheEdgesTheUserDidNotMove) {
  // The codes are the preview control's grab zones: none for a box drawn
  // anew, the edges and corners pulled, 0x1111 for a move.
  constexpr int kNewBox = 0, kLeftEdge = 0x101000, kTopLeftCorner = 0x11100, kRightEdge = 0x100010,
                kMove = 0x1111;
  const RECT start{300, 400, 320, 420};
  const struct {
    const char* what;
    RECT request;
    int code;
    RECT kept;  // the edges that must stay where they are (0: any)
  } cases[] = {
      {"a box drawn anew, away from the old one", {40, 60, 400, 500}, kNewBox, {40, 60, 0, 0}},
      {"the left edge pulled out", {20, 400, 320, 420}, kLeftEdge, {0, 400, 320, 0}},
      {"the top-left corner pulled out", {20, 30, 320, 420}, kTopLeftCorner, {0, 0, 320, 420}},
      {"the right edge pulled out", {300, 400, 640, 420}, kRightEdge, {300, 400, 0, 0}},
      {"moved", {100, 150, 120, 170}, kMove, {100, 150, 120, 170}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
    // A large print: a few dozen preview pixels reach the 1024-pixel limit.
    frame.GetFrameSetting().m_area.Geometry().outputResolution = 4000;
    frame.GetFrameSetting().ComputeOutputGeometry();
    // The start box is placed as a move. The assertion after it makes sure that it was taken
    // unchanged, since the cases below measure from it.
    frame.SetPointRect(start, kMove);
    ASSERT_EQ(CRect(frame.GetPointRectImage()), CRect(start)) << "the start is within the limit";
    frame.SetPointRect(c.request, c.code);
    const RECT p = frame.GetPointRectImage();
    // The move asks for the same 20 x 20 pixels as the start box, which is within the limit, so
    // only the other cases must come out narrower than requested.
    if (c.code != kMove) {
      EXPECT_LT(p.right - p.left, c.request.right - c.request.left) << "held to the limit";
    }
    const LONG edges[4][2] = {{c.kept.left, p.left}, {c.kept.top, p.top}, {c.kept.right, p.right},
                              {c.kept.bottom, p.bottom}};
    for (int e = 0; e < 4; ++e) {
      if (edges[e][0]) {
        EXPECT_EQ(edges[e][1], edges[e][0]) << "edge " << e << " (left, top, right, bottom)";
      }
    }
  }
}

TEST_F(FilmFrameRecord, TheSizePanelsGeometryReplacesTheFramesButNotItsFilm) {
  CFilmFrame frame(2, kFormat35mm, 1, kFilmColourNegative);
  // The panel has another film type than the frame, so copying its whole setting over the frame's
  // would show in the last check.
  CFrameSetting panel(kFormat35mm, 1, kFilmMonoPositive, 9);
  panel.m_area.Geometry().inputResolution = 2700;
  panel.m_area.Geometry().unit = 4;
  panel.m_area.SetCropRect(RECT{10, 20, 210, 170});
  panel.m_exposure.m_master = 0.7;
  panel.m_exposure.m_previewAdjust = 1;
  frame.SetScanGeometry(panel);
  EXPECT_EQ(frame.GetFrameSetting().m_area.Geometry().inputResolution, 2700);
  EXPECT_EQ(frame.GetAreaRect().right, 210);
  EXPECT_EQ(frame.GetFrameSetting().m_exposure.m_master, 0.7);
  EXPECT_EQ(frame.GetExposureAdjustByte(), 1);
  EXPECT_EQ(frame.GetFrameNumber(), 2);
  EXPECT_EQ(frame.GetFrameSetting().m_area.GetFilmType(), kFilmColourNegative);
}

// ---- Scan conditions -------------------------------------------------------

TEST_F(FilmFrameRecord, WithoutACachedPreviewNothingAsksForARescan) {
  // Index 2 is frame number 3. The preference is switched on after the list is built, yet with no
  // preview in the cache there is nothing that could be out of date.
  FilmFrameList& list = Strip(6);
  CFilmFrame& frame = *list[2];
  GetPreferences().Word(kPrefDefectRemoval) = 1;
  frame.SetConditionMark(0);
  EXPECT_EQ(frame.NeedsRescan(0), 0);
}

TEST_F(FilmFrameRecord, GrainLevelCountsOnlyOnTheRestorationPage) {
  FilmFrameList& list = Strip(6);
  CFilmFrame& frame = *list[2];
  CDib dib;
  ASSERT_TRUE(LoadPlaceholderThumbnail(kFormat35mm, dib));
  // Without a cached preview NeedsRescan answers 0 whatever has changed, and the checks below
  // would prove nothing. The number is 3 because list[2] is the third frame.
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 3, dib), 2);
  // Records the present conditions as the state that the later changes are compared with.
  frame.RecordScanConditions();
  frame.SetConditionMark(1);
  EXPECT_EQ(frame.NeedsRescan(0), 0);
  // This change must count when NeedsRescan is asked with 2 and be ignored when it is asked with
  // 0.
  frame.SetPyxLevel(frame.GetPyxLevel() + 10);
  EXPECT_EQ(frame.NeedsRescan(0), 0);
  EXPECT_EQ(frame.NeedsRescan(2), 1);
  // The earlier level change is still in place but was ignored for 0 just above, so the answer of
  // 1 comes from this change alone.
  frame.SetKapLevel(frame.GetKapLevel() + 1);
  EXPECT_EQ(frame.NeedsRescan(0), 1);
}

// Reversed, the list runs 6, 5, 4, 3, 2, 1, so position 3 holds frame 3 and position 2 holds frame
// 4. The mark must be found again through the frame's own entry, and its neighbour's must stay 0.
TEST_F(FilmFrameRecord, ConditionsBelongToTheFrameNumberEvenInAReversedStrip) {
  FilmFrameList& list = Strip(6);
  ReverseFrameList(kFormat35mm);
  CFilmFrame& third = *list[3];  // frame number 3 sits at position 3 of 0..5 reversed
  ASSERT_EQ(third.GetFrameNumber(), 3);
  third.SetConditionMark(42);
  EXPECT_EQ(third.Conditions(third.ConditionEntry()).conditionMark, 42);
  EXPECT_EQ(list[2]->Conditions(list[2]->ConditionEntry()).conditionMark, 0);
  EXPECT_EQ(third.GetConditionMark(), 42);
}

// ---- Correction protocol ---------------------------------------------------

using CorrectionProtocol = FilmDataTest;

// The history has no entry before the first, so undo has to refuse without touching anything: the
// brightness, the palette code and the changed flag all stay as the pending edit left them.
TEST_F(CorrectionProtocol, UndoAtTheFirstEntryKeepsThePendingChange) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
  CheckOutCurrentCorrection().m_brightness = 9;
  MarkCurrentCorrectionChanged(3012, FALSE);
  EXPECT_EQ(window.Count(kCommandCheckOut), 1);
  EXPECT_FALSE(CanUndoCurrentCorrection());
  EXPECT_FALSE(UndoCurrentCorrection());
  EXPECT_EQ(GetFrameCorrection(kFormat35mm, 0).m_brightness, 9);
  EXPECT_EQ(GetCurrentFramePaletteCode(), 3012);
  EXPECT_EQ(GetCurrentFrameChanged(), 1);
}

// The history starts with the unedited correction, and the commit adds 5. Undo first commits the
// pending 8, which makes three entries, and then steps back to 5. Without that commit, redo would
// have no 8 to return to.
TEST_F(CorrectionProtocol, UndoCommitsThePendingChangeAndRedoBringsItBack) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 1);
  CheckOutCurrentCorrection().m_brightness = 5;
  CommitCurrentCorrection();
  CheckOutCurrentCorrection().m_brightness = 8;  // pending
  ASSERT_TRUE(UndoCurrentCorrection());
  EXPECT_EQ(GetCurrentFilmFrame()->GetCorrection().m_brightness, 5);
  EXPECT_EQ(GetCurrentFilmFrame()->GetHistorySize(), 3u);
  ASSERT_TRUE(RedoCurrentCorrection());
  EXPECT_EQ(GetCurrentFilmFrame()->GetCorrection().m_brightness, 8);
  EXPECT_EQ(window.Count(kCommandCheckOut), 4);  // two check-outs, undo, redo
}

// After the undo the history still holds the step to 5. The new edit to 3 starts from the entry
// before it, so the step to 5 is dropped and two entries remain: the starting one and 3. Redo then
// has nowhere to go and leaves the 3 in place.
TEST_F(CorrectionProtocol, RedoWithAPendingChangeDiscardsTheRedoSteps) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
  CheckOutCurrentCorrection().m_brightness = 5;
  CommitCurrentCorrection();
  ASSERT_TRUE(UndoCurrentCorrection());
  ASSERT_TRUE(CanRedoCurrentCorrection());
  CheckOutCurrentCorrection().m_brightness = 3;
  EXPECT_FALSE(RedoCurrentCorrection());
  EXPECT_EQ(GetCurrentFilmFrame()->GetCorrection().m_brightness, 3);
  EXPECT_FALSE(CanRedoCurrentCorrection());
  EXPECT_EQ(GetCurrentFilmFrame()->GetHistorySize(), 2u);
}

TEST_F(CorrectionProtocol, HundredCommitsGiveHundredUndoSteps) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
  for (int i = 1; i <= 100; ++i) {
    // The remainder differs from the one before on each pass, even at 50 and 100 where it falls
    // from 49 to 0, so each commit has a real change to store.
    CheckOutCurrentCorrection().m_brightness = i % 50;
    CommitCurrentCorrection();
  }
  // One more than the commits, because the starting correction is an entry too. That is also why
  // 100 undos end at brightness 0.
  EXPECT_EQ(GetCurrentFilmFrame()->GetHistorySize(), 101u);
  int undos = 0;
  while (UndoCurrentCorrection()) ++undos;
  EXPECT_EQ(undos, 100);
  EXPECT_EQ(GetCurrentFilmFrame()->GetCorrection().m_brightness, 0);
}

// Clearing empties the history, shown by index -1, but keeps the working correction. The next
// check-out and commit, with no edit between them, must leave one entry holding brightness 12 and
// not the default.
TEST_F(CorrectionProtocol, AClearedHistoryStartsAgainFromTheWorkingCorrection) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
  CheckOutCurrentCorrection().m_brightness = 12;
  ClearCurrentCorrectionHistory();
  EXPECT_EQ(GetCurrentFilmFrame()->GetHistoryIndex(), -1);
  CheckOutCurrentCorrection();
  CommitCurrentCorrection();
  EXPECT_EQ(GetCurrentFilmFrame()->GetHistoryIndex(), 0);
  EXPECT_EQ(GetCurrentFilmFrame()->GetCorrection().m_brightness, 12);
}

TEST_F(CorrectionProtocol, SnapshotsComeAndGoWithTheirCaptions) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 0);
  CString caption = "untouched";
  // Asking for a snapshot that does not exist gives null and leaves the caller's caption alone.
  EXPECT_EQ(GetSnapshot(0, caption), nullptr);
  EXPECT_EQ(caption, "untouched");
  AddSnapshot(nullptr, "ignored");
  EXPECT_EQ(GetSnapshotCount(), 0);
  // The numbers come from a counter of their own: two are handed out here while no snapshot is
  // stored.
  EXPECT_EQ(NextSnapshotNumber(), 1);
  EXPECT_EQ(NextSnapshotNumber(), 2);
  auto record = std::make_unique<CCorrection>();
  record->m_brightness = 4;
  AddSnapshot(std::move(record), "Snapshot 1");
  AddSnapshot(std::make_unique<CCorrection>(), "Snapshot 2");
  // Renames the second snapshot. Deleting the first then moves it down to index 0, and its caption
  // has to move with it.
  SetSnapshotCaption(1, "Renamed");
  DeleteSnapshot(0);
  ASSERT_EQ(GetSnapshotCount(), 1);
  ASSERT_NE(GetSnapshot(0, caption), nullptr);
  EXPECT_EQ(caption, "Renamed");
}

}  // namespace
