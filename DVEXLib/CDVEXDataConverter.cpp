/*
 * Moves pixels between the caller's memory and two working forms: interleaved 16-bit tiles and
 * per-channel density planes. The caller's side is a table of sample pointers, kDVEXTableEntries
 * per row, which the routines advance in place. A selector from 0 to 15 picks a routine compiled
 * for one mix of sample size, byte order, shift and tone table. On the way to density,
 * ConvertToDensity can also estimate the leakage: AddRow collects a row, EndRow folds it into the
 * frame record, and after eight rows AddBandResult updates the ratio. The buffers for this come
 * from Init.
 */
#include "CDVEXDataConverter.h"

#include <algorithm>

#include "ByteOrder.h"
#include "CSDCCoreBase.h"
#include "ToneTableInverse.h"

namespace {

// Reads one caller sample as the selector describes it.
template <int Sel>
inline uint32_t ReadSample(const uint8_t* p, int32_t shift, const float* toneTable) {
    uint32_t v;
    if (Sel & DVEX_SELECT_ONE_BYTE)
        v = p[0];
    else if (Sel & DVEX_SELECT_SWAPPED)
        v = tvx::LoadBE16(p);
    else
        v = tvx::LoadLE16(p);
    // A negative shift moves the value up: byte 0x80 with shift -8 becomes 0x8000. The mask drops
    // bits pushed past the 16-bit range, which also keeps the tone index below within 0 to 255.
    if (Sel & DVEX_SELECT_SHIFT) v = (shift >= 0 ? v >> shift : v << -shift) & 0xFFFFu;
    if (Sel & DVEX_SELECT_TONE) {
        // The tone path works on the 16-bit scale and indexes by the top
        // eight bits. Unshifted one-byte samples are not on that scale: the
        // byte itself is the index, as a shift of -8 would make it.
        const uint32_t index = (Sel == (DVEX_SELECT_ONE_BYTE | DVEX_SELECT_TONE)) ? v : v >> 8;
        v = uint32_t(int32_t(toneTable[index])) & 0xFFFFu;
    }
    return v;
}

// Truncated tone offset, low 16 bits. The offset comes from the caller's
// table and may be as large as 2^32 - 1.
inline uint32_t ToneShift(float offset) {
    // The clamp comes before the integer conversion, so a negative offset becomes 0. An offset of
    // 65540.7 is cut to 65540, and its low 16 bits give 4.
    const double clamped = std::clamp(double(offset), 0.0, 4294967295.0);
    return uint32_t(int64_t(clamped)) & 0xFFFFu;
}

// Writes one internal value as the selector describes it.
template <int Sel>
inline void WriteSample(uint8_t* q, uint32_t v, int32_t shift, const uint8_t* toneTable,
                        uint32_t toneShift) {
    // Without a tone table the value goes on unchanged, even if the selector asks for tone.
    uint32_t w = v;
    if (Sel & DVEX_SELECT_TONE) {
        // The index is not limited by the value's range: it stops at the
        // table's last tone value, never reaching the stored offset.
        if (toneTable) w = uint32_t(toneTable[std::min(v + toneShift, kToneTableLastEntry)]) << 8;
    }
    // The shift runs opposite to ReadSample, so one shift value serves both directions: with shift
    // 4, 0xABC0 is read as 0xABC and written back as 0xABC0.
    if (Sel & DVEX_SELECT_SHIFT) w = (shift >= 0 ? w << shift : w >> -shift) & 0xFFFFu;
    if (Sel & DVEX_SELECT_ONE_BYTE) {
        // Unshifted one-byte samples with a tone table take the table byte.
        q[0] = (Sel == (DVEX_SELECT_ONE_BYTE | DVEX_SELECT_TONE)) ? uint8_t(w >> 8) : uint8_t(w);
    } else if (Sel & DVEX_SELECT_SWAPPED) {
        tvx::StoreBE16(q, uint16_t(w));
    } else {
        tvx::StoreLE16(q, uint16_t(w));
    }
}

// Fills rowCount tile rows of pixelCount interleaved pixels. On entry the pointers of a row must
// stand on the pixel for startPixel, or on pixel 0 if startPixel is negative. They are left on the
// pixel that the next tile to the right starts with, so tiles have to be taken from left to right.
template <int Sel>
void ConvertInRoutine(void** source, uint16_t* const* tile, int32_t startPixel, int32_t width,
                      int32_t pixelCount, int32_t rowCount, int32_t channels, int32_t shift,
                      int32_t stride, const float* inputTone) {
    for (int32_t r = 0; r < rowCount; ++r) {
        void** p = source + r * kDVEXTableEntries;
        uint16_t* out = tile[r];
        int32_t i = startPixel;
        for (int32_t n = 0; n < pixelCount; ++n) {
            for (int32_t k = 0; k < channels; ++k)
                *out++ = uint16_t(
                    ReadSample<Sel>(static_cast<const uint8_t*>(p[k]), shift, inputTone + 256 * k));
            // The pointers move only inside the image, so a tile reaching
            // past either edge repeats the edge pixel.
            ++i;
            // With startPixel -1 and width 10, three pixels read columns 0, 0 and 1: i becomes 0
            // after the first one, which does not move the pointers. At the right edge they stay
            // on column width - 1.
            if (i > 0 && i < width)
                for (int32_t k = 0; k < channels; ++k) p[k] = static_cast<uint8_t*>(p[k]) + stride;
        }
    }
}

// Writes a square tile back: count is both its rows and its columns. Unlike ConvertInRoutine,
// columns outside the image are skipped, and the pointers move only for pixels written. They must
// therefore stand on column max(startPixel, 0) on entry and end one pixel past the last one
// written.
template <int Sel>
void ConvertOutRoutine(const uint16_t* const* tile, void** destination, int32_t startPixel,
                       int32_t width, int32_t count, int32_t channels, int32_t shift,
                       int32_t stride, int32_t toneFirst, int32_t toneStep,
                       const float* toneOffsets, const uint8_t* const* outputTables) {
    const int32_t end = std::min(startPixel + count, width);
    const int32_t first = std::max(startPixel, 0);
    // Tile samples that lie left of the image. With startPixel -1, count 8 and 4 channels the
    // first 4 samples are passed over and columns 0 to 6 are written.
    const int32_t skip = (first - startPixel) * channels;
    const uint8_t* tables[kDVEXTableEntries] = {};
    uint32_t toneShift[kDVEXTableEntries] = {};
    // The tone arguments are read only for tone selectors. The offset of channel k sits at
    // toneFirst + k * toneStep, so 1 and 2 pick entries 1, 3, 5 and so on.
    if (Sel & DVEX_SELECT_TONE) {
        for (int32_t k = 0; k < channels; ++k) {
            tables[k] = outputTables[k];
            toneShift[k] = ToneShift(toneOffsets[toneFirst + k * toneStep]);
        }
    }
    for (int32_t r = 0; r < count; ++r) {
        void** q = destination + r * kDVEXTableEntries;
        const uint16_t* src = tile[r] + skip;
        for (int32_t x = first; x < end; ++x) {
            for (int32_t k = 0; k < channels; ++k) {
                WriteSample<Sel>(static_cast<uint8_t*>(q[k]), *src++, shift, tables[k],
                                 toneShift[k]);
                q[k] = static_cast<uint8_t*>(q[k]) + stride;
            }
        }
    }
}

using ConvertInFn = void (*)(void**, uint16_t* const*, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, const float*);
using ConvertOutFn = void (*)(const uint16_t* const*, void**, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t, int32_t, const float*,
                              const uint8_t* const*);

// One routine per selector; one-byte samples are never byte-swapped, so
// 3, 7, 11 and 15 have none.
constexpr ConvertInFn kConvertIn[16] = {
    ConvertInRoutine<0>,  ConvertInRoutine<1>,  ConvertInRoutine<2>,  nullptr,
    ConvertInRoutine<4>,  ConvertInRoutine<5>,  ConvertInRoutine<6>,  nullptr,
    ConvertInRoutine<8>,  ConvertInRoutine<9>,  ConvertInRoutine<10>, nullptr,
    ConvertInRoutine<12>, ConvertInRoutine<13>, ConvertInRoutine<14>, nullptr};
constexpr ConvertOutFn kConvertOut[16] = {
    ConvertOutRoutine<0>,  ConvertOutRoutine<1>,  ConvertOutRoutine<2>,  nullptr,
    ConvertOutRoutine<4>,  ConvertOutRoutine<5>,  ConvertOutRoutine<6>,  nullptr,
    ConvertOutRoutine<8>,  ConvertOutRoutine<9>,  ConvertOutRoutine<10>, nullptr,
    ConvertOutRoutine<12>, ConvertOutRoutine<13>, ConvertOutRoutine<14>, nullptr};

}  // namespace

