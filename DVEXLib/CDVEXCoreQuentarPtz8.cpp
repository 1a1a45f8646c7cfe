/*
 * Supplies the CSDCCoreAlg31 core that CDVEXCore::Init asks for, and lowers the upper slope
 * limits.
 */
#include "CDVEXCoreQuentarPtz8.h"

#include "CSDCCoreAlg31.h"

int32_t CDVEXCoreQuentarPtz8::CreateAlgorithm(const SDCCoreParams& block) {
    DestroyAlgorithm();
    algorithm_ = new CSDCCoreAlg31;
    if (!algorithm_) return DVEX_ERR_MEMORY;
    if (!algorithm_->Init(block)) {
        DestroyAlgorithm();
        return DVEX_ERR_MEMORY;
    }
    return 0;
}

void CDVEXCoreQuentarPtz8::SlopeLimits(float& rejectLow, float& trustLow, float& trustHigh,
                                       float& rejectHigh) const {
    rejectLow = -0.125f;
    // Equal to the reject limit, so no negative slope gets reduced weight.
    trustLow = -0.125f;
    trustHigh = 0.2f;
    rejectHigh = 0.3f;
}
