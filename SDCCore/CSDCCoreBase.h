// Base of the algorithm core: owns the density scale in which the defect
// detection works (a forward table from linear sample to density and a
// two-level inverse), keeps the core parameter block of the current image
// and reports the defect ratio. The per-row work lives in CSDCCoreAlg31.
#pragma once

#include <cstdint>

#include "CDVEXObject.h"
#include "SDCCoreParams.h"

class CSDCCoreBase : public CDVEXObject {
 public:
    CSDCCoreBase() = default;
    ~CSDCCoreBase() override;

    // Copies the block, derives the maximum value and builds the tables.
    // Returns 1, or 0 when memory fails.
    virtual int32_t Init(const SDCCoreParams& block);
    // Frees what Init made; called before deletion.
    virtual void Release();
    // Hands over the per-run coefficients; b is not used.
    virtual void SetCoefficients(float b, float a, float c, float d);

    virtual int32_t CorrectsInBands() const { return 1; }
    virtual int32_t WorksRowByRow() const { return 0; }
    virtual int32_t ColumnMargin() const { return 0; }
    virtual int32_t RowsPerStep() const { return 1; }
    virtual int32_t RowsReleasedPerStep() const { return 1; }
    virtual int32_t WantsConverterStatistics() const { return 1; }

    // One row step: input planes (null when the image has no more rows)
    // and output planes, each (width + 2 x margin) floats. 1 when an output
    // row was written. The base core has no row work.
    virtual int32_t RowOp(const float* const* /*input*/, float* const* /*output*/) { return 0; }
    // Correction in bands; no core of this library works that way.
    virtual int32_t BandOp() { return 0; }
    // Pixels the fill stage rebuilt since Init.
    uint64_t FilledPixels() const { return filledPixels_; }
    void ResetFilledPixels() { filledPixels_ = 0; }

    virtual int32_t BuildTables();
    virtual void FreeTables();

    // Defect sum / (defect count x 64), or 0 when nothing was counted.
    float DefectRatio() const;

    const SDCCoreParams& Params() const { return params_; }
    // Forward table: 2^bits floats, null before Init.
    const float* DensityTable() const { return density_; }
    const uint32_t* CoarseInverse() const { return coarse_; }
    const uint32_t* FineInverse() const { return fine_; }
    // The inverse as a table: the output sample of each density index up
    // to TableTop(), null before Init.
    const uint16_t* SampleTable() const { return samples_; }
    uint16_t TableTop() const { return tableTop_; }
    // Products of the inverse tables need 64 bits from 13 bits on.
    int32_t DeepSamples() const { return deepSamples_; }

 protected:
    // Called first by BuildTables; nothing to do in the base.
    virtual void BeforeTables() {}
    virtual int32_t TablesWanted() const { return 1; }

    SDCCoreParams params_{};
    float* density_ = nullptr;
    uint32_t coarse_[256] = {};
    uint32_t fine_[256] = {};
    uint16_t* samples_ = nullptr;
    uint16_t tableTop_ = 0;
    int32_t deepSamples_ = 0;
    uint64_t filledPixels_ = 0;
};
