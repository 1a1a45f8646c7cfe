// Moves samples between the caller's row buffers and the engine's 16-bit
// working data. The caller's rows may hold one- or two-byte samples, two-byte
// samples in either byte order, significant bits at the top or bottom of the
// word, interleaved or planar channels, with or without a tone table; a
// conversion selector names the layout and picks one routine per layout, so
// that the per-sample loops carry no layout tests.
#pragma once

#include <cstdint>

#include "CDVEXObject.h"
#include "DVEXBlock.h"
#include "DVEXFrameInfo.h"

class CSDCCoreBase;

// Bits of the conversion selector (0 to 15).
enum DVEXSelectorBit : int32_t {
    DVEX_SELECT_ONE_BYTE = 1,   // samples are one byte wide
    DVEX_SELECT_SWAPPED = 2,    // two-byte samples are stored high byte first
    DVEX_SELECT_SHIFT = 4,      // the shift passed is applied
    DVEX_SELECT_TONE = 8        // a tone table is applied
};

// Entries per row of a caller-side pointer table: at most eight channels.
constexpr int32_t kDVEXTableEntries = 8;

class CDVEXDataConverter : public CDVEXObject {
 public:
    CDVEXDataConverter() = default;
    ~CDVEXDataConverter() override;

    // Makes the buffers of the band statistics when they are wanted: one
    // 8 x 8 patch of red and of infrared densities and one record per
    // 8-pixel block of the width. False when memory fails; what was made
    // stays and goes with the converter.
    bool Init(int32_t statisticsWanted, int32_t ignored, int32_t width, int32_t useBandWindow,
              int32_t useRowWindow, int32_t keepRatio);
    // Starts the statistics of a pass.
    void ResetStatistics();
    void ResetBand();

    // Gathers caller samples into 16-bit interleaved tile rows. source holds
    // eight pointers per row, addressing pixel max(startPixel, 0) of the
    // row; they are advanced in place. Pixels left of 0 or from width on
    // repeat the edge pixel. inputTone: eight tables of 256 floats.
    virtual void ConvertIn(void** source, uint16_t* const* tile, int32_t startPixel,
                           int32_t width, int32_t pixelCount, int32_t rowCount,
                           int32_t channels, int32_t shift, int32_t stride, int32_t selector,
                           const float* inputTone);
    // Writes count x count tile values back into the caller's rows; tile
    // pixels left of the image or from width on are not written. Output
    // channel k uses outputTables[k] and toneOffsets[toneFirst + k x toneStep].
    virtual void ConvertOut(const uint16_t* const* tile, void** destination, int32_t startPixel,
                            int32_t width, int32_t count, int32_t channels, int32_t shift,
                            int32_t stride, int32_t toneFirst, int32_t toneStep,
                            int32_t selector, const float* toneOffsets,
                            const uint8_t* const* outputTables);

    // Turns caller rows into density planes of the core's scale: per row
    // margin zeros, width densities, margin zeros (margin = the core's
    // column margin). source: eight pointers per row at pixel 0, advanced
    // in place. While record is not valid and the core wants it, the band
    // statistics of the leakage estimate run on the rows as they pass.
    virtual void ConvertToDensity(void** source, float* const* planes, int32_t width,
                                  int32_t rows, int32_t channels, int32_t shift, int32_t stride,
                                  int32_t selector, const float* inputTone,
                                  DVEXFrameInfo* record, int32_t inputFormat,
                                  const CSDCCoreBase* core, float darkThreshold,
                                  float ratioScale);
    // Whether ConvertToDensity with these arguments takes the band
    // statistics. Without them it keeps no state of its own, so several
    // threads may convert parts of one row at once (each with its own
    // pointer table).
    static bool TakesStatistics(const DVEXFrameInfo* record, int32_t channels,
                                int32_t inputFormat, const CSDCCoreBase* core);
    // Turns density planes back into caller samples through the core's
    // inverse table; every row writes exactly width pixels.
    virtual void ConvertFromDensity(const float* const* planes, void** destination, int32_t width,
                                    int32_t rows, int32_t channels, int32_t shift, int32_t stride,
                                    int32_t toneFirst, int32_t toneStep, int32_t selector,
                                    const float* toneOffsets, const uint8_t* const* outputTables,
                                    const CSDCCoreBase* core);

    uint32_t BlockCount() const { return blockCount_; }
    int32_t RowsInBand() const { return rowsInBand_; }

 private:
    struct BlockRecord {
        int32_t accepted;
        float infraredSum;
    };
    struct BandWindowEntry {
        float weightSum;
        float weightedRatioSum;
    };
    struct RowWindowEntry {
        double red;
        double infrared;
        double weight;
    };

    void FreeBuffers();
    // One converted row into the band statistics: red and infrared
    // densities and the infrared samples before clamping.
    void AddRow(const float* red, const float* infrared, const uint32_t* infraredSamples,
                float darkThreshold);
    void EndRow(DVEXFrameInfo& record, float ratioScale);
    void AddBandResult(DVEXFrameInfo& record, float ratioScale, float weightSum,
                       float weightedRatioSum);

    // Band statistics of the density path.
    float* redBlocks_ = nullptr;
    float* infraredBlocks_ = nullptr;
    BlockRecord* blockRecords_ = nullptr;
    int32_t rowsInBand_ = 0;
    int32_t pixelInBlock_ = 0;
    uint32_t blockIndex_ = 0;
    uint32_t blockCount_ = 0;
    float redDensity_ = 0.0f;
    float* bandRedBase_ = nullptr;
    float* bandInfraredBase_ = nullptr;
    float* redCursor_ = nullptr;
    float* infraredCursor_ = nullptr;
    BlockRecord* currentRecord_ = nullptr;
    double rowRedSum_ = 0.0;
    double rowInfraredSum_ = 0.0;
    double rowWeightSum_ = 0.0;
    int32_t bandWindowRead_ = 0;
    int32_t bandWindowWrite_ = 0;
    int32_t bandWindowCount_ = 0;
    BandWindowEntry bandWindow_[2] = {};
    int32_t rowWindowRead_ = 0;
    int32_t rowWindowWrite_ = 0;
    int32_t rowWindowCount_ = 0;
    RowWindowEntry rowWindow_[32] = {};
    int32_t useBandWindow_ = 0;
    int32_t useRowWindow_ = 0;
    int32_t keepRatio_ = 0;
    DVEXBlock<uint32_t> infraredSamples_;
};
