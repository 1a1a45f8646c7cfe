// The transport's device classes: CTransport, the model-independent part that
// identifies a scanner by its INQUIRY answer, and CUsbTransport, which finds
// the scanners among the USB still-image device files and carries commands
// to them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "TVXIFLib.h"
#include "TVXTypes.h"
#include "UsbScan.h"

namespace tvx::transport {

constexpr int kMaxDevices = 8;
constexpr int kPathSize = 256;
constexpr uint16_t kNoOpenIndex = 0xFFFF;

// The scanner's USB ids, and the hardware id of the image-class registry
// entries built from them.
constexpr uint16_t kScannerVendorId = 0x0E5A;
constexpr uint16_t kScannerProductId = 0x6813;
constexpr char kHardwareId[] = "USB\\VID_0E5A&PID_6813";

// The INQUIRY command's operation code, and its text (bytes 8 to 31) from
// the one scanner this suite drives.
constexpr uint8_t kInquiry = 0x12;
constexpr char kInquiryIdentity[] = "BRAVEL QUENTAR  PTZ-8   ";
constexpr char kDisplayName[] = "QS Varo88 2";

// Where the Windows 9x family lists its image-class devices.
constexpr char kImageClassKey[] = "System\\CurrentControlSet\\Services\\Class\\Image";

// How the devices are found: the NT family (Windows 2000 on) and Windows ME
// open "\\.\UsbScan0" to "\\.\UsbScan50"; Windows 95/98 and NT 4 read the
// image-class registry entries.
enum class EnumerationBranch { kDeviceFiles, kImageClassRegistry };
EnumerationBranch BranchForVersion(DWORD major, DWORD minor);
EnumerationBranch BranchOfThisSystem();

class CTransport {
 public:
  virtual ~CTransport() = default;
  virtual void Reserved1() {}
  virtual uint16_t DeviceCount() = 0;
  virtual int32_t Command(uint16_t device, const TVXScsiRequest& request) = 0;
  // Asks the device's INQUIRY and fills the record when it is the scanner;
  // 0, or -1 with model code 0 and empty texts.
  virtual int32_t Identify(uint16_t device, TVXScannerInfo* info);
  virtual int32_t TargetId(uint16_t device) = 0;
  virtual int32_t InterfaceKind(uint16_t device) = 0;

 protected:
  uint16_t deviceCount_ = 0;
};

struct DeviceList {
  int32_t modelCodes[kMaxDevices] = {};
  char paths[kMaxDevices][kPathSize] = {};
  int32_t interfaceKinds[kMaxDevices] = {};
  uint16_t count = 0;
  usbscan::DeviceFile open;  // kept open for commands
  uint16_t openIndex = kNoOpenIndex;
};

class CUsbTransport : public CTransport {
 public:
  // Enumerates the devices the way this system does.
  CUsbTransport();
  // Enumerates the devices through the given branch (and again through it
  // when the list is found empty).
  explicit CUsbTransport(EnumerationBranch branch);

  uint16_t DeviceCount() override;
  int32_t Command(uint16_t device, const TVXScsiRequest& request) override;
  int32_t TargetId(uint16_t device) override;
  int32_t InterfaceKind(uint16_t device) override;

  void Enumerate();
  const DeviceList& devices() const { return list_; }

 private:
  void EnumerateDeviceFiles();
  void EnumerateImageClassRegistry();
  bool Listed(const char* path) const;
  void Accept(const char* path);

  EnumerationBranch branch_;
  DeviceList list_;
};

}  // namespace tvx::transport
