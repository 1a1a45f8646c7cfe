#include "InfraredNormaliser.h"

#include <algorithm>
#include <cstring>

#include "DVEXLib.h"

int32_t InfraredNormaliser::Allocate(int32_t width, int32_t height, int32_t window,
                                     int32_t fineShift, int32_t fineBins, int32_t coarseBins,
                                     int32_t coarseShift, int32_t margin) {
    Free();
    if (window > kMaximumWindow || window < 1) return DVEX_ERR_ROW_MISSING;
    width_ = width;
    height_ = height;
    window_ = window;
    half_ = window / 2;
    margin_ = margin;
    fineShift_ = fineShift;
    fineBins_ = fineBins;
    coarseBins_ = coarseBins;
    coarseShift_ = coarseShift;
    top_ = (fineBins << fineShift) - 1;
    limit_ = window * window / 4;
    entries_ = width + window - 1;
    counter_ = 0;
    sampledRows_ = (window + 1) / 2;
    const size_t wide = size_t(width) + 2u * size_t(margin);
    if (!density_.Allocate(size_t(window) * 4u * wide) ||
        !columnBins_.Allocate(size_t(entries_) * size_t(sampledRows_)) ||
        !ring_.Allocate(size_t(window) * size_t(entries_)) || !fine_.Allocate(size_t(fineBins)) ||
        !coarse_.Allocate(size_t(coarseBins)) ||
        !slideBins_.Allocate(size_t(kSlideCopies) * size_t(fineBins)) ||
        !backgrounds_.Allocate(size_t(width))) {
        Free();
        return DVEX_ERR_MEMORY;
    }
    return 0;
}

void InfraredNormaliser::Free() {
    density_.Reset();
    ring_.Reset();
    fine_.Reset();
    coarse_.Reset();
    columnBins_.Reset();
    slideBins_.Reset();
    backgrounds_.Reset();
    backgroundsCurrent_ = false;
    counter_ = 0;
}

void InfraredNormaliser::StoreRingRow(int32_t ringRow, const uint16_t* values) {
    uint16_t* row = ring_.Get() + size_t(ringRow) * entries_;
    if (row != values) std::memcpy(row, values, size_t(entries_) * sizeof(uint16_t));
    // Only every second ring row enters the histogram.
    if (ringRow % 2) return;
    backgroundsCurrent_ = false;
    uint16_t* bins = columnBins_.Get() + ringRow / 2;
    for (int32_t j = 0; j < entries_; ++j)
        bins[size_t(j) * sampledRows_] = uint16_t(values[j] >> fineShift_);
}

float* InfraredNormaliser::DensityRow(int32_t imageRow, int32_t plane) const {
    const size_t wide = size_t(width_) + 2u * size_t(margin_);
    return density_.Get() + (size_t(imageRow % window_) * 4u + size_t(plane)) * wide;
}

void InfraredNormaliser::Feed(int32_t row, const float* infrared) {
    uint16_t* out = ring_.Get() + size_t(row % window_) * entries_;
    // Truncation toward zero. The leak correction leaves no negative value
    // but may lift one past the top of the depth (a negative coefficient
    // adds red): such a value counts as the top, so that its bin stays in
    // the histogram at every depth (and at 16 bits does not wrap to a low
    // one).
    const float top = float(top_);
    auto level = [top](float v) {
        return uint16_t(int32_t(v > 0.0f ? (v < top ? v : top) : 0.0f));
    };
    const uint16_t first = level(infrared[0]);
    const uint16_t last = level(infrared[width_ - 1]);
    std::fill_n(out, half_, first);
    for (int32_t j = 0; j < width_; ++j) out[half_ + j] = level(infrared[j]);
    std::fill_n(out + half_ + width_, half_, last);
    StoreRingRow(row % window_, out);
    // Rows above the image repeat the first row, rows below it the last.
    if (row == 0)
        for (int32_t i = half_ + 1; i <= 2 * half_; ++i) StoreRingRow(i, out);
    if (row == height_ - 1)
        for (int32_t i = 1; i <= half_; ++i) StoreRingRow((row + i) % window_, out);
}

void InfraredNormaliser::AddColumn(int32_t entry, int32_t delta) {
    uint16_t* fine = fine_.Get();
    uint16_t* coarse = coarse_.Get();
    // Every second ring row: half the samples, the same order statistic.
    const uint16_t* bins = columnBins_.Get() + size_t(entry) * sampledRows_;
    for (int32_t i = 0; i < sampledRows_; ++i) {
        const uint32_t f = bins[i];
        fine[f] = uint16_t(fine[f] + delta);
        coarse[f >> coarseShift_] = uint16_t(coarse[f >> coarseShift_] + delta);
    }
}

