// Fuzzing target: the launcher's preference record (its "preference.dat"
// and each of its Master Setups'), as the launcher checks it before taking
// it. A record taken holds only what the launcher's controls and its own
// bookkeeping can set (switches 0 or 1, table words and slider levels in
// range, frame counts a holder can have, film types of a slot's list,
// windows on a screen, terminated texts of printable characters), and
// written back it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LauncherPreferenceRecord.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Within(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace launcher;
  const PreferenceRecordChecks& checks = LauncherPreferenceChecks();
  const std::vector<int32_t> defaults = LauncherPreferenceDefaults();
  std::vector<int32_t> words(3, 7);
  if (!DecodePreferenceRecord(data, size, checks, defaults, words)) {
    Check(size < PreferenceRecordBytes(checks));
    Check(words == std::vector<int32_t>(3, 7));  // untouched
    return 0;
  }
  Check(words.size() == defaults.size());
  for (int i = 0; i < checks.switchWordCount; ++i) Check(Within(words[size_t(checks.switchWords[i])], 0, 1));
  for (int i = 0; i < checks.rangedWordCount; ++i) {
    const PreferenceRange& r = checks.rangedWords[i];
    Check(Within(words[size_t(r.word)], r.first, r.last));
  }
  Check(Within(words[size_t(kStripFrameCount)], 1, 6));
  Check(Within(words[size_t(kApsFrameCount)], 1, 40));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Check(Within(words[size_t(kFilmTypeBySlot + slot)], 0, 7));
    Check(Within(words[size_t(kGlassBySlot + slot)], 0, 1));
  }
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    for (int i = 0; i < 4; ++i) Check(Within(words[size_t(WindowPlacementWord(slot) + i)], -32767, 32767));
  for (int i = 0; i < checks.textFieldCount; ++i) {
    const char* text = reinterpret_cast<const char*>(&words[size_t(checks.textFields[i])]);
    Check(std::memchr(text, 0, kPreferenceTextBytes) != nullptr);
    for (const char* c = text; *c; ++c) Check(uint8_t(*c) >= 0x20 && uint8_t(*c) != 0x7F);
  }
  // Written back and read again: the same words, the same bytes.
  const std::vector<uint8_t> written = EncodePreferenceRecord(words, checks);
  Check(written.size() == PreferenceRecordBytes(checks));
  std::vector<int32_t> again;
  Check(DecodePreferenceRecord(written.data(), written.size(), checks, defaults, again));
  Check(EncodePreferenceRecord(again, checks) == written);
  return 0;
}
