// Levels the infrared background before defect detection. Clean film's
// infrared is not flat (film base, exposure, the lamp), but the detection
// expects clean film at one level L. For every pixel the local background
// is taken as an order statistic of a W x W window (from a two-level
// histogram that slides one column per pixel) and the pixel is moved so
// that the background lands on L; values just under L or above become L.
#pragma once

#include <cstdint>

#include "DVEXBlock.h"

class InfraredNormaliser {
 public:
    // Window size above which the rows are refused.
    static constexpr int32_t kMaximumWindow = 39;

    // Makes the rings for rows of `width` pixels and a window of `window`
    // rows and columns. 0, -7 for a window above 39, -1 when memory fails.
    int32_t Allocate(int32_t width, int32_t height, int32_t window, int32_t fineShift,
                     int32_t fineBins, int32_t coarseBins, int32_t coarseShift, int32_t margin);
    void Free();
    bool Allocated() const { return density_.Get() != nullptr; }

    // Density ring row of an image row: plane 0 red (or visible), 1 green,
    // 2 blue, 3 infrared; each width + 2 x margin floats.
    float* DensityRow(int32_t imageRow, int32_t plane) const;
    // Enters the leak-corrected infrared of image row r into the integer
    // ring, with the edge replicas the window needs.
    void Feed(int32_t row, const float* infrared);
    // Levels row `counter` into the core's planes (wide rows): colour
    // planes copied, infrared plane levelled. planes[0..colours-1] get
    // ring planes 0..colours-1; infraredPlane gets the levelled infrared.
    void Normalise(float coefficientA, float level, float ceiling, float* const* colourPlanes,
                   int32_t colours, float* infraredPlane);

    int32_t Counter() const { return counter_; }
    void ResetCounter() { counter_ = 0; }
    int32_t Window() const { return window_; }

 private:
    void AddColumn(int32_t entry, int32_t delta);
    // The fine bin of the (limit + 1)-th largest sample, by the two-level
    // walk, and the number of samples in the bins above it.
    int32_t Background(int32_t& above) const;
    // Writes one ring row and its column-major copy of fine bins.
    void StoreRingRow(int32_t ringRow, const uint16_t* values);
    // The background bin of every pixel of a row: the window's histogram
    // slid across the sampled ring rows.
    void TrackBackgrounds();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t window_ = 0;
    int32_t half_ = 0;
    int32_t margin_ = 0;
    int32_t fineShift_ = 0;
    int32_t fineBins_ = 0;
    int32_t coarseBins_ = 0;
    int32_t coarseShift_ = 6;
    int32_t top_ = 0;             // the largest value of the depth: the last fine bin's top
    int32_t limit_ = 0;           // the background is the (limit + 1)-th largest sample
    int32_t counter_ = 0;
    int32_t entries_ = 0;         // integer ring entries per row: width + window - 1
    DVEXBlock<float> density_;    // window rows x 4 planes
    DVEXBlock<uint16_t> ring_;    // window rows of entries_
    DVEXBlock<uint16_t> fine_;
    DVEXBlock<uint16_t> coarse_;
    // Fine bins of the sampled (even) ring rows, column by column: the
    // samples that leave and enter the window at one column step lie
    // side by side.
    static constexpr int32_t kSlideCopies = 4;
    DVEXBlock<uint16_t> slideBins_;
    int32_t sampledRows_ = 0;
    DVEXBlock<uint16_t> columnBins_;
    // The background bin of each pixel, and whether it still holds for the
    // sampled ring rows as they are.
    DVEXBlock<uint16_t> backgrounds_;
    bool backgroundsCurrent_ = false;
};
