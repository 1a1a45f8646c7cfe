// A scan action's memory, all of it from the program's allocator: the
// work-buffer table of 25 entries (one process-wide table: one action runs
// at a time), the focus run's own strip, and single blocks such as the
// delivery's folded tone tables.
#pragma once

#include <cstdint>

#include "TVXTypes.h"
#include "WorkBufferPlan.h"

namespace tvx::scanlib {

struct WorkBufferTable {
  TVXMemoryRequest entry[kWorkBufferEntries];
  void* block(int e) const { return entry[e].block; }
  uint32_t size(int e) const { return entry[e].block ? entry[e].size : 0; }
};

// The table of the running action.
WorkBufferTable& ActionWorkBuffers();

// Allocates every entry with a non-zero size, in entry order: 0, or 7 after
// giving back what this call got when one fails. Entries that are already
// there keep their blocks, also when it fails.
int32_t AllocateWorkBuffers(int32_t index, WorkBufferTable* table, const uint32_t sizes[kWorkBufferEntries]);
// Gives back every entry with a block; an entry that shares its block with
// a later one is given back once.
void ReleaseWorkBuffers(int32_t index, WorkBufferTable* table);

// Plans and allocates an action's table: the fixed entries, then the strip
// pool of its plain read (`plan`). 0, 7 (memory) or 2 (not an image
// action). A failure leaves nothing allocated.
int32_t PlanWorkBuffers(int32_t index, WorkBufferTable* table, const WorkBufferFacts& facts,
                        StripPlan* plan);

// The restoration's output blocks (entry 15) of a scan whose restoration
// takes its rows from defect removal: the defect-removal line buffers'
// block (entry 19) itself when `shareLineBuffers`, else a block of its
// size. 0 or 7 (everything released).
int32_t PlanRestorationOutput(int32_t index, WorkBufferTable* table, bool shareLineBuffers);

// Releases the table at the end of a scope (every exit of a scan sequence).
class WorkBuffersHold {
 public:
  WorkBuffersHold(int32_t index, WorkBufferTable* table) : index_(index), table_(table) {}
  ~WorkBuffersHold() { ReleaseWorkBuffers(index_, table_); }
  WorkBuffersHold(const WorkBuffersHold&) = delete;
  WorkBuffersHold& operator=(const WorkBuffersHold&) = delete;

 private:
  int32_t index_;
  WorkBufferTable* table_;
};

// One block of the program's memory, given back at the end of its scope.
class HostBlock {
 public:
  HostBlock(int32_t index, uint32_t size);
  ~HostBlock();
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
  void* get() const { return request_.block; }

 private:
  int32_t index_;
  TVXMemoryRequest request_{};
};

// The focus run's strip (1,536 bytes): 0 or 7.
int32_t AllocateFocusStrip(int32_t index, TVXMemoryRequest* request);
void ReleaseFocusStrip(int32_t index, TVXMemoryRequest* request);

// The bytes the program lets one strip of rows take.
uint32_t StripBudget(int32_t index);

}  // namespace tvx::scanlib
