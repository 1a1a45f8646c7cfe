// The firmware check at the first information query of each scanner. The
// download itself lands with its own work; until then the check finds
// nothing to do.
#include "LibraryState.h"

namespace tvx::base {

void RunFirmwareCheck(int32_t) {}

}  // namespace tvx::base
