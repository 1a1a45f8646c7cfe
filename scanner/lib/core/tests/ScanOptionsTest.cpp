/*
 * Checks the functions that turn a scan's parameters into decisions: which processing steps run,
 * how many channels are read, which film index applies and how far the resolution is divided.
 * Colour() builds parameters under which the steps are possible, and a test then changes single
 * fields to see which step drops out. Action() wraps such parameters in a record for the functions
 * whose answer also depends on the action code. The tests share no state, so each one sets up its
 * own parameters.
 */
#include "ScanOptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tvx::scanlib {
namespace {

// A colour-negative frame of a good size with tone tables: every step it
// asks for is possible.
TVXScanParams Colour(uint32_t flags) {
  // The zeroing leaves profilePath null and prescanFlag 0; without it the fields not set below
  // would hold stray values and could switch steps at random.
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.width = 600;
  p.height = 400;
  p.bytesPerSample = 1;
  // The tone-table flag is added whatever the caller passes, so a test that wants it off has to
  // clear it afterwards, as the "no tone tables" row does.
  p.optionFlags = flags | TVX_OPTION_TONE_TABLES;
  p.fadedColourAmount = 50;
  p.grainLevel = 50;
  p.shadowLevel = 10;
  p.highlightLevel = 10;
  // Colour space 2 allows colour matching without a profile, so the matching flag alone is enough
  // in the tests that leave profilePath null.
  p.colourSpace = 2;
  return p;
}

TVXActionRecord Action(int32_t code, const TVXScanParams& p) {
  // The record keeps a pointer to p, not a copy, so p must outlive it. Some callers pass const
  // objects, so a function under test must not write through this pointer.
  return TVXActionRecord{code, const_cast<TVXScanParams*>(&p), nullptr, 0};
}

TEST(FilmKinds, ByTheirBits) {
  // 0x10005 and 0x10006 are 5 and 6 with bit 16 added, and that bit must not change the answer.
  // 0x20000 shows that a high bit alone does not make a colour kind.
  for (int32_t kind : {5, 6, 1024, 256, 0x10005, 0x10006}) EXPECT_TRUE(IsColourKind(kind)) << kind;
  for (int32_t kind : {9, 10, 512, 0, 0x20000}) EXPECT_FALSE(IsColourKind(kind)) << kind;
  EXPECT_TRUE(IsNegativeKind(6));
  EXPECT_TRUE(IsNegativeKind(10));
  EXPECT_FALSE(IsNegativeKind(5));
  // With format 1 the kind decides: 0x10005 is accepted and plain 5 is not. Formats 128 and 256
  // are accepted with plain 5.
  EXPECT_TRUE(IsUniversalOrMediumVariant(1, 0x10005));
  EXPECT_TRUE(IsUniversalOrMediumVariant(128, 5));
  EXPECT_TRUE(IsUniversalOrMediumVariant(256, 5));
  EXPECT_FALSE(IsUniversalOrMediumVariant(1, 5));
  for (int32_t format : {2, 4, 8, 16, 32, 128}) EXPECT_TRUE(IsMediumFormat(format)) << format;
  for (int32_t format : {1, 64, 256}) EXPECT_FALSE(IsMediumFormat(format)) << format;
}

TEST(ProcessingSteps, EachFollowsItsOneRule) {
  using Setup = void (*)(TVXScanParams&);
  // 0x2F0 is 0x200 + 0x80 + 0x40 + 0x20 + 0x10 and asks for all five steps at once. The crop rows
  // hold the size limits from both sides: 23 pixels refuse faded colour and grain while 24 allow
  // them, and 24 still refuse defect removal while 64 allow it.
  const struct {
    const char* name;
    uint32_t flags;
    Setup change;
    bool faded, grain, shadow, defects, matching;
  } cases[] = {
      // Faded-colour restoration (0x40) does its own colour work: no matching.
      {"all asked", 0x2F0, [](TVXScanParams&) {}, true, true, true, true, false},
      {"colour matching alone", 0x010, [](TVXScanParams&) {}, false, false, false, false, true},
      {"nothing asked", 0, [](TVXScanParams&) {}, false, false, false, false, false},
      {"a 23-pixel crop", 0x2F0, [](TVXScanParams& p) { p.width = 23; },
       false, false, true, false, false},
      {"a 24-pixel crop", 0x2F0, [](TVXScanParams& p) { p.width = 24; },
       true, true, true, false, false},
      {"a 15-pixel crop", 0x200, [](TVXScanParams& p) { p.height = 15; },
       false, false, false, false, false},
      {"a 64-pixel crop", 0x020, [](TVXScanParams& p) { p.height = 64; },
       false, false, false, true, false},
      {"the raw-data store keeps the frame", 0x080, [](TVXScanParams& p) { p.prescanFlag = 1; },
       false, false, false, false, false},
      {"16-bit samples", 0x200, [](TVXScanParams& p) { p.bytesPerSample = 2; },
       false, false, false, false, false},
      {"no sliders moved", 0x200,
       [](TVXScanParams& p) { p.shadowLevel = p.highlightLevel = 0; },
       false, false, false, false, false},
      {"highlight slider alone", 0x200, [](TVXScanParams& p) { p.shadowLevel = 0; },
       false, false, true, false, false},
      {"monochrome film", 0x2F0, [](TVXScanParams& p) { p.filmKind = TVX_FILM_MONO_POSITIVE; },
       false, false, false, false, false},
      {"the glass chart", 0x020, [](TVXScanParams& p) { p.filmKind = 1024; },
       false, false, false, true, false},
      {"no tone tables", 0x2F0,
       [](TVXScanParams& p) { p.optionFlags &= ~uint32_t(TVX_OPTION_TONE_TABLES); },
       false, true, false, true, false},
      {"amounts of zero", 0x0C0,
       [](TVXScanParams& p) { p.fadedColourAmount = p.grainLevel = 0; },
       false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = Colour(c.flags);
    // The change runs after the flags are set, so a row can take a flag away as well as alter a
    // size or a level.
    c.change(p);
    const TVXActionRecord final = Action(TVX_ACTION_FINAL_SCAN, p);
    EXPECT_EQ(FadedColourOn(p), c.faded);
    EXPECT_EQ(GrainReductionOn(final), c.grain);
    EXPECT_EQ(ShadowHighlightOn(p), c.shadow);
    EXPECT_EQ(DefectRemovalOn(p), c.defects);
    EXPECT_EQ(ColourMatchingOn(p), c.matching);
    // The two combined answers follow from the columns. In the "no tone tables" row faded is false
    // and grain is true, so restoration is on and consists of grain reduction alone.
    EXPECT_EQ(RestorationOn(final), c.faded || c.grain);
    EXPECT_EQ(GrainReductionOnly(final), c.grain && !c.faded);
  }
}

TEST(ProcessingSteps, GrainReductionOnlyInFinalScans) {
  const TVXScanParams p = Colour(TVX_OPTION_GRAIN_REDUCTION);
  EXPECT_TRUE(GrainReductionOn(Action(TVX_ACTION_FINAL_SCAN, p)));
  EXPECT_FALSE(GrainReductionOn(Action(TVX_ACTION_PRESCAN, p)));
  EXPECT_FALSE(GrainReductionOn(Action(TVX_ACTION_INDEX_SCAN, p)));
  // A record without parameters must answer no instead of reading through the null pointer.
  EXPECT_FALSE(GrainReductionOn(TVXActionRecord{TVX_ACTION_FINAL_SCAN, nullptr, nullptr, 0}));
}

TEST(ProcessingSteps, ColourMatchingByProfileAndColourSpace) {
  // Without a profile, space 2 turns matching on and 0, 1 and 16 do not. With one, 0, 1 and 24 do,
  // while 16 stays off either way.
  const struct {
    bool profile;
    uint8_t space;
    bool on;
  } cases[] = {
      {false, 0, false}, {false, 1, false}, {false, 2, true},  {false, 16, false},
      {true, 0, true},   {true, 1, true},   {true, 16, false}, {true, 24, true},
  };
  for (const auto& c : cases) {
    TVXScanParams p = Colour(TVX_OPTION_COLOUR_MATCHING);
    p.profilePath = c.profile ? "C:\\user.icc" : nullptr;
    p.colourSpace = c.space;
    EXPECT_EQ(ColourMatchingOn(p), c.on) << c.profile << " " << int(c.space);
  }
  // Faded-colour restoration does its own colour work.
  EXPECT_FALSE(ColourMatchingOn(Colour(TVX_OPTION_COLOUR_MATCHING | TVX_OPTION_FADED_COLOUR)));
}

TEST(ProcessingSteps, DefectRemovalAvailableByFlagOrByTheScannersMask) {
  const TVXScanParams on = Colour(TVX_OPTION_DEFECT_REMOVAL);
  EXPECT_TRUE(DefectRemovalAvailable(on, 0x13F));
  // This scanner's mask (0x2FF) does not offer it: the program's flag must.
  EXPECT_FALSE(DefectRemovalAvailable(on, 0x2FF));
  // The forced flag holds with a mask of 0 and for monochrome film, although DefectRemovalOn
  // refuses that film in the table of steps above.
  TVXScanParams forced = Colour(kOptionDefectRemovalForced);
  forced.filmKind = TVX_FILM_MONO_NEGATIVE;
  EXPECT_TRUE(DefectRemovalAvailable(forced, 0));
  EXPECT_FALSE(DefectRemovalAvailable(Colour(0), 0x2FF));
}

TEST(ProcessingSteps, EightBitFinalScanOnlyWithoutSixteenBitSteps) {
  ScannerExtInfo ext{};
  ext.eightBitFinalScan = 1;
  TVXScanParams base = Colour(0);
  // Colour() gives a colour negative, which is itself one of the refusals below. The base has to
  // be accepted first, or the refusals would prove nothing.
  base.filmKind = TVX_FILM_COLOUR_POSITIVE;
  EXPECT_TRUE(EightBitFinalScan(ext, Action(TVX_ACTION_FINAL_SCAN, base)));
  EXPECT_FALSE(EightBitFinalScan(ext, Action(TVX_ACTION_PRESCAN, base)));
  using Setup = void (*)(TVXScanParams&);
  const struct {
    const char* name;
    Setup change;
  } refusals[] = {
      {"16-bit samples", [](TVXScanParams& p) { p.bytesPerSample = 2; }},
      {"defect removal", [](TVXScanParams& p) { p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL; }},
      {"restoration", [](TVXScanParams& p) { p.optionFlags |= TVX_OPTION_FADED_COLOUR; }},
      {"grain", [](TVXScanParams& p) { p.optionFlags |= TVX_OPTION_GRAIN_REDUCTION; }},
      {"colour matching", [](TVXScanParams& p) { p.optionFlags |= TVX_OPTION_COLOUR_MATCHING; }},
      {"glass chart", [](TVXScanParams& p) { p.filmKind = 1024; }},
      {"raw-data store", [](TVXScanParams& p) { p.prescanFlag = 1; }},
      {"colour negative", [](TVXScanParams& p) { p.filmKind = TVX_FILM_COLOUR_NEGATIVE; }},
  };
  for (const auto& r : refusals) {
    // A fresh copy of the base for each row keeps the reasons apart, so one refusal cannot hide
    // another.
    TVXScanParams p = base;
    r.change(p);
    EXPECT_FALSE(EightBitFinalScan(ext, Action(TVX_ACTION_FINAL_SCAN, p))) << r.name;
  }
  ext.eightBitFinalScan = 0;
  EXPECT_FALSE(EightBitFinalScan(ext, Action(TVX_ACTION_FINAL_SCAN, base)));
}

TEST(ChannelCounts, InfraredWithDefectRemoval) {
  EXPECT_EQ(ChannelCount(Colour(TVX_OPTION_DEFECT_REMOVAL)), 4);
  EXPECT_EQ(ChannelCount(Colour(0)), 3);
  TVXScanParams mono = Colour(TVX_OPTION_DEFECT_REMOVAL);
  // Monochrome film stays at one channel even with the defect-removal flag set, so no infrared
  // channel is added.
  mono.filmKind = TVX_FILM_MONO_POSITIVE;
  EXPECT_EQ(ChannelCount(mono), 1);
}

TEST(FilmIndexTables, EveryEntryAndNoIndexOutside) {
  const int32_t formats[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  // Each format is a single bit and its index is the position of that bit: 16 gives 4 and 256
  // gives 8.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(FilmIndexesOf(formats[i], 5).format, i);
  // The kinds follow the table's own order, not their values: 5 has index 2 and 512 has index 10.
  const int32_t kinds[] = {9, 10, 5, 6, 1024, 0x10005, 0x10006, 0x10009, 0x1000A, 256, 512};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(FilmIndexesOf(1, kinds[i]).kind, i);
  // "Auto" and unknown kinds and formats have no index.
  EXPECT_EQ(FilmIndexesOf(1, TVX_FILM_AUTO).kind, kNoIndex);
  EXPECT_EQ(FilmIndexesOf(1, 0).kind, kNoIndex);
  // 3 has two format bits set and must not be taken for either of them.
  EXPECT_EQ(FilmIndexesOf(3, 5).format, kNoIndex);
  EXPECT_EQ(FilmIndexesOf(0, 5).format, kNoIndex);
}

TEST(ResolutionSteps, EightDotEightWithAFractionOnlyInFinalScans) {
  // The step is 5400 divided by the requested resolution. For 337 that is 16.0237, whose fraction
  // would truncate to 6, but the step is held at 16.0. A request of 0 gives step 1.0 instead of a
  // division by zero.
  const struct {
    uint16_t requested;
    bool final;
    uint8_t whole, fraction;
  } cases[] = {
      {337, true, 16, 0},     // 16.02: the device's sixteenth
      {338, true, 15, 249},   // 15.976...
      {2700, true, 2, 0},
      {3000, true, 1, 204},   // 1.8: 204.8 / 256 truncated
      {3000, false, 1, 0},
      {675, false, 8, 0},
      {5400, true, 1, 0},
      {0, true, 1, 0},        // the full resolution
  };
  for (const auto& c : cases) {
    const ResolutionStepValue step = ResolutionStep(5400, c.final, c.requested);
    EXPECT_EQ(step.whole, c.whole) << c.requested;
    EXPECT_EQ(step.fraction, c.fraction) << c.requested;
    // The packed form has the whole part in the low byte and the fraction in the high byte: 15 and
    // 249 give 0xF90F.
    EXPECT_EQ(step.packed(), c.whole | c.fraction << 8) << c.requested;
  }
}

TEST(ResolutionSteps, ScaledSizeAndFocusRatio) {
  BaseImageAbility ability{};
  ability.full = {5328, 7920, 5400, 0};
  ability.focusResolution = 5400;
  const ImageSize half = ScaledSize(ability, ResolutionStep(5400, true, 2700));
  EXPECT_EQ(half.width, 2664);
  EXPECT_EQ(half.height, 3960);
  // 1 + 204/256 = 1.796875.
  const ImageSize odd = ScaledSize(ability, ResolutionStep(5400, true, 3000));
  // Sizes are truncated, not rounded: 5328 / 1.796875 is 2965.1 and 7920 / 1.796875 is 4407.7,
  // which becomes 4407.
  EXPECT_EQ(odd.width, 2965);
  EXPECT_EQ(odd.height, 4407);
  EXPECT_DOUBLE_EQ(FocusRatio(ability), 1.0);
  // The ratio is the full resolution over the focus resolution, here 5400 / 2700.
  ability.focusResolution = 2700;
  EXPECT_DOUBLE_EQ(FocusRatio(ability), 2.0);
}

}  // namespace
}  // namespace tvx::scanlib
