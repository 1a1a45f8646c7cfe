#include "EngineHolder.h"

namespace morv {

CMorvEngineHolder::~CMorvEngineHolder() {
  if (configured_) FreeMORVCore();
}

void ApplyEngineParameters(const EngineConfig& config) {
  if (config.pyxOn) {
    SetGrainResidue(config.residue);
    SetGrainControls(config.grainControl1, config.grainControl2);
  } else {
    SetGrainResidue(0);
    SetGrainControls(0, 0);
  }
  SetKAPAdjustment(config.kapOn ? config.kapAmount : 0.0f);
  SetULWPreview(config.zelPreview);
  SetULW_SB_Adjustment(config.zelOn ? config.sb : 0);
  SetULW_GT_Adjustment(config.zelOn ? config.gt : 0);
  SetULW_DH_Adjustment(config.zelOn ? config.dh : 0);
  SetGrayLevelAdjustment(config.gains);
}

int32_t CMorvEngineHolder::Configure(const MorvImageInfoRecord& info, const EngineConfig& config,
                                     bool statisticsPass) {
  config_ = config;
  // A statistics pass starts from a clean core: the engine's state is
  // process-wide, and values an earlier pass left in it (the shadow/highlight
  // table size and chroma gain of a processing pass, the measurements of a
  // loaded statistics image) would otherwise be stored with these statistics.
  if (statisticsPass) ClearNormalizeStatistics();
  InitMORVCore(config.coreMode, config.negativeFilm, 0);
  int32_t result = 0;
  if (statisticsPass) {
    // Kinds of the variants 0, 1, 3 and 2, checked in that order.
    static const int32_t kKinds[4] = {0, 1, 2, 3};
    int32_t kind = -1;
    for (int i = 0; i < 4 && kind < 0; ++i) {
      if (config.variantFlags[i]) kind = kKinds[i];
    }
    if (kind < 0) {
      result = -7;
    } else {
      InitMORVImageNormalize(&info, kind);
    }
  } else {
    InitMORVImageProcess(&info);
  }
  ApplyEngineParameters(config);
  configured_ = true;
  return result;
}

}  // namespace morv
