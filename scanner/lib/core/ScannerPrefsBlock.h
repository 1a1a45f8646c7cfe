// The per-scanner preferences block: what an opened scanner remembers from
// one action to the next and from one program run to the next (focus
// positions per frame, the prescan analysis per film kind and frame, and the
// conditions under which kept restoration statistics, defect-removal
// statistics and raw frame data were made), so that later actions reuse them
// instead of scanning again.
//
// The block lives in the scanner's context and is stored as the file
// "<home>\Prefs\<model name>.dat": 21,144 bytes, little-endian, no header.
// The file is read and written field by field (EncodePrefsBlock and
// DecodePrefsBlock), never as a memory image. The analysis entries and the
// frames' analysis blocks of the restoration records are kept in their
// stored form: the analysis owns their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TVXLib.h"

namespace tvx::scanlib {

constexpr size_t kPrefsBlockSize = 21144;
// The tables have room for film-kind indexes 0 to 5 and frames 0 to 6; any
// other kind index or frame is "not stored": reads find nothing measured,
// writes are skipped.
constexpr int kStoredKinds = 6;
constexpr int kStoredFrames = 7;
constexpr int kAnalysisEntries = kStoredKinds * kStoredFrames;
constexpr size_t kAnalysisEntry1Size = 168;
constexpr size_t kAnalysisEntrySize = 128;

// The focus position that leaves the lens at its default.
constexpr int16_t kDefaultFocus = -32768;

// 24 bytes: the exposure conditions of a scan, a copy of the scan
// parameters' bytes 84 to 107.
struct ExposureConditions {
  int32_t exposureRegion[4];
  int16_t exposureLockFrame;
  uint8_t exposureLock;
  uint8_t exposureMeasured;
  uint8_t exposureAreaFlag;
  uint8_t reserved21[3];
};
TVX_ASSERT_SIZE(ExposureConditions, 24);

ExposureConditions ExposureConditionsOf(const TVXScanParams& params);
// The sampling code kept with restoration statistics: the requested count
// with repeated sampling, else 1.
uint8_t SamplingCode(const TVXScanParams& params);

struct StoredImageSize {
  int32_t width;
  int32_t height;
};
TVX_ASSERT_SIZE(StoredImageSize, 8);

// 1,144 bytes. Record A describes the kept faded-colour and grain-reduction
// statistics, record B the shadow/highlight ones. A film kind of 0 means no
// valid whole-frame image is kept.
struct RestorationStatistics {
  int32_t filmFormat;
  int32_t filmKind;
  int32_t frame;                  // the low 16 bits are compared
  ExposureConditions exposure;    // record B
  int16_t focusPosition;          // kDefaultFocus: the default focus
  int16_t resolution;             // record B, final scans
  uint8_t samplingCode;           // 1 without repeated sampling
  uint8_t exposureFlag;           // record B
  uint8_t defectRemoval;
  uint8_t fadedColour;            // record B
  uint8_t grainReduction;         // record B, final scans
  uint8_t colourMatching;         // record B
  uint8_t reserved46[2];
  int32_t frameKind[kStoredFrames];          // film kind whose first pass is done
  int16_t frameFocus[kStoredFrames];         // record A
  uint8_t reserved90[14];
  uint8_t frameSampling[kStoredFrames];      // record A
  uint8_t frameDefectRemoval[kStoredFrames]; // record A
  uint8_t reserved118[2];
  StoredImageSize statisticsSize[kStoredFrames];
  StoredImageSize shadowPrescanSize[kStoredFrames];  // record B
  uint8_t frameAnalysis[kStoredFrames][kAnalysisEntrySize];
  int32_t statisticsRegion[4];    // record A: x end, x start, y start, y end
};
TVX_ASSERT_SIZE(RestorationStatistics, 1144);
TVX_ASSERT_OFFSET(RestorationStatistics, exposure, 12);
TVX_ASSERT_OFFSET(RestorationStatistics, focusPosition, 36);
TVX_ASSERT_OFFSET(RestorationStatistics, resolution, 38);
TVX_ASSERT_OFFSET(RestorationStatistics, samplingCode, 40);
TVX_ASSERT_OFFSET(RestorationStatistics, colourMatching, 45);
TVX_ASSERT_OFFSET(RestorationStatistics, frameKind, 48);
TVX_ASSERT_OFFSET(RestorationStatistics, frameFocus, 76);
TVX_ASSERT_OFFSET(RestorationStatistics, frameSampling, 104);
TVX_ASSERT_OFFSET(RestorationStatistics, frameDefectRemoval, 111);
TVX_ASSERT_OFFSET(RestorationStatistics, statisticsSize, 120);
TVX_ASSERT_OFFSET(RestorationStatistics, shadowPrescanSize, 176);
TVX_ASSERT_OFFSET(RestorationStatistics, frameAnalysis, 232);
TVX_ASSERT_OFFSET(RestorationStatistics, statisticsRegion, 1128);

// 44 bytes: what the raw-data store holds for one frame.
struct RawStoreRecord {
  int32_t width;
  int32_t lines;
  int32_t filmKind;
  ExposureConditions exposure;
  int16_t focusPosition;          // kDefaultFocus: the default focus
  uint8_t exposureFlag;
  uint8_t valid;                  // 1: the store holds this frame's raw data
  uint8_t defectRemoval;
  uint8_t reserved41[3];
};
TVX_ASSERT_SIZE(RawStoreRecord, 44);
TVX_ASSERT_OFFSET(RawStoreRecord, exposure, 12);
TVX_ASSERT_OFFSET(RawStoreRecord, focusPosition, 36);
TVX_ASSERT_OFFSET(RawStoreRecord, valid, 39);

constexpr size_t kScratchAreaSize = 704;

struct ScannerPrefsBlock {
  int16_t focusPosition[kStoredFrames];
  uint8_t focusMeasured[kStoredFrames];   // 1: set by a focus run or automatic focus
  uint8_t reserved21[3];
  // Analysis tables, one entry per film-kind index × 7 + frame: table 1 the
  // prescan analysis, table 2 the reference values (kept across film
  // changes), table 3 the per-frame values. An entry of tables 2 and 3 is
  // measured when its first double is not 0.0.
  uint8_t analysis1[kAnalysisEntries][kAnalysisEntry1Size];
  uint8_t analysis2[kAnalysisEntries][kAnalysisEntrySize];
  uint8_t analysis3[kAnalysisEntries][kAnalysisEntrySize];
  // Scratch area, cleared at every opening: the film kind per frame whose
  // defect-removal statistics of the whole prescan exist.
  int32_t defectStatisticsKind[kStoredFrames];
  uint8_t scratchRest[kScratchAreaSize - 4 * kStoredFrames];
  RestorationStatistics recordA;
  RestorationStatistics recordB;
  RawStoreRecord rawStore[kStoredFrames];
  uint16_t filmBase[3];           // red, green, blue levels of the prescan analysis
  int16_t lastFocus;              // the last focus position of any frame
  uint8_t reserved21140[4];
};
TVX_ASSERT_SIZE(ScannerPrefsBlock, 21144);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, focusMeasured, 14);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, analysis1, 24);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, analysis2, 7080);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, analysis3, 12456);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, defectStatisticsKind, 17832);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, recordA, 18536);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, recordB, 19680);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, rawStore, 20824);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, filmBase, 21132);
TVX_ASSERT_OFFSET(ScannerPrefsBlock, lastFocus, 21138);

