// The simulated scanner's side of the device-file calls of UsbScan.h.
#pragma once

#include <windows.h>

namespace tvx::usbscan::sim {

// The simulated devices' USB ids.
constexpr uint16_t kScannerVendorId = 0x0E5A;
constexpr uint16_t kScannerProductId = 0x6813;
constexpr uint16_t kForeignVendorId = 0x0E5A;
constexpr uint16_t kForeignProductId = 0x0101;

bool IsSimulatedHandle(HANDLE h);
HANDLE Open(const char* path, DWORD access, DWORD share);
BOOL Control(HANDLE h, DWORD code, void* out, DWORD outSize, DWORD* returned);
BOOL Write(HANDLE h, const void* data, DWORD size, DWORD* written);
BOOL Read(HANDLE h, void* data, DWORD size, DWORD* read);
BOOL Close(HANDLE h);

}  // namespace tvx::usbscan::sim
