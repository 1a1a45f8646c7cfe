// The firmware check at the first information query of each scanner: when
// the device accepts a download and the image in the data folder is newer
// than what it runs, the image is sent in pieces and closed by a trailer.
#include "FirmwareCheck.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "HomePath.h"
#include "DeviceCodes.h"
#include "LibraryState.h"
#include "StateFile.h"
#include "Ticks.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

constexpr int kFirmwareInfoLength = 34;
constexpr unsigned long kHomePathLimit = 128;
constexpr DWORD kSettleMs = 3000;

// Owns a block of fixed global memory.
class GlobalBuffer {
 public:
  explicit GlobalBuffer(int bytes) : p_(static_cast<uint8_t*>(GlobalBlock(bytes))) {}
  ~GlobalBuffer() {
    if (p_) FreeGlobalBlock(p_);
  }
  GlobalBuffer(const GlobalBuffer&) = delete;
  GlobalBuffer& operator=(const GlobalBuffer&) = delete;
  uint8_t* get() const { return p_; }

 private:
  uint8_t* p_;
};

class ReadFileHandle {
 public:
  explicit ReadFileHandle(const char* path)
      : h_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ReadFileHandle() { Close(); }
  ReadFileHandle(const ReadFileHandle&) = delete;
  ReadFileHandle& operator=(const ReadFileHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  void Close() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

bool Fits(char* out, size_t size, const char* format, const char* a, const char* b = "") {
  const int n = std::snprintf(out, size, format, a, b);
  return n >= 0 && size_t(n) < size;
}

// Ends a check that reached the device: it gets a moment to settle.
void Settle(int index) {
  TestUnitReady(index);
  Sleep(SettleMs(kSettleMs));
}

}  // namespace

bool FirmwarePath(char* path, size_t size) {
  char home[kHomePathLimit + 1];
  ReadDataFolder(home, kHomePathLimit);
  char folder[MAX_PATH];
  // "" is a HomePath too long to read: there is no file to be had.
  if (!home[0] || !Fits(folder, sizeof folder, "%s\\%s", home, kFirmwareFolder) ||
      !Fits(path, size, "%s\\%s", folder, kFirmwareFile))
    return false;
  if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder, nullptr);
  return true;
}

namespace {

// The first model token of the image, or its end.
const uint8_t* FindModelToken(const uint8_t* image, uint32_t length) {
  return std::search(image, image + length, kFirmwareModelToken, kFirmwareModelToken + 5);
}

}  // namespace

bool CarriesModelToken(const uint8_t* image, uint32_t length) {
  return FindModelToken(image, length) != image + length;
}

int FileIsNewer(const uint8_t* image, uint32_t length, const uint8_t inquiry[96]) {
  const uint8_t* end = image + length;
  const uint8_t* token = FindModelToken(image, length);
  // The version bytes must lie inside the file.
  if (token == end || end - token < 12) return -1;
  const uint8_t file[3] = {token[8], token[10], token[11]};
  const uint8_t device[3] = {inquiry[32], inquiry[34], inquiry[35]};
  for (int i = 0; i < 3; ++i)
    if (file[i] != device[i]) return file[i] > device[i] ? 1 : 0;
  return 0;
}

int CheckFirmware(int index) {
  uint8_t info[kFirmwareInfoLength] = {};
  if (!Read10(index, kTypeFirmware, sizeof info, info)) return 0;
  if (info[0] == 0) {
    SetLastDeviceCode(kCodeNoDownload);
    return 0;
  }
  uint8_t inquiry[kInquiryLength] = {};
  // Without the device's revision there is nothing to compare with.
  if (!Inquiry(index, inquiry)) return 0;

  char path[MAX_PATH];
  ReadFileHandle file(FirmwarePath(path, sizeof path) ? path : "");
  if (!file.valid()) {
    SetLastDeviceCode(kCodeFirmwareFile);
    Settle(index);
    return 0;
  }
  GlobalBuffer buffer{int(kFirmwareMaxSize)};
  if (!buffer.get()) {
    SetLastDeviceCode(kCodeOutOfMemory2);
    return 0;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(kFirmwareMaxSize)) {
    SetLastDeviceCode(kCodeFirmwareFile);
    return 0;
  }
  const uint32_t length = uint32_t(size.QuadPart);
  DWORD got = 0;
  if (!ReadFile(file.get(), buffer.get(), length, &got, nullptr) || got != length) {
    SetLastDeviceCode(kCodeIoFailure);
    return 0;
  }
  file.Close();

  // Whatever the version setting asks, an empty file or one that is no image
  // of this scanner would leave the device unusable: it counts as missing.
  if (length == 0 || !CarriesModelToken(buffer.get(), length)) {
    SetLastDeviceCode(kCodeFirmwareFile);
    Settle(index);
    return 0;
  }
  if (GetProfileIntA("CALI_INFO", "CheckFirmVersion", 1) != 0 &&
      FileIsNewer(buffer.get(), length, inquiry) != 1) {
    Settle(index);
    return 0;
  }

  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += buffer.get()[i];
  for (uint32_t sent = 0; sent < length;) {
    const uint32_t piece = std::min<uint32_t>(kFirmwarePiece, length - sent);
    if (!Send10(index, kTypeFirmware, 0, int(piece), buffer.get() + sent)) return 0;
    sent += piece;
  }
  uint8_t trailer[kFirmwareTrailerSize];
  StoreLE32(trailer, sum);
  std::memcpy(trailer + 4, kFirmwareGuardWord, 7);
  if (!Send10(index, kTypeFirmware, 0, sizeof trailer, trailer)) return 0;
  Settle(index);
  return 1;
}

void RunFirmwareCheck(int32_t index) { CheckFirmware(index); }

}  // namespace tvx::base