CDVEXDataConverter::~CDVEXDataConverter() { FreeBuffers(); }

// With blockCount_ at 0 the block loops of AddRow and EndRow have nothing to visit, so they do not
// touch the released buffers.
void CDVEXDataConverter::FreeBuffers() {
    redBlocks_ = static_cast<float*>(DVEXFree(redBlocks_));
    infraredBlocks_ = static_cast<float*>(DVEXFree(infraredBlocks_));
    blockRecords_ = static_cast<BlockRecord*>(DVEXFree(blockRecords_));
    infraredSamples_.Reset();
    blockCount_ = 0;
}

// A failure part way leaves the earlier buffers in place, and the destructor frees them through
// FreeBuffers. Success does not always mean there are buffers: without statistics, or with a width
// below 8, none are made and the window flags are not stored.
bool CDVEXDataConverter::Init(int32_t statisticsWanted, int32_t /*ignored*/, int32_t width,
                              int32_t useBandWindow, int32_t useRowWindow, int32_t keepRatio) {
    if (!statisticsWanted) return true;
    // Only whole blocks count: a width of 1003 gives 125 blocks, and the last 3 columns take no
    // part in the statistics.
    blockCount_ = uint32_t(width) / 8u;
    if (blockCount_ == 0) return true;
    redBlocks_ = static_cast<float*>(DVEXMalloc(size_t(blockCount_) * 64 * sizeof(float)));
    if (!redBlocks_) return false;
    infraredBlocks_ = static_cast<float*>(DVEXMalloc(size_t(blockCount_) * 64 * sizeof(float)));
    if (!infraredBlocks_) return false;
    blockRecords_ = static_cast<BlockRecord*>(DVEXMalloc(size_t(blockCount_) * sizeof(BlockRecord)));
    if (!blockRecords_) return false;
    // Sized by the full width, not by whole blocks, because ToDensityRoutine stores a sample for
    // each pixel of the row.
    if (!infraredSamples_.Allocate(size_t(width))) return false;
    useBandWindow_ = useBandWindow;
    useRowWindow_ = useRowWindow;
    keepRatio_ = keepRatio;
    ResetBand();
    return true;
}

