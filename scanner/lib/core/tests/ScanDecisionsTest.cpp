/*
 * Tests the decisions made before a scan reads anything: whether the holder takes the frame,
 * whether stored raw data can be replayed, where the focus comes from and which window is read.
 * They depend on the scan parameters, reached through an action record, and on the preferences
 * block, which holds the marks of earlier scans. The tests start from parameters that permit a
 * replay, set marks in a preferences block and then change single conditions. Frame numbers index
 * tables inside that block, so numbers outside the tables are tested as carefully as the normal
 * ones.
 */
#include "ScanDecisions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace tvx::scanlib {
namespace {

// The baseline allows storing and replaying: prescanFlag and exposureSecondFlag are both set, no
// option is on, and the size equals kFrame. Everything else is zero, so a test states only what it
// changes.
TVXScanParams Params() {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = 3;
  p.width = 666;
  p.height = 990;
  p.prescanFlag = 1;
  p.exposureSecondFlag = 1;
  return p;
}

// The record keeps a pointer to p, not a copy. p must outlive it, and later changes to p are seen
// through an action made earlier.
TVXActionRecord Action(int32_t code, TVXScanParams& p) { return TVXActionRecord{code, &p, nullptr, 0}; }

const AreaRecord kFrame{0, 0, 666, 990};

TEST(CheckHolder, HoldersTakeTheirFormatsAndFrames) {
  // Result 9 is a format the holder does not take, 10 a frame past its count and 5 a holder state
  // outside 1 to 5. Holder 5 has no frame limit: frame 99 passes with a count of 0. Format 3 sets
  // two bits at once and is refused, though bit 1 alone would pass.
  const struct {
    int32_t holderState;
    int16_t frames;
    int32_t format;
    int16_t frame;
    int32_t result;
  } cases[] = {
      {1, 6, 1, 6, 0},    {1, 6, 1, 7, 10},   {2, 4, 1, 4, 0},    {2, 4, 1, 5, 10},
      {1, 6, 64, 1, 9},   {3, 1, 2, 1, 0},    {3, 1, 128, 1, 0},  {3, 1, 1, 1, 9},
      {4, 40, 64, 40, 0}, {4, 40, 64, 41, 10}, {4, 40, 1, 1, 9},  {5, 0, 1, 99, 0},
      {5, 0, 64, 1, 9},   {0, 6, 1, 1, 5},    {6, 6, 1, 1, 5},    {1, 6, 3, 1, 9},
  };
  for (const auto& c : cases) {
    TVXStateRecord state{};
    state.holderState = c.holderState;
    state.frameCount = c.frames;
    EXPECT_EQ(CheckHolder(state, c.format, c.frame), c.result)
        << "holder " << c.holderState << ", format " << c.format << ", frame " << c.frame;
  }
}

TEST(CombineResults, TheFirstRealErrorWins) {
  // Code 8 gives way to any other error, so (8, 21) gives 21 and (5, 8) stays 5. Between two other
  // errors the first one stays: (21, 5) gives 21.
  const int32_t cases[][3] = {{0, 0, 0}, {8, 0, 8},  {0, 8, 8},  {8, 8, 8},
                              {5, 8, 5}, {8, 21, 21}, {21, 5, 21}, {0, 12, 12}};
  for (const auto& c : cases) EXPECT_EQ(CombineResults(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
}

TEST(ExposureArea, FitsTheFrame) {
  // Worked on the 666 x 990 frame: x 600 with width 100 would end at 700, so x moves back to 666 -
  // 100 = 566, and y to 990 - 200 = 790. The mirrored area counts y from the other end, 990 - 20 -
  // 200 = 770, while x stays.
  const struct {
    AreaRecord requested, expected;
    bool mirrored;
  } cases[] = {
      {{10, 20, 100, 200}, {10, 20, 100, 200}, false},
      {{10, 20, 5, 5}, {10, 20, 32, 32}, false},         // at least 32 each way
      {{600, 900, 100, 200}, {566, 790, 100, 200}, false},  // moved back inside
      {{50, 0, 700, 100}, {0, 0, 666, 100}, false},      // wider than the frame
      {{10, 20, 100, 200}, {10, 770, 100, 200}, true},   // upside down
  };
  for (const auto& c : cases) {
    const AreaRecord a = ExposureArea(c.requested, kFrame, c.mirrored);
    EXPECT_TRUE(a == c.expected) << a.x << " " << a.y << " " << a.width << " " << a.height;
  }
}

// A record of the frame made under the scan's own conditions.
ScannerPrefsBlock Stored(TVXScanParams& p) {
  ScannerPrefsBlock prefs{};
  // The block is zero before this call, so the frame's focus position is 0 and the new record
  // takes that over.
  RecordRawDataConditions(&prefs, p, p.frameNumber, true);
  return prefs;
}

TEST(RawDataStore, AnUnchangedFrameIsReplayed) {
  TVXScanParams p = Params();
  ScannerPrefsBlock prefs = Stored(p);
  const TVXActionRecord prescan = Action(TVX_ACTION_PRESCAN, p);
  EXPECT_TRUE(ReplayRawData(prefs, prescan, kFrame, false));
  // The two answers are not simply opposites: both are false when the scan does not use the store
  // at all.
  EXPECT_FALSE(NeedsNewRawData(prefs, prescan, kFrame, false));
  // The frame number is the index itself, without subtracting 1.
  const RawStoreRecord& r = prefs.rawStore[3];
  EXPECT_EQ(r.width, 666);
  EXPECT_EQ(r.lines, 990);
  EXPECT_EQ(r.filmKind, 6);
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.focusPosition, 0) << "the frame's stored focus";
}

TEST(RawDataStore, AnyChangedConditionScansAgain) {
  using Change = std::function<void(TVXScanParams&, ScannerPrefsBlock&)>;
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"replay not allowed", [](TVXScanParams& p, ScannerPrefsBlock&) { p.exposureSecondFlag = 0; }},
      {"a new focus search", [](TVXScanParams& p, ScannerPrefsBlock&) { p.optionFlags |= TVX_OPTION_FOCUS; }},
      {"another film kind", [](TVXScanParams& p, ScannerPrefsBlock&) { p.filmKind = 5; }},
      {"another width", [](TVXScanParams& p, ScannerPrefsBlock&) { p.width = 600; }},
      {"another height", [](TVXScanParams& p, ScannerPrefsBlock&) { p.height = 900; }},
      {"exposure adjustment", [](TVXScanParams& p, ScannerPrefsBlock&) { p.optionFlags |= TVX_OPTION_EXPOSURE; }},
      {"a reference frame", [](TVXScanParams& p, ScannerPrefsBlock&) { p.exposureLock = 1; }},
      {"a user area", [](TVXScanParams& p, ScannerPrefsBlock&) { p.exposureAreaFlag = 1; }},
      {"defect removal", [](TVXScanParams& p, ScannerPrefsBlock&) { p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL; }},
      {"the default focus", [](TVXScanParams& p, ScannerPrefsBlock&) { p.manualFocus = 1; }},
      {"a focus measured since", [](TVXScanParams&, ScannerPrefsBlock& b) { b.focusPosition[3] = -12; }},
      {"the record invalid", [](TVXScanParams&, ScannerPrefsBlock& b) { b.rawStore[3].valid = 0; }},
  };
  for (const auto& c : cases) {
    TVXScanParams p = Params();
    p.width = p.height = 666;  // square, so that no change of size goes unseen
    // The record must be made before the change: it then holds the old conditions while the
    // parameters or the block hold the new ones. Changing first would store the changed values,
    // and they would match.
    ScannerPrefsBlock prefs = Stored(p);
    c.change(p, prefs);
    const TVXActionRecord prescan = Action(TVX_ACTION_PRESCAN, p);
    EXPECT_TRUE(NeedsNewRawData(prefs, prescan, kFrame, false)) << c.name;
    EXPECT_FALSE(ReplayRawData(prefs, prescan, kFrame, false)) << c.name;
  }
  // A focus search that reuses a measured focus keeps the store.
  TVXScanParams p = Params();
  ScannerPrefsBlock prefs = Stored(p);
  p.optionFlags |= TVX_OPTION_FOCUS;
  p.focusDone = 1;
  EXPECT_TRUE(ReplayRawData(prefs, Action(TVX_ACTION_PRESCAN, p), kFrame, false));
}

