// Fuzzing target: the base library's state file ("<model>_Base.dat"): the
// exposure store as read back and the film-changed flag after it, then what
// a scan does with the store: the saturation times, the exposure of each
// read kind and film kind, the infrared ceiling and the diagnostics texts.
//
// An input as long as a whole file is the file. A shorter one stands for a
// whole file in a few bytes: its last three bytes are the file's last three
// (the maximum exposure time at the end of the store, then the flag) and
// the rest are the store's first bytes, zeros between.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ExposureControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvx::base;
  // The file is read into the zeroed store, then one flag byte.
  std::vector<uint8_t> store(kExposureStoreBytes, 0);
  uint8_t flag = 0;
  if (size > kExposureStoreBytes) {
    std::memcpy(store.data(), data, kExposureStoreBytes);
    flag = data[kExposureStoreBytes];
  } else if (size >= 3) {
    std::memcpy(store.data(), data, size - 3);
    store[kExposureStoreBytes - 2] = data[size - 3];
    store[kExposureStoreBytes - 1] = data[size - 2];
    flag = data[size - 1];
  }

  SaturationTimes times;
  if (!LoadSaturationTimes(store.data(), store.size(), &times)) return 0;
  // The request's factors come from the first bytes too, so that a factor
  // of 0, a tiny one and a large one all meet the stored times.
  auto factor = [&](size_t i) {
    const uint8_t b = i < size ? data[i] : 1;
    return b == 0 ? 0.0 : (b < 128 ? b / 16.0 : 1.0 / (b - 127));
  };
  for (int32_t kind : {kReadFinal, kReadPrescan, kReadIndex, kReadFocus}) {
    for (int32_t film : {0, 1, 2, 3, int32_t(flag)}) {
      ExposureRequest request;
      request.readKind = kind;
      request.filmKind = film;
      request.feedsDefectRemoval = (flag & 1) != 0;
      for (int c = 0; c < 4; ++c) {
        request.factors[c] = factor(size_t(16 + c));
        request.limits[c] = factor(size_t(20 + c)) * 1000.0;
      }
      double gains[4] = {1.0, 1.0, 1.0, 1.0};
      const ExposureOutcome outcome = ComputeExposure(request, times, flag, gains);
      InfraredCeiling(request, times);
      const double finals[4] = {request.factors[0], request.factors[1], request.factors[2],
                                request.factors[3]};
      ExpTimeText(times, outcome, finals);
    }
  }
  SatTimeText(times);
  return 0;
}
