// Access to the engine's core error flag for the tests.
#pragma once

#include <cstdint>

namespace morv {
int32_t CoreErrorFlagForTests();
void ClearCoreErrorFlagForTests();
}  // namespace morv

namespace morvtest {
inline bool CoreErrorRaised() { return morv::CoreErrorFlagForTests() != 0; }
inline void ClearCoreError() { morv::ClearCoreErrorFlagForTests(); }
}  // namespace morvtest
