// The scanner object of one opened device: the buffers the program allocates
// for it, its device model, its set-up state, and the operations behind the
// actions and queries. The image read itself is ImageRead; the state that
// lasts between reads stays here.
#pragma once

#include <cstdint>
#include <memory>

#include "TVXBaseLib.h"
#include "TVXTypes.h"
#include "ScanModel.h"

namespace tvx::base {

// The state file as its readers before the check knew it: the exposure
// store and the film-changed byte (a check follows them, StateFileCheck.h).
constexpr uint32_t kStateFileSize = 226819;

constexpr int kLineBuffers = 10;
constexpr int kFurtherBuffers = 43;
constexpr uint32_t kExposureStoreSize = 226818;

// The holder state byte of the device status as a holder code: 1 (film
// cartridge) gives 4, 2 (6-frame strip) 1, 3 (4-frame strip) 2, anything
// else 0.
int32_t HolderCodeFromState(uint8_t holderState);

class CBaseScanner {
 public:
  virtual ~CBaseScanner() = default;
  virtual int32_t AllocateBuffers() = 0;
  virtual void FreeBuffers() = 0;
  virtual int32_t LoadStateFile(const char* name) = 0;
  virtual int32_t SaveStateFile(const char* name) = 0;
  virtual int32_t LoadStateFileForModel() = 0;
  virtual int32_t SaveStateFileForModel() = 0;
  virtual int32_t Open() = 0;
  virtual int32_t CheckReady() = 0;
  virtual int32_t GetAvailableFilmFormats() = 0;
  virtual int32_t GetImageAbility(int32_t formatBit, BaseImageAbility* ability) = 0;
  virtual int32_t GetState(TVXStateRecord* state) = 0;
  virtual int32_t GetExtInfo(ScannerExtInfo* ext) = 0;
  virtual int32_t Initialise() = 0;
  virtual int32_t MoveToFrame(const TVXActionRecord* action) = 0;
  virtual int32_t LockOptics() = 0;
  virtual int32_t Eject() = 0;
  virtual int32_t Release() = 0;
  virtual int32_t ImageReadAction(const TVXActionRecord* action) = 0;
  virtual int32_t ReservedAction() = 0;
};

class CFilmScanDevice : public CBaseScanner {
 public:
  CFilmScanDevice(int32_t index, const TVXHostCallbacks& host);
  ~CFilmScanDevice() override;

  int32_t AllocateBuffers() override;
  void FreeBuffers() override;
  int32_t LoadStateFile(const char* name) override;
  int32_t SaveStateFile(const char* name) override;
  int32_t LoadStateFileForModel() override;
  int32_t SaveStateFileForModel() override;
  int32_t Open() override;
  int32_t CheckReady() override;
  int32_t GetAvailableFilmFormats() override;
  int32_t GetImageAbility(int32_t formatBit, BaseImageAbility* ability) override;
  int32_t GetState(TVXStateRecord* state) override;
  int32_t GetExtInfo(ScannerExtInfo* ext) override;
  int32_t Initialise() override;
  int32_t MoveToFrame(const TVXActionRecord* action) override;
  int32_t LockOptics() override;
  int32_t Eject() override;
  int32_t Release() override;
  int32_t ImageReadAction(const TVXActionRecord* action) override;
  int32_t ReservedAction() override;

  // Brings the device to set-up state 2 (calibrating when it needs it) and
  // keeps its exposure data; shared by the open step, Initialise and the
  // image read's positioning.
  int32_t PrepareDevice();
  // The saturation times and the maximum exposure time of the device into
  // the exposure store, then the "SatTime" diagnostic.
  int32_t KeepExposureData();
  // Whether record 0 of the exposure store holds saturation times.
  bool StoreHasSaturationTimes() const;
  // The holder state of the device as a holder code (HolderCodeFromState);
  // 0 when the status cannot be read.
  int32_t HolderCode();

  bool hasModel() const { return model_ != nullptr; }
  uint8_t setupState() const { return setupState_; }
  bool filmChangedPending() const { return filmChanged_ != 0; }
  bool focusStripPending() const { return focusStripPending_ != 0; }
  bool focusWindowPending() const { return focusWindowPending_ != 0; }
  int32_t scanDirection() const { return scanDirection_; }
  bool normalOrder() const { return normalOrder_ != 0; }
  const TVXMemoryRequest& lineBuffer(int i) const { return lineBuffers_[i]; }
  const TVXMemoryRequest& exposureStore() const { return exposureStore_; }

 private:
  friend class ImageRead;

  template <typename Visit>
  void ForEachBuffer(Visit visit);

  TVXHostCallbacks host_;
  uint16_t index_;
  TVXMemoryRequest lineBuffers_[kLineBuffers] = {};
  TVXMemoryRequest furtherBuffers_[kFurtherBuffers] = {};
  TVXMemoryRequest exposureStore_ = {};
  uint8_t filmChanged_ = 0;
  std::unique_ptr<CScanModel> model_;
  int32_t scanDirection_ = 0;
  uint8_t normalOrder_ = 0;
  uint8_t setupState_ = 0;
  uint8_t focusStripPending_ = 0;
  uint8_t focusWindowPending_ = 0;
  // Digital gains of the image read: reset by each read's preparation and
  // kept across the strip reads of a focus run.
  double readGains_[4] = {1.0, 1.0, 1.0, 1.0};
};

}  // namespace tvx::base
