// Core wrapper of this scanner family: its algorithm core is CSDCCoreAlg31.
#pragma once

#include "CDVEXCore.h"

class CDVEXCoreQuentarPtz8 : public CDVEXCore {
 protected:
    int32_t CreateAlgorithm(const SDCCoreParams& block) override;
    // Negative slopes count in full; steep ones are distrusted sooner.
    void SlopeLimits(float& rejectLow, float& trustLow, float& trustHigh,
                     float& rejectHigh) const override;
};
