// The parameter blocks of the easy-mode scans, as the fake scanner library
// receives them, against blocks written field by field from the layout.
#include <gtest/gtest.h>

#include <cstring>

#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "EasyTestSupport.h"
#include "ExpectedBlock.h"
#include "FilmSelection.h"
#include "FrameSetting.h"

using tvx::fakelib::Call;

namespace easy_scan_params_test {
namespace {

// The progress callback for every run in these tests; with its 0 the runs go through to the end.
int32_t TVX_CDECL Continue(int32_t, void*, intptr_t) { return 0; }

// The options expected for colour film once EverythingOn has set the preferences; the prescan and
// the batch final scan share them.
constexpr uint32_t kColourFilmOptions = TVX_OPTION_COLOUR_MATCHING | TVX_OPTION_DEFECT_REMOVAL |
                                        TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION |
                                        TVX_OPTION_SHADOW_HIGHLIGHT;

// Each test sets preferences, runs an action on the scanner and looks at the parameter block that
// reached the fake library. Most compare the whole block with one built by the Put helpers, so a
// field sent without being expected fails as surely as a wrong value.
class EasyScanParams : public testing::Test {
protected:
  // The fake library is a member and so exists before the scanner is opened here. A failed
  // assertion in SetUp keeps the test body from running with a null scanner.
  void SetUp() override {
    scanner = OpenEasyScanner();
    ASSERT_NE(scanner, nullptr);
    FillEveryScanField(frame);
    // The frame's two exposure option words.
    frame.m_exposureOptionA = 0x1234;
    // Both option words have a high byte that is not zero, to show that only the low byte is sent:
    // 0x1234 arrives as 0x34 and 0x0102 as 0x02, as PutExposure expects.
    frame.m_exposureAreaCheck = 0x0102;
  }

  // Automatic exposure for colour positives, 8 samples, defect removal at
  // level 0, restoration, grain reduction at 70, shadow/highlight, colour
  // matching into space 9 with a profile.
  void EverythingOn() {
    CPreferences& p = easy::GetPreferences();
    p.Word(easy::kPrefAutoExposurePositives) = 1;
    // The word is a choice and not the count itself: 3 is sent as 8 samples.
    p.Word(easy::kPrefSampleCount) = 3;
    // Word 2 is sent as removal level 0, so the level alone cannot show that removal is on; the
    // option flag does.
    p.Word(easy::kPrefDefectRemoval) = 2;
    p.Word(easy::kPrefFadedColour) = 1;
    p.Word(easy::kPrefGrainReduction) = 1;
    p.Word(easy::kPrefGrainLevel) = 70;
    p.Word(easy::kPrefShadowHighlight) = 1;
    p.Word(easy::kPrefColourMatching) = 1;
    p.Word(easy::kPrefOutputColourSpace) = 9;
    p.Word(easy::kPrefUseProfileFile) = 1;
    p.SetText(easy::kPrefProfilePath, "C:\\profile.icc");
  }

  // The fields that all three kinds of scan send alike, apart from the frame number: the index
  // scan sends 1 where the others send the frame's own 3. The exposure values are those
  // FillEveryScanField put into the frame.
  void PutHeader(ExpectedBlock<TVXScanParams>& e, int16_t frameNumber) {
    e.Put(SCAN_AT(filmFormatBit), int32_t(1))
        .Put(SCAN_AT(filmKind), int32_t(5))
        .Put(SCAN_AT(frameNumber), frameNumber)
        .Put(SCAN_AT(exposureAdjust[0]), 0.5)
        .Put(SCAN_AT(exposureAdjust[1]), -0.25)
        .Put(SCAN_AT(exposureAdjust[2]), 1.0)
        .Put(SCAN_AT(exposureAdjust[3]), -1.5)
        .Put(SCAN_AT(exposureSecondFlag), uint8_t(1))
        .Put(SCAN_AT(focusDone), uint8_t(1));  // the measurement point's mode
  }