TEST(RawDataStore, WhoUsesTheStoreAtAll) {
  TVXScanParams p = Params();
  ScannerPrefsBlock prefs = Stored(p);
  // An index scan always stores anew and never replays.
  EXPECT_TRUE(NeedsNewRawData(prefs, Action(TVX_ACTION_INDEX_SCAN, p), kFrame, false));
  EXPECT_FALSE(ReplayRawData(prefs, Action(TVX_ACTION_INDEX_SCAN, p), kFrame, false));
  // Without byte 72, or with faded-colour restoration, nothing is stored.
  p.prescanFlag = 0;
  EXPECT_FALSE(NeedsNewRawData(prefs, Action(TVX_ACTION_PRESCAN, p), kFrame, false));
  EXPECT_FALSE(ReplayRawData(prefs, Action(TVX_ACTION_PRESCAN, p), kFrame, false));
  // Sets prescanFlag again, so that only the restoration settings can be what forbids storing
  // here.
  p = Params();
  p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.fadedColourAmount = 50;
  EXPECT_FALSE(StoreAllowed(p));
}

TEST(RawDataStore, FramesBeyondTheTablesAreNeverStored) {
  // 7 is the first number past the tables, and 40 is a frame that CheckHolder accepts for holder
  // 4, so such numbers do occur. -1 would index in front of the arrays.
  for (int16_t frame : {7, 12, 40, 0x7FFF, -1}) {
    TVXScanParams p = Params();
    p.frameNumber = frame;
    ScannerPrefsBlock prefs{};
    // A pattern other than zero makes a stray write of zeros visible too, and fills every mark, so
    // a read at a wrong index would not look like an empty record.
    std::memset(&prefs, 0x5A, sizeof prefs);
    const ScannerPrefsBlock before = prefs;
    RecordRawDataConditions(&prefs, p, frame, true);
    RecordRawDataConditions(&prefs, p, frame, false);
    EXPECT_EQ(0, std::memcmp(&prefs, &before, sizeof prefs)) << "frame " << frame << ": nothing written";
    // The index scan is included because it otherwise always asks for new data; the frame range
    // has to be tested ahead of that rule.
    for (int32_t code : {TVX_ACTION_PRESCAN, TVX_ACTION_INDEX_SCAN, TVX_ACTION_FINAL_SCAN}) {
      EXPECT_FALSE(NeedsNewRawData(prefs, Action(code, p), kFrame, false)) << frame;
      EXPECT_FALSE(ReplayRawData(prefs, Action(code, p), kFrame, false)) << frame;
    }
    ForgetFrameMarks(&prefs, frame);
    EXPECT_EQ(0, std::memcmp(&prefs, &before, sizeof prefs)) << "frame " << frame;
  }
}

