// Where the base library keeps its state file: "<home>\Prefs\<name>_Base.dat",
// the home folder being the product's HomePath, or "." when it is missing,
// empty, or so long that the whole path would not fit.
#pragma once

#include <cstddef>

namespace tvx::base {

constexpr size_t kStatePathSize = 260;  // MAX_PATH with its zero

// The Prefs folder of the home folder into `folder`; false when nothing fits.
bool PrefsFolder(char* folder, size_t size, const char* name);
// The state file's path for a name; false when it cannot be built.
bool StateFilePath(const char* name, char* path, size_t size);

}  // namespace tvx::base
