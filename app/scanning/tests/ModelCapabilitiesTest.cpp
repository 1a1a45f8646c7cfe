/*
 * Checks the capability tables that SetUpModelCapabilities loads for a scanner model number, and
 * the lookups that read them. The tables are shared state: GetModelCapabilities, the static
 * CScannerBase lookups and GetResolutionClass answer for the model loaded last, so checks have to
 * follow the call for their model. The same call can also fill film-type positions in a
 * preferences block. The last two tests open a fake scanner through ChooseAndCreateScanner instead
 * of naming a model in a direct call.
 */
#include <gtest/gtest.h>

#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerTestSupport.h"

namespace {

// The reset runs on both sides of a test because the capability state outlives it. The preferences
// block needs no reset: googletest builds a new fixture object for each test.
class ModelCapabilitiesTest : public testing::Test {
protected:
  void SetUp() override { ResetScannerGlobals(); }
  void TearDown() override { ResetScannerGlobals(); }

  CPreferences prefs;
};

TEST_F(ModelCapabilitiesTest, ThisScannersModelHasOneStripFormatWithFourFilmTypes) {
  SetUpModelCapabilities(13, prefs);
  const ModelCapabilities& caps = GetModelCapabilities();
  EXPECT_EQ(caps.scannerType, 13u);
  EXPECT_EQ(caps.words.formatSlotCount, 1);
  EXPECT_EQ(CScannerBase::GetSlotFormatCode(0), kFormat35mm);
  for (int slot = 1; slot < kFormatSlotCount; ++slot) EXPECT_EQ(CScannerBase::GetSlotFormatCode(slot), kFormatNone);
  const FilmTypeCode types[] = {kFilmColourNegative, kFilmColourPositive, kFilmMonoNegative, kFilmMonoPositive};
  for (int position = 0; position < 4; ++position) {
    EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(0, position), types[position]);
    EXPECT_EQ(CScannerBase::FindFilmTypePosition(0, types[position]), position);
  }
  // Position 4 is the first one past the slot's four types and reads as 0.
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeId(0, 4), 0);
  EXPECT_EQ(CScannerBase::GetDefaultFilmTypePosition(0), 1);  // colour positive
  EXPECT_EQ(GetResolutionClass(), 1);
  EXPECT_EQ(PreviewBaseResolution(kFormat35mm), 1350);
  // This count is not the length of the slot's list: it is 5 here, while slot 0 lists four types.
  EXPECT_EQ(caps.words.filmTypeCount, 5);
  EXPECT_EQ(caps.words.extendedColourSpace, 0);
  EXPECT_EQ(caps.words.defectRemoval, 1);
  EXPECT_EQ(caps.words.zoomPreview, 1);
  // A type the slot does not list, and slots and positions out of range.
  EXPECT_EQ(CScannerBase::FindFilmTypePosition(0, kFilmColourExtended), 0);
  // A type that is not listed gives 0, which is also the position of the first type, so the result
  // alone does not tell the two apart.
  EXPECT_EQ(CScannerBase::FindFilmTypePosition(0, kFilmAuto), 0);
  EXPECT_EQ(CScannerBase::GetSlotFormatCode(16), kFormatNone);
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeId(-1, 0), 0);
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeId(0, 8), 0);
}

// One model's expected values. The formats are filled up with kFormatNone to eight slots, so the
// test also proves that unused slots are empty.
struct ColumnCase {
  uint32_t model;
  int32_t slots;
  int32_t typeCount;
  int resolutionClass;
  int32_t restoration;
  FilmFormatCode formats[8];
};

TEST_F(ModelCapabilitiesTest, EveryModelColumn) {
  const FilmFormatCode none = kFormatNone;
  const ColumnCase cases[] = {
      {6, 8, 6, 3, 1, {kFormat35mm, kFormatAps, none, none, none, none, none, none}},
      {7, 8, 6, 3, 1, {kFormat35mm, kFormatAps, none, none, none, none, none, none}},
      {8, 8, 6, 2, 1,
       {kFormat35mm, kFormatB645, kFormatB660, kFormatB670, kFormatB680, kFormatB690, kFormatUniA, kFormatUniB}},
      {9, 2, 5, 3, 1, {kFormat35mm, kFormatAps, none, none, none, none, none, none}},
      {11, 1, 5, 1, 1, {kFormat35mm, none, none, none, none, none, none, none}},
      {12, 2, 5, 3, 0, {kFormat35mm, kFormatAps, none, none, none, none, none, none}},
  };
  for (const ColumnCase& c : cases) {
    // Adds the model number to a failure message, since the checks below are the same lines for
    // each model.
    SCOPED_TRACE(c.model);
    SetUpModelCapabilities(c.model, prefs);
    const ModelCapabilityWords& words = GetModelCapabilities().words;
    EXPECT_EQ(words.formatSlotCount, c.slots);
    EXPECT_EQ(words.filmTypeCount, c.typeCount);
    EXPECT_EQ(GetResolutionClass(), c.resolutionClass);
    EXPECT_EQ(words.restoration, c.restoration);
    // In these columns defect removal goes with restoration: both are 0 for model 12 and 1 for the
    // others.
    EXPECT_EQ(words.defectRemoval, c.restoration);
    // The || binds tighter than the ?:, so models 9 and 12 expect 40 frames and the rest 6.
    EXPECT_EQ(words.wizardFrameCount, c.model == 9 || c.model == 12 ? 40 : 6);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(CScannerBase::GetSlotFormatCode(slot), c.formats[slot]);
  }
  // Model 8: the universal holders add the extended types; class 2 previews.
  SetUpModelCapabilities(8, prefs);
  // Slots 6 and 7 hold kFormatUniA and kFormatUniB in the model 8 row above. Positions 4 and 5 are
  // the extended types.
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(6, 4), kFilmColourExtended);
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(7, 5), kFilmMonoExtended);
  EXPECT_EQ(CScannerBase::FindFilmTypePosition(6, kFilmMonoExtended), 5);
  EXPECT_EQ(CScannerBase::GetDefaultFilmTypePosition(3), 1);
  EXPECT_EQ(PreviewBaseResolution(kFormat35mm), 1200);
  EXPECT_EQ(PreviewBaseResolution(kFormatB645), 800);
  // Model 9: the APS slot lists "Auto" first, as its default.
  SetUpModelCapabilities(9, prefs);
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(1, 0), kFilmAuto);
  EXPECT_EQ(CScannerBase::GetDefaultFilmTypePosition(1), 0);
  // Model 9 has no slot for this format, yet the preview resolution still has a value for it.
  EXPECT_EQ(PreviewBaseResolution(kFormatB690), 282);
  // Model 6 lists "Auto" last.
  SetUpModelCapabilities(6, prefs);
  EXPECT_EQ(CScannerBase::GetDefaultFilmTypePosition(1), 4);
}

