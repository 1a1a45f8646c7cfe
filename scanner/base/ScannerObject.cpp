/*
 * Represents one scanner from creation to release and carries out the host's requests on it.
 * Construction picks the model and notes buffer sizes, AllocateBuffers gets the memory from the
 * host, the state file fills the exposure store, and Open brings the device to its prepared state;
 * reads and holder moves follow. The set-up state steers which preparation is still due and how
 * device failures are reported. The exposure store and the film-changed flag are what the state
 * file carries from one run to the next.
 */
#include "ScannerObject.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "DeviceSetup.h"
#include "ExposureControl.h"
#include "ImageRead.h"
#include "ModelOps.h"
#include "ReplaceFile.h"
#include "StateFile.h"
#include "StateFileCheck.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

// Given to MoveHolder in place of a frame number, so no frame may use it.
constexpr uint8_t kEjectTarget = 255;
constexpr uint8_t kNoHolderByte = 0xFF;

// Device status byte 3 bits 0-1 to the state record's holder kind.
int32_t HolderKind(uint8_t typeBits) {
  // Only the two low bits count; both 0 and 3 give 6.
  switch (typeBits & 3) {
    case 1: return 10;
    case 2: return 5;
    default: return 6;
  }
}

// Owns a file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool Close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(h_) != 0;
    // Marks the handle as closed, so the destructor does not close it again after an explicit
    // Close.
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

}  // namespace

CFilmScanDevice::CFilmScanDevice(int32_t index, const TVXHostCallbacks& host)
    : host_(host), index_(uint16_t(index)) {
  TVXScannerInfo info;
  // Each early return leaves model_ empty, and that is the sole sign of a failed construction:
  // Open and the actions that need a model test for it.
  if (CommandScannerInfo(index, &info) != 0 || info.modelCode != TVX_MODEL_CODE_PTZ8) return;
  FillModelOps();
  if (AllocChannelBuffers(&host_) != 0) return;
  if (ApiScannerInfo(index, &info) != 0 || info.modelCode != TVX_MODEL_CODE_PTZ8) return;
  model_.reset(new (std::nothrow) CScanModel13);
  if (!model_) return;
  uint32_t sizes[6];
  uint32_t further = 0;
  model_->BufferSizes(sizes, &further);
  // Only sizes are noted here; the blocks stay unallocated until AllocateBuffers.
  for (int i = 0; i < 6; ++i) lineBuffers_[i].size = sizes[i];
  furtherBuffers_[0].size = further;
  exposureStore_.size = kExposureStoreSize;
}

CFilmScanDevice::~CFilmScanDevice() { FreeChannelBuffers(); }

// One walk serves both allocation and release, so a buffer added here is covered by both.
template <typename Visit>
void CFilmScanDevice::ForEachBuffer(Visit visit) {
  for (TVXMemoryRequest& r : lineBuffers_) visit(r);
  for (TVXMemoryRequest& r : furtherBuffers_) visit(r);
  visit(exposureStore_);
}

// All or nothing: after the first failure the remaining requests are skipped and the blocks
// already obtained go back to the host. It does not look for blocks already held, so FreeBuffers
// must come between two calls.
int32_t CFilmScanDevice::AllocateBuffers() {
  bool failed = false;
  ForEachBuffer([&](TVXMemoryRequest& r) {
    if (failed || !r.size) return;
    if (!host_.allocate || host_.allocate(&r) != 0 || !r.block) {
      // Emptied so that FreeBuffers does not hand back a block the host never gave.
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
    // Makes a second call harmless, since requests without a block are passed over.
    r.block = nullptr;
  });
}

// ---------------------------------------------------------------------------
// State file
// ---------------------------------------------------------------------------

int32_t CFilmScanDevice::LoadStateFile(const char* name) {
  auto* store = static_cast<uint8_t*>(exposureStore_.block);
  // Cleared before the file is tried, so a failed load leaves zeros. Open recognises these as
  // missing saturation times and fetches the device's own.
  if (store) std::memset(store, 0, exposureStore_.size);
  char path[kStatePathSize];
  if (!store || !StateFilePath(name, path, sizeof path)) return -1;
  // Opened without sharing, so no other program can write the file while it is read.
  FileHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return -1;
  // The whole state or nothing: a file cut short (a save that failed half
  // way in an older build) would mix its bytes with the defaults, and one
  // whose check fails (random bytes of the right length) would give wrong
  // exposures. Either counts as no file.
  std::vector<uint8_t> bytes(kCheckedStateBytes);
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr) ||
      !StateFileAcceptable(bytes.data(), got))
    return -1;
  std::memcpy(store, bytes.data(), kExposureStoreSize);
  // The byte just behind the store holds the film-changed flag; EncodeStateFile is given the same
  // two parts when saving.
  filmChanged_ = bytes[kExposureStoreSize];
  return 0;
}

