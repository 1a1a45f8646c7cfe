#include "CSDCCoreAlg31.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DVEXLib.h"

namespace {

// Ring lengths, in rows.
constexpr int32_t kColourRows = 12;
constexpr int32_t kInfraredRows = 3;
constexpr int32_t kCopyRows = 11;
constexpr int32_t kDiskTRows = 2;
constexpr int32_t kDiskIRows = 3;
constexpr int32_t kFilledRows = 3;

// The first output comes once the row of age 7 has been filled and
// smoothed; after the last input row seven flush steps deliver the rest.
constexpr int32_t kOutputStart = 8;
constexpr int32_t kFlushLimit = 6;

// A row with more candidate pixels than one in this many gets the column
// sums of all its columns at once.
constexpr int32_t kDenseDefects = 24;

// What differs between the resolution classes besides the tuned values:
// the cap on the coarse infrared correction, and how many dark infrared
// pixels and brighter neighbours the median pass asks for.
struct ClassRule {
    float kappa;
    int32_t darkNeighbours;      // the median pass runs when more are dark
    int32_t brighterNeighbours;  // every channel needs more brighter neighbours
    bool plusShaped;             // four neighbours, else eight
};
constexpr ClassRule kClassRules[3] = {
    {0.1f, 1, 1, true},      // high: above the high threshold
    {0.05f, 0, 7, false},    // middle
    {0.001f, 0, 6, false},   // low
};

inline float Median3(float x, float y, float z) {
    return std::max(std::min(x, y), std::min(std::max(x, y), z));
}

// The middle of five without sorting: the middle of e and the two values
// that the pairs (a, b) and (c, d) leave between their extremes.
inline float Median5(float a, float b, float c, float d, float e) {
    return Median3(e, std::max(std::min(a, b), std::min(c, d)), std::min(std::max(a, b), std::max(c, d)));
}

// Colour detail that moves with the infrared detail d (between pb x d and
// pa x d) is the defect's; the rest is picture. The band's bounds.
inline void DetailBand(float d, float pa, float pb, float* hi, float* lo) {
    if (d < 0.0f) {
        *hi = d * pb;
        *lo = d * pa;
    } else {
        *hi = d * pa;
        *lo = d * pb;
    }
}

}  // namespace

int32_t CSDCCoreAlg31::Init(const SDCCoreParams& block) {
    if (!CSDCCoreBase::Init(block)) return 0;

    fourPlanes_ = params_.inputFormat == DVEX_INPUT_RGB_INFRARED ? 1 : 0;
    if (fourPlanes_) {
        inRed_ = 0, inGreen_ = 1, inBlue_ = 2, inInfrared_ = 3;
    } else {
        inRed_ = 0, inGreen_ = 0, inBlue_ = 0, inInfrared_ = 1;
    }

    const SDCClassValues* values;
    if (params_.resolution > params_.highThreshold) {
        class_ = kHigh;
        values = &params_.high;
    } else if (params_.resolution > params_.middleThreshold) {
        class_ = kMiddle;
        values = &params_.middle;
    } else {
        class_ = kLow;
        values = &params_.low;
    }
    std::copy(values->p, values->p + 7, pv_);
    kappa_ = kClassRules[class_].kappa;
    smoothing_ = params_.smoothingSelector[class_];

    // Transmission t = (L - IR) x s + o: 1 at the infrared level, 0 where
    // the infrared lies `fraction` of full scale lower in density.
    const int32_t top = tableTop_;
    const float* f = density_;
    const double da = double(f[std::min<int64_t>(top, int64_t(values->fraction * top))]) - f[top];
    const double db =
        double(f[std::min<int64_t>(top, int64_t(params_.transmissionTopFraction * top))]) - f[top];
    if (da == db) {
        scale_ = -float(top);
        offset_ = 1.0f;
    } else {
        scale_ = float(1.0 / (da - db));
        // Levelled clean film sits exactly at L and must give t = 1 exactly.
        offset_ = db == 0.0 ? 1.0f : float(1.0 / (da - db) * da);
    }
    borderThreshold_ = f[std::min<int64_t>(top, int64_t(0.065 * top))];

    // The rows are sized by the width of this image (not by a fixed
    // process-wide maximum), so any accepted width fits.
    const uint32_t width = params_.rowWidth ? params_.rowWidth : uint32_t(params_.width);
    if (width == 0 || width > uint32_t(INT32_MAX / 16)) return 0;
    w_ = int32_t(width);
    wide_ = w_ + 2 * kMargin;
    const size_t wide = size_t(wide_);
    bool ok = true;
    for (auto& ring : colour_) ok = ok && ring.Allocate(kColourRows * wide);
    ok = ok && infrared_.Allocate(kInfraredRows * size_t(w_));
    ok = ok && infraredCopy_.Allocate(kCopyRows * wide);
    ok = ok && transmission_.Allocate(kCopyRows * wide);
    ok = ok && infraredTimesT_.Allocate(kCopyRows * wide);
    ok = ok && colourTimesT_.Allocate(kColourRows * wide * 3);
    ok = ok && diskT_.Allocate(kDiskTRows * 4 * size_t(w_));
    ok = ok && diskI_.Allocate(kDiskIRows * 4 * size_t(w_ + 2));
    ok = ok && filled_.Allocate(kFilledRows * 3 * wide);
    ok = ok && filledOut_.Allocate(kFilledRows * 3 * wide);
    ok = ok && vsums_.Allocate(10 * wide);
    ok = ok && csums_.Allocate(4 * 3 * wide);
    ok = ok && columnMark_.Allocate(wide);
    ok = ok && darkCount_.Allocate(size_t(w_));
    if (!ok) {
        Release();
        return 0;
    }
    p_ = 0;
    steps_ = 0;
    flushCount_ = 0;
    filledPixels_ = 0;
    return 1;
}