TEST_F(ModelCapabilitiesTest, AnUnknownModelLeavesTheTablesAsTheyWere) {
  SetUpModelCapabilities(9, prefs);
  // Model 5 has no column. Both the model number and a slot are checked, so a half-made change
  // would show.
  SetUpModelCapabilities(5, prefs);
  EXPECT_EQ(GetModelCapabilities().scannerType, 9u);
  EXPECT_EQ(CScannerBase::GetSlotFormatCode(1), kFormatAps);
}

TEST_F(ModelCapabilitiesTest, PendingFilmTypePositionsAreFilledOnce) {
  ASSERT_EQ(prefs.Word(kPrefFilmTypesFromModelPending), 1);  // a fresh block asks for them
  SetUpModelCapabilities(13, prefs);
  // Slot 0 gets its default position, 1 for model 13, and the empty slots get 0. Clearing the
  // pending word is what protects a later choice from the next call.
  EXPECT_EQ(prefs.Word(kPrefFilmTypePosition), 1);
  for (int slot = 1; slot < kFormatSlotCount; ++slot) EXPECT_EQ(prefs.Word(kPrefFilmTypePosition + slot), 0);
  EXPECT_EQ(prefs.Word(kPrefFilmTypesFromModelPending), 0);
  // Not pending: the user's choice stays.
  prefs.Word(kPrefFilmTypePosition) = 3;
  SetUpModelCapabilities(13, prefs);
  EXPECT_EQ(prefs.Word(kPrefFilmTypePosition), 3);
  // Another program's words.
  CPreferences other;
  other.Word(200) = 1;
  // The pair names the pending word and the first position word, so slot 0 goes to word 300 and
  // slot 1 to word 301.
  SetUpModelCapabilities(9, other, FilmTypePositionWords{200, 300});
  EXPECT_EQ(other.Word(300), 1);  // 35 mm: colour positive, second in the list
  EXPECT_EQ(other.Word(301), 0);  // APS: "Auto", first
  EXPECT_EQ(other.Word(200), 0);
}

TEST_F(ModelCapabilitiesTest, HalvingAndDoublingFollowTheOpenedScannersModel) {
  RecordingMessageSink sink;
  // Set in the global preferences, not in the fixture's own block.
  GetPreferences().Word(kPrefSmallPrescan) = 1;
  struct Case {
    int32_t model;
    int32_t halved5400;
    int32_t doubled337;
    int32_t doubled338;
  };
  // Model 6 leaves the values alone, while 13 and 8 halve 5400 to 2700. Doubling differs for 337:
  // model 13 gives 675, whose integer half is 337 again, and model 8 gives the plain 674. For 338
  // both give 676.
  for (const Case& c : {Case{13, 2700, 675, 676}, Case{6, 5400, 337, 338}, Case{8, 2700, 674, 676}}) {
    SCOPED_TRACE(c.model);
    FakeScannerLibrary fake;
    fake.SetScanner(0, c.model, "Scanner");
    // The resolution is set before the scanner is opened, and GetMaxResolution below reports it
    // halved where the model halves.
    fake.State().ability.triple[1].resolution = 5400;
    ASSERT_EQ(ChooseAndCreateScanner(), 1);
    EXPECT_EQ(HalveForHighResModel(5400), c.halved5400);
    EXPECT_EQ(GetCurrentScanner()->GetMaxResolution(kFormat35mm), c.halved5400);
    EXPECT_EQ(CScannerBase::DoubleForHighResModel(337), c.doubled337);
    EXPECT_EQ(CScannerBase::DoubleForHighResModel(338), c.doubled338);
  }
}

TEST_F(ModelCapabilitiesTest, ThumbnailSizes) {
  RecordingMessageSink sink;
  FakeScannerLibrary fake;
  // An ASSERT, because the scanner pointer is dereferenced next.
  ASSERT_EQ(ChooseAndCreateScanner(), 1);
  CScanner& scanner = *GetCurrentScanner();
  for (FilmFormatCode format : {kFormatAps, kFormatApss}) {
    const SIZE size = scanner.GetThumbnailSize(format);
    EXPECT_EQ(size.cx, 105);
    EXPECT_EQ(size.cy, 60);
  }
  const SIZE strip = scanner.GetThumbnailSize(kFormat35mm);
  EXPECT_EQ(strip.cx, 420);
  EXPECT_EQ(strip.cy, 280);
}

}  // namespace
