// The program's saved user settings: one block of 32-bit words, some of them
// grouped into 260-byte texts, kept in one global instance and stored in
// "preference.dat" under the data folder, and as named user settings
// ("Master Setup") in folders of their own.
//
// A preference is named by its word number n: word n of the block, counting
// the block's type word as word 0. The file holds words 1 to the last, in
// order, little-endian, each text as its 260 bytes.
//
// The block's layout (word count, texts, switch words, defaults, folder) is
// a parameter, so that the programs that keep a block of another layout use
// this class too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CFile.h"
#include "CObject.h"
#include "CString.h"
#include "Collections.h"
#include "PreferenceRecord.h"

class CPreferences;

struct PreferencesLayout {
  int wordCount;                 // words 1 to wordCount are stored
  const int* textFields;         // first word of each 260-byte text
  int textFieldCount;
  const int* switchWords;        // stored as 0 or 1 on reading
  int switchWordCount;
  void (*setDefaults)(CPreferences& block);
  const char* folder;            // below the data folder, without backslashes at the ends
  int keptOnReset[2];            // words a reset keeps (the remembered frame counts)
  int clearedOnReset[2];         // words a reset sets to 0
  const PreferenceRange* rangedWords = nullptr;  // read as their default when out of range
  int rangedWordCount = 0;
  // Further checks of the words just read (index 0 the type word), each
  // setting a word outside what the program can set to its default.
  PreferenceWordCheck checkWords = nullptr;
};

// A layout whose stored record is read with the record's checks: its
// words, texts, switch and ranged words and further check, the block's
// defaults, its folder and the words a reset keeps and clears.
PreferencesLayout MakePreferencesLayout(const PreferenceRecordChecks& checks, void (*setDefaults)(CPreferences&),
                                        const char* folder, const int (&keptOnReset)[2],
                                        const int (&clearedOnReset)[2]);

// The main program's block: words 1 to 491, "prefs\standard".
const PreferencesLayout& MainPreferencesLayout();

class CPreferences : public CObject {
public:
  // All defaults of the layout.
  explicit CPreferences(const PreferencesLayout& layout = MainPreferencesLayout());

  const PreferencesLayout& Layout() const { return *m_layout; }
  int RecordBytes() const { return m_layout->wordCount * 4; }

  // Word n (1 to the layout's word count); std::out_of_range for any other.
  int32_t& Word(int n);
  int32_t Word(int n) const;

  // The text whose first word is given (always terminated within its 260
  // bytes); SetText keeps at most 259 characters and zero-fills the rest.
  const char* Text(int firstWord) const;
  void SetText(int firstWord, const char* text);

  // Every word, the texts up to their terminators.
  void CopyFrom(const CPreferences& other);
  void SetDefaults();

  // TRUE when a whole record was read (the block is then replaced: the
  // switch words as 0 or 1, the ranged words outside their range as their
  // defaults, a text without a terminator in its field as its default);
  // otherwise FALSE and
  // the block unchanged. Bytes after the record are not read.
  BOOL Read(CFile& file);
  // The record; each text's bytes after its terminator are zeros. FALSE on
  // a file error.
  BOOL Write(CFile& file) const;
  // The record's bytes, as Write writes them.
  std::vector<uint8_t> Encode() const;

private:
  void CheckText(int firstWord) const;
  char* TextBytes(int firstWord);

  const PreferencesLayout* m_layout;
  std::vector<int32_t> m_words;  // index 0 stands for the type word
};

// The one global block.
CPreferences& GetPreferences();

