// Test helpers that change machine-wide registry values and put back what
// was there before, down to the keys they had to create.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace insttest {

class RegistryValueGuard {
 public:
  RegistryValueGuard(HKEY root, std::wstring subKey, std::wstring valueName);
  ~RegistryValueGuard();
  RegistryValueGuard(const RegistryValueGuard&) = delete;
  RegistryValueGuard& operator=(const RegistryValueGuard&) = delete;

  bool SetString(const std::wstring& text);
  bool Delete();

 private:
  HKEY root_;
  std::wstring subKey_;
  std::wstring valueName_;
  std::vector<std::wstring> missingKeys_;  // path prefixes absent at start, shortest first
  bool hadValue_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

// Reads a string value; false when the key or value is missing.
bool ReadString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                std::wstring& text);

}  // namespace insttest