// The stored form, and back. Decoding reads as much as there is: a shorter
// file fills the start of the block and leaves the rest at its defaults
// (all zero); a longer one is read as far as the block goes.
std::vector<uint8_t> EncodePrefsBlock(const ScannerPrefsBlock& block);
void DecodePrefsBlock(const uint8_t* bytes, size_t size, ScannerPrefsBlock* block);

// The file's check. Random bytes of the file's length would be taken as
// measured analysis entries and film-base levels and give pictures of the
// wrong colour, so the file keeps in its last four bytes, reserved in the
// block, the CRC-32 of the 21,140 bytes before them, least significant
// byte first; a reader that knows only the layout reads them as reserved.
// A file that holds zeros there (written before the check) or is shorter
// than the block has no check: it is taken when the flags this library
// writes as 0 or 1 (the focus-measured flags, the raw-data store records'
// exposure, validity and defect-removal bytes) hold nothing else.
constexpr size_t kPrefsCheckOffset = 21140;
// Puts the check into the stored form (kPrefsBlockSize bytes or more).
void SealPrefsFile(std::vector<uint8_t>* bytes);
// Whether the bytes read from a preferences file (all of them, or the first
// kPrefsBlockSize of a longer one) may be taken; a file refused counts as
// absent.
bool PrefsFileAcceptable(const uint8_t* bytes, size_t size);

