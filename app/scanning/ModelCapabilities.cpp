/*
 * Selects the opened scanner model's column from a constant table and keeps it as one global state
 * that the query functions read. SetUpModelCapabilities has to run first: until a model code has
 * matched, the resolution class and the preview resolution both come out as 0. The same call also
 * sets the default unsharp threshold and, when the preferences ask for it, fills in the film type
 * positions.
 */
#include "ModelCapabilities.h"

#include "CorrectionSettings.h"
#include "Preferences.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"

namespace {

constexpr int32_t kAuto = kFilmTypeIdAuto;
constexpr int32_t kCNeg = kFilmTypeIdColourNegative;
constexpr int32_t kCPos = kFilmTypeIdColourPositive;
constexpr int32_t kMNeg = kFilmTypeIdMonoNegative;
constexpr int32_t kMPos = kFilmTypeIdMonoPositive;
constexpr int32_t kMExt = kFilmTypeIdMonoExtended;
constexpr int32_t kCExt = kFilmTypeIdColourExtended;

constexpr FormatSlot kStripSlot = {kFormat35mm, kCPos, {kCNeg, kCPos, kMNeg, kMPos}};
// The order of the ids matters because preferences keep a position, not an id: index 0 is colour
// negative in this list but automatic in the next.
constexpr FormatSlot kApsSlotAutoLast = {kFormatAps, kAuto, {kCNeg, kCPos, kMNeg, kMPos, kAuto}};
constexpr FormatSlot kApsSlotAutoFirst = {kFormatAps, kAuto, {kAuto, kCNeg, kCPos, kMNeg, kMPos}};
constexpr FormatSlot kNoSlot = {kFormatNone, 0, {}};

// Ids not listed are zero-filled, which stands for no film type.
constexpr FormatSlot MediumSlot(FilmFormatCode format) { return {format, kCPos, {kCNeg, kCPos, kMNeg, kMPos}}; }
constexpr FormatSlot UniversalSlot(FilmFormatCode format) {
  return {format, kCPos, {kCNeg, kCPos, kMNeg, kMPos, kCExt, kMExt}};
}

// The words are filled by position, so a new member in ModelCapabilityWords needs a value at the
// same place in each column. Slots beyond slotsListed are zero-filled rather than kNoSlot, which
// is why only the listed ones may be copied.
struct ModelColumn {
  uint32_t modelCode;
  ModelCapabilityWords words;
  int slotsListed;
  FormatSlot slots[8];
};

// One column per model code the program serves. Words in the order of
// ModelCapabilityWords.
const ModelColumn kModelColumns[] = {
    {6, {6, 0, 1, {0, 0, 1, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 6, 8}, 8,
     {kStripSlot, kApsSlotAutoLast, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot}},
    {7, {6, 0, 1, {0, 0, 1, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 6, 8}, 8,
     {kStripSlot, kApsSlotAutoLast, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot}},
    {8, {6, 0, 1, {0, 1, 0, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 6, 8}, 8,
     {kStripSlot, MediumSlot(kFormatB645), MediumSlot(kFormatB660), MediumSlot(kFormatB670),
      MediumSlot(kFormatB680), MediumSlot(kFormatB690), UniversalSlot(kFormatUniA),
      UniversalSlot(kFormatUniB)}},
    {9, {40, 0, 1, {0, 0, 1, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 5, 2}, 2, {kStripSlot, kApsSlotAutoFirst}},
    {11, {6, 0, 1, {1, 0, 0, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 5, 1}, 1, {kStripSlot}},
    {12, {40, 0, 1, {0, 0, 1, 0}, 0, 1, 1, 2, 1, 1, 1, 0, 0, 5, 2}, 2, {kStripSlot, kApsSlotAutoFirst}},
    {13, {6, 0, 1, {1, 0, 0, 0}, 0, 1, 1, 2, 1, 1, 1, 1, 1, 5, 1}, 1, {kStripSlot}},
};

// Words start at zero, but slots need the explicit "N/A " format, since a zeroed format code would
// not equal kFormatNone.
ModelCapabilities MakeInitialState() {
  ModelCapabilities state{};
  for (FormatSlot& slot : state.slots) slot = kNoSlot;
  return state;
}

ModelCapabilities g_capabilities = MakeInitialState();

constexpr FilmTypePositionWords kMainPositionWords = {kPrefFilmTypesFromModelPending,
                                                      kPrefFilmTypePosition};

struct TypeIdRow {
  int32_t id;
  FilmTypeCode type;
};

// kMPos has no row; FilmTypeOfId reaches it through its fallback, as it does for id 0.
constexpr TypeIdRow kTypeIds[] = {
    {kAuto, kFilmAuto}, {kCNeg, kFilmColourNegative}, {kCPos, kFilmColourPositive},
    {kMNeg, kFilmMonoNegative}, {kMExt, kFilmMonoExtended}, {kCExt, kFilmColourExtended},
};

struct PreviewBaseRow {
  uint16_t stripAndSmall;  // "35mm", "APS ", "SDF ", "UniA"
  uint16_t medium;         // "B645" to "B690", "UniB"
};

// By resolution class 1 to 4.
constexpr PreviewBaseRow kPreviewBase[] = {{1350, 1350}, {1200, 800}, {800, 282}, {800, 282}};

}  // namespace

const FilmTypePositionWords& MainFilmTypePositionWords() { return kMainPositionWords; }

void SetUpModelCapabilities() { SetUpModelCapabilities(GetCurrentScannerType(), GetPreferences()); }

// An unlisted scanner type leaves the capabilities and the threshold alone, yet the preferences
// step below still runs. Model codes in the table are distinct, so at most one column applies.
void SetUpModelCapabilities(uint32_t scannerType, CPreferences& preferences,
                            const FilmTypePositionWords& words) {
  for (const ModelColumn& column : kModelColumns) {
    if (column.modelCode != scannerType) continue;
    // Built in a local and assigned whole, so no slot of an earlier model remains: model 11 lists
    // one slot and the others become kNoSlot.
    ModelCapabilities state = MakeInitialState();
    state.scannerType = scannerType;
    state.words = column.words;
    for (int i = 0; i < column.slotsListed; ++i) state.slots[i] = column.slots[i];
    // Replaces only the default of slot 0; its list of film types stays the model's.
    if (words.firstSlotDefaultTypeId != 0) state.slots[0].defaultTypeId = words.firstSlotDefaultTypeId;
    g_capabilities = state;
    // A reset correction takes the model's unsharp threshold from now on.
    SetDefaultUnsharpThreshold(column.words.unsharpMaskThreshold);
  }
  if (preferences.Word(words.pendingWord) == 1) {
    for (int slot = 0; slot < kFormatSlotCount; ++slot)
      preferences.Word(words.firstPositionWord + slot) = CScannerBase::GetDefaultFilmTypePosition(slot);
    // With the word at 0, later calls leave the stored positions as they are, so a user's choice
    // survives the next start.
    preferences.Word(words.pendingWord) = 0;
  }
}

const ModelCapabilities& GetModelCapabilities() { return g_capabilities; }

// The first word equal to 1 decides: {0, 1, 0, 0} gives class 2.
int GetResolutionClass() {
  for (int i = 0; i < 4; ++i)
    if (g_capabilities.words.resolutionClass[i] == 1) return i + 1;
  return 0;
}

// Model 8 is class 2, so it gets 1200 for "35mm" and 800 for "B645".
uint16_t PreviewBaseResolution(FilmFormatCode format) {
  const int resolutionClass = GetResolutionClass();
  // Class 0 must leave here, or the lookup below would use index -1.
  if (resolutionClass == 0) return 0;
  const PreviewBaseRow& row = kPreviewBase[resolutionClass - 1];
  if (format == kFormat35mm || format == kFormatAps || format == kFormatSlideFeeder ||
      format == kFormatUniA)
    return row.stripAndSmall;
  if (IsMediumFormat(format) || format == kFormatUniB) return row.medium;
  return 0;
}

FilmTypeCode FilmTypeOfId(int32_t id) {
  for (const TypeIdRow& row : kTypeIds)
    if (row.id == id) return row.type;
  return kFilmMonoPositive;
}