TEST(ExposureAnalysis, MissingForAnUnmeasuredNegativeStrip) {
  TVXScanParams p = Params();
  p.optionFlags = TVX_OPTION_EXPOSURE;
  ScannerPrefsBlock prefs{};
  const TVXActionRecord prescan = Action(TVX_ACTION_PRESCAN, p);
  EXPECT_TRUE(ExposureAnalysisMissing(prefs, prescan, 1));
  EXPECT_FALSE(ExposureAnalysisMissing(prefs, prescan, 2)) << "slides are analysed one by one";
  // The frame measured in table 3 (film-kind index 3 for colour negatives).
  uint8_t* entry = AnalysisEntry(&prefs, AnalysisTable::kFrame, 3, 3);
  // The pointer leads into prefs, so this write marks the frame as measured there. One byte is
  // enough; the other seven of the entry stay zero.
  entry[7] = 0x3F;
  EXPECT_FALSE(ExposureAnalysisMissing(prefs, prescan, 1));
  EXPECT_TRUE(ExposureAnalysisMissing(prefs, Action(TVX_ACTION_INDEX_SCAN, p), 1))
      << "an index scan looks at the reference only";
  // A measured reference frame stands in.
  p.exposureLock = 1;
  p.exposureLockFrame = 5;
  // The lock frame 5 selects the entry, not the scanned frame 3, whose own mark did not help the
  // index scan above.
  AnalysisEntry(&prefs, AnalysisTable::kReference, 3, 5)[7] = 0x3F;
  EXPECT_FALSE(ExposureAnalysisMissing(prefs, Action(TVX_ACTION_INDEX_SCAN, p), 1));
  p.optionFlags = 0;
  p.exposureLock = 0;
  // With the entry cleared and the lock off, the state is that of the first check except for the
  // option flag, so the flag alone decides.
  std::memset(entry, 0, 8);
  EXPECT_FALSE(ExposureAnalysisMissing(prefs, prescan, 1)) << "nothing to analyse without adjustment";
}