  // The fake's prescan and index triples: 666 x 990 at 675 dpi, 8 bits.
  static void PutAbilityTriple(ExpectedBlock<TVXScanParams>& e) {
    e.Put(SCAN_AT(width), int32_t(666))
        .Put(SCAN_AT(height), int32_t(990))
        .Put(SCAN_AT(resolution), uint16_t(675))
        .Put(SCAN_AT(bytesPerSample), uint8_t(1));
  }

  // The frame's exposure region (top, left, height, width) and its option
  // bytes; whether the stored exposure is used.
  void PutExposure(ExpectedBlock<TVXScanParams>& e, uint8_t useStored) {
    e.Put(SCAN_AT(exposureRegion[0]), int32_t(40))
        .Put(SCAN_AT(exposureRegion[1]), int32_t(32))
        .Put(SCAN_AT(exposureRegion[2]), int32_t(500))
        .Put(SCAN_AT(exposureRegion[3]), int32_t(337))
        .Put(SCAN_AT(exposureLock), uint8_t(0x34))
        .Put(SCAN_AT(exposureMeasured), useStored)
        .Put(SCAN_AT(exposureAreaFlag), uint8_t(0x02));
  }

  // Call this after EverythingOn, because the profile path is read back from the preferences. The
  // restoration amount 50, the shadow level 80, the highlight level 0 and the threshold 127 are
  // not set there; they are what the scan sends when nobody chooses otherwise.
  void PutColourFilmOptions(ExpectedBlock<TVXScanParams>& e) {
    e.Put(SCAN_AT(profilePath), easy::GetPreferences().Text(easy::kPrefProfilePath))
        .Put(SCAN_AT(colourSpace), uint8_t(0))  // space 9 has no code on this model
        .Put(SCAN_AT(defectRemovalLevel), int32_t(0))
        .Put(SCAN_AT(fadedColourAmount), int32_t(50))
        .Put(SCAN_AT(grainLevel), int32_t(70))
        .Put(SCAN_AT(shadowLevel), uint8_t(80))
        .Put(SCAN_AT(highlightLevel), uint8_t(0))
        .Put(SCAN_AT(shadowHighlightThreshold), uint8_t(127));
  }

