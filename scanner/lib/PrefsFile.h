// The scanner library's files in the data folder: the per-scanner
// preferences file "<home>\Prefs\<model name>.dat" and the diagnostic
// switches of the ini file "<home>\QS_Varo88_2.ini", section "TVXLib".
#pragma once

#include <cstdint>
#include <string>

#include "ScannerPrefsBlock.h"

namespace tvx::scanlib {

// The data folder: what the product's HomePath names, made or not (its
// files then fail to open as any file that cannot be opened; "" for a name
// longer than the size), or the program's own folder when HomePath is
// missing or empty. True when it came from the registry.
constexpr size_t kHomeFolderSize = 256;
bool HomeFolder(char home[kHomeFolderSize + 1]);

// Diagnostic switches, one bit each of a process-wide word.
enum IniSwitchBit : uint32_t {
  kSwitchGlassChart = 1,   // "GlassChart": scans run as the glass chart kind
  kSwitchRgbdRaw = 2,      // "RGBDRaw": defect removal writes its dumps
};
// Clears the word and reads the keys, only when HomePath names the folder.
void ReadIniSwitches();
bool IniSwitch(uint32_t bit);

// A folder made when it does not exist yet; false when it cannot be.
bool MakeFolder(const std::string& folder);
// "<home>\Prefs", made when missing; false when it cannot be made (as
// when the data folder is not there).
bool PrefsFolder(std::string* folder);

// "<home>\Prefs\<model name>.dat", the Prefs folder made when missing;
// false (result 21) when the folder cannot be made or the model has no name.
bool PrefsFilePath(int32_t modelCode, std::string* path);

// Reads the block; 0. A missing, empty or unreadable file (or a folder of
// its name), or one its check refuses (PrefsFileAcceptable), counts as
// absent: the defaults, written at once where they can be. A shorter file
// fills the start of the block over its defaults.
int32_t LoadPrefsFile(const std::string& path, ScannerPrefsBlock* block);
// Writes the whole block with its check beside the file and puts it in the file's place
// once whole (a longer file of another build keeps its tail): 0, or 21
// when it cannot be written.
int32_t StorePrefsFile(const std::string& path, const ScannerPrefsBlock& block);

}  // namespace tvx::scanlib