int32_t CFilmScanDevice::SaveStateFile(const char* name) {
  const auto* store = static_cast<const uint8_t*>(exposureStore_.block);
  char folder[kStatePathSize];
  char path[kStatePathSize];
  if (!store || !PrefsFolder(folder, sizeof folder, name) ||
      !StateFilePath(name, path, sizeof path))
    return -1;
  // CreateDirectoryA makes the last folder alone, so its parent must already exist.
  if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(folder, nullptr))
    return -1;
  // Written under another name and put in place only when whole, so that a
  // failed save keeps the last good state.
  const std::vector<uint8_t> bytes = EncodeStateFile(store, filmChanged_);
  return tvx::WriteFileReplacing(path, bytes.data(), bytes.size()) ? 0 : -1;
}

int32_t CFilmScanDevice::LoadStateFileForModel() {
  if (!model_) return -1;
  // Ample for the model's name, which takes 12 bytes with its zero.
  char name[32];
  model_->ModelName(name);
  return LoadStateFile(name);
}

int32_t CFilmScanDevice::SaveStateFileForModel() {
  if (!model_) return -1;
  char name[32];
  model_->ModelName(name);
  return SaveStateFile(name);
}

// ---------------------------------------------------------------------------
// Open and set-up
// ---------------------------------------------------------------------------

int32_t CFilmScanDevice::Open() {
  // An object without a device model (another model, or a construction step
  // that failed) cannot drive the device.
  if (!model_) return TVX_ERR_NO_SCANNER;
  ResetDeviceState();
  scanDirection_ = 0;
  normalOrder_ = 0;
  if (!ReadExposureData(index_)) return MapLastDeviceCode(setupState_);
  // The call writes the device's answer into setupState_, and the branches below depend on it.
  if (!CallCalibrationState(index_, 2, &setupState_)) return MapLastDeviceCode(setupState_);
  DeviceDescription scratch;
  if (!BuildDeviceDescription(index_, &scratch)) return TVX_ERR_UNKNOWN;
  // State 0 is treated as a first set-up: the exposure data is read afresh and the calibration
  // state asked for again with type 1, which may change the state once more.
  if (setupState_ == 0) {
    setupState_ = 1;
    if (!ReadExposureData(index_)) {
      setupState_ = 0;
      return MapLastDeviceCode(setupState_);
    }
    if (!CallCalibrationState(index_, 1, &setupState_)) return MapLastDeviceCode(setupState_);
  }
  if (setupState_ == 1) {
    const int32_t result = PrepareDevice();
    if (result != 0) {
      // Dropped to 0 so that a failed preparation is not left looking like one under way.
      setupState_ = 0;
      return result;
    }
  } else if (!StoreHasSaturationTimes()) {
    // A device set up by an earlier run, and a state file that was missing
    // or refused (damaged): the store holds no saturation times, and every
    // read would be exposed without them (a colour cast). The device's own
    // times are kept now, as its first set-up keeps them.
    if (const int32_t result = KeepExposureData()) return result;
  }
  focusStripPending_ = 1;
  return 0;
}

