// The scanner object of one opened device: the buffers the program allocates
// for it, its device model, its set-up state, and the operations behind the
// actions and queries. The image read answers "not available yet" until it
// lands.
#pragma once

#include <cstdint>
#include <memory>

#include "TVXBaseLib.h"
#include "TVXTypes.h"
#include "ScanModel.h"

namespace tvx::base {

// The state file's size: the exposure store and the film-changed byte.
constexpr uint32_t kStateFileSize = 226819;

// Result of an operation whose device work is not built yet.
constexpr int32_t kNotAvailableYet = TVX_ERR_UNKNOWN;

constexpr int kLineBuffers = 10;
constexpr int kFurtherBuffers = 43;
constexpr uint32_t kExposureStoreSize = 226818;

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

  // The first step of PrepareDevice's chain; shared with the image read.
  int32_t PrepareDevice();
  // The holder state of the device as a code: 4 strip in place, 1 and 2 the
  // device's other holder states, 0 none (and a failed read).
  int32_t HolderCode();

  bool hasModel() const { return model_ != nullptr; }
  uint8_t setupState() const { return setupState_; }
  bool filmChangedPending() const { return filmChanged_ != 0; }
  bool focusStripPending() const { return focusStripPending_ != 0; }
  const TVXMemoryRequest& lineBuffer(int i) const { return lineBuffers_[i]; }
  const TVXMemoryRequest& exposureStore() const { return exposureStore_; }

 private:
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
};

}  // namespace tvx::base
