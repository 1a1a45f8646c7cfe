/*
 * Saves one registry value when a guard is built and restores it when the guard is destroyed, so a
 * test may set or delete the value freely in between. The constructor also notes which keys along
 * the path were missing. If the value existed, the destructor writes back its type and bytes;
 * otherwise it deletes the value and then the noted keys that are empty. ReadString is independent
 * of the guard and only looks.
 */
#include "RegistryGuard.h"

namespace insttest {
namespace {

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Any failure to open or query counts as not empty, so the destructor leaves such a key alone.
bool KeyIsEmpty(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subKeys = 0, values = 0;
  const bool queried = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr,
                                        nullptr, &values, nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return queried && subKeys == 0 && values == 0;
}

}  // namespace

RegistryValueGuard::RegistryValueGuard(HKEY root, std::wstring subKey, std::wstring valueName)
    : root_(root), subKey_(std::move(subKey)), valueName_(std::move(valueName)) {
  // Tests each prefix of the path, shortest first: A\B\C gives A, A\B and A\B\C. On the last round
  // at is npos, substr returns the whole path and the loop ends.
  for (size_t at = subKey_.find(L'\\');; at = subKey_.find(L'\\', at + 1)) {
    std::wstring prefix = subKey_.substr(0, at);
    if (!KeyExists(root_, prefix)) missingKeys_.push_back(prefix);
    if (at == std::wstring::npos) break;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD size = 0;
  // The first call gets only the type and size, the second the bytes. They are kept raw, so a
  // value of any type can be restored.
  if (RegQueryValueExW(key, valueName_.c_str(), nullptr, &type_, nullptr, &size) ==
      ERROR_SUCCESS) {
    data_.resize(size);
    hadValue_ = RegQueryValueExW(key, valueName_.c_str(), nullptr, &type_, data_.data(),
                                 &size) == ERROR_SUCCESS;
    data_.resize(size);
  }
  RegCloseKey(key);
}

RegistryValueGuard::~RegistryValueGuard() {
  if (hadValue_) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(key, valueName_.c_str(), 0, type_, data_.data(), DWORD(data_.size()));
      RegCloseKey(key);
    }
    return;
  }
  // The value has to go first, or its key would not count as empty below.
  Delete();
  // Remove the keys this test created, deepest first, unless something else
  // has put values or keys in them meanwhile.
  for (auto it = missingKeys_.rbegin(); it != missingKeys_.rend(); ++it) {
    // A key that stays keeps its parents from being empty, so the loop can stop here.
    if (!KeyIsEmpty(root_, *it)) break;
    RegDeleteKeyW(root_, it->c_str());
  }
}

bool RegistryValueGuard::SetString(const std::wstring& text) {
  HKEY key = nullptr;
  // Creates every missing key on the path at once, which is why the constructor records each
  // prefix and not just the last key.
  if (RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result =
      RegSetValueExW(key, valueName_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// A missing key or value counts as success, because all that matters is that the value is absent
// afterwards.
bool RegistryValueGuard::Delete() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return true;
  const LONG result = RegDeleteValueW(key, valueName_.c_str());
  RegCloseKey(key);
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool ReadString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                std::wstring& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool found = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) ==
                   ERROR_SUCCESS &&
               (type == REG_SZ || type == REG_EXPAND_SZ);
  if (found) {
    // Stored strings need not end in a terminator, so one spare zero character is added: 10 bytes
    // give a buffer of 6. The resize below then cuts the text at its first zero.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    found = RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(&buffer[0]), &size) == ERROR_SUCCESS;
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    text = buffer;
  }
  RegCloseKey(key);
  return found;
}

}  // namespace insttest