bool CFilmScanDevice::StoreHasSaturationTimes() const {
  SaturationTimes times;
  if (!exposureStore_.block ||
      !LoadSaturationTimes(static_cast<const uint8_t*>(exposureStore_.block), exposureStore_.size, &times))
    return true;  // nothing to keep them in
  // One time other than zero is enough to count the store as filled.
  for (uint16_t t : times.record0)
    if (t != 0) return true;
  return false;
}

// Does what the set-up state still calls for: 1 means check and calibrate, 3 or 4 calibrate alone,
// and other values neither. Each successful path ends in state 2 with the exposure data kept, so
// the store matches the device.
int32_t CFilmScanDevice::PrepareDevice() {
  if (setupState_ == 1) {
    if (!CheckUnitAndCalibrate(index_)) return MapLastDeviceCode(setupState_);
    // A full set-up counts as a film change, which GetState reports later when asked.
    filmChanged_ = 1;
  } else if (setupState_ == 3 || setupState_ == 4) {
    if (!CallCalibrate(index_)) return MapLastDeviceCode(setupState_);
  }
  setupState_ = 2;
  return KeepExposureData();
}

int32_t CFilmScanDevice::KeepExposureData() {
  if (!ReadExposureData(index_)) return MapLastDeviceCode(setupState_);
  auto* store = static_cast<uint8_t*>(exposureStore_.block);
  // Having no store is not an error; the device itself is prepared all the same.
  if (!store) return 0;
  // The decoded block keeps its first 32 bytes, which hold the times.
  uint8_t block[kExposureBlockLength] = {};
  std::memcpy(block, DeviceSetup().exposure.raw, kExposureBlockKept);
  // Qualified because the member function of the same name hides the free one.
  tvx::base::KeepExposureData(block, sizeof block, store, exposureStore_.size);
  SaturationTimes times;
  if (DiagnosticSwitch("SatTime") && LoadSaturationTimes(store, exposureStore_.size, &times))
    WriteDiagnosticText("SatTime.txt", SatTimeText(times), false);
  return 0;
}

int32_t CFilmScanDevice::CheckReady() { return 1; }

int32_t CFilmScanDevice::GetAvailableFilmFormats() {
  return model_ ? model_->AvailableFilmFormats() : -1;
}

int32_t CFilmScanDevice::GetImageAbility(int32_t formatBit, BaseImageAbility* ability) {
  if (!model_) return -1;
  return model_->ImageAbility(formatBit, ability);
}

int32_t CFilmScanDevice::GetExtInfo(ScannerExtInfo* ext) {
  if (!model_) return 0;
  model_->FillExtInfo(static_cast<const uint8_t*>(exposureStore_.block), ext);
  // Success is 1 and a missing model 0, unlike the neighbouring queries, which return 0 and -1.
  return 1;
}

// GetState repeats this mapping in its own switch, so a change has to be made in both.
int32_t HolderCodeFromState(uint8_t holderState) {
  switch (holderState) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}

int32_t CFilmScanDevice::HolderCode() {
  DeviceStatus status;
  // A failed read gives the same 0 as an unknown holder; callers cannot tell them apart.
  if (!ReadDeviceStatus(index_, &status)) return 0;
  return HolderCodeFromState(status.holderState());
}

// ---------------------------------------------------------------------------
// State query and actions
// ---------------------------------------------------------------------------