void CSDCCoreAlg31::Release() {
    for (auto& ring : colour_) ring.Reset();
    infrared_.Reset();
    infraredCopy_.Reset();
    transmission_.Reset();
    infraredTimesT_.Reset();
    colourTimesT_.Reset();
    diskT_.Reset();
    diskI_.Reset();
    filled_.Reset();
    filledOut_.Reset();
    vsums_.Reset();
    csums_.Reset();
    columnMark_.Reset();
    darkCount_.Reset();
    CSDCCoreBase::Release();
}

int32_t CSDCCoreAlg31::RowOp(const float* const* input, float* const* output) {
    if (w_ <= 0) return 0;
    level_ = params_.infraredLevelCopy;
    cap_ = level_ * kappa_;
    if (flushCount_ > kFlushLimit) return 0;
    --p_;
    ++steps_;
    InputStage(input);
    TransmissionStage();
    VerticalSums();
    DiskStage();
    ColourTimesTransmission();
    DecideAndFill();
    if (smoothing_ > 1.0f) Smooth();
    if (steps_ < kOutputStart) return 0;
    Output(output);
    return 1;
}

void CSDCCoreAlg31::InputStage(const float* const* input) {
    const int32_t row = Age(0, kColourRows);
    float* ir = infrared_.Get() + size_t(Age(params_.infraredRingOffset, kInfraredRows)) * w_;
    if (!input) {
        ++flushCount_;
        for (auto& ring : colour_) std::fill_n(Wide(ring, row), wide_, 0.0f);
        std::fill_n(infrared_.Get() + size_t(Age(0, kInfraredRows)) * w_, w_, 0.0f);
        return;
    }
    // Two-plane input: the visible plane stands in for all three colours,
    // so that the three-channel fill below works on it unchanged.
    const float* planes[3] = {input[inRed_], input[inGreen_], input[inBlue_]};
    for (int ch = 0; ch < 3; ++ch)
        std::memcpy(Wide(colour_[ch], row) + kMargin, planes[ch] + kMargin,
                    size_t(w_) * sizeof(float));
    const float* red = input[inRed_] + kMargin;
    const float* infrared = input[inInfrared_] + kMargin;
    const float lambda = params_.coefficientA * params_.leakFactor;
    const bool zeroKeeps = fourPlanes_ && class_ == kHigh;
    for (int32_t x = 0; x < w_; ++x) {
        float v;
        if (lambda == 1.0f)
            v = level_;
        else
            v = (infrared[x] - lambda * red[x]) / (1.0f - lambda);
        // A sample the scanner left at exactly zero is no defect evidence.
        if (zeroKeeps && infrared[x] == 0.0f) v = level_ + 1.0f;
        ir[x] = v;
    }
}

void CSDCCoreAlg31::TransmissionStage() {
    const float* __restrict ir = infrared_.Get() + size_t(Age(1, kInfraredRows)) * w_;
    float* __restrict copy = Wide(infraredCopy_, Age(1, kCopyRows)) + kMargin;
    float* __restrict t = Wide(transmission_, Age(1, kCopyRows)) + kMargin;
    const float level = level_, s = scale_, o = offset_, floor = params_.transmissionFloor;
    for (int32_t x = 0; x < w_; ++x) {
        const float v = ir[x];
        copy[x] = v;
        float tx = (level - v) * s + o;
        tx = tx > 1.0f ? 1.0f : (tx > floor ? tx : floor);
        t[x] = tx;
    }
}

