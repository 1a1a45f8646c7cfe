// The scan parameter builders, block by block against blocks written by hand
// from the layout.
#include <gtest/gtest.h>

#include "ExpectedBlock.h"
#include "FrameSetting.h"
#include "Preferences.h"
#include "ScanParams.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

namespace {

// Each triple starts with width, height and resolution. The prescan uses the second triple and the
// index scan the third. The first is eight times the second (5328 to 666, 7920 to 990, 5400 to
// 675), and that factor turns preview points into device points in the focus tests.
constexpr TVXImageAbility kAbility35mm = {{{5328, 7920, 5400, 0}, {666, 990, 675, 0}, {666, 990, 666, 0}}};

// The exact option word expected when AllOn() has been applied to a colour slide; a missing or an
// additional bit fails the comparison.
constexpr uint32_t kAllFlags = TVX_OPTION_EXPOSURE | TVX_OPTION_FOCUS | TVX_OPTION_TONE_TABLES |
                               TVX_OPTION_SAMPLE_COUNT | TVX_OPTION_COLOUR_MATCHING |
                               TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_FADED_COLOUR |
                               TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_SHADOW_HIGHLIGHT;
// The options that must stay clear for monochrome film. Exposure, focus, tone tables and sample
// count are left out because they do not depend on colour film.
constexpr uint32_t kFilmOnlyFlags = TVX_OPTION_COLOUR_MATCHING | TVX_OPTION_DEFECT_REMOVAL |
                                    TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION |
                                    TVX_OPTION_SHADOW_HIGHLIGHT;

// Holds the three inputs of the builders: the context describes the scanner and the current
// selection, the preferences supply the options, and the frame supplies its own settings. A test
// changes one of them, builds a block and looks at the result.
class ScanParams : public testing::Test {
protected:
  ScanParams() : frame(kFormat35mm, 1, kFilmColourPositive, 3) {
    context.format = kFormat35mm;
    context.glassOption = 1;
    context.filmType = kFilmColourPositive;
    // The detected type differs on purpose from the selected type. A test that selects Auto can
    // then see from the result that the detected negative was used.
    context.detectedType = kFilmColourNegative;
    context.ability = kAbility35mm;
    context.scannerType = 13;
    context.scanFunctions = 0x2FF;
    // The frame is filled first and adjusted afterwards; in the opposite order the fill could
    // overwrite the two members set below.
    FillEveryScanField(frame);
    frame.m_focusDone = 1;
    frame.m_sampleMode = 1;
  }

  // Everything on: automatic exposure for slides, autofocus at scan, 8x
  // samples, colour matching into space 0, and the four restorations.
  void AllOn() {
    // Switches on every preference that adds an option to a final scan of a slide, so a test using
    // it can show which options a film type or a scan kind suppresses.
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefColourMatching, kPrefSmallPrescan})
      prefs.Word(word) = 1;
    // The preference is an exponent and not a count: 3 stands for two to the third, 8 samples.
    prefs.Word(kPrefSampleCount) = 3;
    prefs.Word(kPrefOutputColourSpace) = 0;
  }

  // The context with the options of the preferences as they are now.
  const ScanParamContext& Context() {
    // The options are derived from the preferences on each call. Tests therefore change the
    // preferences first and call Context() again for every build; options taken earlier would not
    // follow a later change.
    context.options = MainScanOptions(prefs);
    return context;
  }

  // The order of these members matters. They are constructed from top to bottom and destroyed in
  // reverse, so the geometry host exists for the whole life of the frame.
  FakeGeometryHost host;
  CPreferences prefs;
  CFrameSetting frame;
  // The braces give members that the constructor does not set, such as scanMode and
  // extendedColourSpace, a defined starting value.
  ScanParamContext context{};
};

