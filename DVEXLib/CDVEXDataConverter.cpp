#include "CDVEXDataConverter.h"

#include <algorithm>

#include "ByteOrder.h"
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
    const double clamped = std::clamp(double(offset), 0.0, 4294967295.0);
    return uint32_t(int64_t(clamped)) & 0xFFFFu;
}

// Writes one internal value as the selector describes it.
template <int Sel>
inline void WriteSample(uint8_t* q, uint32_t v, int32_t shift, const uint8_t* toneTable,
                        uint32_t toneShift) {
    uint32_t w = v;
    if (Sel & DVEX_SELECT_TONE) {
        // The index is not limited by the value's range: it stops at the
        // table's last tone value, never reaching the stored offset.
        if (toneTable) w = uint32_t(toneTable[std::min(v + toneShift, kToneTableLastEntry)]) << 8;
    }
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
            if (i > 0 && i < width)
                for (int32_t k = 0; k < channels; ++k) p[k] = static_cast<uint8_t*>(p[k]) + stride;
        }
    }
}

template <int Sel>
void ConvertOutRoutine(const uint16_t* const* tile, void** destination, int32_t startPixel,
                       int32_t width, int32_t count, int32_t channels, int32_t shift,
                       int32_t stride, int32_t toneFirst, int32_t toneStep,
                       const float* toneOffsets, const uint8_t* const* outputTables) {
    const int32_t end = std::min(startPixel + count, width);
    const int32_t first = std::max(startPixel, 0);
    const int32_t skip = (first - startPixel) * channels;
    const uint8_t* tables[kDVEXTableEntries] = {};
    uint32_t toneShift[kDVEXTableEntries] = {};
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

void CDVEXDataConverter::FreeBuffers() {
    redBlocks_ = static_cast<float*>(DVEXFree(redBlocks_));
    infraredBlocks_ = static_cast<float*>(DVEXFree(infraredBlocks_));
    blockRecords_ = static_cast<BlockRecord*>(DVEXFree(blockRecords_));
}

bool CDVEXDataConverter::Init(int32_t statisticsWanted, int32_t /*ignored*/, int32_t width,
                              int32_t useBandWindow, int32_t useRowWindow, int32_t keepRatio) {
    if (!statisticsWanted) return true;
    blockCount_ = uint32_t(width) / 8u;
    if (blockCount_ == 0) return true;
    redBlocks_ = static_cast<float*>(DVEXMalloc(size_t(blockCount_) * 64 * sizeof(float)));
    if (!redBlocks_) return false;
    infraredBlocks_ = static_cast<float*>(DVEXMalloc(size_t(blockCount_) * 64 * sizeof(float)));
    if (!infraredBlocks_) return false;
    blockRecords_ = static_cast<BlockRecord*>(DVEXMalloc(size_t(blockCount_) * sizeof(BlockRecord)));
    if (!blockRecords_) return false;
    useBandWindow_ = useBandWindow;
    useRowWindow_ = useRowWindow;
    keepRatio_ = keepRatio;
    ResetBand();
    return true;
}

void CDVEXDataConverter::ResetStatistics() {
    bandWindowRead_ = bandWindowWrite_ = bandWindowCount_ = 0;
    rowWindowRead_ = rowWindowWrite_ = rowWindowCount_ = 0;
    rowRedSum_ = rowInfraredSum_ = rowWeightSum_ = 0.0;
    ResetBand();
}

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