void CSDCCoreAlg31::VerticalSums() {
    const float* t[10];
    const float* u[10];
    for (int k = 1; k <= 9; ++k) t[k] = Wide(transmission_, Age(k, kCopyRows));
    {
        const float* __restrict c1 = Wide(infraredCopy_, Age(1, kCopyRows));
        float* __restrict u1 = Wide(infraredTimesT_, Age(1, kCopyRows));
        const float* __restrict t1 = t[1];
        for (int32_t c = 0; c < wide_; ++c) u1[c] = c1[c] * t1[c];
    }
    for (int k = 1; k <= 9; ++k) u[k] = Wide(infraredTimesT_, Age(k, kCopyRows));
    for (int set = 0; set < 2; ++set) {
        const float* const* s = set == 0 ? t : u;
        float* __restrict v1 = vsums_.Get() + size_t(5 * set + 0) * wide_;
        float* __restrict v3 = vsums_.Get() + size_t(5 * set + 1) * wide_;
        float* __restrict v5 = vsums_.Get() + size_t(5 * set + 2) * wide_;
        float* __restrict v7 = vsums_.Get() + size_t(5 * set + 3) * wide_;
        float* __restrict v9 = vsums_.Get() + size_t(5 * set + 4) * wide_;
        const float *s1 = s[1], *s2 = s[2], *s3 = s[3], *s4 = s[4], *s5 = s[5], *s6 = s[6],
                    *s7 = s[7], *s8 = s[8], *s9 = s[9];
        int32_t c = 0;
#if defined(__SSE2__)
        // Four columns at a time, each lane adding in the order below (the
        // compiler leaves this loop scalar: nine sources and five sums are
        // too many pointers for its overlap checks).
        const __m128 sixteenth = _mm_set1_ps(0.0625f);
        for (; vectorRows_ && c + 4 <= wide_; c += 4) {
            auto at = [c](const float* p) { return _mm_loadu_ps(p + c); };
            const __m128 m5 = at(s5);
            const __m128 a3 = _mm_add_ps(_mm_add_ps(at(s4), m5), at(s6));
            const __m128 a5 = _mm_add_ps(_mm_add_ps(a3, at(s3)), at(s7));
            const __m128 a7 = _mm_add_ps(_mm_add_ps(a5, at(s2)), at(s8));
            _mm_storeu_ps(v3 + c, a3);
            _mm_storeu_ps(v5 + c, a5);
            _mm_storeu_ps(v7 + c, a7);
            _mm_storeu_ps(v9 + c, _mm_add_ps(_mm_add_ps(a7, at(s1)), at(s9)));
            _mm_storeu_ps(v1 + c, _mm_mul_ps(_mm_add_ps(m5, a3), sixteenth));
        }
#endif
        for (; c < wide_; ++c) {
            const float a3 = s4[c] + s5[c] + s6[c];
            const float a5 = a3 + s3[c] + s7[c];
            const float a7 = a5 + s2[c] + s8[c];
            v3[c] = a3;
            v5[c] = a5;
            v7[c] = a7;
            v9[c] = a7 + s1[c] + s9[c];
            v1[c] = (s5[c] + a3) * 0.0625f;
        }
    }
}

