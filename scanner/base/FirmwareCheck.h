// Firmware check and download.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::base {

constexpr char kFirmwareFolder[] = "Firmware";
constexpr char kFirmwareFile[] = "QS_Varo88_2.BIN";
constexpr uint32_t kFirmwareMaxSize = 524288;
constexpr uint32_t kFirmwarePiece = 32767;
// The image's model token; its revision bytes sit 8, 10 and 11 bytes after
// the token's first byte.
constexpr char kFirmwareModelToken[6] = "PTZ-8";
// The trailer after every image: the image's 32-bit byte sum, then the
// guard word the device expects.
constexpr char kFirmwareGuardWord[8] = "qsvaroe";
constexpr uint32_t kFirmwareTrailerSize = 11;

// "<data folder>\Firmware\QS_Varo88_2.BIN", the folder made when missing.
bool FirmwarePath(char* path, size_t size);
// True when the image holds the model token somewhere.
bool CarriesModelToken(const uint8_t* image, uint32_t length);
// 1 when the image's version is newer than the INQUIRY revision, 0 when not,
// -1 when the image carries no whole version.
int FileIsNewer(const uint8_t* image, uint32_t length, const uint8_t inquiry[96]);
// The whole check and download; 1 when an image was sent.
int CheckFirmware(int index);

}  // namespace tvx::base