// Empties both windows by their indices and counts; old entries stay in memory but are overwritten
// before they are read. The totals in a DVEXFrameInfo are not touched, and rows or bands already
// added there can no longer be subtracted, so a new frame needs a new record as well.
void CDVEXDataConverter::ResetStatistics() {
    bandWindowRead_ = bandWindowWrite_ = bandWindowCount_ = 0;
    rowWindowRead_ = rowWindowWrite_ = rowWindowCount_ = 0;
    rowRedSum_ = rowInfraredSum_ = rowWeightSum_ = 0.0;
    ResetBand();
}

// Starts a new band of eight rows with each block accepted again. The patches need no clearing: a
// block still accepted after eight rows has had all its 64 entries rewritten.
void CDVEXDataConverter::ResetBand() {
    rowsInBand_ = 0;
    pixelInBlock_ = 0;
    blockIndex_ = 0;
    bandRedBase_ = redCursor_ = redBlocks_;
    bandInfraredBase_ = infraredCursor_ = infraredBlocks_;
    currentRecord_ = blockRecords_;
    if (!blockRecords_) return;
    for (uint32_t i = 0; i < blockCount_; ++i) blockRecords_[i] = BlockRecord{1, 0.0f};
}

void CDVEXDataConverter::ConvertIn(void** source, uint16_t* const* tile, int32_t startPixel,
                                   int32_t width, int32_t pixelCount, int32_t rowCount,
                                   int32_t channels, int32_t shift, int32_t stride,
                                   int32_t selector, const float* inputTone) {
    // A selector without a routine makes the call do nothing: the tile is not written and the
    // source pointers do not move.
    if (selector < 0 || selector > 15 || !kConvertIn[selector]) return;
    if (channels < 0 || channels > kDVEXTableEntries) return;
    kConvertIn[selector](source, tile, startPixel, width, pixelCount, rowCount, channels, shift,
                         stride, inputTone);
}

