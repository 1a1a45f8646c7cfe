// The suite's data folder, as the installer left it in the registry, and the
// paths built from it.
#pragma once

#include <string>

namespace inst {

// Paths are handed to the ANSI file functions in buffers of this many bytes,
// the terminating NUL included; a longer path is refused, never cut.
constexpr size_t kPathBufferBytes = 256;

// Reads HKLM "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2", value "HomePath". There
// is no fallback folder: false when the value is missing, not a string, too
// long for the path buffer or empty.
bool ReadDataFolder(std::string& folder);

// Sets `path` to the concatenation of the parts when it fits the path buffer;
// otherwise returns false and leaves `path` unchanged.
bool JoinPath(std::string& path, std::initializer_list<const char*> parts);

}  // namespace inst
