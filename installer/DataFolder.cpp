#include "DataFolder.h"

#include <windows.h>

#include <cstring>

#include "Handles.h"

namespace inst {
namespace {
constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";
constexpr char kHomePathValue[] = "HomePath";
}  // namespace

bool ReadDataFolder(std::string& folder) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE, key.Receive()) !=
      ERROR_SUCCESS)
    return false;
  char buffer[kPathBufferBytes] = {};
  DWORD type = 0;
  DWORD size = sizeof(buffer);
  if (RegQueryValueExA(key.get(), kHomePathValue, nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // A value stored without its terminating NUL may fill the whole buffer;
  // then the folder does not fit a path buffer and is refused.
  const size_t length = strnlen(buffer, size);
  if (length == 0 || length >= sizeof(buffer)) return false;
  folder.assign(buffer, length);
  return true;
}

bool JoinPath(std::string& path, std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) joined += part;
  if (joined.size() >= kPathBufferBytes) return false;
  path = std::move(joined);
  return true;
}

}  // namespace inst