void CSDCCoreAlg31::DiskStage() {
    const float* vs = vsums_.Get();
    const float *V1 = vs, *V3 = vs + wide_, *V5 = vs + 2 * wide_, *V7 = vs + 3 * wide_,
                *V9 = vs + 4 * wide_;
    const float *U1 = vs + 5 * wide_, *U3 = vs + 6 * wide_, *U5 = vs + 7 * wide_,
                *U7 = vs + 8 * wide_, *U9 = vs + 9 * wide_;
    const float* __restrict t5 = Wide(transmission_, Age(5, kCopyRows));
    const float* __restrict c5 = Wide(infraredCopy_, Age(5, kCopyRows));
    const int32_t rowT = steps_ % kDiskTRows, rowI = steps_ % kDiskIRows;
    float* __restrict T69 = DiskT(rowT, 0);
    float* __restrict T21 = DiskT(rowT, 1);
    float* __restrict T9 = DiskT(rowT, 2);
    float* __restrict T1 = DiskT(rowT, 3);
    float* __restrict I69 = DiskI(rowI, 0) + 1;
    float* __restrict I21 = DiskI(rowI, 1) + 1;
    float* __restrict I9 = DiskI(rowI, 2) + 1;
    float* __restrict I1 = DiskI(rowI, 3) + 1;
    const float level = level_;
    const float k69 = 1.0f / 69.0f, k21 = 1.0f / 21.0f;
    // During the flush the row of age 5 may be one of the zero rows below
    // the image; its infrared is no evidence of a defect, and the median
    // pass must not treat it as dark.
    const bool belowImage = flushCount_ > 5;
    int32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, every sum in the order of the loop below (the
    // reference, which also does the last pixels): the same values.
    if (vectorRows_) {
        const __m128 v69 = _mm_set1_ps(k69), v21 = _mm_set1_ps(k21), two = _mm_set1_ps(2.0f);
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), lv = _mm_set1_ps(level);
        auto at = [](const float* p, int32_t i) { return _mm_loadu_ps(p + i); };
        // Where t > 0 the quotient, elsewhere the level.
        auto choose = [zero, lv](__m128 t, __m128 q) {
            const __m128 positive = _mm_cmpgt_ps(t, zero);
            return _mm_or_ps(_mm_and_ps(positive, q), _mm_andnot_ps(positive, lv));
        };
        auto safe = [zero, one](__m128 t) {
            const __m128 positive = _mm_cmpgt_ps(t, zero);
            return _mm_or_ps(_mm_and_ps(positive, t), _mm_andnot_ps(positive, one));
        };
        auto sum69 = [&at](const float* A5, const float* A7, const float* A9, int32_t m) {
            __m128 s = _mm_add_ps(at(A5, m - 4), at(A7, m - 3));
            s = _mm_add_ps(s, at(A9, m - 2));
            s = _mm_add_ps(s, at(A9, m - 1));
            s = _mm_add_ps(s, at(A9, m));
            s = _mm_add_ps(s, at(A9, m + 1));
            s = _mm_add_ps(s, at(A9, m + 2));
            s = _mm_add_ps(s, at(A7, m + 3));
            return _mm_add_ps(s, at(A5, m + 4));
        };
        auto sum21 = [&at](const float* A3, const float* A5, int32_t m) {
            __m128 s = _mm_add_ps(at(A3, m - 2), at(A5, m - 1));
            s = _mm_add_ps(s, at(A5, m));
            s = _mm_add_ps(s, at(A5, m + 1));
            return _mm_add_ps(s, at(A3, m + 2));
        };
        auto sum9 = [&at, two](const float* A1, int32_t m) {
            return _mm_add_ps(_mm_add_ps(at(A1, m - 1), _mm_mul_ps(two, at(A1, m))), at(A1, m + 1));
        };
        for (; x + 4 <= w_; x += 4) {
            const int32_t m = x + kMargin;
            const __m128 t69 = _mm_mul_ps(sum69(V5, V7, V9, m), v69);
            const __m128 t21 = _mm_mul_ps(sum21(V3, V5, m), v21);
            const __m128 t9 = sum9(V1, m);
            const __m128 t = at(t5, m);
            _mm_storeu_ps(T69 + x, t69);
            _mm_storeu_ps(T21 + x, t21);
            _mm_storeu_ps(T9 + x, t9);
            _mm_storeu_ps(T1 + x, t);
            const __m128 u69 = sum69(U5, U7, U9, m);
            const __m128 u21 = sum21(U3, U5, m);
            const __m128 u9 = sum9(U1, m);
            _mm_storeu_ps(I69 + x, choose(t69, _mm_div_ps(_mm_mul_ps(u69, v69), safe(t69))));
            _mm_storeu_ps(I21 + x, choose(t21, _mm_div_ps(_mm_mul_ps(u21, v21), safe(t21))));
            _mm_storeu_ps(I9 + x, choose(t9, _mm_div_ps(u9, safe(t9))));
            _mm_storeu_ps(I1 + x, choose(t, at(c5, m)));
        }
    }
#endif
    for (; x < w_; ++x) {
        const int32_t m = x + kMargin;
        const float s69 = V5[m - 4] + V7[m - 3] + V9[m - 2] + V9[m - 1] + V9[m] + V9[m + 1] +
                          V9[m + 2] + V7[m + 3] + V5[m + 4];
        const float s21 = V3[m - 2] + V5[m - 1] + V5[m] + V5[m + 1] + V3[m + 2];
        const float t69 = s69 * k69;
        const float t21 = s21 * k21;
        const float t9 = V1[m - 1] + 2.0f * V1[m] + V1[m + 1];
        const float t = t5[m];
        T69[x] = t69;
        T21[x] = t21;
        T9[x] = t9;
        T1[x] = t;
        const float u69 = U5[m - 4] + U7[m - 3] + U9[m - 2] + U9[m - 1] + U9[m] + U9[m + 1] +
                          U9[m + 2] + U7[m + 3] + U5[m + 4];
        const float u21 = U3[m - 2] + U5[m - 1] + U5[m] + U5[m + 1] + U3[m + 2];
        const float u9 = U1[m - 1] + 2.0f * U1[m] + U1[m + 1];
        // Divisors made safe first, so that every lane may divide and the
        // loop vectorises; the quotient of a non-positive T is not used.
        const float d69 = t69 > 0.0f ? t69 : 1.0f;
        const float d21 = t21 > 0.0f ? t21 : 1.0f;
        const float d9 = t9 > 0.0f ? t9 : 1.0f;
        I69[x] = t69 > 0.0f ? (u69 * k69) / d69 : level;
        I21[x] = t21 > 0.0f ? (u21 * k21) / d21 : level;
        I9[x] = t9 > 0.0f ? u9 / d9 : level;
        I1[x] = t > 0.0f ? c5[m] : level;
    }
    if (belowImage) std::fill_n(I1, w_, level);
}

void CSDCCoreAlg31::ColourTimesTransmission() {
    const float* __restrict t1 = Wide(transmission_, Age(1, kCopyRows));
    const int32_t row = Age(1, kColourRows);
    const float* __restrict r = Wide(colour_[0], row);
    const float* __restrict g = Wide(colour_[1], row);
    const float* __restrict b = Wide(colour_[2], row);
    float* __restrict out = colourTimesT_.Get() + size_t(row) * wide_ * 3;
    for (int32_t c = 0; c < wide_; ++c) {
        out[3 * c + 0] = r[c] * t1[c];
        out[3 * c + 1] = g[c] * t1[c];
        out[3 * c + 2] = b[c] * t1[c];
    }
}

