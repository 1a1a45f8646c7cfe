// Engine of this scanner family: knows parameter 1005, carries the tuning
// of the defect detection, makes the family's core wrapper and always
// levels the infrared background.
#pragma once

#include "CDVEXThread.h"

class CDVEXThreadQuentarPtz8 : public CDVEXThread {
 public:
    int32_t SetIntParameter(int32_t id, int32_t value) override;
    int32_t GetIntParameter(int32_t id, int32_t* value) const override;
    CDVEXCore* CreateCore() override;
    int32_t PrepareNormalisation() override;
    void FillTuning(SDCCoreParams& block) override;

    float NormalisationLevel() const { return normalisationLevel_; }
    int32_t NormalisationWindow() const { return normalisationWindow_; }
};