// Adds the exposure part of an expected block from the frame itself, because these values are
// passed on unchanged. The order is red, green, blue, master, and the preview adjustment is
// narrowed to a one-byte flag.
void PutExposureAdjust(ExpectedBlock<TVXScanParams>& e, const CFrameSetting& frame) {
  e.Put(SCAN_AT(exposureAdjust[0]), frame.m_exposure.m_red)
      .Put(SCAN_AT(exposureAdjust[1]), frame.m_exposure.m_green)
      .Put(SCAN_AT(exposureAdjust[2]), frame.m_exposure.m_blue)
      .Put(SCAN_AT(exposureAdjust[3]), frame.m_exposure.m_master)
      .Put(SCAN_AT(exposureSecondFlag), uint8_t(frame.m_exposure.m_previewAdjust));
}

// Compares the complete block, so a field that is set without being expected fails just like a
// wrong one.
TEST_F(ScanParams, EightBitFinalScanWithEverythingOn) {
  AllOn();
  TVXScanParams block;
  // The fill has to come before the build. Any byte that the builder does not write, padding
  // included, keeps 0xCD and shows up in the comparison.
  std::memset(&block, 0xCD, sizeof block);  // what a stack might hold
  BuildFinalScanParams(Context(), frame, ScanFocusRequest{}, block);

  // The size is half of the first ability triple in each direction, 2664 of 5328 and 3960 of 7920,
  // matching 2700 of 5400. The tone table entries are the addresses of the frame's own tables and
  // not copies, so the frame has to stay alive and in place for as long as the block is used.
  ExpectedBlock<TVXScanParams> e;
  e.Put(SCAN_AT(filmFormatBit), int32_t(1))
      .Put(SCAN_AT(filmKind), int32_t(5))
      .Put(SCAN_AT(frameNumber), int16_t(3))
      .Put(SCAN_AT(originX), int32_t(120))
      .Put(SCAN_AT(originY), int32_t(340))
      .Put(SCAN_AT(width), int32_t(2664))
      .Put(SCAN_AT(height), int32_t(3960))
      .Put(SCAN_AT(resolution), uint16_t(2700))
      .Put(SCAN_AT(bytesPerSample), uint8_t(1))
      .Put(SCAN_AT(optionFlags), kAllFlags)
      // y, x, height, width, doubled for the half-size preview; 337 is the
      // half of 675.
      .Put(SCAN_AT(exposureRegion[0]), int32_t(80))
      .Put(SCAN_AT(exposureRegion[1]), int32_t(64))
      .Put(SCAN_AT(exposureRegion[2]), int32_t(1000))
      .Put(SCAN_AT(exposureRegion[3]), int32_t(675))
      .Put(SCAN_AT(exposureLockFrame), int16_t(1))
      .Put(SCAN_AT(exposureMeasured), uint8_t(1))
      .Put(SCAN_AT(exposureAreaFlag), uint8_t(1))
      .Put(SCAN_AT(focusDone), uint8_t(1))
      .Put(SCAN_AT(scanAfterFocus), uint8_t(1))
      .Put(SCAN_AT(toneTable[0].table), static_cast<const void*>(frame.ToneTable(0)))
      .Put(SCAN_AT(toneTable[1].table), static_cast<const void*>(frame.ToneTable(1)))
      .Put(SCAN_AT(toneTable[2].table), static_cast<const void*>(frame.ToneTable(2)))
      .Put(SCAN_AT(sampleCount), uint8_t(8))
      .Put(SCAN_AT(colourSpace), uint8_t(24))
      .Put(SCAN_AT(defectRemovalLevel), int32_t(10))
      .Put(SCAN_AT(fadedColourAmount), int32_t(40))
      .Put(SCAN_AT(grainLevel), int32_t(50))
      .Put(SCAN_AT(shadowLevel), uint8_t(65))
      .Put(SCAN_AT(highlightLevel), uint8_t(0))
      .Put(SCAN_AT(shadowHighlightThreshold), uint8_t(127))
      .Put(SCAN_AT(sampleMode), uint8_t(1));
  PutExposureAdjust(e, frame);
  EXPECT_EQ(BytesOf(block), e.Bytes());
}

