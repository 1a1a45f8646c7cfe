// The device lock's storage: a section named "Shared" that the system maps
// once for every process that loads this library (a shared, readable and
// writable section). Built into the library only; a test executable that
// links the library's code supplies a private record of its own.
#include "SharedDeviceLock.h"

namespace tvx::base {
namespace {

// Initialised, so that the record lands in the named section rather than in
// uninitialised data.
__attribute__((section("Shared"), shared)) SharedDeviceLock g_sharedLock = {0, 0};

}  // namespace

SharedDeviceLock& DeviceLock() { return g_sharedLock; }

}  // namespace tvx::base
