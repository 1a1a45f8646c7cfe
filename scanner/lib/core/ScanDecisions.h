// The decisions a scan action takes from its parameters, the holder and the
// preferences block: whether the holder takes the frame, whether the
// frame's raw data are kept in the raw-data store or replayed from it,
// whether its exposure analysis is missing, how it comes by its focus, what
// its restoration runs ask of its read, and how the results of an action's
// threads combine. Pure: the scanner's facts come in as arguments.
#pragma once

#include <cstdint>

#include "ScannerPrefsBlock.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// 0, 5 (no holder, or a holder state the library does not know), 9 (the
// holder does not take the film format) or 10 (no such frame).
int32_t CheckHolder(const TVXStateRecord& state, int32_t filmFormatBit, int16_t frame);

// A stage's result after waiting for a worker: its own when neither 0 nor
// 8, else the worker's when neither 0 nor 8, else 8 when either is 8,
// else 0.
int32_t CombineResults(int32_t own, int32_t other);

// The prescan frame's area {x, y, width, height}: the index frame's width
// for an index scan, the prescan's otherwise, and the prescan's height.
struct AreaRecord {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const AreaRecord& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};
AreaRecord FrameArea(const BaseImageAbility& ability, int32_t actionCode);
// The program's exposure area made to fit the frame: at least 32 pixels
// each way, moved back inside (or widened to the frame when it cannot be),
// turned upside down for scanners that mirror prescans.
AreaRecord ExposureArea(const AreaRecord& requested, const AreaRecord& frame, bool mirrored);
// The exposure area of a scan as its words give it ({x, y, width, height}).
AreaRecord RequestedArea(const TVXScanParams& params);

// Stored exposure conditions still hold for the scan: the same adjustment
// flag, reference and user-area choice, and with a user area the same area.
bool StoredExposureMatches(const TVXScanParams& params, uint8_t storedFlag,
                           const ExposureConditions& stored, const AreaRecord& frame,
                           bool mirrored);

// The raw-data store: kept for scans without faded-colour restoration and
// shadow/highlight that ask for it (byte 72).
bool StoreAllowed(const TVXScanParams& params);
// The frame's raw data must be scanned and stored anew: always for an index
// scan; with the store, when replay is not allowed (byte 73), the focus is
// searched anew, or the stored record was made under other conditions.
// Frames the preferences block has no room for are never stored.
bool NeedsNewRawData(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                     const AreaRecord& frame, bool mirrored);
bool ReplayRawData(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                   const AreaRecord& frame, bool mirrored);
// Marks the frame's record valid with the scan's conditions (the frame's
// own focus), or invalid.
void RecordRawDataConditions(ScannerPrefsBlock* prefs, const TVXScanParams& params, int frame,
                             bool valid);

// The focus a frame's stored conditions name: the default focus when the
// program asks for it, else the frame's stored position.
int16_t ScanFocusCondition(const ScannerPrefsBlock& prefs, const TVXScanParams& params, int frame);

// Colour negative film in a strip holder, exposure adjustment on, and
// neither the reference (when used) nor the frame (unless an index scan)
// measured yet.
bool ExposureAnalysisMissing(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                             int32_t holderState);

// How a scan comes by the focus it reads at.
enum class FocusSource {
  kDefault,  // the scanner's default focus, which the program asked for
  kKept,     // the frame's measured position, else the last one (KeptFocus)
  kSearch,   // searched anew on the frame before the read
};
// The default focus on request on the models that take it; no search
// without the focus flag, nor in the sequence that makes the strip's
// missing exposure analysis.
FocusSource ChooseFocusSource(const TVXScanParams& params, int32_t modelCode, bool analysisMissing);
// The focus a frame is read at without a search: its measured position,
// else the last focus of any frame.
int16_t KeptFocus(const ScannerPrefsBlock& prefs, int frame);

// The window a frame's read covers.
enum class ReadWindowChoice {
  kRequested,                  // the scan's own window
  kFullResolutionFrame,        // the whole frame at full resolution
  kWholeFrameAtScanResolution  // the whole frame at the scan's resolution
};
// What a scan's restoration runs (faded-colour restoration or grain
// reduction; shadow/highlight) ask of its read, from the frame's first-pass
// marks and the statistics the block keeps. Asked after the kept work files
// were checked, which may have cleared both.
struct RestorationReadPlan {
  bool runs = false;  // either run is on; the rest holds only then
  // The statistics pass of faded-colour restoration and grain reduction
  // needs the whole frame at full resolution; the shadow/highlight
  // statistics of a final scan the whole frame at the scan's resolution.
  ReadWindowChoice window = ReadWindowChoice::kRequested;
  // False: the run's whole frame is kept and the device reads nothing.
  bool readsDevice = true;
  // The run's first pass over the frame is still to come (faded-colour
  // restoration and grain reduction decide when both runs are on).
  bool firstPass = false;
  // Defect removal may read at a quarter of the full resolution: the
  // faded-colour and grain run only once the frame's first pass is done
  // and while its whole frame is not kept, shadow/highlight only while its
  // image is not kept.
  bool quarterAllowed = true;
};
RestorationReadPlan PlanRestorationRead(const ScannerPrefsBlock& prefs, const TVXActionRecord& action);

// After a film's data stop holding for a frame: its restoration marks
// (records A and B) and its defect-removal statistics go.
void ForgetFrameMarks(ScannerPrefsBlock* prefs, int frame);

}  // namespace tvx::scanlib