// Depth preferences 1 and 2 both give two bytes a sample and differ only in the tone tables. The
// option bit and the table pointers have to agree: with 2 the bit is clear and all pointers are
// null, with 1 both are present.
TEST_F(ScanParams, SixteenBitLinearFinalScanSendsNoToneTables) {
  prefs.Word(kPrefColourDepth) = 2;
  TVXScanParams block;
  BuildFinalScanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.bytesPerSample, 2);
  EXPECT_EQ(block.optionFlags & TVX_OPTION_TONE_TABLES, 0u);
  for (const ToneTableRef& table : block.toneTable) EXPECT_EQ(table.table, nullptr);

  // 16 bits through the tables: two bytes a sample, with the tables.
  prefs.Word(kPrefColourDepth) = 1;
  // Builds into the block used above, so the builder must replace the null pointers left by the
  // first build.
  BuildFinalScanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.bytesPerSample, 2);
  EXPECT_NE(block.optionFlags & TVX_OPTION_TONE_TABLES, 0u);
  EXPECT_EQ(block.toneTable[1].table, frame.ToneTable(1));
}

// Every option is requested first, profile file included, so their absence can only come from the
// film type. All three builders are covered because each one fills its own block.
TEST_F(ScanParams, MonochromeFilmNeverGetsColourOrRestorationOptions) {
  AllOn();
  prefs.Word(kPrefUseProfileFile) = 1;
  prefs.SetText(kPrefProfilePath, "C:\\profile.icc");
  for (FilmTypeCode type : {kFilmMonoPositive, kFilmMonoNegative}) {
    // The frame and the context are both set to monochrome, so neither can bring colour film in by
    // itself.
    CFrameSetting mono(kFormat35mm, 1, type, 2);
    context.filmType = type;
    TVXScanParams blocks[3];
    BuildIndexScanParams(Context(), mono, false, blocks[0]);
    BuildPrescanParams(Context(), mono, ScanFocusRequest{}, blocks[1]);
    BuildFinalScanParams(Context(), mono, ScanFocusRequest{}, blocks[2]);
    for (const TVXScanParams& block : blocks) {
      EXPECT_EQ(block.optionFlags & kFilmOnlyFlags, 0u);
      EXPECT_EQ(block.profilePath, nullptr);
      EXPECT_EQ(block.colourSpace, 0);
      // Joining the values with a bitwise or gives zero only if each of them is zero.
      EXPECT_EQ(block.defectRemovalLevel | block.fadedColourAmount | block.grainLevel, 0);
      EXPECT_EQ(block.shadowLevel | block.highlightLevel | block.shadowHighlightThreshold | block.sampleMode, 0);
    }
  }
}

// The colour space preference is translated through a table and not by arithmetic. Space 9 gets
// its code 16 only with the extended setting and 0 without it, and space 10 gives 0 even then. The
// option bit stays set in the cases whose code is 0.
TEST_F(ScanParams, ColourSpacesAndTheProfilePath) {
  prefs.Word(kPrefColourMatching) = 1;
  struct Case {
    int32_t space;
    int32_t extended;
    uint8_t code;
  };
  const Case cases[] = {{0, 0, 24}, {1, 0, 18}, {2, 0, 23}, {3, 0, 22}, {4, 0, 20}, {5, 0, 17},
                        {6, 0, 25}, {7, 0, 21}, {8, 0, 19}, {9, 0, 0},  {9, 1, 16}, {10, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    prefs.Word(kPrefOutputColourSpace) = c.space;
    context.extendedColourSpace = c.extended;
    TVXScanParams block;
    BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
    EXPECT_NE(block.optionFlags & TVX_OPTION_COLOUR_MATCHING, 0u);
    EXPECT_EQ(block.colourSpace, c.code);
  }
  TVXScanParams block;
  BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.profilePath, nullptr);  // no path asked for
  // A profile path is sent only if the switch is on and the text is not empty. The three builds
  // add one condition at a time, and only the last yields a path.
  prefs.Word(kPrefUseProfileFile) = 1;
  BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.profilePath, nullptr);  // asked for, but empty
  prefs.SetText(kPrefProfilePath, "C:\\monitor.icc");
  BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.profilePath, prefs.Text(kPrefProfilePath));
}

