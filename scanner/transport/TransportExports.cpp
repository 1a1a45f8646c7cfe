// The transport's five exports and its scanner table: the identified
// scanners among the devices, at most 8, each with its information record.
#include <cstring>
#include <memory>
#include <new>

#include "TVXIFLib.h"
#include "Transport.h"

namespace {

using tvx::transport::CTransport;
using tvx::transport::CUsbTransport;
using tvx::transport::kMaxDevices;

struct ScannerSlot {
  CTransport* transport;
  uint16_t device;  // index in the transport's device list
};

std::unique_ptr<CUsbTransport> g_transport;
uint16_t g_scannerCount = 0;
ScannerSlot g_slots[kMaxDevices] = {};
TVXScannerInfo g_infos[kMaxDevices] = {};

// Requests are checked before anything of them is touched: a block longer
// than any SCSI block, a data phase without a buffer or a missing status
// byte would otherwise be read or written through.
bool SoundRequest(const TVXScsiRequest* r) {
  if (!r || !r->valid || !r->status || !r->commandBlock) return false;
  if (r->commandLength <= 0 || r->commandLength > 16) return false;
  const bool dataPhase = r->direction == TVX_SCSI_DATA_IN || r->direction == TVX_SCSI_DATA_OUT;
  if (dataPhase && (r->dataLength < 0 || (r->dataLength > 0 && !r->data))) return false;
  return true;
}

}  // namespace

extern "C" {

int32_t TVX_CDECL TVXScsiLibInit(void) {
  g_scannerCount = 0;
  g_transport.reset();
  g_transport.reset(new (std::nothrow) CUsbTransport());
  return g_transport ? 0 : -1;
}

void TVX_CDECL TVXScsiLibEnd(void) {
  g_transport.reset();
  g_scannerCount = 0;
}

int32_t TVX_CDECL TVXScsiExecCommand(int32_t index, const TVXScsiRequest* request) {
  const uint16_t slot = uint16_t(index);
  if (!SoundRequest(request) || slot >= g_scannerCount) return -1;
  return g_slots[slot].transport->Command(g_slots[slot].device, *request) == -1 ? -1 : 0;
}

int32_t TVX_CDECL TVXScsiGetTotalScanner(void) {
  g_scannerCount = 0;
  // Not started, or ended: no devices rather than a dead object.
  if (!g_transport) return 0;
  const uint16_t devices = g_transport->DeviceCount();
  for (uint16_t d = 0; d < devices && g_scannerCount < kMaxDevices; ++d) {
    if (g_transport->Identify(d, &g_infos[g_scannerCount]) == 0) {
      g_slots[g_scannerCount] = ScannerSlot{g_transport.get(), d};
      ++g_scannerCount;
    }
  }
  return g_scannerCount;
}

int32_t TVX_CDECL TVXScsiGetScannerInfo(int32_t index, TVXScannerInfo* info) {
  if (!info) return -1;
  if (index >= 0 && index < g_scannerCount) {
    std::memcpy(info, &g_infos[index], sizeof *info);
    return 0;
  }
  std::memset(info, 0, sizeof *info);
  return -1;
}

}  // extern "C"