// Defaults: every field 0.
void ResetPrefsBlock(ScannerPrefsBlock* block);
// After a film or holder change: everything measured on the film goes
// (focus-measured flags, analysis tables 1 and 3, the scratch area, records
// A and B, the raw-data store records, the film-base levels); the focus
// positions, analysis table 2 and the last focus position stay.
void ResetFrameData(ScannerPrefsBlock* block);
void ClearScratchArea(ScannerPrefsBlock* block);

// Analysis tables by film-kind index and frame: the entry, or null where the
// tables have no room for them.
enum class AnalysisTable { kPrescan = 1, kReference = 2, kFrame = 3 };
uint8_t* AnalysisEntry(ScannerPrefsBlock* block, AnalysisTable table, int kindIndex, int frame);
const uint8_t* AnalysisEntry(const ScannerPrefsBlock& block, AnalysisTable table, int kindIndex,
                             int frame);
// An entry whose first double is not 0.0; a missing entry is not measured.
bool EntryMeasured(const uint8_t* entry);

bool IsStoredFrame(int frame);
// The frame's stored focus position; kDefaultFocus for a frame not stored.
int16_t StoredFocus(const ScannerPrefsBlock& block, int frame);

// The restoration statistics record a run uses: A for faded-colour
// restoration and grain reduction, B for shadow/highlight.
enum StatisticsRecordSelector : int32_t { kRecordRestoration = 0, kRecordShadowHighlight = 1 };
RestorationStatistics& StatisticsRecord(ScannerPrefsBlock* block, int32_t selector);
const RestorationStatistics& StatisticsRecord(const ScannerPrefsBlock& block, int32_t selector);

// The record keeps statistics of this film kind and frame (a stored kind of
// 0 keeps nothing).
bool StatisticsMatch(const ScannerPrefsBlock& block, int32_t kind, int32_t frame,
                     int32_t selector);
// The frame's first pass is done for this film kind.
bool FrameMarked(const ScannerPrefsBlock& block, int32_t kind, int32_t frame, int32_t selector);

// What RecordStatisticsConditions stores.
enum StatisticsConditions : int32_t {
  kKeepRestorationImage = 0,   // record A: the kept whole-frame image
  kKeepShadowImage = 1,        // record B: the kept whole-frame image
  kMarkRestorationFrame = 2,   // record A: the frame's first pass is done
  kMarkShadowFrame = 3,        // record B: the frame's first pass is done
};
// Records the conditions of the action's scan. Returns the defect-removal
// flag (type 0), the exposure-adjustment flag (type 1), else 0.
int32_t RecordStatisticsConditions(ScannerPrefsBlock* block, const TVXActionRecord& action,
                                   int32_t type);

// Defect-removal statistics of the whole prescan, in the scratch area.
bool HasDefectStatistics(const ScannerPrefsBlock& block, int32_t kind, int32_t frame);
void SetDefectStatisticsKind(ScannerPrefsBlock* block, int32_t kind, int32_t frame);

}  // namespace tvx::scanlib
