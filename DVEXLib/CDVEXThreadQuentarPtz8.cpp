/*
 * Supplies what sets one scanner family apart from the base engine: its single integer parameter,
 * its core, the infrared levelling figures and the detection tuning. The parameter functions
 * refuse any other id without asking the base class. PrepareNormalisation reads record_ and
 * maximumValueF_, so both must be filled before it runs.
 */
#include "CDVEXThreadQuentarPtz8.h"

#include "CDVEXCoreQuentarPtz8.h"

int32_t CDVEXThreadQuentarPtz8::SetIntParameter(int32_t id, int32_t value) {
    if (id != DVEX_PARAMETER_1005) return DVEX_ERR_PARAMETER_ID;
    // Stored as given; the next set-up tests the range.
    parameter1005_ = value;
    return 0;
}

int32_t CDVEXThreadQuentarPtz8::GetIntParameter(int32_t id, int32_t* value) const {
    if (id != DVEX_PARAMETER_1005) return DVEX_ERR_PARAMETER_ID;
    if (value) *value = parameter1005_;
    return 0;
}

CDVEXCore* CDVEXThreadQuentarPtz8::CreateCore() { return new CDVEXCoreQuentarPtz8; }

// Both windows are odd because InfraredNormaliser pads half a window on each side, which fills its
// rows of width + window - 1 entries only for odd sizes.
int32_t CDVEXThreadQuentarPtz8::PrepareNormalisation() {
    // A wider window above 2025 dpi, where dust covers more pixels.
    normalisationWindow_ = record_.resolution < 2026 ? 19 : 33;
    // For a maximum of 65535 the level is about 62258 and the ceiling about 62134;
    // InfraredNormaliser::Normalise sets results from the ceiling up to the level.
    normalisationLevel_ = 0.95f * maximumValueF_;
    normalisationCeiling_ = 0.998f * normalisationLevel_;
    spreadWeight_ = 0.0f;
    normalisationEnabled_ = 1;
    return 0;
}

void CDVEXThreadQuentarPtz8::FillTuning(SDCCoreParams& block) {
    block.guardMode = 1;
    for (int32_t& word : block.fourWords) word = 1;
    block.wordTwo = 2;
    block.infraredRingOffset = 0;
    block.borderCountLimit = 8;
    block.borderFraction = 0.065f;
    block.blendStrength = 0.0f;
    block.leakFactor = 1.0f;
    block.wordAfterLeak = 0.0f;
    block.transmissionFloor = 0.02f;
    block.transmissionTopFraction = 1.0f;
    block.wordAfterTop = 1.0f;
    // Resolution classes: above 3037 dpi, above 2025 dpi, the rest.
    block.high = SDCClassValues{0.0f, {1.1f, 2.5f, 0.5f, 2.0f, 0.5f, 1000000.0f, -1000000.0f}, 0.9f};
    block.highThreshold = 3037;
    block.wordAfterHigh = 1.0f;
    block.middle = SDCClassValues{0.0f, {1.5f, 1.5f, 0.5f, 1.1f, 0.7f, 1000000.0f, 0.0f}, 0.9f};
    block.middleThreshold = 2025;
    block.wordAfterMiddle = 1.0f;
    block.low = SDCClassValues{0.0f, {3.0f, 1.5f, 0.5f, 1.1f, 0.7f, 1000000.0f, 0.0f}, 0.9f};
    block.wordAfterLow = 0.0f;
    block.smoothingSelector[0] = 2.0f;
    block.smoothingSelector[1] = 2.0f;
    block.smoothingSelector[2] = 2.0f;
}
