// Fuzzing target: the launcher's preference record (its "preference.dat"
// and each of its Master Setups'), as the launcher checks it before taking
// it. A record taken holds only what the launcher's controls and its own
// bookkeeping can set (switches 0 or 1, table words and slider levels in
// range, frame counts a holder can have, film types of a slot's list,
// windows on a screen, terminated texts of printable characters), and
// written back it reads back the same.
#include <cstdint>
#include <vector>

#include "LauncherPreferenceRecord.h"
#include "PreferenceRecordFuzzCheck.h"

namespace {

bool Within(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace launcher;
  std::vector<int32_t> words;
  if (!DecodeAndCheckPreferenceRecord(data, size, LauncherPreferenceChecks(), LauncherPreferenceDefaults(), words))
    return 0;
  CheckHolds(Within(words[size_t(kStripFrameCount)], 1, 6));
  CheckHolds(Within(words[size_t(kApsFrameCount)], 1, 40));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    CheckHolds(Within(words[size_t(kFilmTypeBySlot + slot)], 0, 7));
    CheckHolds(Within(words[size_t(kGlassBySlot + slot)], 0, 1));
  }
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    for (int i = 0; i < 4; ++i) CheckHolds(Within(words[size_t(WindowPlacementWord(slot) + i)], -32767, 32767));
  return 0;
}