void CSDCCoreAlg31::ColumnSums(int32_t c) {
    if (columnMark_[c] == steps_) return;
    columnMark_[c] = steps_;
    const float* s[11];
    for (int k = 2; k <= 10; ++k)
        s[k] = colourTimesT_.Get() + (size_t(Age(k, kColourRows)) * wide_ + c) * 3;
    const size_t plane = size_t(wide_) * 3;
    float* out = csums_.Get() + size_t(c) * 3;
    for (int ch = 0; ch < 3; ++ch) {
        const float c3 = s[5][ch] + s[6][ch] + s[7][ch];
        const float c5 = c3 + s[4][ch] + s[8][ch];
        const float c7 = c5 + s[3][ch] + s[9][ch];
        out[ch] = c3;
        out[plane + ch] = c5;
        out[2 * plane + ch] = c7;
        out[3 * plane + ch] = c7 + s[2][ch] + s[10][ch];
    }
}

void CSDCCoreAlg31::AllColumnSums() {
    const float* __restrict s[11];
    for (int k = 2; k <= 10; ++k)
        s[k] = colourTimesT_.Get() + size_t(Age(k, kColourRows)) * wide_ * 3;
    const size_t plane = size_t(wide_) * 3;
    float* __restrict c3 = csums_.Get();
    float* __restrict c5 = c3 + plane;
    float* __restrict c7 = c5 + plane;
    float* __restrict c9 = c7 + plane;
    // The same additions in the same order as one column's, so a pixel's
    // fill does not depend on which way its sums were made.
    size_t i = 0;
#if defined(__SSE2__)
    for (; vectorRows_ && i + 4 <= plane; i += 4) {
        auto at = [i, &s](int k) { return _mm_loadu_ps(s[k] + i); };
        const __m128 a = _mm_add_ps(_mm_add_ps(at(5), at(6)), at(7));
        const __m128 b = _mm_add_ps(_mm_add_ps(a, at(4)), at(8));
        const __m128 c = _mm_add_ps(_mm_add_ps(b, at(3)), at(9));
        _mm_storeu_ps(c3 + i, a);
        _mm_storeu_ps(c5 + i, b);
        _mm_storeu_ps(c7 + i, c);
        _mm_storeu_ps(c9 + i, _mm_add_ps(_mm_add_ps(c, at(2)), at(10)));
    }
#endif
    for (; i < plane; ++i) {
        const float a = s[5][i] + s[6][i] + s[7][i];
        const float b = a + s[4][i] + s[8][i];
        const float c = b + s[3][i] + s[9][i];
        c3[i] = a;
        c5[i] = b;
        c7[i] = c;
        c9[i] = c + s[2][i] + s[10][i];
    }
}

void CSDCCoreAlg31::DecideAndFill() {
    const int32_t row6 = Age(6, kColourRows);
    FillRow r;
    for (int ch = 0; ch < 3; ++ch) r.unfilled[ch] = Wide(colour_[ch], row6);
    const float* ic4 = Wide(infraredCopy_, Age(4, kCopyRows));
    const float* ic6 = Wide(infraredCopy_, Age(6, kCopyRows));
    const float* ic8 = Wide(infraredCopy_, Age(8, kCopyRows));
    const int32_t slot = steps_ % kFilledRows;
    float* plain[3];
    float* copy[3];
    for (int ch = 0; ch < 3; ++ch) {
        plain[ch] = filled_.Get() + (size_t(slot) * 3 + ch) * wide_;
        copy[ch] = filledOut_.Get() + (size_t(slot) * 3 + ch) * wide_;
    }
    // The disk values of the previous step describe this row.
    const int32_t rowT = (steps_ + kDiskTRows - 1) % kDiskTRows;
    const int32_t rowI = (steps_ + kDiskIRows - 1) % kDiskIRows;
    for (int k = 0; k < 4; ++k) {
        r.dt[k] = DiskT(rowT, k);
        r.di[k] = DiskI(rowI, k) + 1;
    }
    r.s5 = colourTimesT_.Get() + size_t(Age(5, kColourRows)) * wide_ * 3;
    r.s6 = colourTimesT_.Get() + size_t(Age(6, kColourRows)) * wide_ * 3;
    r.s7 = colourTimesT_.Get() + size_t(Age(7, kColourRows)) * wide_ * 3;
    r.plane = size_t(wide_) * 3;

    // Clean film first: whole runs of untouched pixels are copied at once.
    for (int ch = 0; ch < 3; ++ch) {
        std::memcpy(plain[ch], r.unfilled[ch], size_t(wide_) * sizeof(float));
        std::memcpy(copy[ch], r.unfilled[ch], size_t(wide_) * sizeof(float));
    }
    const float* t1 = r.dt[3];
    // Where defects are dense (grain and sensor noise at full resolution
    // make many small ones), the sums of every column in one pass cost less
    // than column by column.
    int32_t candidates = 0;
    if (rowSums_)
        for (int32_t x = 0; x < w_; ++x) candidates += t1[x] < 1.0f;
    const bool allSums = rowSums_ && candidates > w_ / kDenseDefects;
    if (allSums) AllColumnSums();
    int32_t x = 0;
#if defined(__SSE2__)
    const bool vector = vectorRows_;
    const __m128 one = _mm_set1_ps(1.0f);
#endif
    while (x < w_) {
#if defined(__SSE2__)
        // Clean film four pixels at a time.
        if (vector && x + 4 <= w_ && _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(t1 + x), one)) == 0) {
            x += 4;
            continue;
        }
