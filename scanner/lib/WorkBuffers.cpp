/*
 * Sizes, obtains and gives back an action's memory through the allocate and release calls of the
 * context found by index. Planning fills an array of sizes, zero meaning no block, and one pass
 * turns it into table entries. When defect removal feeds restoration, the output entry waits for a
 * second call that needs the line buffers in place.
 */
#include "WorkBuffers.h"

#include "ScannerSlots.h"

namespace tvx::scanlib {
namespace {

bool Allocate(int32_t index, TVXMemoryRequest* r, uint32_t size) {
  TVXScannerContext* context = ContextOf(index);
  r->block = nullptr;
  r->size = size;
  r->hostWord = 0;
  if (!context || !context->host.allocate) return false;
  // Success needs both a zero result and a block; a block left by a failed call is forgotten, not
  // released.
  if (context->host.allocate(r) != 0 || !r->block) {
    r->block = nullptr;
    return false;
  }
  return true;
}

void Release(int32_t index, TVXMemoryRequest* r) {
  TVXScannerContext* context = ContextOf(index);
  if (r->block && context && context->host.release) context->host.release(r);
  // Cleared even without a context, so releasing the same request again does nothing.
  r->block = nullptr;
  r->size = 0;
}

}  // namespace

WorkBufferTable& ActionWorkBuffers() {
  static WorkBufferTable table{};
  return table;
}

int32_t AllocateWorkBuffers(int32_t index, WorkBufferTable* table,
                            const uint32_t sizes[kWorkBufferEntries]) {
  // What this call got, given back alone when a later entry fails: the
  // entries already in the table (tone tables, the focus strip, the
  // prescan image) stay for the caller, who may try smaller sizes.
  WorkBufferTable got{};
  for (int e = 0; e < kWorkBufferEntries; ++e) {
    // A block already there is kept whatever its size; a larger one needs a release first.
    if (!sizes[e] || table->entry[e].block) continue;
    if (!Allocate(index, &table->entry[e], sizes[e])) {
      // The table forgets these entries before `got` releases their blocks, so none is released
      // twice. With entry 0 there before, 1 obtained and 2 failing, entries 1 and 2 are blanked
      // and 0 stays.
      for (int mine = 0; mine <= e; ++mine) {
        if (got.entry[mine].block || mine == e) table->entry[mine] = TVXMemoryRequest{};
      }
      ReleaseWorkBuffers(index, &got);
      return TVX_ERR_MEMORY;
    }
    got.entry[e] = table->entry[e];
  }
  return 0;
}

void ReleaseWorkBuffers(int32_t index, WorkBufferTable* table) {
  // Later entries that share an earlier entry's block are forgotten first.
  for (int e = 0; e < kWorkBufferEntries; ++e)
    for (int later = e + 1; later < kWorkBufferEntries; ++later)
      if (table->entry[e].block && table->entry[later].block == table->entry[e].block)
        table->entry[later] = TVXMemoryRequest{};
  for (TVXMemoryRequest& r : table->entry) Release(index, &r);
}

// Old entries are overwritten, not released, so the table must hold no blocks on entry.
int32_t PlanWorkBuffers(int32_t index, WorkBufferTable* table, const WorkBufferFacts& facts,
                        StripPlan* plan) {
  *table = WorkBufferTable{};
  uint32_t sizes[kWorkBufferEntries];
  FixedWorkBufferSizes(facts, sizes);
  *plan = StripPlan{};
  if (facts.restorationPlan && facts.defectPlan) {
    // The defect-removal plan sizes the strips and the output blocks
    // follow its line buffers (PlanRestorationOutput).
    RestorationBufferSizes(facts, sizes);
    sizes[kStripPool] = 0;
    sizes[kRestorationOutput] = 0;
  } else if (facts.restorationPlan) {
    RestorationBufferSizes(facts, sizes);
    // Three channels at two bytes and a width of 1,000 give 6,000 bytes a row.
    const uint32_t rowBytes = uint32_t(facts.channels) * (facts.eightBit ? 1 : 2) * facts.window.width;
    *plan = CutStripPool(*facts.action, sizes[kStripPool], rowBytes, facts.window.height, facts.frameCount);
    if (plan->result) return plan->result;
  } else if (!facts.defectPlan) {
    *plan = PlanStripPool(facts, sizes[kPrescanImage] != 0);
    if (plan->result) return plan->result;
    sizes[kStripPool] = plan->poolBytes;
  }
  return AllocateWorkBuffers(index, table, sizes);
}

int32_t PlanRestorationOutput(int32_t index, WorkBufferTable* table, bool shareLineBuffers) {
  const TVXMemoryRequest& lines = table->entry[kDefectLineBuffers];
  if (!lines.block) {
    ReleaseWorkBuffers(index, table);
    return TVX_ERR_MEMORY;
  }
  if (shareLineBuffers) {
    // Both entries now name one block; ReleaseWorkBuffers blanks the later one, so it is released
    // once.
    table->entry[kRestorationOutput] = lines;
    return 0;
  }
  uint32_t sizes[kWorkBufferEntries] = {};
  sizes[kRestorationOutput] = lines.size;
  return AllocateWorkBuffers(index, table, sizes);
}

HostBlock::HostBlock(int32_t index, uint32_t size) : index_(index) {
  // With size zero nothing is requested and get() returns null, as after a failed allocation.
  if (size) Allocate(index, &request_, size);
}

HostBlock::~HostBlock() { Release(index_, &request_); }

int32_t AllocateFocusStrip(int32_t index, TVXMemoryRequest* request) {
  return Allocate(index, request, kFocusStripBytes) ? 0 : TVX_ERR_MEMORY;
}

void ReleaseFocusStrip(int32_t index, TVXMemoryRequest* request) { Release(index, request); }

uint32_t StripBudget(int32_t index) {
  const TVXScannerContext* context = ContextOf(index);
  if (!context || !context->host.moduleHandle) return 0;
  // The pointer-sized return value is read as a number, not used as a handle.
  return StripBudgetFromAnswer(uint64_t(reinterpret_cast<uintptr_t>(context->host.moduleHandle())));
}

}  // namespace tvx::scanlib
