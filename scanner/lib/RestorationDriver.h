// The driver of one restoration pass: fills the restoration library's
// set-up record from the scan, opens the work files the pass needs, and
// runs the library on a worker of its own in 200 ms slices, turning its
// progress into the action's percent and its errors into result codes.
// A KAP/PYX run (faded colour, grain reduction; record A, mode 0) and a ZEL
// run (shadow/highlight; record B, mode 1) each have a statistics pass and
// a processing pass. The rows flow through RestorationCallbacks.
#pragma once

#include <cstdint>

#include "MORVLib.h"
#include "ProcessingLibraries.h"
#include "RestorationCallbacks.h"
#include "ScannerPrefsBlock.h"

namespace tvx::scanlib {

enum RestorationMode : int32_t { kRestorationKapPyx = 0, kRestorationZel = 1 };

// What a pass needs of the scan, decided by the run.
struct MorvPassFacts {
  int32_t mode = kRestorationKapPyx;
  int32_t actionCode = TVX_ACTION_FINAL_SCAN;
  int32_t frame = 0;
  bool negative = false;
  bool fadedColour = false;
  bool grainReduction = false;
  bool bothRuns = false;          // KAP/PYX and ZEL in one scan: the percent is shared out
  uint32_t kapAmount = 0;         // at most 100
  uint8_t grainAmount = 0;        // at most 100
  uint8_t shadow = 0, highlight = 0, threshold = 0;  // SB, DH, GT
  int32_t deviceBits = 16;        // processing pass, mode 0
  uint8_t scanBytes = 2;          // bytes per sample of the scan (mode 1)
  uint16_t resolution = 0;        // the settings' resolution field
  // Statistics pass: the whole-frame image as the library sees it (after
  // sub-sampling), the factor, and the region {x end, x start, y start,
  // y end} (x end and y end 0: the whole image).
  int32_t inputWidth = 0, inputHeight = 0;
  int32_t subsampling = 1;
  int32_t region[4] = {};
  // Processing pass: the input image (the whole frame at the scan's
  // resolution) and the input region in it.
  int32_t frameWidth = 0, frameHeight = 0;
  int32_t area[4] = {};           // x end, x start, y start, y end
  // The statistics image's size: written by the statistics pass, read by
  // the processing pass.
  StoredImageSize* statisticsSize = nullptr;
};

// The argument of a pass thread.
struct MorvThreadArgs {
  const MorvBinding* morv = nullptr;
  MorvPassFacts facts;
  uint8_t* rowBuffer = nullptr;   // the images' row buffer (entry 14)
  uint32_t rowBufferSize = 0;
  uint32_t rowsPerBlock = 0;      // output blocks of the processing pass
  MorvQueues queues;
  bool pollProgress = true;       // the statistics pass asks the program about a cancel
  int32_t result = 0;
};

// The set-up block of a pass: the settings, the information record the
// library fills, and the images' handles.
struct MorvSetupBlock {
  MORVSettings settings{};
  MORVSetupInfo info{};
  MorvImageHandle images[4];
};

// Minimum sizes of the statistics input.
constexpr int32_t kStatisticsMinimumKapPyx = 512;
constexpr int32_t kStatisticsMinimumZel = 16;

// Widens a region range narrower than `minimum` on both sides, kept inside
// [0, size).
void WidenRegion(int32_t* start, int32_t* end, int32_t size, int32_t minimum);

// 0, 2 (input too small), 7, 20 or 24.
int32_t SetUpStatisticsPass(MorvThreadArgs& args, MorvSetupBlock* block);
// 0, 7, 20 or 24.
int32_t SetUpProcessingPass(MorvThreadArgs& args, MorvSetupBlock* block);

void StatisticsPassThread(CWorkerThread* worker, void* args);
void ProcessingPassThread(CWorkerThread* worker, void* args);

// The result of a failed library call by the error word (the last host
// callback's result).
int32_t MapMorvError(int32_t libraryResult, int32_t errorWord);

// The percent a pass ends at.
uint8_t PassEndPercent(const MorvPassFacts& facts, bool statisticsPass);

}  // namespace tvx::scanlib
