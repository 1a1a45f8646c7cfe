// The progress windows' callbacks against the fake scanner library, which
// calls them with the status records a test scripts.
#include <gtest/gtest.h>

TEST(ProgressWindows, Placeholder) {}