void CDVEXDataConverter::ConvertOut(const uint16_t* const* tile, void** destination,
                                    int32_t startPixel, int32_t width, int32_t count,
                                    int32_t channels, int32_t shift, int32_t stride,
                                    int32_t toneFirst, int32_t toneStep, int32_t selector,
                                    const float* toneOffsets, const uint8_t* const* outputTables) {
    if (selector < 0 || selector > 15 || !kConvertOut[selector]) return;
    if (channels < 0 || channels > kDVEXTableEntries) return;
    kConvertOut[selector](tile, destination, startPixel, width, count, channels, shift, stride,
                          toneFirst, toneStep, toneOffsets, outputTables);
}

// ---------------------------------------------------------------------------
// Density path
// ---------------------------------------------------------------------------

namespace {

// What ToDensityRoutine needs from the core and the converter for one call. table must be readable
// up to and including index top, since larger samples are clamped to it.
struct DensityIn {
    const float* table;
    uint32_t top;
    int32_t pad;
    int32_t infraredChannel;     // -1: no samples kept for the statistics
    uint32_t* infraredSamples;
};

// Converts a single row of all channels per call. infraredSamples holds just one row, so
// ConvertToDensity has to pass it to AddRow before the next call overwrites it.
template <int Sel>
void ToDensityRoutine(void** source, float* const* planes, int32_t width, int32_t rows,
                      int32_t channels, int32_t shift, int32_t stride, const float* inputTone,
                      const DensityIn& d, int32_t row) {
    void** p = source + row * kDVEXTableEntries;
    // Rows lie one after another with a margin on both sides. For width 100 and pad 4 a row takes
    // 108 floats, so row 2 starts at 216 and its first pixel is at 220.
    const size_t rowFloats = size_t(width) + 2u * size_t(d.pad);
    (void)rows;
    for (int32_t k = 0; k < channels; ++k) {
        float* out = planes[k] + size_t(row) * rowFloats;
        std::fill_n(out, d.pad, 0.0f);
        std::fill_n(out + d.pad + width, d.pad, 0.0f);
        out += d.pad;
        const uint8_t* in = static_cast<const uint8_t*>(p[k]);
        const float* tone = inputTone + 256 * k;
        uint32_t* keep = k == d.infraredChannel ? d.infraredSamples : nullptr;
        // One channel at a time: the inner loop has no channel test and the
        // compiler keeps the table and stride in registers.
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = ReadSample<Sel>(in, shift, tone);
            // Kept after shift and tone but before the clamp, so the dark threshold and the
            // weights work on sample values, not densities.
            if (keep) keep[x] = v;
            out[x] = d.table[v < d.top ? v : d.top];
            in += stride;
        }
        // Leaves the caller's pointer one stride past the last pixel of the row.
        p[k] = const_cast<uint8_t*>(in);
    }
}

struct DensityOut {
    const uint16_t* samples;  // the core's inverse table, TableTop() + 1 entries
    uint32_t top;
    int32_t pad;
};

// The way back from ToDensityRoutine, for all rows in one call: margins are skipped, each density
// is rounded to an index into the core's inverse table, and the sample found there goes through
// WriteSample.
template <int Sel>
void FromDensityRoutine(const float* const* planes, void** destination, int32_t width,
                        int32_t rows, int32_t channels, int32_t shift, int32_t stride,
                        int32_t toneFirst, int32_t toneStep, const float* toneOffsets,
                        const uint8_t* const* outputTables, const DensityOut& d) {
    const size_t rowFloats = size_t(width) + 2u * size_t(d.pad);
    for (int32_t r = 0; r < rows; ++r) {
        void** q = destination + r * kDVEXTableEntries;
        for (int32_t k = 0; k < channels; ++k) {
            const float* in = planes[k] + size_t(r) * rowFloats + d.pad;
            uint8_t* out = static_cast<uint8_t*>(q[k]);
            const uint8_t* table = nullptr;
            uint32_t toneShift = 0;
            if (Sel & DVEX_SELECT_TONE) {
                table = outputTables[k];
                toneShift = ToneShift(toneOffsets[toneFirst + k * toneStep]);
            }
            for (int32_t x = 0; x < width; ++x) {
                // Round half up; densities below 0 or above the table top
                // are clamped before the inverse.
                const float rounded = in[x] + 0.5f;
                // A density of 12.4 gives index 12 and 12.5 gives 13. A NaN fails the comparison
                // and takes entry 0.
                uint32_t i = rounded > 0.0f ? uint32_t(int32_t(rounded)) : 0u;
                if (rounded >= 2147483648.0f) i = d.top;
                if (i > d.top) i = d.top;
                WriteSample<Sel>(out, d.samples[i], shift, table, toneShift);
                out += stride;
            }
            q[k] = out;
        }
    }
}