// Preferences 1 to 4 double the count from 2 to 16, and 0 sends no option. An unlisted value such
// as 7 still sends the option, with a count of 1.
TEST_F(ScanParams, SampleCountsAndTheBatchRule) {
  struct Case {
    int32_t preference;
    int32_t scanMode;
    int32_t fadedColour;
    bool sent;
    uint8_t count;
  };
  const Case cases[] = {
      {0, 0, 0, false, 0}, {1, 0, 0, true, 2},  {2, 0, 0, true, 4},  {3, 0, 0, true, 8},
      {4, 0, 0, true, 16}, {7, 0, 0, true, 1},
      // A batch scan samples each line once unless restoration wants more.
      {3, 2, 0, false, 0}, {3, 2, 1, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preference << " mode " << c.scanMode);
    prefs.Word(kPrefSampleCount) = c.preference;
    prefs.Word(kPrefFadedColour) = c.fadedColour;
    // Scan mode 2 is the batch scan. It drops the sample option even with preference 3, unless a
    // restoration is on, and it also sets prescanFlag in a final scan block.
    context.scanMode = c.scanMode;
    TVXScanParams block;
    BuildFinalScanParams(Context(), frame, ScanFocusRequest{}, block);
    EXPECT_EQ((block.optionFlags & TVX_OPTION_SAMPLE_COUNT) != 0, c.sent);
    // The count must be 0 when the option is not sent, so no value from an earlier case remains in
    // the block.
    EXPECT_EQ(block.sampleCount, c.count);
    EXPECT_EQ(block.prescanFlag, c.scanMode == 2 ? 1 : 0);
  }
  // A grain reduction of a batch also keeps the samples.
  prefs.Word(kPrefFadedColour) = 0;
  // Scan mode 2 and sample preference 3 are still in force from the last case, so grain reduction
  // alone has to bring back the 8 samples.
  prefs.Word(kPrefGrainReduction) = 1;
  TVXScanParams block;
  BuildFinalScanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.sampleCount, 8);
  // An index scan never samples more than once.
  BuildIndexScanParams(Context(), frame, false, block);
  // The preferences are those that gave 8 samples in the final scan just above, which leaves the
  // kind of scan as the only reason for the missing option.
  EXPECT_EQ(block.optionFlags & TVX_OPTION_SAMPLE_COUNT, 0u);
}

