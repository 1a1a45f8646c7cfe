// The sizes of a scan action's work buffers and how its strip pool is cut.
// All large memory of an action comes from the program's allocator and is
// planned before anything is read; this is the pure half of that plan (the
// allocation is the scanner library's WorkBuffers).
#pragma once

#include <cstdint>

#include "ReadPlan.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// The 25 entries of a scan's work-buffer table. Entries 9 and 10 (two
// full-resolution lines), 20 (a defect-removal statistics buffer) and, in a
// quarter-resolution read with defect removal, 16 and 17 have their place
// in the table but nothing reads them (the statistics stay in the
// defect-removal library, the resampler keeps its own rows): they stay
// empty.
enum WorkBufferEntry : int {
  kToneSetN = 0,            // 0, 1, 2: the LUT set the delivery applies
  kToneSetS = 3,            // 3, 4, 5: the film tone curve alone
  kToneWorkTable = 6,       // one 65,536-entry table
  kToneThreeTables = 7,     // three of them (also the stretch's scratch)
  kFocusStrip = 8,          // one focus strip
  kPrescanImage = 11,       // the whole prescan (or the index strip) for analysis
  kColourRow = 12,          // the colour matching's row
  kDefectFirst = 13,        // 13 to 21: the defect-removal and restoration stages
  kRestorationRows = 14,    // the restoration images' row buffer
  kRestorationOutput = 15,  // the restoration's output blocks
  kWorkImageMap = 16,       // the column map of strips cut from a kept frame
  kWorkImageRows = 17,      // four full-resolution rows read from a kept frame
  kDefectLineBuffers = 19,  // the defect-removal library's output buffers
  kDefectResampled = 21,    // the resampled rows of one output buffer
  kThumbnail = 22,          // a thumbnail of 16-bit samples
  kThumbnailTemporary = 23, // its chroma planes; a final scan's smoothing line
  kStripPool = 24,          // the pipeline's strip buffers
  kWorkBufferEntries = 25,
};

constexpr uint32_t kToneTableBytes = 65536 * 2;
constexpr uint32_t kFocusStripBytes = 1536;

// What the plan depends on, as the scanner library decides it.
struct WorkBufferFacts {
  const TVXActionRecord* action = nullptr;
  BaseImageAbility ability{};
  ScanWindowRecord window;
  int16_t frameCount = 0;           // of the holder
  int channels = 3;                 // ChannelCount
  bool eightBit = false;            // an 8-bit final scan
  bool storeAllowed = false;        // the raw-data store applies
  bool exposureAnalysisMissing = false;
  uint32_t budget = 0;              // the program's bytes for one strip
  bool defectPlan = false;          // the defect-removal plan sizes the strip pool
  bool restorationPlan = false;     // the restoration plan sizes the strip pool
};

// The program's answer to its strip-budget callback as the bytes for one
// strip. Programs that answered their module handle get their budget too:
// at the 32-bit default image base the handle is 4 MB, but a 64-bit image
// base (0x140000000) is no byte count, and cut to 32 bits it would be 1 GB.
uint32_t StripBudgetFromAnswer(uint64_t answer);

// The fixed entries (every entry but the defect-removal and restoration
// stages' and the strip pool), 0 where unused.
void FixedWorkBufferSizes(const WorkBufferFacts& facts, uint32_t sizes[kWorkBufferEntries]);

// The restoration plan: the row buffer (14), the output blocks (15), the
// kept frame's strip map (16) and rows (17), and the strip pool (24).
void RestorationBufferSizes(const WorkBufferFacts& facts, uint32_t sizes[kWorkBufferEntries]);

// How the strip pool of a plain read is cut: `count` strips of
// `stripLines` rows of `rowBytes` each.
struct StripPlan {
  int32_t result = 0;        // 0, 7 (no room for one row), 2 (not an image action)
  uint32_t rowBytes = 0;
  uint32_t stripLines = 0;
  uint32_t stripCount = 0;
  uint32_t poolBytes = 0;    // 0: the read needs no pool
};
// A final scan keeps its whole frame when the raw-data store applies, else
// up to four strips of at most the budget each (so reading and delivery
// overlap, and memory does not grow with the image); a prescan is one
// strip; an index scan one strip per frame, each with room for the
// frame's thumbnail.
StripPlan PlanStripPool(const WorkBufferFacts& facts, bool hasPrescanImage);

// The pipeline's cut of a pool of `poolBytes` (the same rule when the pool
// came from another plan): index scans one strip per frame; else four
// strips (the window height when below four), one for a prescan without
// restoration; a single strip when a quarter holds no row.
StripPlan CutStripPool(const TVXActionRecord& action, uint32_t poolBytes, uint32_t rowBytes,
                       uint32_t windowHeight, int16_t frameCount);

}  // namespace tvx::scanlib
