// The worker threads of a processing pass. A tile row's tiles are worked
// apart from their stores: each tile row is a round of the common worker
// pool whose items are the row's tiles and, when the row before is
// pending, that row's output rows (see the pass drivers); the caller takes
// items like the workers until none is left and waits for the rest. Which
// thread works an item does not change what it computes.
//
// The session that runs the pass owns the workers: they are started with
// the pass's first parallel tile row and stopped and joined when the pass
// ends (MORVEnd, MORVAbort or the session's destruction). Between the
// slices of MORVProcess they sleep. Only the pass's own thread stops them,
// and never while a round runs, so every round runs whole: a round whose
// item a thread is held back on (a busy machine, a suspend) is waited for,
// and the pass goes on with the very results one thread gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WorkerPool.h"

namespace morv {

using TileWorkers = tvx::WorkerPool;

// Items taken at once: a tile of the grain phases takes some microseconds,
// so four keep the shared counter cool without leaving a thread idle long
// at a row's end.
constexpr int32_t kTileChunk = 4;

// Workers for a pass: TVX_RESTORE_THREADS when it holds a whole number from
// 1 to 64, else the processor count (at most 64). Counted with the caller.
int32_t RestoreWorkerCount();

// The variable as the process has it now, when it fits `size` with its
// end: on Windows from the process's environment block, which a host
// changes with SetEnvironmentVariable or _putenv whatever C runtime it was
// built with.
bool ReadProcessVariable(const char* name, char* text, size_t size);

}  // namespace morv
