// Fuzzing target: the main program's preference record ("preference.dat"
// and each Master Setup's), as the program checks it before taking it. A
// record taken holds only what the program's controls can set (switches
// 0 or 1, table words in their tables, remembered windows on a screen,
// terminated texts of printable characters), and written back it reads
// back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PreferenceRecord.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PreferenceRecordChecks& checks = MainPreferenceChecks();
  const std::vector<int32_t> defaults = MainPreferenceDefaults();
  std::vector<int32_t> words(3, 7);
  if (!DecodePreferenceRecord(data, size, checks, defaults, words)) {
    Check(words == std::vector<int32_t>(3, 7));  // untouched
    return 0;
  }
  Check(words.size() == defaults.size());
  for (int i = 0; i < checks.switchWordCount; ++i) {
    const int32_t w = words[size_t(checks.switchWords[i])];
    Check(w == 0 || w == 1);
  }
  for (int i = 0; i < checks.rangedWordCount; ++i) {
    const PreferenceRange& r = checks.rangedWords[i];
    Check(words[size_t(r.word)] >= r.first && words[size_t(r.word)] <= r.last);
  }
  for (int i = 0; i < checks.textFieldCount; ++i) {
    const char* text = reinterpret_cast<const char*>(&words[size_t(checks.textFields[i])]);
    Check(std::memchr(text, 0, kPreferenceTextBytes) != nullptr);
    for (const char* c = text; *c; ++c) Check(uint8_t(*c) >= 0x20 && uint8_t(*c) != 0x7F);
  }
  for (int w = 0; w < kRememberedWindowCount; ++w) {
    const int32_t valid = words[size_t(WindowRectValidWord(w))];
    Check(valid == 0 || valid == 1);
  }
  // Written back and read again: the same words, the same bytes.
  const std::vector<uint8_t> written = EncodePreferenceRecord(words, checks);
  Check(written.size() == PreferenceRecordBytes(checks));
  std::vector<int32_t> again;
  Check(DecodePreferenceRecord(written.data(), written.size(), checks, defaults, again));
  Check(EncodePreferenceRecord(again, checks) == written);
  return 0;
}
