/*
 * Registers a single empty test, which passes because it asserts nothing.
 */
#include <gtest/gtest.h>

TEST(Pages, Placeholder) {}
