// The scanner library's side of the restoration library's host callbacks:
// where each image of a pass takes its rows from or puts them (a work file,
// the stream of scanned strips, the stream of output blocks for delivery)
// and the memory the library takes from the program's allocator.
//
// The callbacks run on the pass thread. They block while they wait for
// data or buffers, in steps, and give up with 4 once their worker is asked
// to stop. Results: 0, 2 a file read failed, 3 a file write failed, 4
// stopped, 5 rows asked for that are gone.
#pragma once

#include <cstdint>

#include "MORVLib.h"
#include "StripQueues.h"
#include "WorkerThread.h"

namespace tvx::scanlib {

// A row notification (statistics pass: rows appended to the whole-frame
// file) or an input item (processing pass: a strip of input rows).
struct MorvRowItem {
  uint32_t pixels = 0;
  uint32_t rows = 0;
  uint32_t firstRow = 0;       // relative to the input region
  uint8_t* buffer = nullptr;
  bool last = false;
};
// Finished rows for delivery.
struct MorvOutputBlock {
  uint32_t pixels = 0;
  uint32_t rows = 0;
  uint8_t* buffer = nullptr;
};
using MorvItemQueue = GuardedQueue<MorvRowItem>;
using MorvOutputQueue = GuardedQueue<MorvOutputBlock>;

// The pass's queues, reached by the callbacks through their image handle.
struct MorvQueues {
  StripBufferQueue* freeInput = nullptr;
  StripBufferQueue* freeOutput = nullptr;
  MorvOutputQueue* filledOutput = nullptr;
  MorvItemQueue* items = nullptr;   // input items, or row notifications
};

enum MorvCallbackResult : int32_t {
  kMorvRowsOk = 0,
  kMorvReadFailed = 2,
  kMorvWriteFailed = 3,
  kMorvStopped = 4,
  kMorvRowsGone = 5,
};

// Kinds of image beside the work-file kinds (0, 1, 2, 3, 5).
constexpr int32_t kMorvScannedInput = 4;
constexpr int32_t kMorvOutput = 6;
// Rows of the input region's end kept for the library to read again.
constexpr uint32_t kKeptInputRows = 48;
// Rows of the row buffer before the padded image's staging area.
constexpr uint32_t kPaddedStagingRow = 192;

struct MorvImageHandle {
  uint8_t* rowBuffer = nullptr;
  uint32_t rowBufferSize = 0;
  // Processing input: the current item and how far it has been used.
  MorvRowItem item;
  bool hasItem = false;
  // Statistics input: rows known to be in the file, and the last seen.
  uint64_t rowsWritten = 0;
  bool allWritten = false;
  MorvQueues* queues = nullptr;
  CWorkerThread* worker = nullptr;
  uint32_t rowsPerBlock = 0;        // output image
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 16;
  uint8_t channels = 3;
  uint8_t bytes = 2;                // per sample in the file or stream
  int32_t region[4] = {};           // x end, x start, y start, y end (processing input)
  int32_t kind = 0;
  int32_t subsampling = 1;          // statistics input
  // Output image: the buffer being filled and its rows.
  uint8_t* outBuffer = nullptr;
  uint32_t outRows = 0;
};

int32_t TVX_CDECL ReadRows(const MORVRect* rect, uint16_t* samples, void* handle);
int32_t TVX_CDECL WriteRows(const MORVRect* rect, const uint16_t* samples, void* handle);
int32_t TVX_CDECL AllocateBlock(void** block, uint32_t size);
int32_t TVX_CDECL FreeBlock(void* block);
int32_t TVX_CDECL GrantBandMemory(uint32_t minimum, uint32_t preferred, uint32_t maximum, uint32_t* granted);

// The memory table of a restoration run: 20 blocks from the program's
// allocator. Freed entries are used again; an allocation with all 20 held
// is refused (1). Freeing an unknown block frees nothing.
constexpr int kMemoryTableEntries = 20;
void ResetMemoryTable(TVXAllocateProc allocate, TVXReleaseProc release);
// Gives back every block the library did not free.
void FreeMemoryTable();
int MemoryTableBlocks();

}  // namespace tvx::scanlib
