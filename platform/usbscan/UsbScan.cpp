// The device-file calls, routed to the real still-image driver or to the
// simulated scanner. The choice is made when a file is opened; a handle then
// goes back to the back end that made it.
#include "UsbScan.h"

#include <cstring>

#include "SimDeviceFiles.h"

namespace tvx::usbscan {

bool SimulatedScannerSelected() {
  char value[8];
  DWORD n = GetEnvironmentVariableA("QS_SIMULATED_SCANNER", value, sizeof value);
  return n == 1 && value[0] == '1';
}

HANDLE OpenDevice(const char* path, DWORD access, DWORD share) {
  if (SimulatedScannerSelected()) return sim::Open(path, access, share);
  return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL DeviceControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                   DWORD outSize, DWORD* returned) {
  if (sim::IsSimulatedHandle(device)) return sim::Control(device, code, out, outSize, returned);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &got,
                            nullptr);
  if (returned) *returned = got;
  return ok;
}

BOOL WriteDevice(HANDLE device, const void* data, DWORD size, DWORD* written) {
  if (sim::IsSimulatedHandle(device)) return sim::Write(device, data, size, written);
  DWORD got = 0;
  BOOL ok = WriteFile(device, data, size, &got, nullptr);
  if (written) *written = got;
  return ok;
}

BOOL ReadDevice(HANDLE device, void* data, DWORD size, DWORD* read) {
  if (sim::IsSimulatedHandle(device)) return sim::Read(device, data, size, read);
  DWORD got = 0;
  BOOL ok = ReadFile(device, data, size, &got, nullptr);
  if (read) *read = got;
  return ok;
}

BOOL CloseDevice(HANDLE device) {
  if (sim::IsSimulatedHandle(device)) return sim::Close(device);
  return CloseHandle(device);
}

}  // namespace tvx::usbscan
