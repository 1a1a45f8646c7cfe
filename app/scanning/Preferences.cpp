#include "Preferences.h"

#include <cstring>
#include <stdexcept>

#include "ByteOrder.h"
#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "ScannerBase.h"
#include "PathUtilities.h"
#include "RecordFile.h"
#include "ScanningStrings.h"

namespace {

// ---------------------------------------------------------------------------
// The main program's layout
// ---------------------------------------------------------------------------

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

void SetMainDefaults(CPreferences& block) {
  for (const DefaultRange& range : kMainDefaults)
    for (int n = range.first; n <= range.last; ++n) block.Word(n) = range.value;
  for (int w = 0; w < kRememberedWindowCount; ++w)
    for (int i = 0; i < 4; ++i) block.Word(WindowRectWord(w) + i) = kDefaultWindowRect[i];
  block.SetText(kPrefSaveBaseName, "Image");
}

struct WordRange {
  int first, last;
};

// The words the Preferences dialog's Reset restores.
constexpr WordRange kDialogResetWords[] = {
    {kPrefAutoExposureSlides, kPrefNegativeExposureManual},
    {kPrefAutofocusAtScan, kPrefAutofocusAtScan},
    {kPrefCloseAfterScanning, kPrefOutputColourSpace},
    {kPrefScanPriority, kPrefPrescanAfterManualFocus},
};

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
    {kPrefApsFrameCount, 0, 40},
    {kPrefStripFrameCount, 0, 6},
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

void CheckMainWindowWords(std::vector<int32_t>& words, const CPreferences& defaults) {
  auto hold = [&](int word, int32_t first, int32_t last) {
    int32_t& w = words[size_t(word)];
    if (w < first || w > last) w = defaults.Word(word);
  };
  for (int slot = 0; slot < 16; ++slot) hold(kPrefMainWindowSlotWord + slot, 0, 1);
  for (int window = 0; window < kRememberedWindowCount; ++window) {
    hold(WindowRectValidWord(window), 0, 1);
    for (int i = 0; i < 4; ++i) hold(WindowRectWord(window) + i, -kScreenLimit, kScreenLimit);
  }
}

const PreferencesLayout kMainLayout = {
    kPrefLastWord,
    kMainTextFields,
    int(sizeof kMainTextFields / sizeof kMainTextFields[0]),
    kMainSwitchWords,
    int(sizeof kMainSwitchWords / sizeof kMainSwitchWords[0]),
    SetMainDefaults,
    "prefs\\standard",
    {kPrefApsFrameCount, kPrefStripFrameCount},
    {kPrefFilmTypesFromModelPending, kPrefFrameCountsPending},
    kMainRangedWords,
    int(sizeof kMainRangedWords / sizeof kMainRangedWords[0]),
    CheckMainWindowWords,
};

constexpr char kUsersFolder[] = "users";

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

CString PreferenceFileName() {
  CString name;
  name.LoadString(IDS_PREFERENCE_FILE);
  return name;
}

}  // namespace

CString PreferenceFileIn(const char* folder) { return JoinPath(folder, PreferenceFileName()); }

// A missing, short or unreadable file leaves the block as it is.
BOOL ReadPreferenceFile(const char* path, CPreferences& block) {
  CFile file;
  return file.Open(path, CFile::modeRead | CFile::shareDenyWrite) ? block.Read(file) : FALSE;
}

// The file either keeps its old settings or holds the new ones.
BOOL WritePreferenceFile(const char* path, const CPreferences& block) {
  return SaveFileReplacing(path, [&](CFile& file) { return block.Write(file) != FALSE; }) ? TRUE : FALSE;
}

const PreferencesLayout& MainPreferencesLayout() { return kMainLayout; }

// ---------------------------------------------------------------------------
// CPreferences
// ---------------------------------------------------------------------------

CPreferences::CPreferences(const PreferencesLayout& layout) : m_layout(&layout) { SetDefaults(); }

int32_t& CPreferences::Word(int n) {
  if (n < 1 || n > m_layout->wordCount) throw std::out_of_range("preference word");
  return m_words[size_t(n)];
}

int32_t CPreferences::Word(int n) const { return const_cast<CPreferences*>(this)->Word(n); }

