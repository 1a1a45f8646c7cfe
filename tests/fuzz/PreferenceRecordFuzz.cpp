// Fuzzing target: the main program's preference record ("preference.dat"
// and each Master Setup's), as the program checks it before taking it. A
// record taken holds only what the program's controls can set (switches
// 0 or 1, table words in their tables, remembered windows on a screen,
// terminated texts of printable characters), and written back it reads
// back the same.
#include <cstdint>
#include <vector>

#include "PreferenceRecordFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int32_t> words;
  if (!DecodeAndCheckPreferenceRecord(data, size, MainPreferenceChecks(), MainPreferenceDefaults(), words)) return 0;
  for (int w = 0; w < kRememberedWindowCount; ++w) {
    const int32_t valid = words[size_t(WindowRectValidWord(w))];
    CheckHolds(valid == 0 || valid == 1);
  }
  return 0;
}
