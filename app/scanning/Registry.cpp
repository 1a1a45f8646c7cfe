/*
 * Keeps the program's registry location and reads or writes named values beneath it. Start-up
 * fills the application key string and the fallback names and may change the root; afterwards they
 * are shared without a lock. BuildProgramRegistryKey turns a section number into a key path from
 * that state, and the program-level readers and writers open that path under the root for a single
 * call. Reads answer a missing or unfit value with an empty string, a default or FALSE, while
 * writes create the key first.
 */
#include "Registry.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Written once at start-up, before any other thread reads them.
std::atomic<HKEY> g_root{HKEY_LOCAL_MACHINE};
CString g_appKey;
CString g_applicationRegistryKey;
CString g_applicationName;

// Values longer than a path are not taken.
constexpr DWORD kValueBufferBytes = 260;

// Closes the key on every way out.
class RegistryKey {
 public:
  RegistryKey() = default;
  // A copy would close the same handle a second time, so the holder cannot be copied.
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  // For the out parameter of an open or create call. Use it on an empty holder: a handle already
  // in key_ would be overwritten and stay open.
  HKEY* Receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

void SetRegistryRoot(HKEY root) { g_root = root; }

HKEY GetRegistryRoot() { return g_root; }

void LoadAppKeyString(UINT stringId) { g_appKey.LoadString(stringId); }

const CString& GetAppKeyString() { return g_appKey; }

void SetApplicationRegistryNames(const char* registryKey, const char* applicationName) {
  g_applicationRegistryKey = registryKey;
  g_applicationName = applicationName;
}

// With the key string "Software\A\B" and the section text "Display" this gives
// "Software\A\B\Display". An empty key string with registry key "A" and application "B" gives the
// same path.
CString BuildProgramRegistryKey(UINT sectionId) {
  CString section;
  if (sectionId != 0) section.LoadString(sectionId);
  CString key;
  if (!section.IsEmpty()) {
    if (!g_appKey.IsEmpty())
      key.Format("%s\\%s", g_appKey.c_str(), section.c_str());
    else
      key.Format("Software\\%s\\%s\\%s", g_applicationRegistryKey.c_str(), g_applicationName.c_str(),
                 section.c_str());
    return key;
  }
  return g_appKey.IsEmpty() ? g_applicationRegistryKey : g_appKey;
}

BOOL ReadRegistryString(HKEY root, const char* keyPath, const char* valueName, CString& out) {
  RegistryKey key;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return FALSE;
  char buffer[kValueBufferBytes];
  DWORD type = 0;
  // Going in, the room in bytes; coming out, the bytes stored. A text of 259 characters and its
  // zero just fits, and a longer one makes the query fail.
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return FALSE;
  return AcceptRegistryString(type, buffer, size, out);
}

BOOL AcceptRegistryString(DWORD type, const char* data, DWORD size, CString& out) {
  // A value stored without its terminating zero, or of another type, is not
  // a path this program can use.
  if (type != REG_SZ || size == 0 || !std::memchr(data, 0, size)) return FALSE;
  // Takes the text up to the first zero, so the bytes "ab\0cd\0" give "ab".
  out = data;
  return TRUE;
}

CString ReadProgramRegistryString(UINT sectionId, const char* valueName) {
  CString value;
  // The result can be ignored: after a failure value is still empty, so an absent value and an
  // empty one look alike to the caller.
  ReadRegistryString(GetRegistryRoot(), BuildProgramRegistryKey(sectionId), valueName, value);
  return value;
}

namespace {

// The raw value: FALSE unless it was read whole into the buffer.
BOOL QueryProgramValue(UINT sectionId, const char* valueName, DWORD* type, void* data, DWORD* size) {
  RegistryKey key;
  if (RegOpenKeyExA(GetRegistryRoot(), BuildProgramRegistryKey(sectionId), 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS)
    return FALSE;
  return RegQueryValueExA(key.get(), valueName, nullptr, type, static_cast<BYTE*>(data), size) == ERROR_SUCCESS;
}

BOOL SetProgramValue(UINT sectionId, const char* valueName, DWORD type, const void* data, DWORD size) {
  RegistryKey key;
  // Opens the key when it exists and creates it otherwise.
  if (RegCreateKeyExA(GetRegistryRoot(), BuildProgramRegistryKey(sectionId), 0, nullptr, 0, KEY_WRITE, nullptr,
                      key.Receive(), nullptr) != ERROR_SUCCESS)
    return FALSE;
  return RegSetValueExA(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

}  // namespace

DWORD ReadProgramRegistryDword(UINT sectionId, const char* valueName, DWORD defaultValue) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  // The query itself accepts other types, so a four-byte binary value is turned down here by its
  // type.
  if (!QueryProgramValue(sectionId, valueName, &type, &value, &size) || type != REG_DWORD || size != sizeof value)
    return defaultValue;
  return value;
}

BOOL ReadProgramRegistryBinary(UINT sectionId, const char* valueName, void* data, DWORD maxBytes,
                               DWORD* size) {
  // Read into a separate buffer first, so that a failed query leaves data alone. The caller's data
  // must have room for maxBytes.
  std::vector<BYTE> buffer(maxBytes);
  DWORD type = 0;
  DWORD read = maxBytes;
  if (!QueryProgramValue(sectionId, valueName, &type, buffer.data(), &read)) return FALSE;
  std::memcpy(data, buffer.data(), read);
  if (size) *size = read;
  return TRUE;
}

BOOL WriteProgramRegistryDword(UINT sectionId, const char* valueName, DWORD value) {
  return SetProgramValue(sectionId, valueName, REG_DWORD, &value, sizeof value);
}

BOOL WriteProgramRegistryBinary(UINT sectionId, const char* valueName, const void* data, DWORD size) {
  return SetProgramValue(sectionId, valueName, REG_BINARY, data, size);
}

BOOL WriteProgramRegistryString(UINT sectionId, const char* valueName, const char* value) {
  // The 1 stores the terminating zero, without which AcceptRegistryString would refuse the value:
  // "abc" is written as 4 bytes.
  return SetProgramValue(sectionId, valueName, REG_SZ, value, DWORD(std::strlen(value) + 1));
}