void CPreferences::CheckText(int firstWord) const {
  for (int i = 0; i < m_layout->textFieldCount; ++i)
    if (m_layout->textFields[i] == firstWord) return;
  throw std::out_of_range("preference text");
}

char* CPreferences::TextBytes(int firstWord) {
  CheckText(firstWord);
  return reinterpret_cast<char*>(&m_words[size_t(firstWord)]);
}

const char* CPreferences::Text(int firstWord) const {
  return const_cast<CPreferences*>(this)->TextBytes(firstWord);
}

void CPreferences::SetText(int firstWord, const char* text) {
  char* field = TextBytes(firstWord);
  const size_t length = text ? strnlen(text, kPreferenceTextBytes - 1) : 0;
  std::memcpy(field, text ? text : "", length);
  std::memset(field + length, 0, kPreferenceTextBytes - length);
}

void CPreferences::SetDefaults() {
  m_words.assign(size_t(m_layout->wordCount) + 1, 0);
  m_layout->setDefaults(*this);
}

void CPreferences::CopyFrom(const CPreferences& other) {
  if (&other == this) return;
  if (other.m_layout != m_layout) throw std::invalid_argument("preference blocks of two layouts");
  m_words = other.m_words;
  // The texts up to their terminators; the rest of each field is cleared.
  for (int i = 0; i < m_layout->textFieldCount; ++i) {
    const int first = m_layout->textFields[i];
    SetText(first, other.Text(first));
  }
}

std::vector<uint8_t> CPreferences::Encode() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(RecordBytes()));
  tvx::ByteWriter out(bytes);
  for (int n = 1; n <= m_layout->wordCount; ++n) out.LE32(uint32_t(m_words[size_t(n)]));
  // Texts as characters, up to the terminator and zeros after it.
  for (int i = 0; i < m_layout->textFieldCount; ++i) {
    const int first = m_layout->textFields[i];
    uint8_t* field = bytes.data() + size_t(first - 1) * 4;
    const char* text = Text(first);
    const size_t length = strnlen(text, kPreferenceTextBytes - 1);
    std::memcpy(field, text, length);
    std::memset(field + length, 0, kPreferenceTextBytes - length);
  }
  return bytes;
}

BOOL CPreferences::Write(CFile& file) const {
  const std::vector<uint8_t> bytes = Encode();
  return WriteRecord(file, bytes.data(), UINT(bytes.size())) ? TRUE : FALSE;
}

BOOL CPreferences::Read(CFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(RecordBytes()));
  if (!ReadRecord(file, bytes.data(), UINT(bytes.size()))) return FALSE;
  std::vector<int32_t> words(m_words.size(), 0);
  tvx::ByteReader in(bytes.data(), bytes.size());
  for (int n = 1; n <= m_layout->wordCount; ++n) words[size_t(n)] = in.LE32s();
  for (int i = 0; i < m_layout->switchWordCount; ++i) {
    int32_t& word = words[size_t(m_layout->switchWords[i])];
    word = word != 0 ? 1 : 0;
  }
  const CPreferences defaults(*m_layout);
  for (int i = 0; i < m_layout->rangedWordCount; ++i) {
    const PreferenceRange& range = m_layout->rangedWords[i];
    int32_t& word = words[size_t(range.word)];
    if (word < range.first || word > range.last) word = defaults.Word(range.word);
  }
  if (m_layout->checkWords) m_layout->checkWords(words, defaults);
  // A text without its terminator inside the field is damage, not a name
  // or a path: it is read as the field's default, so that a broken profile
  // path or folder does not fail every scan.
  for (int i = 0; i < m_layout->textFieldCount; ++i) {
    const int first = m_layout->textFields[i];
    char* field = reinterpret_cast<char*>(&words[size_t(first)]);
    if (std::memchr(field, 0, kPreferenceTextBytes)) continue;
    std::memcpy(field, &defaults.m_words[size_t(first)], kPreferenceTextBytes);
  }
  m_words.swap(words);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The global block and its files
// ---------------------------------------------------------------------------

RECT ReadWindowRect(const CPreferences& preferences, int window) {
  const int first = WindowRectWord(window);
  return RECT{preferences.Word(first), preferences.Word(first + 1), preferences.Word(first + 2),
              preferences.Word(first + 3)};
}

