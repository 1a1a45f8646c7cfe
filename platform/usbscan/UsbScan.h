// Our stand-in for the USB still-image class driver. The transport calls these
// functions exactly where it would call the operating system on a device file:
// open, the device-descriptor control request, write, read and close. Two back
// ends answer them: the real Win32 device files, and a built-in simulated
// scanner, chosen when the environment variable QS_SIMULATED_SCANNER is 1 at
// the time a device file is opened. Nothing above this interface knows which
// one answers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tvx::usbscan {

// The still-image driver's control code that returns the USB device
// descriptor's ids as 8 bytes (DeviceDescriptor).
constexpr DWORD kIoctlGetDeviceDescriptor = 0x80002018;

// The 8-byte answer of kIoctlGetDeviceDescriptor, little-endian words.
constexpr DWORD kDeviceDescriptorSize = 8;
struct DeviceDescriptor {
  uint16_t vendorId;
  uint16_t productId;
  uint16_t deviceRelease;
  uint16_t languageId;
};

// True when device files are answered by the simulated scanner.
bool SimulatedScannerSelected();

// CreateFileA on an existing device file with the given access and sharing;
// INVALID_HANDLE_VALUE and the thread's last error on failure.
HANDLE OpenDevice(const char* path, DWORD access, DWORD share);
BOOL DeviceControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                   DWORD outSize, DWORD* returned);
BOOL WriteDevice(HANDLE device, const void* data, DWORD size, DWORD* written);
BOOL ReadDevice(HANDLE device, void* data, DWORD size, DWORD* read);
BOOL CloseDevice(HANDLE device);

// Owns one handle from OpenDevice.
class DeviceFile {
 public:
  DeviceFile() = default;
  explicit DeviceFile(HANDLE h) : handle_(h) {}
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;
  DeviceFile(DeviceFile&& other) noexcept : handle_(other.Release()) {}
  DeviceFile& operator=(DeviceFile&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~DeviceFile() { Reset(); }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE Release() {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseDevice(handle_);
    handle_ = h;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace tvx::usbscan