TEST(FocusSource, DefaultKeptOrSearched) {
  // The default focus comes first and wins even over a requested search, but only on a model that
  // has one. Model 12 goes on to the next rule: search if the focus flag is set and no analysis is
  // missing, otherwise keep.
  const struct {
    uint8_t manualFocus;
    int32_t model;
    uint32_t flags;
    bool analysisMissing;
    FocusSource expected;
  } cases[] = {
      {1, 11, 0, false, FocusSource::kDefault},
      {1, 13, TVX_OPTION_FOCUS, true, FocusSource::kDefault},
      {1, 12, TVX_OPTION_FOCUS, false, FocusSource::kSearch},  // the model has no default focus
      {1, 12, 0, false, FocusSource::kKept},
      {0, 11, 0, false, FocusSource::kKept},
      {0, 11, TVX_OPTION_FOCUS, false, FocusSource::kSearch},
      {0, 11, TVX_OPTION_FOCUS, true, FocusSource::kKept},  // the strip's analysis comes first
  };
  for (const auto& c : cases) {
    TVXScanParams p = Params();
    p.manualFocus = c.manualFocus;
    p.optionFlags = c.flags;
    EXPECT_EQ(ChooseFocusSource(p, c.model, c.analysisMissing), c.expected)
        << "manual " << int(c.manualFocus) << ", model " << c.model << ", flags " << c.flags << ", missing "
        << c.analysisMissing;
  }
}

TEST(FocusSource, KeptFocusIsTheFramesMeasuredOneElseTheLast) {
  ScannerPrefsBlock prefs{};
  prefs.lastFocus = 77;
  prefs.focusPosition[3] = -12;
  prefs.focusPosition[4] = 30;
  // Only frame 3 gets the mark. Frame 4 has a position, 30, but without the mark it falls back to
  // lastFocus.
  prefs.focusMeasured[3] = 1;
  EXPECT_EQ(KeptFocus(prefs, 3), -12);
  EXPECT_EQ(KeptFocus(prefs, 4), 77) << "a position not measured is not kept";
  EXPECT_EQ(KeptFocus(prefs, 7), 77) << "beyond the stored frames";
  EXPECT_EQ(KeptFocus(prefs, -1), 77);
}

