// Fuzzing target: the check of the base library's state file as a whole
// file ("<model>_Base.dat", the store, the film-changed byte and the check
// after them). An accepted file's store goes on to the saturation times;
// a file written back from it is always accepted and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ExposureControl.h"
#include "StateFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvx::base;
  if (!StateFileAcceptable(data, size)) return 0;
  const uint8_t flag = data[kStateBytes - 1];
  if (flag > 1) std::abort();  // an accepted file has a film-changed byte of 0 or 1
  SaturationTimes times;
  if (!LoadSaturationTimes(data, kExposureStoreBytes, &times)) std::abort();
  SatTimeText(times);
  const std::vector<uint8_t> written = EncodeStateFile(data, flag);
  if (!StateFileAcceptable(written.data(), written.size())) std::abort();
  for (size_t i = 0; i < kStateBytes; ++i)
    if (written[i] != data[i]) std::abort();
  return 0;
}
