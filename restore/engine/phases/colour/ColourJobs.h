// The tone tables' set-up divides by channel: each channel's share is
// computed alone, on the engine's workers while the engine lends them,
// else on the calling thread, one channel after another. Where a share
// runs does not change what it computes: the shares use single and double
// precision only, which round alike on every thread (a long-double sum,
// whose precision a thread's x87 control word sets, stays on the calling
// thread).
#pragma once

namespace morv::colour {

using ChannelJob = void (*)(void* context, int channel);
// Runs job(context, c) once for every c in [0, count) and returns when all
// have run, however long that takes.
using ChannelJobRunner = void (*)(void* runner, ChannelJob job, void* context, int count);

// Lends a runner to the set-up, and takes it back (when it is the one
// lent); one image at a time is processed, as for the rest of the colour
// state.
void lendChannelRunner(ChannelJobRunner run, void* runner);
void takeBackChannelRunner(const void* runner);
// job(context, c) for every channel, all of them done on return.
void runChannelJobs(ChannelJob job, void* context);

}  // namespace morv::colour