TEST(RestorationRead, WindowDeviceFirstPassAndQuarterFollowTheMarks) {
  using W = ReadWindowChoice;
  // A quarter read is never allowed without reading the device, nor with the full-resolution
  // window. When both runs are wanted, record A's mark decides the first pass, and an image kept
  // in record B does not spare the device read.
  const struct {
    const char* name;
    bool restoration, shadow, final;
    // Record A's kept whole frame and first-pass mark, record B's likewise.
    bool keptA, markedA, keptB, markedB;
    W window;
    bool readsDevice, firstPass, quarterAllowed;
  } cases[] = {
      {"restoration, nothing done", true, false, true, false, false, false, false, W::kFullResolutionFrame, true, true, false},
      {"restoration, first pass done", true, false, true, false, true, false, false, W::kRequested, true, false, true},
      {"restoration, frame kept", true, false, true, true, true, false, false, W::kRequested, false, false, false},
      {"restoration, kept but unmarked", true, false, true, true, false, false, false, W::kFullResolutionFrame, false, true, false},
      {"shadow final, nothing done", false, true, true, false, false, false, false, W::kWholeFrameAtScanResolution, true, true, true},
      {"shadow prescan, nothing done", false, true, false, false, false, false, false, W::kRequested, true, true, true},
      {"shadow final, image kept", false, true, true, false, false, true, false, W::kRequested, false, true, false},
      {"shadow final, first pass done", false, true, true, false, false, false, true, W::kRequested, true, false, true},
      {"both, nothing done", true, true, true, false, false, false, false, W::kFullResolutionFrame, true, true, false},
      {"both, restoration marked, shadow kept", true, true, true, false, true, true, false, W::kWholeFrameAtScanResolution, true, false, false},
      {"both prescan, restoration marked", true, true, false, false, true, false, false, W::kRequested, true, false, true},
  };
  for (const auto& c : cases) {
    TVXScanParams p = Params();
    // Takes the raw store out of play, since its two decisions are both false without this flag.
    p.prescanFlag = 0;
    p.bytesPerSample = 1;
    if (c.restoration) {
      p.optionFlags |= TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
      p.fadedColourAmount = 50;
    }
    if (c.shadow) {
      p.optionFlags |= TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES;
      p.shadowLevel = 10;
    }
    ScannerPrefsBlock prefs{};
    // The braced list compiles only while both records have the same type, because its elements
    // must all be one tuple type.
    for (auto [record, kept, marked] : {std::tuple{&prefs.recordA, c.keptA, c.markedA},
                                        std::tuple{&prefs.recordB, c.keptB, c.markedB}}) {
      // A record keeps one whole frame, named by a single kind and frame number, whereas
      // first-pass marks exist for each frame separately.
      if (kept) record->filmKind = p.filmKind, record->frame = p.frameNumber;
      // The mark is the film kind itself and not a plain flag, which lets a mark made for another
      // kind be told apart.
      if (marked) record->frameKind[p.frameNumber] = p.filmKind;
    }
    const TVXActionRecord action = Action(c.final ? TVX_ACTION_FINAL_SCAN : TVX_ACTION_PRESCAN, p);
    const RestorationReadPlan plan = PlanRestorationRead(prefs, action);
    EXPECT_TRUE(plan.runs) << c.name;
    EXPECT_EQ(plan.window, c.window) << c.name;
    EXPECT_EQ(plan.readsDevice, c.readsDevice) << c.name;
    EXPECT_EQ(plan.firstPass, c.firstPass) << c.name;
    EXPECT_EQ(plan.quarterAllowed, c.quarterAllowed) << c.name;

    // Marks of another film kind count for nothing.
    p.filmKind = TVX_FILM_COLOUR_POSITIVE;
    // The action points to p, so it already carries the new film kind, while the marks in prefs
    // still hold the old one.
    const RestorationReadPlan other = PlanRestorationRead(prefs, action);
    EXPECT_TRUE(other.readsDevice) << c.name;
    EXPECT_TRUE(other.firstPass) << c.name;
  }
  // An index scan's shadow/highlight reads the strip whatever record B
  // keeps for frame 1: the thumbnails are made from it.
  {
    TVXScanParams p = Params();
    p.frameNumber = 1;
    p.bytesPerSample = 1;
    p.optionFlags |= TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES;
    p.shadowLevel = 10;
    ScannerPrefsBlock prefs{};
    // Record B gets the kept frame and the first-pass mark, both matching, so only the action code
    // can be the reason for reading and running the first pass again.
    prefs.recordB.filmKind = p.filmKind;
    prefs.recordB.frame = 1;
    prefs.recordB.frameKind[1] = p.filmKind;
    const RestorationReadPlan index = PlanRestorationRead(prefs, Action(TVX_ACTION_INDEX_SCAN, p));
    EXPECT_TRUE(index.runs);
    EXPECT_EQ(index.window, W::kRequested);
    EXPECT_TRUE(index.readsDevice);
    EXPECT_TRUE(index.firstPass);
    EXPECT_FALSE(index.quarterAllowed);
  }
  // Without either run the read is the scan's own, and defect removal may
  // read at a quarter.
  TVXScanParams p = Params();
  const RestorationReadPlan none = PlanRestorationRead(ScannerPrefsBlock{}, Action(TVX_ACTION_FINAL_SCAN, p));
  EXPECT_FALSE(none.runs);
  EXPECT_EQ(none.window, W::kRequested);
  EXPECT_TRUE(none.quarterAllowed);
}

}  // namespace
}  // namespace tvx::scanlib
