// Identification of the scanner by its INQUIRY answer.
#include <cstring>

#include "Transport.h"

namespace tvx::transport {
namespace {

constexpr int kInquiryLength = 36;

}  // namespace

int32_t CTransport::Identify(uint16_t device, TVXScannerInfo* info) {
  std::memset(info, 0, sizeof *info);
  if (device >= deviceCount_) return -1;

  const uint8_t block[6] = {kInquiry, 0, 0, 0, kInquiryLength, 0};
  uint8_t answer[kInquiryLength] = {};
  uint8_t status = 0;
  TVXScsiRequest request{};
  request.commandBlock = block;
  request.commandLength = sizeof block;
  request.data = answer;
  request.dataLength = kInquiryLength;
  request.direction = TVX_SCSI_DATA_IN;
  request.valid = 1;
  request.status = &status;
  if (Command(device, request) == -1) return -1;
  // Vendor and product text, case and spaces included: another model of the
  // same maker with the same USB ids is not this scanner.
  if (std::memcmp(answer + 8, kInquiryIdentity, 24) != 0) return -1;

  info->modelCode = TVX_MODEL_CODE_PTZ8;
  std::memcpy(info->displayName, kDisplayName, sizeof kDisplayName);
  std::memcpy(info->revision, answer + 32, 4);
  info->targetId = TargetId(device);
  info->interfaceKind = InterfaceKind(device);
  return 0;
}

}  // namespace tvx::transport
