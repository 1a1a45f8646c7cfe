// The engine holder: turns a session's engine configuration into calls of
// the engine core's set-up functions.
#pragma once

#include <cstdint>

#include "MorvCore.h"

namespace morv {

struct EngineConfig {
  int32_t channelWord = 3;
  int32_t secondWord = 3;
  // Statistics variants 0, 1, 3 and 2, in this order; at most one is set.
  int32_t variantFlags[4] = {};
  int32_t pyxOn = 0;
  uint8_t residue = 0;
  int32_t kapOn = 0;
  float kapAmount = 0.0f;
  int32_t localColourOn = 0;
  int32_t zelOn = 0;
  uint8_t sb = 0;
  uint8_t gt = 0;
  uint8_t dh = 0;
  int32_t zelPreview = 0;
  int32_t coreMode = 0;
  int32_t negativeFilm = 0;
  float gains[3] = {1.0f, 1.0f, 1.0f};
  uint8_t grainControl1 = 0;
  uint8_t grainControl2 = 0;

  bool AnyVariant() const {
    return variantFlags[0] || variantFlags[1] || variantFlags[2] || variantFlags[3];
  }
};

class CMorvEngineHolder {
 public:
  CMorvEngineHolder() = default;
  CMorvEngineHolder(const CMorvEngineHolder&) = delete;
  CMorvEngineHolder& operator=(const CMorvEngineHolder&) = delete;
  virtual ~CMorvEngineHolder();
  // 0, or -7 when the statistics pass has no variant (the set-up still runs).
  virtual int32_t Configure(const MorvImageInfoRecord& info, const EngineConfig& config,
                            bool statisticsPass);
  virtual void Idle() {}

  bool configured() const { return configured_; }

 protected:
  bool configured_ = false;
  EngineConfig config_;
};

// One holder per session type; they differ only in that their destructor
// leaves the core alone.
class CMorvEngineHolder202 : public CMorvEngineHolder {
 public:
  ~CMorvEngineHolder202() override { configured_ = false; }
};
class CMorvEngineHolder203 : public CMorvEngineHolder {
 public:
  ~CMorvEngineHolder203() override { configured_ = false; }
};
class CMorvEngineHolder204 : public CMorvEngineHolder {
 public:
  ~CMorvEngineHolder204() override { configured_ = false; }
};

// Re-applies the session's switches to the core's parameter setters.
void ApplyEngineParameters(const EngineConfig& config);

}  // namespace morv