  easy::CEasyScanner* scanner = nullptr;
  EasyGlobals globals;
  RecordingMessageSink sink;
  FakeScannerLibrary fake;
  CFrameSetting frame{kFormat35mm, 1, kFilmColourPositive, 3};
};

// Of all the options only the tone tables are on. The stored exposure is still marked as measured,
// but neither the exposure region nor the frame's option bytes are sent.
TEST_F(EasyScanParams, IndexScanWithDefaults) {
  ASSERT_TRUE(scanner->IndexScan(frame, Continue, FALSE));
  EXPECT_EQ(fake.LastCall(Call::Action)->argument, TVX_ACTION_INDEX_SCAN);
  ExpectedBlock<TVXScanParams> e;
  PutHeader(e, 1);
  PutAbilityTriple(e);
  e.Put(SCAN_AT(optionFlags), uint32_t(TVX_OPTION_TONE_TABLES))
      .Put(SCAN_AT(exposureMeasured), uint8_t(1));
  EXPECT_EQ(fake.LastParams(), e.Bytes());
}

TEST_F(EasyScanParams, PrescanWithEverythingOn) {
  EverythingOn();
  ASSERT_TRUE(scanner->Prescan(frame, ScanFocusRequest{}, Continue));
  EXPECT_EQ(fake.LastCall(Call::Action)->argument, TVX_ACTION_PRESCAN);
  ExpectedBlock<TVXScanParams> e;
  PutHeader(e, 3);
  PutAbilityTriple(e);
  e.Put(SCAN_AT(prescanFlag), uint8_t(1))
      .Put(SCAN_AT(optionFlags), uint32_t(TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES |
                                          TVX_OPTION_SAMPLE_COUNT | kColourFilmOptions))
      .Put(SCAN_AT(sampleCount), uint8_t(8));
  PutExposure(e, 0);  // a prescan measures afresh
  PutColourFilmOptions(e);
  EXPECT_EQ(fake.LastParams(), e.Bytes());
  // The block said 0, so that the scanner measures, while the frame itself holds 1 after the run.
  // A later final scan relies on that flag to use the stored exposure.
  EXPECT_EQ(frame.m_exposureMeasured, 1);
}

TEST_F(EasyScanParams, BatchFinalScanInSixteenBitsLinear) {
  EverythingOn();
  CPreferences& p = easy::GetPreferences();
  p.Word(easy::kPrefColourDepth) = 2;
  // The batch mode belongs to the scanner and not to the frame or the preferences, so it must be
  // set before the scan builds its block.
  ASSERT_TRUE(scanner->SetScanMode(2));
  ScanFocusRequest point;
  // Only the option is set and the coordinates stay at their defaults, which makes this the case
  // of a focus request without a point.
  point.pointOption = 1;
  ASSERT_TRUE(scanner->FinalScan(frame, point, Continue));
  EXPECT_EQ(fake.LastCall(Call::Action)->argument, TVX_ACTION_FINAL_SCAN);
  ExpectedBlock<TVXScanParams> e;
  PutHeader(e, 3);
  // No point (-1, -1) is the preview's point 0, 0, converted.
  const POINT device =
      PreviewPointToDevicePoint(13, scanner->GetImageAbility(1), frame, 0, 0);
  // The size is the prescan's area at four times the resolution: 4 x 675 = 2700 dpi, 4 x 666 =
  // 2664 and 4 x 990 = 3960.
  e.Put(SCAN_AT(originX), int32_t(120))
      .Put(SCAN_AT(originY), int32_t(340))
      .Put(SCAN_AT(width), int32_t(2664))
      .Put(SCAN_AT(height), int32_t(3960))
      .Put(SCAN_AT(resolution), uint16_t(2700))
      .Put(SCAN_AT(bytesPerSample), uint8_t(2))
      .Put(SCAN_AT(prescanFlag), uint8_t(1))
      // No tone tables in linear 16 bits; the batch keeps its samples for
      // the restorations.
      .Put(SCAN_AT(optionFlags), uint32_t(TVX_OPTION_EXPOSURE | TVX_OPTION_FOCUS | TVX_OPTION_SAMPLE_COUNT |
                                          kColourFilmOptions))
      .Put(SCAN_AT(sampleCount), uint8_t(8))
      .Put(SCAN_AT(focusX), int32_t(device.x))
      .Put(SCAN_AT(focusY), int32_t(device.y))
      .Put(SCAN_AT(manualFocus), uint8_t(1))     // the point option
      .Put(SCAN_AT(scanAfterFocus), uint8_t(1));  // point set
  PutExposure(e, 1);  // the prescan's exposure is used
  PutColourFilmOptions(e);
  EXPECT_EQ(fake.LastParams(), e.Bytes());
}

// EverythingOn is not called, so the restorations stay off unless a row turns shadow/highlight on.
// That isolates the batch rule: rows four and five differ only in this word, and the samples go
// from not sent to 8.
TEST_F(EasyScanParams, FinalScanDepthAndSamplingChoices) {
  struct Case {
    int32_t depth;
    int32_t scanMode;
    int32_t sampling;
    int32_t shadowHighlight;
    uint8_t bytesPerSample;
    bool tables;
    uint8_t samples;  // 0: not sent
  };
  // The sampling words seen here map 1 to 2, 3 to 8 and 4 to 16 samples. Depth words 1 and 2 both
  // send two bytes per sample and differ in whether the tone tables go along.
  const Case cases[] = {
      {0, 0, 3, 0, 1, true, 8},   // 8 bits: the frame's tables
      {1, 0, 1, 0, 2, true, 2},   // 16 bits: still the frame's tables
      {2, 0, 4, 0, 2, false, 16},
      {0, 2, 3, 0, 1, true, 0},   // a batch without restorations samples once
      {0, 2, 3, 1, 1, true, 8},   // shadow/highlight keeps the samples
      {0, 0, 7, 0, 1, true, 1},   // an unknown sampling word sends 1
  };
  CPreferences& p = easy::GetPreferences();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << c.scanMode << " " << c.sampling);
    // Each row writes all three words and the scan mode, so nothing carries over from the row
    // before.
    p.Word(easy::kPrefColourDepth) = c.depth;
    p.Word(easy::kPrefSampleCount) = c.sampling;
    p.Word(easy::kPrefShadowHighlight) = c.shadowHighlight;
    ASSERT_TRUE(scanner->SetScanMode(c.scanMode));
    ASSERT_TRUE(scanner->FinalScan(frame, ScanFocusRequest{}, Continue));
    TVXScanParams sent;
    const std::vector<uint8_t> bytes = fake.LastParams();
    ASSERT_EQ(bytes.size(), sizeof sent);
    // The block arrives as plain bytes and is copied into a real structure before its fields are
    // read. The size check above keeps the copy within the vector.
    std::memcpy(&sent, bytes.data(), sizeof sent);
    EXPECT_EQ(sent.bytesPerSample, c.bytesPerSample);
    EXPECT_EQ((sent.optionFlags & TVX_OPTION_TONE_TABLES) != 0, c.tables);
    EXPECT_EQ((sent.optionFlags & TVX_OPTION_SAMPLE_COUNT) != 0, c.samples != 0);
    // When samples are not sent, the flag is clear and the count field must be 0 as well, not a
    // leftover 8.
    EXPECT_EQ(sent.sampleCount, c.samples);
    // The scanner reports 16 bits for both deeper settings, linear or not.
    EXPECT_EQ(scanner->GetBitsPerChannel(), c.depth == 0 ? 8 : 16);
  }
}

