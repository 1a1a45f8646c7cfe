#include "CDVEXCore.h"

#include <cstddef>

namespace {

// Full scale per bit depth for the statistics thresholds. 14-bit data has
// no entry and takes 1.0; with the engine's threshold scale of 0 every
// threshold is 0 whatever the depth.
struct FullScale {
    int32_t bits;
    float value;
};
constexpr FullScale kFullScale[] = {{8, 255.0f}, {10, 1023.0f}, {12, 4095.0f}, {16, 65535.0f}};

float FullScaleOf(int32_t bits) {
    for (const FullScale& entry : kFullScale)
        if (entry.bits == bits) return entry.value;
    return 1.0f;
}

}  // namespace

CDVEXCore::~CDVEXCore() {
    initialised_ = 0;
    DestroyAlgorithm();
}

void CDVEXCore::SetCoefficients(float b, float a, float c, float d) {
    if (algorithm_) algorithm_->SetCoefficients(b, a, c, d);
}

int32_t CDVEXCore::Init(const SDCCoreParams& block, const DVEXBandGeometry& geometry,
                        const DVEXCoreSettings& settings) {
    bits_ = block.bits;
    const float fullScale = FullScaleOf(bits_);
    brightThreshold_ = settings.brightFraction * fullScale * settings.thresholdScale;
    darkThreshold_ = settings.darkFraction * fullScale * settings.thresholdScale;
    ratioScale_ = settings.ratioScale;
    geometry_ = geometry;
    settings_ = settings;
    inputFormat_ = block.inputFormat;
    outputFormat_ = block.outputFormat;

    const int32_t code = CreateAlgorithm(block);
    if (code != 0) return code;
    if (algorithm_->CorrectsInBands())
        mode_ = kBands;
    else if (algorithm_->WorksRowByRow())
        mode_ = kRows;
    else
        mode_ = kNeither;
    initialised_ = 1;
    return 0;
}

void CDVEXCore::DestroyAlgorithm() {
    if (!algorithm_) return;
    algorithm_->Release();
    delete algorithm_;
    algorithm_ = nullptr;
}

float CDVEXCore::GetDefectRatio() const { return algorithm_ ? algorithm_->DefectRatio() : 0.0f; }

int32_t CDVEXCore::CreateAlgorithm(const SDCCoreParams& /*block*/) { return DVEX_ERR_ROW_MISSING; }
