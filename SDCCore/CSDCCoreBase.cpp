#include "CSDCCoreBase.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "DVEXLib.h"

namespace {

// The density scale of one depth: the forward table and the two factors of
// the inverse. They depend on the depth alone, and working them out takes
// a logarithm per sample value and a power per factor (65,536 logarithms at
// 16 bits; on the 32-bit build each one an x87 instruction sequence of the
// C runtime), while every engine set-up needs them: each depth's scale is
// worked out once per process and copied from then on.
struct DensityScale {
    std::vector<float> density;
    uint32_t coarse[256] = {};
    uint32_t fine[256] = {};
};

const DensityScale& DensityScaleOf(int bits) {
    static std::once_flag once[17];
    static DensityScale scales[17];
    std::call_once(once[bits], [bits] {
        DensityScale& s = scales[bits];
        const uint32_t entries = 1u << bits;
        s.density.resize(entries);

        // Density k * log10(1 + v) with k chosen so that full scale maps to
        // itself: densities share the units of the table indexes.
        const double k = double(entries - 1u) / std::log10(double(entries));
        for (uint32_t i = 0; i < entries; ++i) s.density[i] = float(k * std::log10(double(i) + 1.0));

        // 1 + v = coarse[x >> 8] * fine[x & 255] / 2^20 for a density x: the
        // coarse factor carries 16 x 10^(256 j / k), the fine one
        // 65536 x 10^(j / k).
        const double f = 1.0 / k;
        const uint32_t coarseUsed = entries >> 8;
        for (uint32_t j = 0; j < 256; ++j) {
            s.coarse[j] = j < coarseUsed
                              ? uint32_t(std::trunc(16.0 * std::pow(10.0, 256.0 * j * f) + 0.5))
                              : 0u;
            s.fine[j] = uint32_t(std::trunc(65536.0 * std::pow(10.0, j * f) + 0.5));
        }
    });
    return scales[bits];
}

}  // namespace

CSDCCoreBase::~CSDCCoreBase() { FreeTables(); }

int32_t CSDCCoreBase::Init(const SDCCoreParams& block) {
    params_ = block;
    if (params_.bits < 8 || params_.bits > 16) return 0;
    params_.maximumValue = int32_t((1u << params_.bits) - 1u);
    params_.defectSum = 0.0f;
    params_.defectCount = 0;
    deepSamples_ = params_.bits >= 13 ? 1 : 0;
    return BuildTables() ? 1 : 0;
}

void CSDCCoreBase::Release() { FreeTables(); }

void CSDCCoreBase::SetCoefficients(float /*b*/, float a, float c, float d) {
    params_.coefficientA = a;
    const float level = (d - c * a) / (1.0f - a);
    params_.infraredLevel = level;
    params_.infraredLevelCopy = level;
}

int32_t CSDCCoreBase::BuildTables() {
    BeforeTables();
    if (!TablesWanted()) return 1;
    FreeTables();
    const int bits = params_.bits;
    if (bits < 8 || bits > 16) return 0;  // Init refuses these first
    const uint32_t entries = 1u << bits;
    tableTop_ = uint16_t(entries - 1u);
    density_ = static_cast<float*>(DVEXMalloc(entries * sizeof(float)));
    if (!density_) return 0;
    const DensityScale* scale = nullptr;
    try {
        scale = &DensityScaleOf(bits);
    } catch (const std::bad_alloc&) {
        return 0;  // tried again by the next Init
    }
    std::memcpy(density_, scale->density.data(), entries * sizeof(float));
    std::memcpy(coarse_, scale->coarse, sizeof(coarse_));
    std::memcpy(fine_, scale->fine, sizeof(fine_));

    // The output sample of every density index, (1 + v) - 1 from the two
    // factors, worked out once: the conversion back does one look-up per
    // sample. The products need 64 bits from 13 bits on; below, the 32-bit
    // product is the rule.
    samples_ = static_cast<uint16_t*>(DVEXMalloc(entries * sizeof(uint16_t)));
    if (!samples_) return 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t value =
            deepSamples_ ? uint32_t((uint64_t(coarse_[i >> 8]) * fine_[i & 255u]) >> 20)
                         : (coarse_[i >> 8] * fine_[i & 255u]) >> 20;
        samples_[i] = uint16_t((value - 1u) & 0xFFFFu);
    }
    return 1;
}

void CSDCCoreBase::FreeTables() {
    density_ = static_cast<float*>(DVEXFree(density_));
    samples_ = static_cast<uint16_t*>(DVEXFree(samples_));
}

float CSDCCoreBase::DefectRatio() const {
    if (params_.defectCount == 0) return 0.0f;
    return params_.defectSum / (float(params_.defectCount) * 64.0f);
}
