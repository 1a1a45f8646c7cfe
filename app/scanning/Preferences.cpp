/*
 * Keeps the program's settings as a vector of 32-bit words described by a layout, and moves them
 * between the global block and record files. Loading builds a fresh block of defaults, reads the
 * file into it and copies it over the global one, so a failed read ends in defaults and not in a
 * mixture. Saving encodes the global block into memory and then replaces the file. Blocks hold
 * only a pointer to their layout, and copying needs the same pointer on both sides, which is why
 * temporary blocks are made from the global block's Layout().
 */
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
#include "SettingsNotice.h"

namespace {

// ---------------------------------------------------------------------------
// The main program's layout
// ---------------------------------------------------------------------------

void SetMainDefaults(CPreferences& block) {
  // The vector is indexed by word number, so it needs wordCount + 1 entries; entry 0 is not
  // copied.
  const std::vector<int32_t> words = MainPreferenceDefaults();
  for (int n = 1; n <= block.Layout().wordCount; ++n) block.Word(n) = words[size_t(n)];
}

// Both ends belong to the range, so a single word is given as first and last alike.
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


constexpr char kUsersFolder[] = "users";

PreferenceRecordChecks RecordChecks(const PreferencesLayout& layout) {
  // The values are matched by position, so their order must follow the record checks' own.
  return {layout.wordCount,   layout.textFields,  layout.textFieldCount,  layout.switchWords,
          layout.switchWordCount, layout.rangedWords, layout.rangedWordCount, layout.checkWords};
}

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
  // The lambda writes into the memory file that SaveFileReplacing supplies, so a failed Write ends
  // the save before the path is touched.
  return SaveFileReplacing(path, [&](CFile& file) { return block.Write(file) != FALSE; }) ? TRUE : FALSE;
}

BOOL ReadPreferenceFileTelling(const char* path, CPreferences& block) {
  if (ReadPreferenceFile(path, block)) return TRUE;
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) TellSettingsReset(path);
  return FALSE;
}

BOOL WritePreferenceFileTelling(const char* path, const CPreferences& block) {
  if (WritePreferenceFile(path, block)) return TRUE;
  TellSettingsNotStored(path);
  return FALSE;
}

PreferencesLayout MakePreferencesLayout(const PreferenceRecordChecks& checks, void (*setDefaults)(CPreferences&),
                                        const char* folder, const int (&keptOnReset)[2],
                                        const int (&clearedOnReset)[2]) {
  // Only pointers are taken over for the word lists and the folder, so what they point to must
  // live as long as the layout. The two reset lists are copied by value.
  PreferencesLayout layout = {checks.wordCount,
                              checks.textFields,
                              checks.textFieldCount,
                              checks.switchWords,
                              checks.switchWordCount,
                              setDefaults,
                              folder,
                              {keptOnReset[0], keptOnReset[1]},
                              {clearedOnReset[0], clearedOnReset[1]}};
  layout.rangedWords = checks.rangedWords;
  layout.rangedWordCount = checks.rangedWordCount;
  layout.checkWords = checks.checkWords;
  return layout;
}

const PreferencesLayout& MainPreferencesLayout() {
  // One static object gives each main block the same layout address, which CopyFrom compares.
  static const PreferencesLayout layout =
      MakePreferencesLayout(MainPreferenceChecks(), SetMainDefaults, "prefs\\standard",
                            {kPrefApsFrameCount, kPrefStripFrameCount},
                            {kPrefFilmTypesFromModelPending, kPrefFrameCountsPending});
  return layout;
}

// ---------------------------------------------------------------------------
// CPreferences
// ---------------------------------------------------------------------------

CPreferences::CPreferences(const PreferencesLayout& layout) : m_layout(&layout) { SetDefaults(); }

int32_t& CPreferences::Word(int n) {
  // The vector has one entry more than wordCount. With 491 words, 1 and 491 pass, while 0 and 492
  // throw.
  if (n < 1 || n > m_layout->wordCount) throw std::out_of_range("preference word");
  return m_words[size_t(n)];
}

int32_t CPreferences::Word(int n) const { return const_cast<CPreferences*>(this)->Word(n); }

void CPreferences::CheckText(int firstWord) const {
  // Only the first word of a text is accepted; a number from the middle of a field throws as well.
  for (int i = 0; i < m_layout->textFieldCount; ++i)
    if (m_layout->textFields[i] == firstWord) return;
  throw std::out_of_range("preference text");
}

