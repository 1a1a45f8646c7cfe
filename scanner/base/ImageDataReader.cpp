#include "ImageDataReader.h"

#include "DeviceCodes.h"

namespace tvx::base {

int ReadDeviceData(int, uint8_t*, uint32_t) { return 0; }

void ResetImageDataReader() {}

}  // namespace tvx::base
