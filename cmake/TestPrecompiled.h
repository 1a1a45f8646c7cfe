// Precompiled once per build for every test program (tvx_add_test):
// GoogleTest and GoogleMock are most of what a small test file costs to
// compile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
