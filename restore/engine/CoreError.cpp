// TEMPORARY: the verbosity byte and the core error flag belong with the
// engine's logging services (LogMessage.cpp). Until they are there, these
// stand-ins keep the core and its exports building; remove this file and
// forward morv::RaiseCoreError when they land.
#include <atomic>

#include "EngineState.h"
#include "MorvCore.h"

namespace {
std::atomic<uint8_t> g_verbosity{1};
std::atomic<int32_t> g_coreError{0};
}  // namespace

namespace morv {
void RaiseCoreError() { g_coreError = 1; }
int32_t CoreErrorFlagForTests() { return g_coreError; }
void ClearCoreErrorFlagForTests() { g_coreError = 0; }
}  // namespace morv

extern "C" int32_t TVX_CDECL SetVerbosity(int32_t value) {
  g_verbosity = static_cast<uint8_t>(value);
  return static_cast<uint8_t>(value);
}

extern "C" int32_t TVX_CDECL GetVerbosity(void) { return g_verbosity; }
