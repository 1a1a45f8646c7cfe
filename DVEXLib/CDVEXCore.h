// The core wrapper: owns the algorithm core of one engine set-up, hands it
// the per-row coefficients and reports its defect ratio. The base wrapper
// has no algorithm of its own; the model subclass makes one.
#pragma once

#include <cstdint>

#include "CDVEXObject.h"
#include "CSDCCoreBase.h"
#include "DVEXBandGeometry.h"

class CDVEXCore : public CDVEXObject {
 public:
    // How the algorithm core works through an image.
    enum Mode : int32_t { kBands = 0, kRows = 1, kNeither = 2 };

    CDVEXCore() = default;
    ~CDVEXCore() override;

    virtual void SetCoefficients(float b, float a, float c, float d);
    // Takes the image's bits and formats from the block, makes the
    // algorithm core and initialises it. 0, or the code of the failure.
    virtual int32_t Init(const SDCCoreParams& block, const DVEXBandGeometry& geometry,
                         const DVEXCoreSettings& settings);
    virtual void DestroyAlgorithm();
    virtual float GetDefectRatio() const;

    CSDCCoreBase* Algorithm() const { return algorithm_; }
    Mode WorkMode() const { return mode_; }
    float DarkThreshold() const { return darkThreshold_; }
    float BrightThreshold() const { return brightThreshold_; }
    float RatioScale() const { return ratioScale_; }

 protected:
    // Makes and initialises the algorithm core into algorithm_. The base
    // wrapper has none to make: -7.
    virtual int32_t CreateAlgorithm(const SDCCoreParams& block);

    float brightThreshold_ = 0.0f;
    float darkThreshold_ = 0.0f;
    float ratioScale_ = 0.0f;
    int32_t inputFormat_ = 0;
    int32_t outputFormat_ = 0;
    int32_t initialised_ = 0;
    DVEXBandGeometry geometry_{};
    DVEXCoreSettings settings_{};
    Mode mode_ = kNeither;
    int32_t bits_ = 0;
    CSDCCoreBase* algorithm_ = nullptr;
};
