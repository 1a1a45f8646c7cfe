// A data folder for tests: HomePath pointed at a fresh folder for one test,
// restored (and the folder removed) afterwards; and the byte-file helpers
// the calibration tests share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CalibrationFiles.h"
#include "CalibrationPlanes.h"

namespace tvx::base::testing {

using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// The text dumps a calibration run writes when asked to.
extern const char* const kDumpNames[4];

// The product's HomePath registry value, put back as it was (or removed)
// at the end.
class HomePathOverride {
 public:
  HomePathOverride();
  ~HomePathOverride();
  HomePathOverride(const HomePathOverride&) = delete;
  HomePathOverride& operator=(const HomePathOverride&) = delete;
  void Set(const std::string& value);

 private:
  HKEY key_ = nullptr;
  char saved_[300] = {};
  DWORD savedSize_ = 0;
  bool had_ = false;
};

// HomePath pointed at a fresh folder in the temporary folder.
class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  void Remove() const;
  void UseHome() { SetHome(home_); }
  void SetHome(const std::string& value) { homePath_.Set(value); }
  std::string Home() const { return home_; }
  std::string Folder() const { return home_ + "\\Prefs\\Calibration"; }
  std::string File(const char* name) const { return Folder() + "\\" + name; }
  std::string Ini() const { return home_ + "\\QS_Varo88_2.ini"; }
  void MakeFolder() const;
  void Switch(const char* key, const char* value) const;
  // The four files of a set of planes, as a calibration run writes them.
  void WriteFiles(const CalibrationPlanes& planes) const;
  // HomePath naming a file: no Prefs folder can be made below it.
  void BlockFolder();

 private:
  HomePathOverride homePath_;
  std::string home_;
};

}  // namespace tvx::base::testing
