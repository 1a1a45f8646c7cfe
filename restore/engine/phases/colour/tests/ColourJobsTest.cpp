#include <gtest/gtest.h>

#include <vector>

#include "ColourJobs.h"
#include "ColourTypes.h"

namespace morv::colour {
namespace {

struct Runner {
  int calls = 0;
};

// Runs the channels last to first, as a pool might.
void RunBackwards(void* runner, ChannelJob job, void* context, int count) {
  ++static_cast<Runner*>(runner)->calls;
  for (int c = count - 1; c >= 0; --c) job(context, c);
}

void Note(void* context, int channel) { static_cast<std::vector<int>*>(context)->push_back(channel); }

// Every channel's share runs once, on the lent runner while it is lent and
// here, in order, once its lender has taken it back; another's taking back
// leaves it lent.
TEST(ColourJobs, EveryChannelRunsOnceWhereverTheRunnerIs) {
  Runner lent, other;
  lendChannelRunner(RunBackwards, &lent);
  std::vector<int> seen;
  runChannelJobs(Note, &seen);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
  takeBackChannelRunner(&other);
  seen.clear();
  runChannelJobs(Note, &seen);
  EXPECT_EQ(lent.calls, 2);
  takeBackChannelRunner(&lent);
  seen.clear();
  runChannelJobs(Note, &seen);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lent.calls, 2);
  static_assert(kChannels == 3);
}

}  // namespace
}  // namespace morv::colour