// The two words work in opposite directions. Colour positives need theirs set, negatives of either
// kind are automatic until theirs is set, and monochrome positives stay off even with the
// positives word at 1.
TEST_F(EasyScanParams, AutomaticExposureByFilmType) {
  struct Case {
    FilmTypeCode type;
    int32_t positives;
    int32_t negativesOff;
    bool active;
  };
  const Case cases[] = {
      {kFilmColourPositive, 1, 0, true},  {kFilmColourPositive, 0, 0, false},
      {kFilmMonoPositive, 1, 0, false},   {kFilmColourNegative, 0, 0, true},
      {kFilmColourNegative, 0, 1, false}, {kFilmMonoNegative, 0, 0, true},
  };
  CPreferences& p = easy::GetPreferences();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type);
    // The current selection and the frame get the same film type, so the expected answer does not
    // depend on which of them is asked.
    SetCurrentFilmSelection(kFormat35mm, 1, c.type);
    CFrameSetting f(kFormat35mm, 1, c.type, 1);
    p.Word(easy::kPrefAutoExposurePositives) = c.positives;
    p.Word(easy::kPrefNegativeExposureOff) = c.negativesOff;
    EXPECT_EQ(scanner->IsAutoExposureActive(f) != FALSE, c.active);
  }
}

// A focus run has its own, smaller parameter structure: film, frame number and the converted
// point. Exposure, samples and restorations have no place among the expected fields.
TEST_F(EasyScanParams, FocusRunSendsOnlyThePoint) {
  ASSERT_TRUE(scanner->ManualFocus(frame, -1, -1, Continue, 7));
  const auto* run = fake.LastCall(Call::Action);
  EXPECT_EQ(run->argument, TVX_ACTION_FOCUS_RUN);
  // The expected point goes through the same conversion as the scanner's, so the test checks that
  // -1, -1 is passed on and converted, not the arithmetic of the conversion.
  const POINT device = PreviewPointToDevicePoint(13, scanner->GetImageAbility(1), frame, -1, -1);
  ExpectedBlock<TVXFocusRunParams> e;
  e.Put(FOCUS_AT(filmFormatBit), int32_t(1))
      .Put(FOCUS_AT(filmKind), int32_t(5))
      .Put(FOCUS_AT(frameNumber), int16_t(3))
      .Put(FOCUS_AT(focusX), int32_t(device.x))
      .Put(FOCUS_AT(focusY), int32_t(device.y));
  EXPECT_EQ(fake.LastParams(), e.Bytes());
}

}  // namespace
}  // namespace easy_scan_params_test