// What the shared film-frame and scan-Job code reads of the running
// program's block: the block, the numbers of its half-size preview word and
// of its word that turns APS frames by 180 degrees, whether the current
// scanner's model holds its previews at half size by the program's own rule,
// and whether its frames record the conditions their previews were made
// under (in the main program's words).
struct FramePreferenceWords {
  CPreferences& (*block)();
  int halfSizePreviews;
  int rotateApsFrames;
  bool (*modelHalvesPreviews)();
  bool recordsScanConditions;
  // The half-size cache files are the ones read.
  bool HalfSizePreviews() const { return block().Word(halfSizePreviews) != 0; }
  // Stored crops, zoom values and the measuring point's square are halved.
  bool HalvesPreviewValues() const { return HalfSizePreviews() && modelHalvesPreviews(); }
  bool RotatesApsFrames() const { return block().Word(rotateApsFrames) != 0; }
};
const FramePreferenceWords& MainFramePreferenceWords();
// A remembered window's screen rectangle (left, top, right, bottom) and
// its validity flag in the preference words of that window.
RECT ReadWindowRect(const CPreferences& preferences, int window);
void WriteWindowRect(CPreferences& preferences, int window, const RECT& rect, int32_t valid);
// Copies a block into the global one.
void ApplyPreferences(const CPreferences& block);

// The data folder followed by the global block's folder ("prefs\standard"),
// and that folder created level by level when missing (a failure is not
// reported). The file functions below all work on the global block's
// layout.
CString GetPreferencesFolder();
void EnsurePrefsStandardFolder();
// The same for a layout's folder, for the programs whose block has another
// layout.
CString GetPreferencesFolder(const PreferencesLayout& layout);
void EnsurePreferencesFolder(const PreferencesLayout& layout);

// "preference.dat" (string 206) in the folder.
CString PreferenceFileIn(const char* folder);
// Reads the file into the block when it opens and is whole; otherwise the
// block stays as it is. TRUE when it was read.
BOOL ReadPreferenceFile(const char* path, CPreferences& block);
// Writes the block beside the file and puts it in the file's place only
// once written whole, so a failed save keeps the settings saved before.
BOOL WritePreferenceFile(const char* path, const CPreferences& block);
// The same, telling the user once in the run when a file that is there
// could not be read (cut short, refused whole for its words, a folder in
// its place: the block then keeps its defaults) or when the file could not
// be stored; a missing file is a first start and is not told.
BOOL ReadPreferenceFileTelling(const char* path, CPreferences& block);
BOOL WritePreferenceFileTelling(const char* path, const CPreferences& block);
// Creates the users folder when missing, then appends every folder in it,
// in the file system's order, as its name or (fullPaths) as the users
// folder, a backslash and the name; returns how many.
int ListSettingFolders(const char* usersFolder, CStringArray& out, BOOL fullPaths);
// The defaults of the block's layout into the block, keeping the words the
// layout keeps on a reset and clearing the ones it clears.
void ResetPreferencesKeepFrameCounts(CPreferences& block);

// Start-up: defaults, then "preference.dat" when it opens and is whole,
// into the global block; a file there that could not be read is told once.
// TRUE for such a file (the settings were reset), FALSE when the file was
// read or is missing (a first start).
BOOL LoadPreferences();
// The global block into "preference.dat". It is written beside the file
// and replaces it only once written whole, so a failed or interrupted save
// keeps the settings saved before. A failure is told once in the run.
void SavePreferences();

// User settings ("Master Setup"): the data folder followed by
// "prefs\standard\users"; one folder per setting, each with its own
// "preference.dat".
CString GetUsersSettingsFolder();
// Creates the users folder when missing, then appends the name of every
// folder in it, in the file system's order; returns how many.
int ListUserSettings(CStringArray& names);
// Creates the folder (an existing one is used as it is) and writes the
// global block into it; FALSE when it could not be written.
BOOL SaveUserPreferences(const char* folder);
// Defaults, then the folder's "preference.dat" when it opens and is whole,
// into the global block; a file there that could not be read is told once.
void LoadUserPreferences(const char* folder);

// The defaults into the global block, keeping the remembered frame counts
// (words 411 and 412) and setting words 410 and 413 to 0.
void ResetPreferencesKeepFrameCounts();
// The Preferences dialog's Reset: words 1, 2, 5, 17 to 23 and 89 to 96 to
// their defaults and the profile path emptied.
void ResetPreferencesDialogDefaults(CPreferences& block);
