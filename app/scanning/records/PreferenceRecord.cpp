#include "PreferenceRecord.h"

#include <cstring>

#include "ByteOrder.h"
#include "FilmCodes.h"

namespace {

constexpr int kMainTextFields[] = {kPrefProfilePath, kPrefUnreadText, kPrefSaveExtension,
                                   kPrefSaveBaseName, kPrefSaveFolder};

constexpr int kMainSwitchWords[] = {
    kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefFadedColour, kPrefGrainReduction,
    kPrefShadowHighlight, kPrefHiddenCheck9401, kPrefDustRetouching, kPrefGrainDissolving,
    kPrefCloseAfterScanning, kPrefEjectAtExit, kPrefColourMatching, kPrefUseProfileFile,
    kPrefRewindOnEject, kPrefRotateApsFrames, kPrefSmallPrescan, kPrefIndexScanAtLoad,
    kPrefPrescanAfterPointFocus, kPrefPrescanAfterManualFocus};

struct DefaultRange {
  int first, last;
  int32_t value;
};

// Words not listed are 0, texts empty.
constexpr DefaultRange kMainDefaults[] = {
    {kPrefAutofocusAtScan, kPrefAutofocusAtScan, 1},
    {kPrefRetouchingLevel, kPrefRetouchingLevel, 1},
    {kPrefUnread15, kPrefUnread15, 50},
    {kPrefUnread16, kPrefUnread16, 3},
    {kPrefColourMatching, kPrefColourMatching, 1},
    {kPrefSmallPrescan, kPrefSmallPrescan, 1},
    {kPrefIndexScanAtLoad, kPrefIndexScanAtLoad, 1},
    {kPrefJpegQuality, kPrefJpegQuality, 92},
    {kPrefNextFileNumber, kPrefNextFileNumber, 1},
    {kPrefToneCurvePaletteColour, kPrefToneCurvePaletteColour, 0x00FFFFFF},  // white
    {kPrefFilmTypePosition, kPrefFilmTypePosition + 15, 1},
    {kPrefFilmTypesFromModelPending, kPrefFilmTypesFromModelPending, 1},
    {kPrefApsFrameCount, kPrefApsFrameCount, 40},
    {kPrefFrameCountsPending, kPrefFrameCountsPending, 1},
};

// Every remembered window starts at (100, 100, 200, 300), not yet valid.
constexpr int32_t kDefaultWindowRect[4] = {100, 100, 200, 300};

// Words that pick an entry of a table or count something: a stored value
// outside what the program's own controls and the scanner can give (a
// damaged file) is read as the word's default. The JPEG quality is one of
// the Save dialog's 88, 92 and 98, or 100 before the first choice; file
// numbers start at 1 and keep 16 bits; a holder reports at most 6 frames
// of a strip and 40 of an APS cartridge.
constexpr int kLastFilmTypePosition = kFilmTypesPerSlot - 1;
constexpr PreferenceRange kMainRangedWords[] = {
    {kPrefNegativeExposureManual, 0, 1},
    {kPrefColourDepth, 0, 2},
    {kPrefSampleCount, 0, 4},
    {kPrefOutputColourSpace, 0, 9},
    {kPrefJpegQuality, 88, 100},
    {kPrefNextFileNumber, 1, 0xFFFF},
    {kPrefFilmTypePosition + 0, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 1, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 2, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 3, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 4, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 5, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 6, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 7, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 8, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 9, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 10, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 11, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 12, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 13, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 14, 0, kLastFilmTypePosition},
    {kPrefFilmTypePosition + 15, 0, kLastFilmTypePosition},
    // The exposure lock's reference frame: a frame of the largest holder.
    {kPrefExposureLockReference, 0, 39},
    // Check boxes and radio pairs that are not stored as switches.
    {kPrefExposureLock, 0, 1},
    {kPrefDefectRemoval, 0, 1},
    {kPrefAutoEnhance, 0, 1},
    {kPrefScanPriority, 0, 1},
    {kPrefManualFocusDial, 0, 1},
    {kPrefAddFileNumber, 0, 1},
};

// The glass choice of each format slot (0 or 1) and the remembered windows:
// a validity flag of 0 or 1 and coordinates a screen can have.
constexpr int32_t kScreenLimit = 32767;

// The remembered frame counts the first use of a holder sets.
constexpr int32_t kFirstUseStripFrames = 6;
constexpr int32_t kFirstUseApsFrames = 40;

// The main window's words, the remembered frame counts and the flags that
// ask for a first-use setting; each word outside what the program writes
// is read as its default.
void CheckMainWords(std::vector<int32_t>& words, const std::vector<int32_t>& defaults) {
  auto hold = [&](int word, int32_t first, int32_t last) {
    return HoldPreferenceWord(words, defaults, word, first, last);
  };
  for (int slot = 0; slot < kFormatSlotCount; ++slot) hold(kPrefMainWindowSlotWord + slot, 0, 1);
  // A remembered window with a coordinate no screen has is damage: the
  // whole rectangle reads as its default and as not remembered, so that
  // the window opens where it opens by itself, not at the default's
  // 100 x 200 pixels.
  for (int window = 0; window < kRememberedWindowCount; ++window) {
    bool whole = hold(WindowRectValidWord(window), 0, 1);
    for (int i = 0; i < 4; ++i) whole = hold(WindowRectWord(window) + i, -kScreenLimit, kScreenLimit) && whole;
    if (whole) continue;
    for (int i = 0; i < 4; ++i) words[size_t(WindowRectWord(window) + i)] = defaults[size_t(WindowRectWord(window) + i)];
    words[size_t(WindowRectValidWord(window))] = 0;
  }
  hold(kPrefMainWindowWord, 0, kFormatSlotCount - 1);  // the format slot shown
  hold(kPrefMainWindowWord2, 0, 1);                    // maximized
  hold(kPrefFilmTypesFromModelPending, 0, 1);
  // The frame counts a holder reports (at most 6 frames of a strip, 40 of
  // an APS cartridge) and the flag that has their first use set them to 6
  // and 40. A damaged count or flag reads as what that first use sets: a
  // strip count of 0 with a restoration switch on left the index scan
  // never begun.
  const bool strip = hold(kPrefStripFrameCount, 0, 6);
  const bool aps = hold(kPrefApsFrameCount, 0, 40);
  const bool flag = hold(kPrefFrameCountsPending, 0, 1);
  if (!strip || !aps || !flag) {
    words[size_t(kPrefStripFrameCount)] = kFirstUseStripFrames;
    words[size_t(kPrefApsFrameCount)] = kFirstUseApsFrames;
    words[size_t(kPrefFrameCountsPending)] = 0;
  }
}

const PreferenceRecordChecks kMainChecks = {
    kPrefLastWord,
    kMainTextFields,
    int(sizeof kMainTextFields / sizeof kMainTextFields[0]),
    kMainSwitchWords,
    int(sizeof kMainSwitchWords / sizeof kMainSwitchWords[0]),
    kMainRangedWords,
    int(sizeof kMainRangedWords / sizeof kMainRangedWords[0]),
    CheckMainWords,
};

void SetText(std::vector<int32_t>& words, int firstWord, const char* text) {
  char* field = reinterpret_cast<char*>(&words[size_t(firstWord)]);
  const size_t length = strnlen(text, kPreferenceTextBytes - 1);
  std::memcpy(field, text, length);
  std::memset(field + length, 0, kPreferenceTextBytes - length);
}

// Terminated within its field, and only characters a name or a path can
// hold before the terminator.
bool TextIsWhole(const uint8_t* field) {
  for (int i = 0; i < kPreferenceTextBytes; ++i) {
    if (field[i] == 0) return true;
    if (field[i] < 0x20 || field[i] == 0x7F) return false;
  }
  return false;
}

}  // namespace