// An index scan covers the strip, so its block starts at frame 1 although the frame passed in is
// number 4. It takes width, height and resolution from the third triple.
TEST_F(ScanParams, IndexScanOfANegativeStrip) {
  CFrameSetting negative(kFormat35mm, 1, kFilmColourNegative, 4);
  // The measuring area is doubled and reordered in the block as y, x, height, width: 32, 32, 602,
  // 926 becomes 64, 64, 1852, 1204.
  negative.m_area.m_measureX = 32;
  negative.m_area.m_measureY = 32;
  negative.m_area.m_measureWidth = 602;
  negative.m_area.m_measureHeight = 926;
  context.filmType = kFilmColourNegative;
  // The dial position does not reach the block as a number; 5 arrives as a manualFocus of 1.
  prefs.Word(kPrefManualFocusDial) = 5;
  prefs.Word(kPrefExposureLock) = 1;
  // The reference counts from zero while the block counts frames from one, so 2 is sent as 3.
  prefs.Word(kPrefExposureLockReference) = 2;
  TVXScanParams block;
  BuildIndexScanParams(Context(), negative, false, block);

  // Colour matching appears here without being switched on by the test; it comes from the initial
  // preferences. The tone table option is set while no table pointer is expected.
  ExpectedBlock<TVXScanParams> e;
  e.Put(SCAN_AT(filmFormatBit), int32_t(1))
      .Put(SCAN_AT(filmKind), int32_t(6))
      .Put(SCAN_AT(frameNumber), int16_t(1))
      .Put(SCAN_AT(width), int32_t(666))
      .Put(SCAN_AT(height), int32_t(990))
      .Put(SCAN_AT(resolution), uint16_t(666))  // the third triple's
      .Put(SCAN_AT(bytesPerSample), uint8_t(1))
      .Put(SCAN_AT(optionFlags), uint32_t(TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES |
                                          TVX_OPTION_COLOUR_MATCHING))
      .Put(SCAN_AT(exposureRegion[0]), int32_t(64))
      .Put(SCAN_AT(exposureRegion[1]), int32_t(64))
      .Put(SCAN_AT(exposureRegion[2]), int32_t(1852))
      .Put(SCAN_AT(exposureRegion[3]), int32_t(1204))
      .Put(SCAN_AT(exposureLockFrame), int16_t(3))
      .Put(SCAN_AT(exposureLock), uint8_t(1))
      .Put(SCAN_AT(focusDone), uint8_t(1))
      .Put(SCAN_AT(manualFocus), uint8_t(1))
      .Put(SCAN_AT(colourSpace), uint8_t(24));
  PutExposureAdjust(e, negative);
  EXPECT_EQ(BytesOf(block), e.Bytes());

  // The prescan-sized index scan focuses first when autofocus at scan is on.
  BuildIndexScanParams(Context(), negative, true, block);
  EXPECT_EQ(block.width, 666);
  EXPECT_EQ(block.height, 990);
  EXPECT_EQ(block.resolution, 666);
  EXPECT_NE(block.optionFlags & TVX_OPTION_FOCUS, 0u);
  // A focusDone of 0 together with the focus option requests a new focus run. The manual flag has
  // to go as well, although the dial still stands at 5.
  EXPECT_EQ(block.focusDone, 0);
  EXPECT_EQ(block.manualFocus, 0);
  // This is 0x2FF with the bit of value 2 cleared. Without it the scanner cannot be asked to
  // focus, so the option disappears and focusDone goes back to 1, although the preference has not
  // changed.
  context.scanFunctions = 0x2FD;  // no autofocus
  BuildIndexScanParams(Context(), negative, true, block);
  EXPECT_EQ(block.optionFlags & TVX_OPTION_FOCUS, 0u);
  EXPECT_EQ(block.focusDone, 1);
}

// Autofocus at scan is off and the dial is set, so any focus option in the cases below comes from
// the request alone.
TEST_F(ScanParams, PrescanFocusRequests) {
  prefs.Word(kPrefAutofocusAtScan) = 0;
  prefs.Word(kPrefManualFocusDial) = 1;
  prefs.Word(kPrefPrescanAfterPointFocus) = 1;
  // Each case pairs a request with the block it must give. Position -1, -1 means no point and is
  // sent as 0, 0. A point to focus on clears both focusDone and manualFocus, while a request with
  // only its last member set sends the option and keeps both at 1. Scaling multiplies by 5400 /
  // 675, so 100, 200 becomes 800, 1600.
  struct Case {
    ScanFocusRequest focus;
    bool flag;
    int32_t x, y;
    uint8_t done, manual, scanAfter;
  };
  // Preview points at 675 dpi to device points at 5400: eight times.
  const Case cases[] = {
      {{-1, -1, FALSE, FALSE}, false, 0, 0, 1, 1, 1},
      {{100, 200, TRUE, FALSE}, true, 800, 1600, 0, 0, 1},
      {{0, 0, TRUE, FALSE}, true, 8, 8, 0, 0, 1},  // 0, 0 is sent as 1, 1
      {{100, 200, FALSE, TRUE}, true, 800, 1600, 1, 1, 1},
      {{-1, -1, FALSE, TRUE}, true, 0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.focus.x << "," << c.focus.y << " point " << c.focus.focusPoint);
    TVXScanParams block;
    BuildPrescanParams(Context(), frame, c.focus, block);
    EXPECT_EQ((block.optionFlags & TVX_OPTION_FOCUS) != 0, c.flag);
    EXPECT_EQ(block.focusX, c.x);
    EXPECT_EQ(block.focusY, c.y);
    EXPECT_EQ(block.focusDone, c.done);
    EXPECT_EQ(block.manualFocus, c.manual);
    EXPECT_EQ(block.scanAfterFocus, c.scanAfter);
  }
  // Autofocus at scan reuses the frame's focus when it was measured.
  prefs.Word(kPrefAutofocusAtScan) = 1;
  // With no measured focus to reuse, the prescan must ask for a new one. The dial is still at 1,
  // so the cleared manualFocus shows that autofocus takes precedence.
  frame.m_focusDone = 0;
  TVXScanParams block;
  BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_NE(block.optionFlags & TVX_OPTION_FOCUS, 0u);
  EXPECT_EQ(block.focusDone, 0);
  EXPECT_EQ(block.manualFocus, 0);
  // A point focus whose prescan does not follow it.
  prefs.Word(kPrefPrescanAfterPointFocus) = 0;
  // scanAfterFocus follows the preference for point focus; with it off, the block asks for the
  // focus run without a scan after it.
  BuildPrescanParams(Context(), frame, ScanFocusRequest{10, 10, TRUE, FALSE}, block);
  EXPECT_EQ(block.scanAfterFocus, 0);
}

