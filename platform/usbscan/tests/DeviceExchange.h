// Commands sent to a device file the way the transport sends them: the
// command block, the data phase, the status byte.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "UsbScan.h"

namespace tvx::usbscan {

struct Exchange {
  BOOL writeOk = FALSE, dataOk = TRUE, statusOk = FALSE;
  DWORD dataBytes = 0, statusBytes = 0;
  uint8_t status = 0xEE;
  std::vector<uint8_t> data;
};

// A data-in (or no-data) command: block, data in, status.
inline Exchange Send(HANDLE h, std::vector<uint8_t> block, DWORD dataIn) {
  Exchange e;
  block.resize(10);
  DWORD n = 0;
  e.writeOk = WriteDevice(h, block.data(), 10, &n);
  if (!e.writeOk) return e;
  e.data.assign(dataIn, 0xCC);
  if (dataIn) e.dataOk = ReadDevice(h, e.data.data(), dataIn, &e.dataBytes);
  if (!e.dataOk) return e;
  e.statusOk = ReadDevice(h, &e.status, 1, &e.statusBytes);
  return e;
}

// A data-out command: block, data, status.
inline uint8_t SendOut(HANDLE h, std::vector<uint8_t> block, const std::vector<uint8_t>& data) {
  block.resize(10);
  DWORD n = 0;
  if (!WriteDevice(h, block.data(), 10, &n)) return 0xEE;
  if (!data.empty() && !WriteDevice(h, data.data(), DWORD(data.size()), &n)) return 0xEE;
  uint8_t status = 0xEE;
  ReadDevice(h, &status, 1, &n);
  return status;
}

// READ(10) of image data (data type 0x00), `bytes` at most 24 bits.
inline Exchange ReadImage(HANDLE h, uint32_t bytes) {
  return Send(h, {0x28, 0, 0x00, 0, 0, 0, uint8_t(bytes >> 16), uint8_t(bytes >> 8), uint8_t(bytes)},
              bytes);
}

}  // namespace tvx::usbscan