char* CPreferences::TextBytes(int firstWord) {
  CheckText(firstWord);
  // The pointer leads into m_words, where a 260-byte text fills 65 words in a row. A later copy,
  // read or reset of the block can change or move what it points to.
  return reinterpret_cast<char*>(&m_words[size_t(firstWord)]);
}

const char* CPreferences::Text(int firstWord) const {
  return const_cast<CPreferences*>(this)->TextBytes(firstWord);
}

void CPreferences::SetText(int firstWord, const char* text) {
  char* field = TextBytes(firstWord);
  // One byte is held back for the terminator: of 300 characters 259 are kept, while "abc" is
  // followed by 257 zeros. A null text empties the field.
  const size_t length = text ? strnlen(text, kPreferenceTextBytes - 1) : 0;
  // The text must not lie in the field itself, since memcpy does not allow overlap.
  std::memcpy(field, text ? text : "", length);
  std::memset(field + length, 0, kPreferenceTextBytes - length);
}

void CPreferences::SetDefaults() {
  // Clearing comes first, so a word that the layout's function does not set starts as 0, the type
  // word included.
  m_words.assign(size_t(m_layout->wordCount) + 1, 0);
  m_layout->setDefaults(*this);
}

void CPreferences::CopyFrom(const CPreferences& other) {
  // Copying a block onto itself would hand SetText its own field as the source.
  if (&other == this) return;
  // The addresses are compared, not the contents, because the same word number may mean something
  // else in another layout.
  if (other.m_layout != m_layout) throw std::invalid_argument("preference blocks of two layouts");
  // This also brings over whatever lies behind the texts' terminators, which the loop then clears.
  m_words = other.m_words;
  // The texts up to their terminators; the rest of each field is cleared.
  for (int i = 0; i < m_layout->textFieldCount; ++i) {
    const int first = m_layout->textFields[i];
    SetText(first, other.Text(first));
  }
}

std::vector<uint8_t> CPreferences::Encode() const { return EncodePreferenceRecord(m_words, RecordChecks(*m_layout)); }

BOOL CPreferences::Write(CFile& file) const {
  const std::vector<uint8_t> bytes = Encode();
  return WriteRecord(file, bytes.data(), UINT(bytes.size())) ? TRUE : FALSE;
}

BOOL CPreferences::Read(CFile& file) {
  // The record goes into a buffer of its own, 1964 bytes for 491 words, so a file that ends early
  // has not touched m_words.
  std::vector<uint8_t> bytes(static_cast<size_t>(RecordBytes()));
  if (!ReadRecord(file, bytes.data(), UINT(bytes.size()))) return FALSE;
  // A fresh block supplies the values that the decoder puts in place of words or texts it does not
  // accept.
  const CPreferences defaults(*m_layout);
  return DecodePreferenceRecord(bytes.data(), bytes.size(), RecordChecks(*m_layout), defaults.m_words, m_words)
             ? TRUE
             : FALSE;
}

// ---------------------------------------------------------------------------
// The global block and its files
// ---------------------------------------------------------------------------

RECT ReadWindowRect(const CPreferences& preferences, int window) {
  const int first = WindowRectWord(window);
  // The four words follow each other in RECT's own order: left, top, right, bottom.
  return RECT{preferences.Word(first), preferences.Word(first + 1), preferences.Word(first + 2),
              preferences.Word(first + 3)};
}

void WriteWindowRect(CPreferences& preferences, int window, const RECT& rect, int32_t valid) {
  const int first = WindowRectWord(window);
  preferences.Word(first) = rect.left;
  preferences.Word(first + 1) = rect.top;
  preferences.Word(first + 2) = rect.right;
  preferences.Word(first + 3) = rect.bottom;
  // The validity flag has its own word number and is not part of ReadWindowRect's result, so
  // callers must look at it separately.
  preferences.Word(WindowRectValidWord(window)) = valid;
}

CPreferences& GetPreferences() {
  // Built with its defaults on the first call, so it does not depend on the order in which other
  // statics are set up.
  static CPreferences block;
  return block;
}

