/*
 * Wraps one algorithm core and gathers the figures that describe a frame. Init stores formats and
 * thresholds, lets the virtual CreateAlgorithm fill algorithm_, then picks the work mode from that
 * core's answers. A statistics pass feeds blocks through BlockStatistics into one DVEXFrameInfo,
 * and FinaliseFrame turns the totals into means and coefficients. ProcessRow hands rows to the
 * core or, in pass-through, copies planes.
 */
#include "CDVEXCore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "DVEXLib.h"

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

// The subclass part is already gone here, so this call reaches the DestroyAlgorithm of this class
// even if a subclass overrides it.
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
    // With 12 bits, a fraction of 0.5 and a threshold scale of 1 this gives 2047.5, a value on the
    // scale of the raw samples.
    brightThreshold_ = settings.brightFraction * fullScale * settings.thresholdScale;
    darkThreshold_ = settings.darkFraction * fullScale * settings.thresholdScale;
    ratioScale_ = settings.ratioScale;
    geometry_ = geometry;
    settings_ = settings;
    inputFormat_ = block.inputFormat;
    outputFormat_ = block.outputFormat;

    // On failure mode_ and initialised_ keep their earlier values. A return of 0 promises a
    // non-null algorithm_, which the next lines use untested.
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

// Release has to run before delete. Clearing the pointer lets a later call return at once, for
// example the one from the destructor.
void CDVEXCore::DestroyAlgorithm() {
    if (!algorithm_) return;
    algorithm_->Release();
    delete algorithm_;
    algorithm_ = nullptr;
}

float CDVEXCore::GetDefectRatio() const { return algorithm_ ? algorithm_->DefectRatio() : 0.0f; }

int32_t CDVEXCore::CreateAlgorithm(const SDCCoreParams& /*block*/) { return DVEX_ERR_ROW_MISSING; }

void CDVEXCore::SlopeLimits(float& rejectLow, float& trustLow, float& trustHigh,
                            float& rejectHigh) const {
    rejectLow = -0.125f;
    trustLow = 0.0f;
    trustHigh = 0.3f;
    rejectHigh = 0.425f;
}

void CDVEXCore::FinaliseFrame(DVEXFrameInfo& record) const {
    if (record.s3 != 0.0) {
        // s3 sums the squared infrared samples, so c and d are mean densities in which bright
        // infrared pixels weigh most.
        record.c = float(record.s1 * (1.0 / record.s3));
        record.d = float(record.s2 * (1.0 / record.s3));
    }
    // Without a usable block the defaults of the set-up stay.
    if (record.w1 != 0.0f) {
        // The weighted mean slope: w1 = 100 and w2 = 20 give 0.2.
        record.a = record.w2 / record.w1;
        record.b = record.a * ratioScale_;
    }
    record.bits = bits_;
    record.valid = 1;
}

int32_t CDVEXCore::ProcessRow(const float* const* input, float* const* output,
                              int32_t planeWidth) {
    if (!settings_.passThrough) return algorithm_ ? algorithm_->RowOp(input, output) : 0;
    if (!input) return 0;
    // Pass-through: the planes that feed the output are copied unchanged.
    const size_t bytes = size_t(planeWidth) * sizeof(float);
    if (inputFormat_ == DVEX_INPUT_RGB_INFRARED && outputFormat_ == DVEX_OUTPUT_RGB) {
        for (int k = 0; k < 3; ++k) std::memcpy(output[k], input[k], bytes);
    } else if (inputFormat_ == DVEX_INPUT_RGB_INFRARED) {
        std::memcpy(output[0], input[3], bytes);
    } else {
        // Two-plane input: plane 0 for a single-plane output, otherwise the infrared plane 1.
        std::memcpy(output[0], input[outputFormat_ == DVEX_OUTPUT_ONE ? 0 : 1], bytes);
    }
    return 1;
}

void CDVEXCore::BlockStatistics(const uint16_t* const* tile, int32_t firstRow, int32_t lastRow,
                                int32_t firstColumn, int32_t lastColumn,
                                DVEXFrameInfo& record) const {
    // Only whole blocks: edge blocks are skipped.
    if (lastRow - firstRow + 1 != 8 || lastColumn - firstColumn + 1 != 8) return;
    if (!algorithm_ || !algorithm_->DensityTable()) return;
    const float* table = algorithm_->DensityTable();
    const uint32_t top = algorithm_->TableTop();
    const int32_t channels = inputFormat_ == DVEX_INPUT_RGB_INFRARED ? 4 : 2;
    const int32_t infraredChannel = channels - 1;
    float red[8][8], infrared[8][8];
    bool usable = true;
    float sum = 0.0f;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int i = 0; i < 8; ++i) {
        const uint16_t* row = tile[i + 1];
        for (int j = 0; j < 8; ++j) {
            const uint16_t* pixel = row + size_t(j + 1) * channels;
            const uint32_t v = pixel[infraredChannel];
            red[i][j] = table[std::min<uint32_t>(pixel[0], top)];
            infrared[i][j] = table[std::min(v, top)];
            // One dark pixel bars the whole block from the slope estimate, but the block's other
            // pixels still count in s1 to s3.
            if (!(float(v) > darkThreshold_)) {
                usable = false;
                continue;
            }
            // The product fits 32 bits for every 16-bit sample: 65535 squared is 4294836225.
            const double g = double(uint32_t(v * v));
            s1 += double(red[i][j]) * g;
            s2 += double(infrared[i][j]) * g;
            s3 += g;
            sum += float(v);
        }
    }
    record.s1 += s1;
    record.s2 += s2;
    record.s3 += s3;
    if (!usable) return;

    float rejectLow, trustLow, trustHigh, rejectHigh;
    SlopeLimits(rejectLow, trustLow, trustHigh, rejectHigh);
    float qr[4] = {}, qf[4] = {};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // Row 5, column 2 gives 1 * 2 + 0 = 2, the lower left quadrant.
            const int q = (i / 4) * 2 + j / 4;
            qr[q] += red[i][j];
            qf[q] += infrared[i][j];
        }
    for (int q = 0; q < 4; ++q) {
        qr[q] *= 0.0625f;
        qf[q] *= 0.0625f;
    }
    const float meanR = 0.25f * (qr[0] + qr[1] + qr[2] + qr[3]);
    const float meanF = 0.25f * (qf[0] + qf[1] + qf[2] + qf[3]);
    const float h = 0.70710678f;
    for (int q = 0; q < 4; ++q) {
        const float dr = qr[q] - meanR;
        const float df = qf[q] - meanF;
        if (dr == 0.0f) continue;
        const float t = df / dr;
        if (t < rejectLow || t > rejectHigh) continue;
        // h squared is one half, so a doubtful slope counts at half weight. With the base limits
        // 0.35 is such a slope, while 0.5 was dropped above.
        const float w = (t < trustLow || t > trustHigh) ? h * dr : dr;
        const float weight = w * w * sum * sum;
        record.w1 += weight;
        record.w2 += t * weight;
    }
}
