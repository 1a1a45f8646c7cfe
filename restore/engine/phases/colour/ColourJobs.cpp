/*
 * Runs one job per colour channel, through a lent runner kept with its owner in two file-wide
 * pointers, or in a plain loop when none is lent.
 */
#include "ColourJobs.h"

#include "ColourTypes.h"

namespace morv::colour {

namespace {

ChannelJobRunner g_run = nullptr;
void* g_runner = nullptr;

}  // namespace

void lendChannelRunner(ChannelJobRunner run, void* runner) {
  g_run = run;
  g_runner = runner;
}

void takeBackChannelRunner(const void* runner) {
  if (g_runner != runner) return;
  g_run = nullptr;
  g_runner = nullptr;
}

void runChannelJobs(ChannelJob job, void* context) {
  if (g_run) {
    g_run(g_runner, job, context, kChannels);
    return;
  }
  for (int c = 0; c < kChannels; ++c) job(context, c);
}

}  // namespace morv::colour
