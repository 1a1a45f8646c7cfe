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
