// Finding the scanner among the USB still-image devices, and one command on
// its device file: command block out, data in or out, status byte in.
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Transport.h"

namespace tvx::transport {
namespace {

// The last number tried, inclusive: the search probes 51 names, 0 to 50.
constexpr int kLastDeviceFile = 50;
// BeginsWith ignores case, so a registry value spelt with "UsbScan" matches this lower-case prefix
// too.
constexpr char kDeviceFilePrefix[] = "\\\\.\\usbscan";

// RAII owner of an open registry key.
class RegistryKey {
 public:
  RegistryKey(HKEY parent, const char* name) {
    // The handle is nulled on failure, so that the destructor closes only a key that was really
    // opened.
    if (RegOpenKeyExA(parent, name, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A string value of at most 256 bytes, zero-terminated; false when the value
// is missing, not a string or longer than the buffer.
bool ReadString(HKEY key, const char* name, char (&out)[kPathSize]) {
  DWORD type = 0;
  // One byte less than the buffer, so the zero written at out[size] always fits. A value longer
  // than these 255 bytes makes the query fail and is refused, not cut short.
  DWORD size = sizeof out - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  // The registry does not promise a terminating zero.
  out[size < sizeof out ? size : sizeof out - 1] = 0;
  return true;
}

bool BeginsWith(const char* text, const char* prefix) {
  return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// Gives the status byte for a transfer: 0 when complete, otherwise shortCode. With 96 bytes
// expected and 20 received, a read reports 157.
uint8_t ByteCount(DWORD expected, DWORD got, uint8_t shortCode) {
  return got < expected ? shortCode : 0;
}

}  // namespace

EnumerationBranch BranchForVersion(DWORD major, DWORD minor) {
  // The minor number alone lets 4.90 through; 4.10 and 4.0 meet neither condition and use the
  // registry.
  return major >= 5 || minor >= 90 ? EnumerationBranch::kDeviceFiles
                                   : EnumerationBranch::kImageClassRegistry;
}

EnumerationBranch BranchOfThisSystem() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return EnumerationBranch::kDeviceFiles;
  return BranchForVersion(version.dwMajorVersion, version.dwMinorVersion);
}

CUsbTransport::CUsbTransport() : CUsbTransport(BranchOfThisSystem()) {}

CUsbTransport::CUsbTransport(EnumerationBranch branch) : branch_(branch) { Enumerate(); }

// Rescans only while the list is empty. Once a device is listed, the list and its indexes stay as
// they are, because callers keep these indexes. The count is copied to deviceCount_, which
// Identify checks its index against.
uint16_t CUsbTransport::DeviceCount() {
  // No scanner found yet: look again, it may have been plugged in since.
  if (list_.count == 0) Enumerate();
  deviceCount_ = list_.count;
  return deviceCount_;
}

void CUsbTransport::Enumerate() {
  list_.count = 0;
  if (branch_ == EnumerationBranch::kDeviceFiles) EnumerateDeviceFiles();
  else EnumerateImageClassRegistry();
  deviceCount_ = list_.count;
}

bool CUsbTransport::Listed(const char* path) const {
  for (int i = 0; i < list_.count; ++i)
    if (_stricmp(list_.paths[i], path) == 0) return true;
  return false;
}

// Adds a device without checking for room: both enumeration loops stop at kMaxDevices before they
// call this. The model code is set on the strength of the ids alone; the INQUIRY check comes
// later, in Identify.
void CUsbTransport::Accept(const char* path) {
  const int i = list_.count++;
  std::snprintf(list_.paths[i], kPathSize, "%s", path);
  list_.modelCodes[i] = TVX_MODEL_CODE_PTZ8;
  list_.interfaceKinds[i] = TVX_INTERFACE_USB;
}

void CUsbTransport::EnumerateDeviceFiles() {
  std::memset(list_.paths, 0, sizeof list_.paths);
  for (int n = 0; n <= kLastDeviceFile && list_.count < kMaxDevices; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\UsbScan%d", n);
    if (Listed(path)) continue;
    usbscan::DeviceFile file(usbscan::OpenDevice(path, GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE));
    // A number without a device is skipped and does not end the search, since the numbers in use
    // may have gaps.
    if (!file.valid()) continue;
    uint8_t descriptor[usbscan::kDeviceDescriptorSize] = {};
    DWORD returned = 0;
    // Four bytes are enough: the vendor id is at offset 0 and the product id at offset 2, both
    // little-endian.
    const bool answered =
        usbscan::DeviceControl(file.get(), usbscan::kIoctlGetDeviceDescriptor, nullptr, 0,
                               descriptor, sizeof descriptor, &returned) &&
        returned >= 4;
    // The probe's handle is not kept. Command later opens the file without sharing, which a handle
    // left open here would block.
    file.Reset();
    if (answered && LoadLE16(descriptor) == kScannerVendorId &&
        LoadLE16(descriptor + 2) == kScannerProductId)
      Accept(path);
  }
}

void CUsbTransport::EnumerateImageClassRegistry() {
  RegistryKey base(HKEY_LOCAL_MACHINE, kImageClassKey);
  if (!base.get()) return;
  // The first index that yields no name ends the search; an entry with unfit values is only
  // skipped.
  for (DWORD i = 0; list_.count < kMaxDevices; ++i) {
    char name[64];
    if (RegEnumKeyA(base.get(), i, name, sizeof name) != ERROR_SUCCESS) break;
    RegistryKey entry(base.get(), name);
    if (!entry.get()) break;
    char matchingId[kPathSize];
    char fileName[kPathSize];
    if (!ReadString(entry.get(), "MatchingDeviceId", matchingId) ||
        !ReadString(entry.get(), "CreateFileName", fileName))
      continue;
    if (Listed(fileName)) continue;
    if (!BeginsWith(fileName, kDeviceFilePrefix) || !BeginsWith(matchingId, kHardwareId))
      continue;
    // The ids came from the registry, so no descriptor is read; the open only shows that a device
    // is behind the name. Without sharing, it also fails while another handle to the file is open.
    usbscan::DeviceFile file(usbscan::OpenDevice(fileName, GENERIC_READ | GENERIC_WRITE, 0));
    if (file.valid()) Accept(fileName);
  }
}

int32_t CUsbTransport::TargetId(uint16_t) { return 0; }

int32_t CUsbTransport::InterfaceKind(uint16_t device) {
  return device < list_.count ? list_.interfaceKinds[device] : 0;
}

// Returns 0 once the device has delivered a status byte, whatever its value, so callers must look
// at that byte as well. On -1 the byte tells the cause: 250 for a failed transfer, 163 for a short
// write, 157 for a short read or no status, 0 for a bad index or a file that does not open. The
// request's status and command block must not be null.
int32_t CUsbTransport::Command(uint16_t device, const TVXScsiRequest& request) {
  uint8_t& status = *request.status;
  status = 0;
  // INQUIRY always travels as a 10-byte block, whatever length it was given.
  DWORD blockLength = DWORD(request.commandLength);
  if (request.commandBlock[0] == kInquiry) blockLength = TVX_SCSI_COMMAND_LENGTH;

  if (device >= list_.count) return -1;
  // The last device's file stays open between commands, and a switch closes it first. If the new
  // open fails, openIndex stays kNoOpenIndex, so the next command tries again.
  if (device != list_.openIndex) {
    list_.open.Reset();
    list_.openIndex = kNoOpenIndex;
    // Opened without sharing: only one process talks to the scanner.
    list_.open.Reset(usbscan::OpenDevice(list_.paths[device], GENERIC_READ | GENERIC_WRITE, 0));
    if (list_.open.valid()) list_.openIndex = device;
  }
  if (!list_.open.valid()) return -1;
  HANDLE h = list_.open.get();

  // The block is copied so that a 6-byte block sent as 10 bytes never reads
  // past the caller's bytes.
  uint8_t block[16] = {};
  std::memcpy(block, request.commandBlock,
              size_t(request.commandLength) < sizeof block ? size_t(request.commandLength)
                                                           : sizeof block);
  DWORD done = 0;
  // The comma expression stores the status byte and then returns -1.
  if (!usbscan::WriteDevice(h, block, blockLength, &done)) return status = 250, -1;
  if (done < blockLength) return status = 163, -1;

  const DWORD length = DWORD(request.dataLength);
  if (request.direction == TVX_SCSI_DATA_IN && length) {
    if (!usbscan::ReadDevice(h, request.data, length, &done)) return status = 250, -1;
    // The assignment is intended: a full transfer stores 0 and goes on, a short one stores the
    // code and returns before the status phase.
    if ((status = ByteCount(length, done, 157))) return -1;
  } else if (request.direction == TVX_SCSI_DATA_OUT && length) {
    if (!usbscan::WriteDevice(h, request.data, length, &done)) return status = 250, -1;
    if ((status = ByteCount(length, done, 163))) return -1;
  }

  // Read into a local, so the caller's byte takes the device's value only after one byte has
  // really arrived.
  uint8_t deviceStatus = 0;
  if (!usbscan::ReadDevice(h, &deviceStatus, 1, &done)) return status = 250, -1;
  if (done == 0) return status = 157, -1;
  status = deviceStatus;
  return 0;
}

}  // namespace tvx::transport