const FramePreferenceWords& MainFramePreferenceWords() {
  // The lambda tests the model by passing 2 through HalveForHighResModel: a result other than 2
  // means that values are halved.
  static const FramePreferenceWords words = {
      GetPreferences, kPrefSmallPrescan, kPrefRotateApsFrames, [] { return HalveForHighResModel(2) != 2; }, true};
  return words;
}

void ApplyPreferences(const CPreferences& block) { GetPreferences().CopyFrom(block); }

CString GetPreferencesFolder() { return GetPreferencesFolder(GetPreferences().Layout()); }

CString GetPreferencesFolder(const PreferencesLayout& layout) {
  CString home;
  GetHomeFolder(home);
  // No separator is added, so the home folder has to end with a backslash.
  return home + layout.folder;
}

void EnsurePrefsStandardFolder() { EnsurePreferencesFolder(GetPreferences().Layout()); }

void EnsurePreferencesFolder(const PreferencesLayout& layout) {
  // Each level of the layout's folder, from the data folder down.
  CString home;
  GetHomeFolder(home);
  const CString relative(layout.folder);
  // CreateDirectoryA makes one level only, so parents come first. For "prefs\standard" the first
  // pass stops at index 5 and makes "prefs"; the next finds no backslash, makes the whole path and
  // ends the loop.
  for (int at = relative.Find('\\'); ; at = relative.Find('\\', at + 1)) {
    const CString level = home + (at < 0 ? relative : relative.Left(at));
    if (!PathEntryExists(level)) CreateDirectoryA(level, nullptr);
    if (at < 0) break;
  }
}

BOOL LoadPreferences() {
  EnsurePrefsStandardFolder();
  CPreferences block(GetPreferences().Layout());
  const CString path = PreferenceFileIn(GetPreferencesFolder());
  // The read comes first; a file that is still there after a failed one counts as a reset, a
  // missing file does not.
  const BOOL reset = !ReadPreferenceFileTelling(path, block) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  // Applied after a failed read too, when the block still holds the defaults.
  ApplyPreferences(block);
  return reset;
}

void SavePreferences() {
  EnsurePrefsStandardFolder();
  WritePreferenceFileTelling(PreferenceFileIn(GetPreferencesFolder()), GetPreferences());
}

CString GetUsersSettingsFolder() { return JoinPath(GetPreferencesFolder(), kUsersFolder); }

int ListUserSettings(CStringArray& names) {
  // ListSettingFolders creates only the last level, so the folder above it must exist first.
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
    // The pattern "*" also returns the folder itself and its parent, which are not settings.
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    // The array is not emptied first, so count can be smaller than its size.
    out.Add(fullPaths ? JoinPath(usersFolder, entry.cFileName) : CString(entry.cFileName));
    ++count;
  }
  return count;
}

BOOL SaveUserPreferences(const char* folder) {
  // The result is not needed: the call also fails for an existing folder, and a folder that could
  // not be made shows up as a failed write.
  CreateDirectoryA(folder, nullptr);
  return WritePreferenceFile(PreferenceFileIn(folder), GetPreferences());
}

void LoadUserPreferences(const char* folder) {
  CPreferences block(GetPreferences().Layout());
  ReadPreferenceFileTelling(PreferenceFileIn(folder), block);
  // When the folder's file is missing or unreadable, this replaces the current settings with the
  // defaults.
  ApplyPreferences(block);
}

void ResetPreferencesKeepFrameCounts() { ResetPreferencesKeepFrameCounts(GetPreferences()); }

void ResetPreferencesKeepFrameCounts(CPreferences& global) {
  const PreferencesLayout& layout = global.Layout();
  CPreferences block(layout);
  // The kept words are read from the old block before CopyFrom overwrites it. A word in both lists
  // would end as 0, since clearing comes second.
  for (int word : layout.keptOnReset) block.Word(word) = global.Word(word);
  for (int word : layout.clearedOnReset) block.Word(word) = 0;
  global.CopyFrom(block);
}

void ResetPreferencesDialogDefaults(CPreferences& block) {
  // Only the listed ranges and the profile path are changed; the block's other words stay as they
  // are.
  const CPreferences defaults(block.Layout());
  for (const WordRange& range : kDialogResetWords)
    for (int n = range.first; n <= range.last; ++n) block.Word(n) = defaults.Word(n);
  block.SetText(kPrefProfilePath, "");
}