using ToDensityFn = void (*)(void**, float* const*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             const float*, const DensityIn&, int32_t);
using FromDensityFn = void (*)(const float* const*, void**, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t, const float*, const uint8_t* const*,
                               const DensityOut&);

// Selector 3 (swapped one-byte samples) cannot occur; 7, 11 and 15 are
// never passed.
constexpr ToDensityFn kToDensity[16] = {
    ToDensityRoutine<0>,  ToDensityRoutine<1>,  ToDensityRoutine<2>,  nullptr,
    ToDensityRoutine<4>,  ToDensityRoutine<5>,  ToDensityRoutine<6>,  nullptr,
    ToDensityRoutine<8>,  ToDensityRoutine<9>,  ToDensityRoutine<10>, nullptr,
    ToDensityRoutine<12>, ToDensityRoutine<13>, ToDensityRoutine<14>, nullptr};
constexpr FromDensityFn kFromDensity[16] = {
    FromDensityRoutine<0>,  FromDensityRoutine<1>,  FromDensityRoutine<2>,  nullptr,
    FromDensityRoutine<4>,  FromDensityRoutine<5>,  FromDensityRoutine<6>,  nullptr,
    FromDensityRoutine<8>,  FromDensityRoutine<9>,  FromDensityRoutine<10>, nullptr,
    FromDensityRoutine<12>, FromDensityRoutine<13>, FromDensityRoutine<14>, nullptr};

}  // namespace

// Statistics are taken only while the record is not yet valid. CDVEXCore::FinaliseFrame sets that
// mark, so a frame that had its own statistics pass keeps those results. The channel count must
// also reach the infrared plane, which is 3 for format 2 and 1 otherwise.
bool CDVEXDataConverter::TakesStatistics(const DVEXFrameInfo* record, int32_t channels,
                                         int32_t inputFormat, const CSDCCoreBase* core) {
    const int32_t infrared = inputFormat == 2 ? 3 : 1;
    return core && core->WantsConverterStatistics() && record && !record->valid &&
           channels > infrared;
}

// Works row by row because the statistics need each row's samples before they are replaced. When
// statistics are taken, width must match the one given to Init: the sample buffer was sized by it,
// and AddRow reads blockCount_ * 8 columns.
void CDVEXDataConverter::ConvertToDensity(void** source, float* const* planes, int32_t width,
                                          int32_t rows, int32_t channels, int32_t shift,
                                          int32_t stride, int32_t selector,
                                          const float* inputTone, DVEXFrameInfo* record,
                                          int32_t inputFormat, const CSDCCoreBase* core,
                                          float darkThreshold, float ratioScale) {
    if (selector < 0 || selector > 15 || !kToDensity[selector] || !core || !core->DensityTable())
        return;
    if (channels < 0 || channels > kDVEXTableEntries || width <= 0) return;
    const int32_t infrared = inputFormat == 2 ? 3 : 1;
    const bool statistics = TakesStatistics(record, channels, inputFormat, core);
    // Without a sample buffer the channel is -1, which keeps AddRow from running. EndRow still
    // runs for each row then, but with empty sums.
    DensityIn d{core->DensityTable(), core->TableTop(), core->ColumnMargin(),
                statistics && infraredSamples_.Get() ? infrared : -1, infraredSamples_.Get()};
    const size_t rowFloats = size_t(width) + 2u * size_t(d.pad);
    for (int32_t r = 0; r < rows; ++r) {
        kToDensity[selector](source, planes, width, rows, channels, shift, stride, inputTone, d, r);
        if (!statistics) continue;
        if (d.infraredChannel >= 0)
            AddRow(planes[0] + r * rowFloats + d.pad, planes[infrared] + r * rowFloats + d.pad,
                   infraredSamples_.Get(), darkThreshold);
        EndRow(*record, ratioScale);
    }
}