#endif
        const int32_t here = x++;
        if (t1[here] >= 1.0f) continue;
        const int32_t m = here + kMargin;
        // Edge guard: near the image border, or where the infrared is
        // nearly black, the estimates have no clean film to draw on.
        if (ic4[m] < 1.0f || ic8[m] < 1.0f || ic6[m - 2] < 1.0f || ic6[m + 2] < 1.0f) continue;
        ++filledPixels_;
        if (!allSums)
            for (int32_t c = m - 4; c <= m + 4; ++c) ColumnSums(c);
        float colour[3];
#if defined(__SSE2__)
        if (vector)
            FillPixelVector(r, here, colour);
        else
#endif
            FillPixel(r, here, colour);
        if (colour[0] > 0.0f && colour[1] > 0.0f && colour[2] > 0.0f) {
            for (int ch = 0; ch < 3; ++ch) plain[ch][m] = copy[ch][m] = colour[ch];
        }
    }
}

// The scalar reference of one pixel's fill.
void CSDCCoreAlg31::FillPixel(const FillRow& r, int32_t x, float* colour) const {
    const int32_t m = x + kMargin;
    const Quad t{r.dt[0][x], r.dt[1][x], r.dt[2][x], r.dt[3][x]};
    const Quad i{r.di[0][x], r.di[1][x], r.di[2][x], r.di[3][x]};
    const float* cs = csums_.Get();
    const size_t plane = r.plane;
    auto C = [cs, plane](int32_t level3, int32_t column, int ch) {
        return cs[size_t(level3) * plane + size_t(column) * 3 + ch];
    };
    const float level = level_, cap = cap_;
    const float k69 = 1.0f / 69.0f, k21 = 1.0f / 21.0f;
    for (int ch = 0; ch < 3; ++ch) {
        float c69 = (C(1, m - 4, ch) + C(2, m - 3, ch) + C(3, m - 2, ch) + C(3, m - 1, ch) +
                     C(3, m, ch) + C(3, m + 1, ch) + C(3, m + 2, ch) + C(2, m + 3, ch) +
                     C(1, m + 4, ch)) *
                    k69;
        if (t.a > 0.0f) c69 /= t.a;
        float c21 = (C(0, m - 2, ch) + C(1, m - 1, ch) + C(1, m, ch) + C(1, m + 1, ch) +
                     C(0, m + 2, ch)) *
                    k21;
        if (t.b > 0.0f) c21 /= t.b;
        auto k3 = [ch, m](const float* s) {
            return s[3 * (m - 1) + ch] + 2.0f * s[3 * m + ch] + s[3 * (m + 1) + ch];
        };
        float c9 = (k3(r.s5) + 2.0f * k3(r.s6) + k3(r.s7)) * 0.0625f;
        if (t.c > 0.0f) c9 /= t.c;
        const float own = r.unfilled[ch][m];

        float value = t.a > 0.0f ? c69 + pv_[0] * std::min(level - i.a, cap) : 0.0f;
        struct Detail {
            float fine, coarse, pa, pb, tfine, ifine, icoarse;
        };
        const Detail steps[3] = {{c21, c69, pv_[1], pv_[2], t.b, i.b, i.a},
                                 {c9, c21, pv_[3], pv_[4], t.c, i.c, i.b},
                                 {own, c9, pv_[5], pv_[6], t.d, i.d, i.c}};
        for (const Detail& s : steps) {
            if (!(s.tfine > 0.0f)) continue;
            float hi, lo;
            DetailBand(s.ifine - s.icoarse, s.pa, s.pb, &hi, &lo);
            const float delta = s.fine - s.coarse;
            if (delta > hi)
                value += delta - hi;
            else if (delta < lo)
                value += delta - lo;
        }
        colour[ch] = value;
    }
}

