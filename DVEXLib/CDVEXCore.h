// The core wrapper: owns the algorithm core of one engine set-up, hands it
// the per-row coefficients and reports its defect ratio. The base wrapper
// has no algorithm of its own; the model subclass makes one.
#pragma once

#include <cstdint>

#include "CDVEXObject.h"
#include "CSDCCoreBase.h"
#include "DVEXBandGeometry.h"
#include "DVEXFrameInfo.h"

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
    // Closes a statistics pass: mean densities and the leakage coefficient.
    virtual void FinaliseFrame(DVEXFrameInfo& record) const;
    // One row step of a row-by-row core; planes are (width + 2 x margin)
    // floats. 1 when an output row was written.
    virtual int32_t ProcessRow(const float* const* input, float* const* output, int32_t planeWidth);
    // Leakage samples of one 8 x 8 block of a statistics band. tile: rows of
    // canonical 16-bit interleaved pixels, a context row and column first.
    virtual void BlockStatistics(const uint16_t* const* tile, int32_t firstRow, int32_t lastRow,
                                 int32_t firstColumn, int32_t lastColumn,
                                 DVEXFrameInfo& record) const;

    CSDCCoreBase* Algorithm() const { return algorithm_; }
    Mode WorkMode() const { return mode_; }
    float DarkThreshold() const { return darkThreshold_; }
    float BrightThreshold() const { return brightThreshold_; }
    float RatioScale() const { return ratioScale_; }

 protected:
    // Makes and initialises the algorithm core into algorithm_. The base
    // wrapper has none to make: -7.
    virtual int32_t CreateAlgorithm(const SDCCoreParams& block);
    // Slope limits of the block statistics: beyond [reject low, reject
    // high] a quadrant is dropped, beyond [trust low, trust high] it counts
    // at reduced weight.
    virtual void SlopeLimits(float& rejectLow, float& trustLow, float& trustHigh,
                             float& rejectHigh) const;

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