void CDVEXDataConverter::ConvertFromDensity(const float* const* planes, void** destination,
                                            int32_t width, int32_t rows, int32_t channels,
                                            int32_t shift, int32_t stride, int32_t toneFirst,
                                            int32_t toneStep, int32_t selector,
                                            const float* toneOffsets,
                                            const uint8_t* const* outputTables,
                                            const CSDCCoreBase* core) {
    // Without a routine or an inverse table nothing is written and the destination pointers stay
    // where they are.
    if (selector < 0 || selector > 15 || !kFromDensity[selector] || !core ||
        !core->SampleTable())
        return;
    if (channels < 0 || channels > kDVEXTableEntries || width <= 0) return;
    DensityOut d{core->SampleTable(), core->TableTop(), core->ColumnMargin()};
    kFromDensity[selector](planes, destination, width, rows, channels, shift, stride, toneFirst,
                           toneStep, toneOffsets, outputTables, d);
}

// ---------------------------------------------------------------------------
// Band statistics: the leakage estimate taken on the fly, for a frame that
// had no statistics pass.
// ---------------------------------------------------------------------------

void CDVEXDataConverter::AddRow(const float* red, const float* infrared,
                                const uint32_t* infraredSamples, float darkThreshold) {
    for (uint32_t b = 0; b < blockCount_; ++b) {
        BlockRecord& record = blockRecords_[b];
        // Each block owns 64 floats, eight per row: block 2 in row 3 of the band starts at 128 +
        // 24 = 152. rowsInBand_ must stay below 8 here, which EndRow ensures by resetting the band
        // after the eighth row.
        float* redPatch = redBlocks_ + size_t(b) * 64 + size_t(rowsInBand_) * 8;
        float* infraredPatch = infraredBlocks_ + size_t(b) * 64 + size_t(rowsInBand_) * 8;
        // The test of accepted also skips a block spoiled in an earlier row, so its later pixels
        // add nothing to the row sums either.
        for (uint32_t j = 0; j < 8 && record.accepted; ++j) {
            const size_t x = size_t(b) * 8 + j;
            const uint32_t v = infraredSamples[x];
            redPatch[j] = red[x];
            // A pixel at or below the dark threshold spoils the block for
            // this band; what it added before stays in the row sums.
            if (darkThreshold >= float(v)) {
                record.accepted = 0;
                break;
            }
            infraredPatch[j] = infrared[x];
            const double w = double(uint32_t(v * v));
            rowRedSum_ += double(red[x]) * w;
            rowInfraredSum_ += double(infrared[x]) * w;
            rowWeightSum_ += w;
            // The plain sum of the samples; EndRow squares it to make bright blocks weigh more.
            record.infraredSum += float(v);
        }
    }
}

