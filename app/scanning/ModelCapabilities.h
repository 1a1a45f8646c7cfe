// The capabilities of the scanner models the program's code serves: which
// film formats a model has (its format slots), which film types each offers,
// the resolution class of its geometry, and the words that switch features
// on and off. Selected once at start-up by the opened scanner's model code.
#pragma once

#include <cstdint>

#include "FilmCodes.h"

class CPreferences;


// Film-type ids of the slots' lists (0: none).
enum FilmTypeId : int32_t {
  kFilmTypeIdAuto = 101,
  kFilmTypeIdColourNegative = 102,
  kFilmTypeIdColourPositive = 103,
  kFilmTypeIdMonoNegative = 104,
  kFilmTypeIdMonoPositive = 105,
  kFilmTypeIdMonoExtended = 106,
  kFilmTypeIdColourExtended = 107,
};

struct ModelCapabilityWords {
  int32_t wizardFrameCount;         // frames of the custom wizard settings
  int32_t extendedColourSpace;      // a custom profile is colour space 9
  int32_t stripHolderMultiFrame;    // the 35 mm strip holder holds several frames
  int32_t resolutionClass[4];       // classes 1 to 4; the set one is the model's
  int32_t rewindBeforeClose;        // rewind the film before closing after scanning
  int32_t exportersInDataFolder;    // export plug-ins looked up in the data folder
  int32_t wizardAvailable;
  int32_t unsharpMaskThreshold;     // the default threshold
  int32_t unsharpMaskInBatch;       // in the batch and on the correction page
  int32_t selectiveColourInBatch;   // the same
  int32_t zoomPreview;              // frames may hold zoomed previews
  int32_t defectRemoval;            // infrared defect removal available
  int32_t restoration;              // faded colour, grain, shadow/highlight available
  int32_t filmTypeCount;            // positions searched in each slot's list
  int32_t formatSlotCount;
};

struct FormatSlot {
  FilmFormatCode format;            // "N/A " for a slot without a format
  int32_t defaultTypeId;
  int32_t typeIds[kFilmTypesPerSlot];
};

// The state SetUpModelCapabilities fills; it does not change afterwards.
struct ModelCapabilities {
  uint32_t scannerType;
  ModelCapabilityWords words;
  FormatSlot slots[kFormatSlotCount];
};

// Where a program's preferences keep the film type chosen per format slot:
// word firstPositionWord + i for slot i, filled from the model's defaults
// while word pendingWord is 1.
struct FilmTypePositionWords {
  int pendingWord;
  int firstPositionWord;
  // The program's own default film type of the first format slot (a
  // film-type id); 0 keeps the model's.
  int32_t firstSlotDefaultTypeId = 0;
};
// The main program's words 410 and 363 to 378.
const FilmTypePositionWords& MainFilmTypePositionWords();

// Fills the state for the current scanner's model code (6, 7, 8, 9, 11, 12
// or 13; any other code leaves it as it was) and hands the model's unsharp
// threshold to the correction record's defaults; then, when the pending
// word is 1, stores each slot's default film-type position and clears the
// word.
void SetUpModelCapabilities();
void SetUpModelCapabilities(uint32_t scannerType, CPreferences& preferences,
                            const FilmTypePositionWords& words = MainFilmTypePositionWords());
const ModelCapabilities& GetModelCapabilities();

// The model's resolution class (1 to 4), 0 when none is set.
int GetResolutionClass();
// Pixels per inch of the preview of a whole frame of the format in the
// model's class; 0 for a class or format without one.
uint16_t PreviewBaseResolution(FilmFormatCode format);

// Film-type id to type code: 101 "Auto", 102 "CNeg", 103 "CPos", 104 "MNeg",
// 106 "MExt", 107 "CExt", any other "MPos".
FilmTypeCode FilmTypeOfId(int32_t id);
