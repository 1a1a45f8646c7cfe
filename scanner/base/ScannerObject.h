// The scanner object of one opened device: the buffers the program allocates
// for it, and the operations behind the actions and queries. The operations
// that need the device model (open, state, actions, image read) answer "not
// available yet" until the model lands.
#pragma once

#include <cstdint>

#include "TVXBaseLib.h"
#include "TVXTypes.h"

namespace tvx::base {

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

  bool hasModel() const { return hasModel_; }
  uint8_t setupState() const { return setupState_; }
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
  bool hasModel_ = false;
  uint8_t setupState_ = 0;
};

}  // namespace tvx::base
