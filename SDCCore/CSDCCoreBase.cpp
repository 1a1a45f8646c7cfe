#include "CSDCCoreBase.h"

#include <cmath>

#include "DVEXLib.h"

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

    // Density k * log10(1 + v) with k chosen so that full scale maps to
    // itself: densities share the units of the table indexes.
    const double k = double(tableTop_) / std::log10(double(entries));
    for (uint32_t i = 0; i < entries; ++i) density_[i] = float(k * std::log10(double(i) + 1.0));

    // 1 + v = coarse[x >> 8] * fine[x & 255] / 2^20 for a density x: the
    // coarse factor carries 16 x 10^(256 j / k), the fine one
    // 65536 x 10^(j / k).
    const double f = 1.0 / k;
    const uint32_t coarseUsed = entries >> 8;
    for (uint32_t j = 0; j < 256; ++j) {
        coarse_[j] = j < coarseUsed
                         ? uint32_t(std::trunc(16.0 * std::pow(10.0, 256.0 * j * f) + 0.5))
                         : 0u;
        fine_[j] = uint32_t(std::trunc(65536.0 * std::pow(10.0, j * f) + 0.5));
    }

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