// A prescan covers the whole frame, so its origin is zero, whereas the final scan of the same
// frame starts at 120, 340.
TEST_F(ScanParams, PrescanHeaderTakesTheSecondTriple) {
  TVXScanParams block;
  BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
  EXPECT_EQ(block.frameNumber, 3);
  EXPECT_EQ(block.originX | block.originY, 0);
  EXPECT_EQ(block.width, 666);
  EXPECT_EQ(block.height, 990);
  EXPECT_EQ(block.resolution, 675);
  EXPECT_EQ(block.prescanFlag, 1);
  EXPECT_EQ(block.bytesPerSample, 1);
  EXPECT_NE(block.optionFlags & TVX_OPTION_TONE_TABLES, 0u);
  // The tone table option is set although the first pointer is null, so code that reads the block
  // cannot take the option bit as proof of a table.
  EXPECT_EQ(block.toneTable[0].table, nullptr);
}

// Format and film kind come from the context alone: the same 35 mm slide frame is passed in every
// case. Medium format without glass adds 65536 to the kind, so 6 becomes 65542 and 9 becomes
// 65545, while 35 mm without glass keeps its plain 5. The slide feeder shares format bit 1 with 35
// mm.
TEST_F(ScanParams, FilmKindOfTheCurrentSelection) {
  struct Case {
    FilmFormatCode format;
    int32_t glass;
    FilmTypeCode type;
    int32_t bit;
    int32_t kind;
  };
  const Case cases[] = {
      {kFormatB645, 0, kFilmColourNegative, 2, 65542},  // medium format without glass
      {kFormatB645, 1, kFilmColourNegative, 2, 6},
      {kFormatB690, 0, kFilmMonoPositive, 32, 65545},
      {kFormat35mm, 0, kFilmColourPositive, 1, 5},
      {kFormatApss, 1, kFilmMonoNegative, 64, 10},
      {kFormatUniA, 1, kFilmColourExtended, 256, 256},
      {kFormatSlideFeeder, 1, kFilmAuto, 1, 6},  // "Auto" as detected: colour negative
  };
  for (const Case& c : cases) {
    context.format = c.format;
    context.glassOption = c.glass;
    context.filmType = c.type;
    TVXScanParams block;
    BuildPrescanParams(Context(), frame, ScanFocusRequest{}, block);
    EXPECT_EQ(block.filmFormatBit, c.bit);
    EXPECT_EQ(block.filmKind, c.kind);
  }
}