const PreferenceRecordChecks& MainPreferenceChecks() { return kMainChecks; }

std::vector<int32_t> MainPreferenceDefaults() {
  std::vector<int32_t> words(size_t(kPrefLastWord) + 1, 0);
  for (const DefaultRange& range : kMainDefaults)
    for (int n = range.first; n <= range.last; ++n) words[size_t(n)] = range.value;
  for (int w = 0; w < kRememberedWindowCount; ++w)
    for (int i = 0; i < 4; ++i) words[size_t(WindowRectWord(w) + i)] = kDefaultWindowRect[i];
  SetText(words, kPrefSaveBaseName, "Image");
  return words;
}

bool DecodePreferenceRecord(const uint8_t* bytes, size_t size, const PreferenceRecordChecks& checks,
                            const std::vector<int32_t>& defaults, std::vector<int32_t>& out) {
  const size_t recordBytes = PreferenceRecordBytes(checks);
  if (!bytes || size < recordBytes || defaults.size() != size_t(checks.wordCount) + 1) return false;
  std::vector<int32_t> words(defaults.size(), 0);
  tvx::ByteReader in(bytes, recordBytes);
  for (int n = 1; n <= checks.wordCount; ++n) words[size_t(n)] = in.LE32s();
  // Words the program never writes: a few are read as the rules below say;
  // over a third of the words with a rule mean the file is damaged as a
  // whole (random bytes, a fill left by a crash) and nothing of it is taken.
  int odd = 0;
  for (int i = 0; i < checks.switchWordCount; ++i) {
    int32_t& word = words[size_t(checks.switchWords[i])];
    odd += word != 0 && word != 1;
    word = word != 0 ? 1 : 0;
  }
  for (int i = 0; i < checks.rangedWordCount; ++i) {
    const PreferenceRange& range = checks.rangedWords[i];
    odd += !HoldPreferenceWord(words, defaults, range.word, range.first, range.last);
  }
  if (odd > (checks.switchWordCount + checks.rangedWordCount) / 3) return false;
  if (checks.checkWords) checks.checkWords(words, defaults);
  // A text without its terminator inside the field, or with a control
  // character before it, is damage, not a name or a path (no file name
  // holds one): it is read as the field's default, so that a broken
  // profile path or folder does not fail every scan.
  for (int i = 0; i < checks.textFieldCount; ++i) {
    const int first = checks.textFields[i];
    char* field = reinterpret_cast<char*>(&words[size_t(first)]);
    if (TextIsWhole(reinterpret_cast<const uint8_t*>(field))) continue;
    std::memcpy(field, &defaults[size_t(first)], kPreferenceTextBytes);
  }
  out.swap(words);
  return true;
}

std::vector<uint8_t> EncodePreferenceRecord(const std::vector<int32_t>& words, const PreferenceRecordChecks& checks) {
  std::vector<uint8_t> bytes;
  bytes.reserve(PreferenceRecordBytes(checks));
  tvx::ByteWriter out(bytes);
  for (int n = 1; n <= checks.wordCount; ++n) out.LE32(uint32_t(words[size_t(n)]));
  // Texts as characters, up to the terminator and zeros after it.
  for (int i = 0; i < checks.textFieldCount; ++i) {
    const int first = checks.textFields[i];
    uint8_t* field = bytes.data() + size_t(first - 1) * 4;
    const char* text = reinterpret_cast<const char*>(&words[size_t(first)]);
    const size_t length = strnlen(text, kPreferenceTextBytes - 1);
    std::memmove(field, text, length);
    std::memset(field + length, 0, kPreferenceTextBytes - length);
  }
  return bytes;
}
