#include "ScannerObject.h"

#include "ModelOps.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

// Line and reference buffers of model 13's image read; the first further
// buffer has the size of the first.
constexpr uint32_t kModel13LineBuffers[6] = {42624, 31681, 85248, 43200, 43200, 43200};

}  // namespace

CFilmScanDevice::CFilmScanDevice(int32_t index, const TVXHostCallbacks& host)
    : host_(host), index_(uint16_t(index)) {
  TVXScannerInfo info;
  if (CommandScannerInfo(index, &info) != 0 || info.modelCode != TVX_MODEL_CODE_PTZ8) return;
  FillModelOps();
  if (AllocChannelBuffers(&host_) != 0) return;
  if (ApiScannerInfo(index, &info) != 0 || info.modelCode != TVX_MODEL_CODE_PTZ8) return;
  hasModel_ = true;
  for (int i = 0; i < 6; ++i) lineBuffers_[i].size = kModel13LineBuffers[i];
  furtherBuffers_[0].size = kModel13LineBuffers[0];
  exposureStore_.size = kExposureStoreSize;
}

CFilmScanDevice::~CFilmScanDevice() { FreeChannelBuffers(); }

template <typename Visit>
void CFilmScanDevice::ForEachBuffer(Visit visit) {
  for (TVXMemoryRequest& r : lineBuffers_) visit(r);
  for (TVXMemoryRequest& r : furtherBuffers_) visit(r);
  visit(exposureStore_);
}

int32_t CFilmScanDevice::AllocateBuffers() {
  bool failed = false;
  ForEachBuffer([&](TVXMemoryRequest& r) {
    if (failed || !r.size) return;
    if (!host_.allocate || host_.allocate(&r) != 0 || !r.block) {
      r.block = nullptr;
      failed = true;
    }
  });
  if (failed) FreeBuffers();
  return failed ? -1 : 0;
}

void CFilmScanDevice::FreeBuffers() {
  ForEachBuffer([&](TVXMemoryRequest& r) {
    if (r.block && host_.release) host_.release(&r);
    r.block = nullptr;
  });
}

// The state file, the open step, the state query and the device actions come
// with the device model.
int32_t CFilmScanDevice::LoadStateFile(const char*) { return -1; }
int32_t CFilmScanDevice::SaveStateFile(const char*) { return -1; }
int32_t CFilmScanDevice::LoadStateFileForModel() { return -1; }
int32_t CFilmScanDevice::SaveStateFileForModel() { return -1; }
int32_t CFilmScanDevice::Open() { return kNotAvailableYet; }
int32_t CFilmScanDevice::CheckReady() { return 1; }
int32_t CFilmScanDevice::GetAvailableFilmFormats() { return -1; }
int32_t CFilmScanDevice::GetImageAbility(int32_t, BaseImageAbility*) { return -1; }
int32_t CFilmScanDevice::GetState(TVXStateRecord*) { return kNotAvailableYet; }
int32_t CFilmScanDevice::GetExtInfo(ScannerExtInfo*) { return 0; }
int32_t CFilmScanDevice::Initialise() { return kNotAvailableYet; }
int32_t CFilmScanDevice::MoveToFrame(const TVXActionRecord*) { return kNotAvailableYet; }
int32_t CFilmScanDevice::LockOptics() { return 0; }
int32_t CFilmScanDevice::Eject() { return kNotAvailableYet; }
int32_t CFilmScanDevice::Release() { return kNotAvailableYet; }
int32_t CFilmScanDevice::ImageReadAction(const TVXActionRecord*) { return kNotAvailableYet; }
int32_t CFilmScanDevice::ReservedAction() { return 0; }

}  // namespace tvx::base
