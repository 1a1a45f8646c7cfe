// The running Google Test test as a ui::LeftoverWatch sees it: whether it
// has failed, and how a failure is added to it. In a header of its own, so
// that only the test programs, which link Google Test, pull it in; the
// driver's other users (the headless session, the benchmarks) do not.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "LeftoverWatch.h"

namespace tvx::uitest {

inline LeftoverWatch::TestHooks GtestHooks() {
  return {[] { return ::testing::Test::HasFailure(); }, [](const std::string& what) { ADD_FAILURE() << what; }};
}

}  // namespace tvx::uitest
