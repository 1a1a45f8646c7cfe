// What every preference record's fuzzing target checks of a record taken
// through its layout's checks: a short or refused record leaves the words
// untouched;
// a record taken has its switches at 0 or 1, its ranged words in their
// ranges and its texts terminated and printable; and written back it reads
// back the same. Each target adds the checks of its own layout.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PreferenceRecord.h"

inline void CheckHolds(bool holds) {
  if (!holds) std::abort();
}

// The record decoded into `words`; false (after its checks) when it was too
// short to be taken or was refused as damaged whole.
inline bool DecodeAndCheckPreferenceRecord(const uint8_t* data, size_t size, const PreferenceRecordChecks& checks,
                                           const std::vector<int32_t>& defaults, std::vector<int32_t>& words) {
  words.assign(3, 7);
  if (!DecodePreferenceRecord(data, size, checks, defaults, words)) {
    CheckHolds(words == std::vector<int32_t>(3, 7));  // untouched
    return false;
  }
  CheckHolds(words.size() == defaults.size());
  for (int i = 0; i < checks.switchWordCount; ++i) {
    const int32_t w = words[size_t(checks.switchWords[i])];
    CheckHolds(w == 0 || w == 1);
  }
  for (int i = 0; i < checks.rangedWordCount; ++i) {
    const PreferenceRange& r = checks.rangedWords[i];
    CheckHolds(words[size_t(r.word)] >= r.first && words[size_t(r.word)] <= r.last);
  }
  for (int i = 0; i < checks.textFieldCount; ++i) {
    const char* text = reinterpret_cast<const char*>(&words[size_t(checks.textFields[i])]);
    CheckHolds(std::memchr(text, 0, kPreferenceTextBytes) != nullptr);
    for (const char* c = text; *c; ++c) CheckHolds(uint8_t(*c) >= 0x20 && uint8_t(*c) != 0x7F);
  }
  // Written back and read again: the same words, the same bytes.
  const std::vector<uint8_t> written = EncodePreferenceRecord(words, checks);
  CheckHolds(written.size() == PreferenceRecordBytes(checks));
  std::vector<int32_t> again;
  CheckHolds(DecodePreferenceRecord(written.data(), written.size(), checks, defaults, again));
  CheckHolds(EncodePreferenceRecord(again, checks) == written);
  return true;
}
