// What the scan tests share: the recording callback and parameter blocks
// (ScanRecorder.h), the simulator's command log, and a fixture that opens
// scanner 0 in a strip holder and clears the data folder's scan files
// afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ScanRecorder.h"
#include "ScannerLibraryFixture.h"
#include "SimHooks.h"
#include "TVXLib.h"

namespace tvx::scanlib::testing {

namespace sim = tvx::usbscan::sim;

// The simulator's command blocks since `since` (its command count then),
// oldest first; at most the 64 it keeps.
inline std::vector<std::vector<uint8_t>> CommandsSince(uint32_t since) {
  const uint32_t count = sim::CommandCount(0) - since;
  std::vector<std::vector<uint8_t>> commands;
  for (int back = int(std::min<uint32_t>(count, 64)) - 1; back >= 0; --back) {
    std::vector<uint8_t> cdb(10);
    sim::RecentCommand(0, back, cdb.data());
    commands.push_back(cdb);
  }
  return commands;
}
// The windows device 0 takes (SET WINDOW) from the watch's making on, as
// the simulator logs them: what the device was asked to read during an
// action, however briefly it read it.
class WindowWatch {
 public:
  WindowWatch() : from_(sim::WindowsTaken(0)) {}
  std::vector<sim::WindowRecord> Taken() const {
    bool complete = false;
    std::vector<sim::WindowRecord> windows = sim::WindowsSince(0, from_, &complete);
    EXPECT_TRUE(complete) << "more windows than the simulator keeps";
    return windows;
  }

 private:
  uint32_t from_;
};

// For the length of a test, a device that delivers its raw sensor data at
// a fixed exposure (no shading correction, every channel at its saturation
// time), the model it had afterwards: for tests that compare two reads of
// the device bit for bit, whose calibration references a real device
// captures with fresh noise every time.
class RawDevice {
 public:
  RawDevice() : kept_(sim::GetDeviceModel()) {
    sim::DeviceModel raw = kept_;
    raw.shading = 0;
    raw.exposureTime = 0;
    sim::SetDeviceModel(raw);
  }
  ~RawDevice() { sim::SetDeviceModel(kept_); }
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;

 private:
  sim::DeviceModel kept_;
};

inline bool IsImageRead(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x28 && cdb[2] == 0x00; }
inline bool IsHolderMove(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x2A && cdb[2] == 0x87; }
inline bool IsRelease(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x31 && cdb[1] == 2; }

class ScanFixture : public ScannerLibrary {
 protected:
  void SetUp() override {
    ScannerLibrary::SetUp();
    // The 35 mm strip holder with six frames (the simulator's default is the
    // APS adapter).
    sim::SetHolder(0, 2, 6);
  }
  void TearDown() override {
    ScannerLibrary::TearDown();
    RemoveScanFiles();
  }
  void RemoveScanFiles() {
    const std::string store = folder_.Home() + "\\Prefs\\Simulation";
    for (int f = 0; f <= 64; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "\\Simu%02d.raw", f);
      DeleteFileA((store + name).c_str());
    }
    RemoveDirectoryA(store.c_str());
    const std::string profiles = folder_.Home() + "\\Profile";
    DeleteFileA((profiles + "\\QNTV88_2N.icc").c_str());
    DeleteFileA((profiles + "\\QNTV88_2P.icc").c_str());
    RemoveDirectoryA(profiles.c_str());
  }
  // The scanner profiles the build made, into the data folder.
  void CopyProfiles() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    bin.resize(bin.find_last_of('\\'));
    const std::string profiles = folder_.Home() + "\\Profile";
    CreateDirectoryA(profiles.c_str(), nullptr);
    for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
      ASSERT_TRUE(CopyFileA((bin + "\\Profile\\" + name).c_str(), (profiles + "\\" + name).c_str(), FALSE)) << name;
  }
  std::string StoreFile(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "\\Simu%02d.raw", frame);
    return folder_.Home() + "\\Prefs\\Simulation" + name;
  }
  int32_t Run(ScanRecorder& program, int32_t code, void* params) {
    const TVXActionRecord action = program.Action(code, params);
    return lib_.action(0, &action);
  }
};

}  // namespace tvx::scanlib::testing