int32_t InfraredNormaliser::Background(int32_t& above) const {
    const uint16_t* fine = fine_.Get();
    const uint16_t* coarse = coarse_.Get();
    int32_t sum = 0;
    int32_t c = coarseBins_ - 1;
    for (; c > 0; --c) {
        if (sum + coarse[c] > limit_) break;
        sum += coarse[c];
    }
    const int32_t low = c << coarseShift_;
    int32_t f = std::min(fineBins_ - 1, ((c + 1) << coarseShift_) - 1);
    for (; f > low; --f) {
        if (sum + fine[f] > limit_) break;
        sum += fine[f];
    }
    above = sum;
    return f;
}

void InfraredNormaliser::Normalise(float coefficientA, float level, float ceiling,
                                   float* const* colourPlanes, int32_t colours,
                                   float* infraredPlane) {
    // The backgrounds depend on the sampled ring rows alone. Every second
    // ring row is sampled, and the row fed since the last call replaced one
    // ring row: about half the time an unsampled one, and then the
    // backgrounds of the last call hold unchanged.
    if (!backgroundsCurrent_) {
        TrackBackgrounds();
        backgroundsCurrent_ = true;
    }
    const uint16_t* bins = backgrounds_.Get();
    const float* in = DensityRow(counter_, 3) + margin_;
    float* out = infraredPlane + margin_;
    const float gain = 1.0f / (1.0f - coefficientA);
    for (int32_t x = 0; x < width_; ++x) {
        const float background = float(int32_t(bins[x]) << fineShift_);
        const float v = in[x];
        float y = 0.0f;
        if (v != 0.0f) {
            y = (v - background) * gain + level;
            y = y < 0.0f ? 0.0f : (y >= ceiling ? level : y);
        }
        out[x] = y;
    }
    const size_t bytes = size_t(width_) * sizeof(float);
    for (int32_t k = 0; k < colours; ++k)
        std::memcpy(colourPlanes[k] + margin_, DensityRow(counter_, k) + margin_, bytes);
    ++counter_;
}

void InfraredNormaliser::TrackBackgrounds() {
    std::fill_n(fine_.Get(), fineBins_, uint16_t(0));
    std::fill_n(coarse_.Get(), coarseBins_, uint16_t(0));
    for (int32_t j = 0; j < window_; ++j) AddColumn(j, 1);
    // The two-level walk finds the first column's background; sliding one
    // column changes few samples, so from there the bin is tracked: above
    // counts the samples in higher bins, and the bin moves until the walk
    // would stop on it again (above <= limit < above + its count).
    int32_t above = 0;
    int32_t bin = Background(above);
    // While sliding, the fine counts live in interleaved copies, one per
    // sample row modulo the copy count: the same bin is hit again and
    // again, and one copy would chain every update on the one before it.
    // A bin's count is the sum of its copies.
    uint16_t* slide = slideBins_.Get();
    const int32_t bins = fineBins_;
    std::memcpy(slide, fine_.Get(), size_t(bins) * sizeof(uint16_t));
    std::fill_n(slide + bins, size_t(kSlideCopies - 1) * bins, uint16_t(0));
    static_assert(kSlideCopies == 4, "the slide's copies are written out for four");
    uint16_t* const c0 = slide;
    uint16_t* const c1 = slide + bins;
    uint16_t* const c2 = slide + 2 * bins;
    uint16_t* const c3 = slide + 3 * bins;
    auto count = [c0, c1, c2, c3](int32_t b) {
        return int32_t(uint16_t(uint32_t(c0[b]) + c1[b] + c2[b] + c3[b]));
    };
    const int32_t limit = limit_;
    const int32_t rows = sampledRows_;
    uint16_t* backgrounds = backgrounds_.Get();
    for (int32_t x = 0; x < width_; ++x) {
        backgrounds[x] = uint16_t(bin);
        if (x + 1 == width_) break;
        const uint16_t* leaving = columnBins_.Get() + size_t(x) * rows;
        const uint16_t* entering = leaving + size_t(window_) * rows;
        // No test for a sample that stays in its bin: the two updates
        // cancel, and a branch here would be mispredicted half the time.
        int32_t i = 0;
        for (; i + kSlideCopies <= rows; i += kSlideCopies) {
            --c0[leaving[i]];
            --c1[leaving[i + 1]];
            --c2[leaving[i + 2]];
            --c3[leaving[i + 3]];
            ++c0[entering[i]];
            ++c1[entering[i + 1]];
            ++c2[entering[i + 2]];
            ++c3[entering[i + 3]];
        }
        for (; i < rows; ++i) {
            uint16_t* copy = slide + (i & (kSlideCopies - 1)) * bins;
            --copy[leaving[i]];
            ++copy[entering[i]];
        }
        // Kept apart from the updates so that it vectorises.
        int32_t moved = 0;
        for (int32_t k = 0; k < rows; ++k)
            moved += int32_t(entering[k] > bin) - int32_t(leaving[k] > bin);
        above += moved;
        while (bin > 0 && above + count(bin) <= limit) {
            above += count(bin);
            --bin;
        }
        while (above > limit) {
            ++bin;
            above -= count(bin);
        }
    }
}