void WriteWindowRect(CPreferences& preferences, int window, const RECT& rect, int32_t valid) {
  const int first = WindowRectWord(window);
  preferences.Word(first) = rect.left;
  preferences.Word(first + 1) = rect.top;
  preferences.Word(first + 2) = rect.right;
  preferences.Word(first + 3) = rect.bottom;
  preferences.Word(WindowRectValidWord(window)) = valid;
}

CPreferences& GetPreferences() {
  static CPreferences block;
  return block;
}

const FramePreferenceWords& MainFramePreferenceWords() {
  static const FramePreferenceWords words = {
      GetPreferences, kPrefSmallPrescan, kPrefRotateApsFrames, [] { return HalveForHighResModel(2) != 2; }, true};
  return words;
}

void ApplyPreferences(const CPreferences& block) { GetPreferences().CopyFrom(block); }

CString GetPreferencesFolder() { return GetPreferencesFolder(GetPreferences().Layout()); }

CString GetPreferencesFolder(const PreferencesLayout& layout) {
  CString home;
  GetHomeFolder(home);
  return home + layout.folder;
}

void EnsurePrefsStandardFolder() { EnsurePreferencesFolder(GetPreferences().Layout()); }

void EnsurePreferencesFolder(const PreferencesLayout& layout) {
  // Each level of the layout's folder, from the data folder down.
  CString home;
  GetHomeFolder(home);
  const CString relative(layout.folder);
  for (int at = relative.Find('\\'); ; at = relative.Find('\\', at + 1)) {
    const CString level = home + (at < 0 ? relative : relative.Left(at));
    if (!PathEntryExists(level)) CreateDirectoryA(level, nullptr);
    if (at < 0) break;
  }
}

void LoadPreferences() {
  EnsurePrefsStandardFolder();
  CPreferences block(GetPreferences().Layout());
  ReadPreferenceFile(PreferenceFileIn(GetPreferencesFolder()), block);
  ApplyPreferences(block);
}

void SavePreferences() {
  EnsurePrefsStandardFolder();
  WritePreferenceFile(PreferenceFileIn(GetPreferencesFolder()), GetPreferences());
}

CString GetUsersSettingsFolder() { return JoinPath(GetPreferencesFolder(), kUsersFolder); }

int ListUserSettings(CStringArray& names) {
  EnsurePrefsStandardFolder();
  return ListSettingFolders(GetUsersSettingsFolder(), names, FALSE);
}

int ListSettingFolders(const char* usersFolder, CStringArray& out, BOOL fullPaths) {
  if (!PathEntryExists(usersFolder)) CreateDirectoryA(usersFolder, nullptr);
  int count = 0;
  CFileSearch search(JoinPath(usersFolder, "*"));
  WIN32_FIND_DATAA entry;
  while (search.Next(entry)) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    out.Add(fullPaths ? JoinPath(usersFolder, entry.cFileName) : CString(entry.cFileName));
    ++count;
  }
  return count;
}

BOOL SaveUserPreferences(const char* folder) {
  CreateDirectoryA(folder, nullptr);
  return WritePreferenceFile(PreferenceFileIn(folder), GetPreferences());
}

void LoadUserPreferences(const char* folder) {
  CPreferences block(GetPreferences().Layout());
  ReadPreferenceFile(PreferenceFileIn(folder), block);
  ApplyPreferences(block);
}

void ResetPreferencesKeepFrameCounts() { ResetPreferencesKeepFrameCounts(GetPreferences()); }

void ResetPreferencesKeepFrameCounts(CPreferences& global) {
  const PreferencesLayout& layout = global.Layout();
  CPreferences block(layout);
  for (int word : layout.keptOnReset) block.Word(word) = global.Word(word);
  for (int word : layout.clearedOnReset) block.Word(word) = 0;
  global.CopyFrom(block);
}

void ResetPreferencesDialogDefaults(CPreferences& block) {
  const CPreferences defaults(block.Layout());
  for (const WordRange& range : kDialogResetWords)
    for (int n = range.first; n <= range.last; ++n) block.Word(n) = defaults.Word(n);
  block.SetText(kPrefProfilePath, "");
}
