// The library's process-wide state: the open scanner objects, the flags of
// the library's start, and the push-button device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ScannerObject.h"

namespace tvx::base {

constexpr int kMaxScanners = 8;
constexpr uint16_t kNoButtonDevice = 0xFFFF;

struct LibraryState {
  std::unique_ptr<CBaseScanner> scanners[kMaxScanners];   // ScannerTable
  uint8_t firstInfoPending[kMaxScanners] = {};
  std::atomic<bool> imageReadRunning{false};  // read by state queries of other threads
  uint8_t isScanningProgram = 0;
  uint16_t buttonDevice = kNoButtonDevice;
};
LibraryState& Library();

// The table entry of an index (its low 16 bits); null beyond the table.
std::unique_ptr<CBaseScanner>* ScannerEntry(int32_t index);
CBaseScanner* ScannerAt(int32_t index);

// Push button: finds the first scanner of model 13 through the transport;
// reads and acknowledges a pending press.
bool SearchButtonDevice();
int ReadButton(int index, uint8_t report[2]);

// Checks the firmware of a scanner before its first information query.
void RunFirmwareCheck(int32_t index);

}  // namespace tvx::base