// Closes one row: its sums go into the record and the mean densities are refreshed at once. Only
// each eighth row goes on to the slope estimate. If a frame ends inside a band, the rows left over
// count in s1 to s3 but never reach w1 and w2.
void CDVEXDataConverter::EndRow(DVEXFrameInfo& record, float ratioScale) {
    pixelInBlock_ = 0;
    blockIndex_ = 0;
    currentRecord_ = blockRecords_;
    rowsInBand_ += 1;
    if (useRowWindow_) {
        // With the window in use the record covers the last 32 rows. A full window has its read
        // and write index on the same slot, so the oldest row must be subtracted before the new
        // one overwrites it.
        if (rowWindowCount_ == 32) {
            const RowWindowEntry& old = rowWindow_[rowWindowRead_];
            record.s1 -= old.red;
            record.s2 -= old.infrared;
            record.s3 -= old.weight;
            rowWindowRead_ = (rowWindowRead_ + 1) % 32;
            rowWindowCount_ -= 1;
        }
        rowWindow_[rowWindowWrite_] = RowWindowEntry{rowRedSum_, rowInfraredSum_, rowWeightSum_};
        rowWindowWrite_ = (rowWindowWrite_ + 1) % 32;
        rowWindowCount_ += 1;
    }
    record.s1 += rowRedSum_;
    record.s2 += rowInfraredSum_;
    record.s3 += rowWeightSum_;
    rowRedSum_ = rowInfraredSum_ = rowWeightSum_ = 0.0;
    // With no weight at all the earlier means stay, which also avoids a division by zero.
    if (record.s3 != 0.0) {
        record.c = float(record.s1 / record.s3);
        record.d = float(record.s2 / record.s3);
    }
    if (rowsInBand_ < 8) return;

    double weightSum = 0.0;
    double weightedRatioSum = 0.0;
    for (uint32_t b = 0; b < blockCount_; ++b) {
        if (!blockRecords_[b].accepted) continue;
        const float* redPatch = redBlocks_ + size_t(b) * 64;
        const float* infraredPatch = infraredBlocks_ + size_t(b) * 64;
        float qr[4] = {}, qf[4] = {};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                // Row 2, column 6 gives 0 * 2 + 1 = 1, the upper right quadrant. Each quadrant has
                // 16 pixels, hence the factor 0.0625 below.
                const int q = (i / 4) * 2 + j / 4;
                qr[q] += redPatch[i * 8 + j];
                qf[q] += infraredPatch[i * 8 + j];
            }
        for (int q = 0; q < 4; ++q) {
            qr[q] *= 0.0625f;
            qf[q] *= 0.0625f;
        }
        const float meanR = (qr[0] + qr[1] + qr[2] + qr[3]) * 0.25f;
        const float meanF = (qf[0] + qf[1] + qf[2] + qf[3]) * 0.25f;
        const float f = blockRecords_[b].infraredSum;
        for (int q = 0; q < 4; ++q) {
            float r = qr[q] - meanR;
            const float i = qf[q] - meanF;
            if (r == 0.0f) continue;
            // The slope says how much infrared density changes along with red density inside the
            // block. It is taken before r is scaled down, so the scaling affects the weight alone.
            const float u = i / r;
            // The same limits as the base CDVEXCore::SlopeLimits, held here as constants, so an
            // override in a subclass has no effect on this estimate.
            if (u < -0.125f || u > 0.425f) continue;
            if (u < 0.0f || u > 0.3f) r *= 0.70710677f;
            // With r = 2 and f = 100 the weight is 40000. A slope of 0.35 scales r first and
            // halves that to about 20000.
            const double w = double(r) * r * f * f;
            weightSum += w;
            weightedRatioSum += double(u) * w;
        }
    }
    // Called even if no block was accepted. The zero sums then still take a place in the band
    // window and push out an older band.
    AddBandResult(record, ratioScale, float(weightSum), float(weightedRatioSum));
    ResetBand();
}

// Adds one band to the slope totals. With the window in use they cover the last two bands: weight
// sums of 10, 20 and 30 leave w1 at 10, 30 and 50.
void CDVEXDataConverter::AddBandResult(DVEXFrameInfo& record, float ratioScale, float weightSum,
                                       float weightedRatioSum) {
    if (useBandWindow_) {
        if (bandWindowCount_ == 2) {
            const BandWindowEntry& old = bandWindow_[bandWindowRead_];
            record.w1 -= old.weightSum;
            record.w2 -= old.weightedRatioSum;
            bandWindowRead_ = (bandWindowRead_ + 1) % 2;
            bandWindowCount_ -= 1;
        }
        bandWindow_[bandWindowWrite_] = BandWindowEntry{weightSum, weightedRatioSum};
        bandWindowWrite_ = (bandWindowWrite_ + 1) % 2;
        bandWindowCount_ += 1;
    }
    record.w1 += weightSum;
    record.w2 += weightedRatioSum;
    // keepRatio_ holds back only a and b; the totals go on growing. Otherwise w1 = 40000 and w2 =
    // 8000 give a = 0.2, and b is that times ratioScale.
    if (!keepRatio_ && record.w1 != 0.0f) {
        record.a = record.w2 / record.w1;
        record.b = ratioScale * record.a;
    }
}
