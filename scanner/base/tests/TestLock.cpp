// The test executable links the library's code without its shared section;
// its own calls of the exports use this private record. The lock across
// processes is tested through the DLL itself.
#include "SharedDeviceLock.h"

namespace tvx::base {

SharedDeviceLock& DeviceLock() {
  static SharedDeviceLock lock = {0, 0};
  return lock;
}

}  // namespace tvx::base