#if defined(__SSE2__)
// The same fill with the three channels side by side in one register: the
// column sums and colour-times-transmission rows hold red, green and blue
// of a column next to each other, so one unaligned load takes a column's
// three (the fourth lane reads the next column and is never used). Every
// lane does the scalar form's operations in its order: the same bits.
void CSDCCoreAlg31::FillPixelVector(const FillRow& r, int32_t x, float* colour) const {
    const int32_t m = x + kMargin;
    const float ta = r.dt[0][x], tb = r.dt[1][x], tc = r.dt[2][x], td = r.dt[3][x];
    const float ia = r.di[0][x], ib = r.di[1][x], ic = r.di[2][x], id = r.di[3][x];
    const float* cs = csums_.Get();
    const size_t plane = r.plane;
    auto C = [cs, plane](int32_t level3, int32_t column) {
        return _mm_loadu_ps(cs + size_t(level3) * plane + size_t(column) * 3);
    };
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 c69 = _mm_add_ps(C(1, m - 4), C(2, m - 3));
    c69 = _mm_add_ps(c69, C(3, m - 2));
    c69 = _mm_add_ps(c69, C(3, m - 1));
    c69 = _mm_add_ps(c69, C(3, m));
    c69 = _mm_add_ps(c69, C(3, m + 1));
    c69 = _mm_add_ps(c69, C(3, m + 2));
    c69 = _mm_add_ps(c69, C(2, m + 3));
    c69 = _mm_mul_ps(_mm_add_ps(c69, C(1, m + 4)), _mm_set1_ps(1.0f / 69.0f));
    if (ta > 0.0f) c69 = _mm_div_ps(c69, _mm_set1_ps(ta));
    __m128 c21 = _mm_add_ps(C(0, m - 2), C(1, m - 1));
    c21 = _mm_add_ps(c21, C(1, m));
    c21 = _mm_add_ps(c21, C(1, m + 1));
    c21 = _mm_mul_ps(_mm_add_ps(c21, C(0, m + 2)), _mm_set1_ps(1.0f / 21.0f));
    if (tb > 0.0f) c21 = _mm_div_ps(c21, _mm_set1_ps(tb));
    auto k3 = [m, two](const float* s) {
        return _mm_add_ps(_mm_add_ps(_mm_loadu_ps(s + 3 * (m - 1)), _mm_mul_ps(two, _mm_loadu_ps(s + 3 * m))),
                          _mm_loadu_ps(s + 3 * (m + 1)));
    };
    __m128 c9 = _mm_add_ps(_mm_add_ps(k3(r.s5), _mm_mul_ps(two, k3(r.s6))), k3(r.s7));
    c9 = _mm_mul_ps(c9, _mm_set1_ps(0.0625f));
    if (tc > 0.0f) c9 = _mm_div_ps(c9, _mm_set1_ps(tc));
    const __m128 own = _mm_setr_ps(r.unfilled[0][m], r.unfilled[1][m], r.unfilled[2][m], 0.0f);

    __m128 value = ta > 0.0f ? _mm_add_ps(c69, _mm_set1_ps(pv_[0] * std::min(level_ - ia, cap_)))
                             : _mm_setzero_ps();
    struct Detail {
        __m128 fine, coarse;
        float pa, pb, tfine, ifine, icoarse;
    };
    const Detail steps[3] = {{c21, c69, pv_[1], pv_[2], tb, ib, ia},
                             {c9, c21, pv_[3], pv_[4], tc, ic, ib},
                             {own, c9, pv_[5], pv_[6], td, id, ic}};
    for (const Detail& s : steps) {
        if (!(s.tfine > 0.0f)) continue;
        float hi, lo;
        DetailBand(s.ifine - s.icoarse, s.pa, s.pb, &hi, &lo);
        const __m128 delta = _mm_sub_ps(s.fine, s.coarse);
        const __m128 vhi = _mm_set1_ps(hi), vlo = _mm_set1_ps(lo);
        const __m128 above = _mm_cmpgt_ps(delta, vhi);
        const __m128 below = _mm_cmplt_ps(delta, vlo);
        // Lanes within the band keep their value untouched (adding zero
        // would turn a -0 into +0).
        const __m128 excess =
            _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(delta, vhi)), _mm_andnot_ps(above, _mm_sub_ps(delta, vlo)));
        const __m128 moved = _mm_or_ps(above, below);
        value = _mm_or_ps(_mm_and_ps(moved, _mm_add_ps(value, excess)), _mm_andnot_ps(moved, value));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, value);
    colour[0] = lanes[0];
    colour[1] = lanes[1];
    colour[2] = lanes[2];
}
#endif

void CSDCCoreAlg31::SmoothPixel(int32_t x, const SmoothRows& rows) const {
    const ClassRule& rule = kClassRules[class_];
    const int32_t m = x + kMargin;
    for (int ch = 0; ch < 3; ++ch) {
        const float* h = rows.here[ch];
        const float* a = rows.above[ch];
        const float* b = rows.below[ch];
        const float v = h[m];
        int32_t n = (h[m - 1] > v) + (h[m + 1] > v) + (a[m] > v) + (b[m] > v);
        if (!rule.plusShaped)
            n += (a[m - 1] > v) + (a[m + 1] > v) + (b[m - 1] > v) + (b[m + 1] > v);
        if (n <= rule.brighterNeighbours) return;
    }
    for (int ch = 0; ch < 3; ++ch) {
        const float* h = rows.here[ch];
        rows.out[ch][m] = Median5(h[m], h[m - 1], h[m + 1], rows.below[ch][m], rows.above[ch][m]);
    }
}

