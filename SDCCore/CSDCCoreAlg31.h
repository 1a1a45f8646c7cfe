// The defect detection and fill core. It works row by row: one row in per
// step, one finished row out seven steps later, with a column margin of four
// zero pixels on each side of its planes. From the levelled infrared it
// derives a transmission map (1 on clean film, down to a floor where dust
// or a scratch blocks the light), estimates each pixel's colour at four
// scales as transmission-weighted means and rebuilds every pixel whose
// transmission is below 1 from the coarse estimate plus the finer detail
// that the infrared does not explain; a median pass removes isolated dark
// remnants.
#pragma once

#include "CSDCCoreBase.h"
#include "DVEXBlock.h"

class CSDCCoreAlg31 : public CSDCCoreBase {
 public:
    int32_t CorrectsInBands() const override { return 0; }
    int32_t WorksRowByRow() const override { return 1; }
    int32_t ColumnMargin() const override { return kMargin; }
    int32_t RowsPerStep() const override { return 1; }
    int32_t RowsReleasedPerStep() const override { return 1; }
    int32_t WantsConverterStatistics() const override { return 1; }

    int32_t Init(const SDCCoreParams& block) override;
    void Release() override;
    int32_t RowOp(const float* const* input, float* const* output) override;

    // Values chosen at Init, for tests.
    float TransmissionScale() const { return scale_; }
    float TransmissionOffset() const { return offset_; }
    int32_t ResolutionClass() const { return class_; }
    // Off: the column sums are always made column by column as pixels ask
    // for them, the reference form of the one pass over a whole row.
    void SetRowSums(bool on) { rowSums_ = on; }
    // Off: the row stages run their scalar reference forms, which the
    // four-lane forms must match to the bit.
    void SetVectorStages(bool on) { vectorRows_ = on; }

    static constexpr int32_t kMargin = 4;

 private:
    enum Class { kHigh = 0, kMiddle = 1, kLow = 2 };
    struct Quad {
        float a, b, c, d;
    };

    // Index of the row of age k in a ring of n rows.
    int32_t Age(int32_t k, int32_t n) const {
        const int32_t i = (p_ + k) % n;
        return i < 0 ? i + n : i;
    }
    float* Wide(DVEXBlock<float>& ring, int32_t index) const {
        return ring.Get() + size_t(index) * size_t(wide_);
    }
    void InputStage(const float* const* input);
    void TransmissionStage();
    void VerticalSums();
    void DiskStage();
    void ColourTimesTransmission();
    // What one row's fill reads besides the column sums.
    struct FillRow {
        const float* unfilled[3];
        const float* dt[4];     // T69, T21, T9, t
        const float* di[4];     // I69, I21, I9, I1
        const float* s5;
        const float* s6;
        const float* s7;
        size_t plane;
    };
    struct SmoothRows {
        const float* here[3];
        const float* above[3];
        const float* below[3];
        float* out[3];
    };
    void DecideAndFill();
    void FillPixel(const FillRow& r, int32_t x, float* colour) const;
    void FillPixelVector(const FillRow& r, int32_t x, float* colour) const;
    void SmoothPixel(int32_t x, const SmoothRows& rows) const;
    void ColumnSums(int32_t column);
    void AllColumnSums();
    void Smooth();
    void Output(float* const* output);

    int32_t inRed_ = 0, inGreen_ = 1, inBlue_ = 2, inInfrared_ = 3;
    int32_t fourPlanes_ = 1;
    int32_t p_ = 0;
    int32_t steps_ = 0;
    int32_t flushCount_ = 0;
    int32_t class_ = kLow;
    float pv_[7] = {};
    float kappa_ = 0.0f;
    float smoothing_ = 0.0f;
    float scale_ = 0.0f;
    float offset_ = 0.0f;
    float borderThreshold_ = 0.0f;
    float level_ = 0.0f;
    float cap_ = 0.0f;
    int32_t w_ = 0;
    int32_t wide_ = 0;

    DVEXBlock<float> colour_[3];        // 12 wide rows each
    DVEXBlock<float> infrared_;         // 3 rows of w
    DVEXBlock<float> infraredCopy_;     // 11 wide rows
    DVEXBlock<float> transmission_;     // 11 wide rows
    DVEXBlock<float> infraredTimesT_;   // 11 wide rows
    DVEXBlock<float> colourTimesT_;     // 12 wide rows x 3 channels, interleaved per column
    // Disk rings, each row as four planes {T69, T21, T9, t} of w floats and
    // {I69, I21, I9, I1} of w + 2 floats (entry x + 1 is image column x),
    // plane by plane so that the disk stage vectorises.
    DVEXBlock<float> diskT_;            // 2 rows
    DVEXBlock<float> diskI_;            // 3 rows
    float* DiskT(int32_t row, int32_t plane) const {
        return diskT_.Get() + (size_t(row) * 4 + size_t(plane)) * size_t(w_);
    }
    float* DiskI(int32_t row, int32_t plane) const {
        return diskI_.Get() + (size_t(row) * 4 + size_t(plane)) * size_t(w_ + 2);
    }
    DVEXBlock<float> filled_;           // 3 rows x 3 channels of wide rows
    DVEXBlock<float> filledOut_;        // the same, smoothed: what is output
    DVEXBlock<float> vsums_;            // V1, V3, V5, V7, V9, U1, U3, U5, U7, U9
    DVEXBlock<float> csums_;            // C3, C5, C7, C9 planes, each 3 channels per column
    bool rowSums_ = true;
    bool vectorRows_ = true;
    DVEXBlock<int32_t> columnMark_;     // row step whose column sums a column holds
    DVEXBlock<int32_t> darkCount_;      // dark infrared entries per column, median pass
};