int32_t CFilmScanDevice::GetState(TVXStateRecord* state) {
  // The field is both input and output: the caller's selector must be saved before the holder code
  // overwrites it.
  const int32_t selector = state->holderState;
  DeviceStatus status;
  int32_t remembered = 0;
  const bool read = ReadDeviceStatus(index_, &status) != 0;
  if (!read) {
    // The status bytes are consulted even after a failed read, as they can still tell that the
    // holder is missing.
    if (status.holderState() == kNoHolderByte) return TVX_ERR_NO_HOLDER;
    remembered = MapLastDeviceCode(setupState_);
  }
  // Needed set-up outranks whatever the read returned, so it is tested first, and the record gets
  // fixed values.
  if (status.bytes[4] == 1) {
    state->deviceState = 0;
    state->holderKind = 0;
    state->holderState = 0;
    state->frameCount = 6;
    return TVX_SETUP_NEEDED;
  }
  if (read) {
    state->deviceState = 0;
  } else if (remembered == TVX_BUSY) {
    state->deviceState = 8;
  } else if (remembered == TVX_SETTING_UP) {
    // Becoming ready: a state, not a failure; the holder is still described.
    state->deviceState = 1;
  } else if (remembered == TVX_FILM_CHANGED) {
    state->deviceState = 0;
    // Remembered rather than returned at once, so the holder is still described and the change is
    // reported below.
    filmChanged_ = 1;
  } else {
    return remembered;
  }
  int32_t holder = 0;
  switch (status.holderState()) {
    case 1: holder = 4; break;
    case 2: holder = 1; break;
    case 3: holder = 2; break;
    default: holder = 0; break;
  }
  state->holderState = holder;
  state->holderKind = holder == 4 ? HolderKind(status.bytes[3]) : 0;
  // Holder code 4 takes its count from the device, code 2 has 4 frames, and the rest report 6.
  state->frameCount = int16_t(holder == 4 ? status.frameCount() : holder == 2 ? 4 : 6);
  // Reported once, and only to a caller that asks with this selector; for others the flag stays
  // set.
  if (filmChanged_ && selector == TVX_STATE_SELECTOR_REPORT_CHANGE) {
    filmChanged_ = 0;
    return TVX_FILM_CHANGED;
  }
  return 0;
}

int32_t CFilmScanDevice::Initialise() {
  if (!model_) return TVX_ERR_NO_SCANNER;
  if (setupState_ != 1) {
    // State 1 makes PrepareDevice run the full check and calibration, unless the query that
    // follows changes it.
    setupState_ = 1;
    CallCalibrationState(index_, 1, &setupState_);
  }
  DeviceStatus status;
  if (!ReadDeviceStatus(index_, &status))
    return status.holderState() == kNoHolderByte ? MapLastDeviceCode(setupState_)
                                                 : TVX_ERR_REMOVE_HOLDER;
  return PrepareDevice();
}

int32_t CFilmScanDevice::Release() {
  if (!focusStripPending_) {
    // Set before the reservation is ended, so that a second Release does not end it again, even if
    // this attempt fails.
    focusStripPending_ = 1;
    if (!EndReservation(index_)) return MapLastDeviceCode(setupState_);
  }
  scanDirection_ = 0;
  if (!WaitAndPosition(index_)) {
    const int32_t result = MapLastDeviceCode(setupState_);
    // A busy device does not make the release fail; other errors do.
    if (result != TVX_BUSY) return result;
  }
  normalOrder_ = 0;
  return 0;
}

int32_t CFilmScanDevice::Eject() {
  if (!MoveHolder(index_, kEjectTarget)) return MapLastDeviceCode(setupState_);
  return 0;
}

int32_t CFilmScanDevice::MoveToFrame(const TVXActionRecord* action) {
  if (!model_) return TVX_ERR_NO_SCANNER;
  if (!action->params) return TVX_ERR_PARAMETER;
  const uint16_t frame = *static_cast<const uint16_t*>(action->params);
  const uint16_t target = model_->FrameTarget(frame, HolderCode());
  // The target is cut to one byte, so frames must stay below 255, the eject target.
  if (!MoveHolder(index_, uint8_t(target))) return MapLastDeviceCode(setupState_);
  return 0;
}

int32_t CFilmScanDevice::LockOptics() { return 0; }
int32_t CFilmScanDevice::ImageReadAction(const TVXActionRecord* action) {
  if (!model_) return TVX_ERR_NO_SCANNER;
  if (!action || !action->params) return TVX_ERR_PARAMETER;
  // Lives for this one call and works on this object and the caller's action record by reference.
  ImageRead read(*this, *action);
  return read.Run();
}
int32_t CFilmScanDevice::ReservedAction() { return 0; }

}  // namespace tvx::base