void CSDCCoreAlg31::Smooth() {
    const ClassRule& rule = kClassRules[class_];
    const int32_t below = steps_ % kFilledRows;       // filled in this step, age 6
    const int32_t here = (steps_ + 2) % kFilledRows;  // previous step, age 7
    const int32_t above = (steps_ + 1) % kFilledRows; // two steps ago, age 8
    SmoothRows rows;
    for (int ch = 0; ch < 3; ++ch) {
        rows.here[ch] = filled_.Get() + (size_t(here) * 3 + ch) * wide_;
        rows.above[ch] = filled_.Get() + (size_t(above) * 3 + ch) * wide_;
        rows.below[ch] = filled_.Get() + (size_t(below) * 3 + ch) * wide_;
        rows.out[ch] = filledOut_.Get() + (size_t(here) * 3 + ch) * wide_;
    }
    const float* di[3];
    for (int k = 0; k < 3; ++k) di[k] = DiskI(k, 3) + 1;
    const float level = level_;
    // Dark infrared pixels per column over the three rows, then summed
    // over three columns as x moves. Only image columns count: the zero
    // entry left of column 0 is the outside of the image, not dark
    // infrared, and counting it would let the median pass alter clean film
    // in column 1.
    int32_t* darkColumn = darkCount_.Get();
    for (int32_t j = 0; j < w_; ++j)
        darkColumn[j] = (di[0][j] < level) + (di[1][j] < level) + (di[2][j] < level);
    const int32_t last = w_ - 3;
    if (last < 1) return;
    if (darkColumn[1] + darkColumn[0] > rule.darkNeighbours) SmoothPixel(1, rows);
    int32_t x = 2;
#if defined(__SSE2__)
    if (vectorRows_) {
        // Four pixels at a time: which of them the median pass takes is
        // decided per lane as the scalar form decides it, and the median of
        // five is the same chain of minima and maxima (operands in the
        // order that makes the packed minimum pick what std::min picks).
        const __m128i darkLimit = _mm_set1_epi32(rule.darkNeighbours);
        const __m128i brighterLimit = _mm_set1_epi32(rule.brighterNeighbours);
        auto lo = [](__m128 p, __m128 q) { return _mm_min_ps(q, p); };  // std::min(p, q)
        auto hi = [](__m128 p, __m128 q) { return _mm_max_ps(q, p); };  // std::max(p, q)
        auto median3 = [&](__m128 p, __m128 q, __m128 r) { return hi(lo(p, q), lo(hi(p, q), r)); };
        auto ld = [](const float* p) { return _mm_loadu_ps(p); };
        for (; x + 4 <= last + 1; x += 4) {
            const __m128i dark =
                _mm_add_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(darkColumn + x)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(darkColumn + x - 1))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(darkColumn + x - 2)));
            __m128 take = _mm_castsi128_ps(_mm_cmpgt_epi32(dark, darkLimit));
            if (_mm_movemask_ps(take) == 0) continue;
            const int32_t m = x + kMargin;
            for (int ch = 0; ch < 3; ++ch) {
                const float* h = rows.here[ch] + m;
                const float* a = rows.above[ch] + m;
                const float* b = rows.below[ch] + m;
                const __m128 v = ld(h);
                // Each comparison is all ones (-1) where a neighbour is brighter.
                __m128i n = _mm_add_epi32(_mm_castps_si128(_mm_cmpgt_ps(ld(h - 1), v)),
                                          _mm_castps_si128(_mm_cmpgt_ps(ld(h + 1), v)));
                n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(a), v)));
                n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(b), v)));
                if (!rule.plusShaped) {
                    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(a - 1), v)));
                    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(a + 1), v)));
                    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(b - 1), v)));
                    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(ld(b + 1), v)));
                }
                n = _mm_sub_epi32(_mm_setzero_si128(), n);
                take = _mm_and_ps(take, _mm_castsi128_ps(_mm_cmpgt_epi32(n, brighterLimit)));
            }
            if (_mm_movemask_ps(take) == 0) continue;
            for (int ch = 0; ch < 3; ++ch) {
                const float* h = rows.here[ch] + m;
                float* out = rows.out[ch] + m;
                // Median5(a, b, c, d, e) = Median3(e, max(min(a, b), min(c, d)),
                // min(max(a, b), max(c, d))) with a..e = here, left, right,
                // below, above.
                const __m128 pa = ld(h), pb = ld(h - 1), pc = ld(h + 1), pd = ld(rows.below[ch] + m),
                             pe = ld(rows.above[ch] + m);
                const __m128 med = median3(pe, hi(lo(pa, pb), lo(pc, pd)), lo(hi(pa, pb), hi(pc, pd)));
                _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(take, med), _mm_andnot_ps(take, ld(out))));
            }
        }
    }
#endif
    for (; x <= last; ++x) {
        const int32_t dark = darkColumn[x] + darkColumn[x - 1] + darkColumn[x - 2];
        if (dark > rule.darkNeighbours) SmoothPixel(x, rows);
    }
}

void CSDCCoreAlg31::Output(float* const* output) {
    const int32_t here = (steps_ + 2) % kFilledRows;  // the row of age 7
    const size_t bytes = size_t(wide_) * sizeof(float);
    auto colourRow = [&](int ch) { return filledOut_.Get() + (size_t(here) * 3 + ch) * wide_; };
    if (fourPlanes_) {
        if (params_.outputFormat == DVEX_OUTPUT_RGB) {
            for (int ch = 0; ch < 3; ++ch)
                if (output[ch]) std::memcpy(output[ch], colourRow(ch), bytes);
        } else if (output[0]) {
            // The infrared row of age 7, so that it lines up with the colour
            // rows the same step would give.
            std::memcpy(output[0], Wide(infraredCopy_, Age(7, kCopyRows)), bytes);
        }
    } else {
        const int plane = params_.outputFormat == DVEX_OUTPUT_ONE ? 0 : 3;
        if (output[plane]) std::memcpy(output[plane], colourRow(0), bytes);
    }
}
