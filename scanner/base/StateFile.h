// Where the base library keeps its state file: "<home>\Prefs\<name>_Base.dat",
// the home folder being the data folder HomePath names (made or not), or,
// without HomePath, the program's own folder (ReadDataFolder).
#pragma once

#include <cstddef>

namespace tvx::base {

constexpr size_t kStatePathSize = 260;  // MAX_PATH with its zero

// The Prefs folder of the home folder into `folder`; false when it, or the
// state file's path with this name, would not fit.
bool PrefsFolder(char* folder, size_t size, const char* name);
// The state file's path for a name; false when it cannot be built.
bool StateFilePath(const char* name, char* path, size_t size);

}  // namespace tvx::base