// The decision depends on two film types, the one stored in the frame and the one currently
// selected, and it is off in the cases where they disagree. Negatives follow word 2, where 1
// switches the automatic off. Colour slides follow word 1 and ignore word 2. Monochrome slides
// stay without it even if word 1 is set.
TEST_F(ScanParams, AutomaticExposureByFilm) {
  struct Case {
    FilmTypeCode frameType;
    FilmTypeCode current;
    int32_t slides;     // word 1
    int32_t negatives;  // word 2: 1 is manual
    bool active;
  };
  const Case cases[] = {
      {kFilmColourNegative, kFilmColourNegative, 0, 0, true},
      {kFilmColourNegative, kFilmColourNegative, 0, 1, false},
      {kFilmColourNegative, kFilmColourExtended, 0, 0, false},
      {kFilmMonoNegative, kFilmMonoNegative, 0, 0, true},
      {kFilmMonoNegative, kFilmMonoPositive, 0, 0, false},
      {kFilmColourPositive, kFilmColourPositive, 1, 1, true},
      {kFilmColourPositive, kFilmColourPositive, 0, 0, false},
      {kFilmColourPositive, kFilmMonoExtended, 1, 0, false},
      {kFilmMonoPositive, kFilmMonoPositive, 1, 0, false},
      {kFilmAuto, kFilmAuto, 0, 0, true},  // both read as the detected colour negative
  };
  for (const Case& c : cases) {
    // The frame is built anew for each case because its film type is given at construction.
    CFrameSetting f(kFormat35mm, 1, c.frameType, 1);
    context.filmType = c.current;
    prefs.Word(kPrefAutoExposureSlides) = c.slides;
    prefs.Word(kPrefNegativeExposureManual) = c.negatives;
    EXPECT_EQ(IsAutoExposureActive(Context(), f), c.active) << c.frameType << " " << c.current;
  }
}

// The focus run scales its point like the prescan does, 100, 200 to 800, 1600, but uses a separate
// and smaller block. The dial setting of 1 appears there as defaultFocus.
TEST_F(ScanParams, FocusRunBlock) {
  prefs.Word(kPrefManualFocusDial) = 1;
  TVXFocusRunParams block;
  std::memset(&block, 0xCD, sizeof block);
  BuildFocusRunParams(Context(), frame, 100, 200, block);
  ExpectedBlock<TVXFocusRunParams> e;
  e.Put(FOCUS_AT(filmFormatBit), int32_t(1))
      .Put(FOCUS_AT(filmKind), int32_t(5))
      .Put(FOCUS_AT(frameNumber), int16_t(3))
      .Put(FOCUS_AT(focusX), int32_t(800))
      .Put(FOCUS_AT(focusY), int32_t(1600))
      .Put(FOCUS_AT(defaultFocus), uint8_t(1));
  EXPECT_EQ(BytesOf(block), e.Bytes());
}

// After a scan the frame records what was done, and later blocks rely on those marks to avoid
// measuring again. A mark may be set only if the scan really included that step, which is why each
// call is tried with and without its condition.
TEST_F(ScanParams, SuccessfulScansNoteExposureAndFocus) {
  prefs.Word(kPrefAutoExposureSlides) = 1;
  prefs.Word(kPrefAutofocusAtScan) = 0;
  frame.m_exposureMeasured = 0;
  frame.m_focusDone = 0;
  // Automatic exposure for slides is on, so the exposure is marked. Autofocus is off and the empty
  // request asks for nothing, so the focus mark stays clear.
  NoteSuccessfulPrescan(Context(), ScanFocusRequest{}, frame);
  EXPECT_EQ(frame.m_exposureMeasured, 1);
  EXPECT_EQ(frame.m_focusDone, 0);
  // The position is accompanied by the last member only, not by a point focus, and that is enough
  // to mark the focus as done.
  NoteSuccessfulPrescan(Context(), ScanFocusRequest{5, 5, FALSE, TRUE}, frame);
  EXPECT_EQ(frame.m_focusDone, 1);
  // Cleared again, because the mark left by the prescan would hide a final scan that fails to set
  // it or sets it without reason.
  frame.m_focusDone = 0;
  NoteSuccessfulFinalScan(Context(), frame);
  EXPECT_EQ(frame.m_focusDone, 0);
  // A final scan marks the focus only with autofocus at scan switched on; the call before this one
  // left the mark at 0.
  prefs.Word(kPrefAutofocusAtScan) = 1;
  NoteSuccessfulFinalScan(Context(), frame);
  EXPECT_EQ(frame.m_focusDone, 1);
}

}  // namespace
