#include "CDVEXThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "BufferCount.h"
#include "ToneTableInverse.h"

namespace {

// A queue holds at most this many buffers; a run that needs more in
// circulation could never be fed.
constexpr uint32_t kQueueSlots = 100;

SDCCoreParams gCoreParams;

// Histogram of the infrared normalisation per bit depth.
struct HistogramEntry {
    int32_t bits;
    CDVEXThread::HistogramLayout layout;
};
constexpr HistogramEntry kHistogramLayouts[] = {
    {8, {0, 256, 4, 6}},     {10, {0, 1024, 16, 6}},  {12, {1, 2048, 32, 6}},
    {14, {2, 4096, 64, 6}},  {16, {3, 8192, 128, 6}},
};

bool OneOf(int32_t value, std::initializer_list<int32_t> accepted) {
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// k = (2^bits - 1) / log10(2^bits): the scale of the density k x log10(1 + v).
double DensityScale(int32_t bits) {
    const double top = std::ldexp(1.0, bits);
    return (top - 1.0) / std::log10(top);
}

// The largest image side taken. No scan of this system comes near it: the
// largest frame of any holder is 5,328 x 7,920 pixels at the highest
// resolution, so even a frame turned on its side fits twice over. Larger
// sides would only size the per-column work rows and the queues for
// images nobody scans.
constexpr uint64_t kMaximumSide = 16384;

// No caller's buffer of one channel's rows, or of interleaved rows, is
// larger than this.
constexpr uint64_t kMaximumBufferBytes = uint64_t(1) << 31;

// A buffer of at least one row whose byte size stays within the buffer
// limit (and so within the result record's 32-bit fields); anything else
// is no buffer of a scan.
bool BufferFitsResult(uint32_t bytesPerSample, int32_t interleaved, uint32_t channels,
                      uint32_t width, uint32_t rows) {
    const uint64_t stride = uint64_t(bytesPerSample) * (interleaved ? channels : 1u);
    const uint64_t rowBytes = stride * width;
    return rows != 0 && rowBytes <= kMaximumBufferBytes &&
           rowBytes * rows <= kMaximumBufferBytes;
}

}  // namespace

SDCCoreParams& ProcessCoreParams() { return gCoreParams; }

CDVEXThread::~CDVEXThread() { ReleaseSetUp(); }

bool CDVEXThread::Construct() {
    frameCount_ = 64;
    return frameInfo_.Allocate(frameCount_);
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

void CDVEXThread::ReleaseSetUp() {
    StopBands();
    core_.reset();
    converter_.reset();
    FreeRowBuffers();
    DeleteQueues();
    normaliser_.Free();
}

int32_t CDVEXThread::SetUp(const DVEXInitRecord* record, DVEXResult* result) {
    if (running_) return DVEX_ERR_RUNNING;
    ReleaseSetUp();
    int32_t code = Init(record, result);
    if (code == 0) code = CreateConverter();
    if (code == 0) code = PrepareNormalisation();
    if (code == 0) code = AllocateNormalisation();
    if (code != 0) ReleaseSetUp();
    return code;
}

int32_t CDVEXThread::Init(const DVEXInitRecord* record, DVEXResult* result) {
    // The size word is the only thing looked at before the record is taken.
    if (!record || record->recordSize != DVEX_INIT_RECORD_SIZE) return DVEX_ERR_RECORD_SIZE;
    if (!keepOutputWidth_) outputWidth_ = 0;
    if (!keepOutputHeight_) outputHeight_ = 0;
    record_ = *record;
    resultArea_ = DVEXResult{};
    // A caller without a result record offers no room for the answer.
    resultArea_.size = result ? result->size : 0;

    int32_t code = Validate();
    if (code != 0) return code;

    core_.reset(CreateCore());
    if (!core_) return DVEX_ERR_MEMORY;

    SDCCoreParams& block = ProcessCoreParams();
    block = SDCCoreParams{};
    block.reserved = 0;
    block.bits = record_.bitsPerSample;
    block.resolution = record_.resolution;
    block.inputFormat = record_.inputFormat;
    block.outputFormat = record_.outputFormat;
    block.maximumValue = 0;
    block.width = int32_t(record_.width & 0xFFFFu);
    block.height = int32_t(record_.height & 0xFFFFu);
    block.rowWidth = record_.width;
    block.darkFraction = 0.1f;
    block.brightFraction = 0.3f;
    block.active = 1;
    block.level = int16_t(record_.level);
    SettleFrameInfo(block);
    FillTuning(block);
    SetBandGeometry();
    inputChannels_ = record_.inputFormat == DVEX_INPUT_RGB_INFRARED ? 4 : 2;
    outputChannels_ = record_.outputFormat == DVEX_OUTPUT_RGB ? 3 : 1;
    maximumValue_ = uint16_t((1u << record_.bitsPerSample) - 1u);
    maximumValueF_ = float(maximumValue_);
    for (const HistogramEntry& entry : kHistogramLayouts)
        if (entry.bits == record_.bitsPerSample) histogram_ = entry.layout;

    DVEXCoreSettings settings{};
    settings.thresholdScale = thresholdScale_;
    settings.brightFraction = brightFraction_;
    settings.darkFraction = darkFraction_;
    settings.ratioScale = reservedValue_;
    settings.inputChannels = inputChannels_;
    settings.outputChannels = outputChannels_;
    settings.maximumValue = maximumValueF_;
    settings.outputWidth = int32_t(outputWidth_);
    settings.outputHeight = int32_t(outputHeight_);
    settings.passThrough = passThrough_;
    coreBlock_ = block;
    coreSettings_ = settings;
    code = core_->Init(block, geometry_, settings);
    if (code != 0) return code;
    CSDCCoreBase* algorithm = core_->Algorithm();
    if (algorithm->WorksRowByRow() && AllocateRowBuffers() != 0) {
        core_->DestroyAlgorithm();
        return DVEX_ERR_MEMORY;
    }

    ComputeBuffers();
    if (resultArea_.minInputBuffers > kQueueSlots) return DVEX_ERR_INPUT_BUFFERS;
    if (resultArea_.minOutputBuffers > kQueueSlots) return DVEX_ERR_OUTPUT_BUFFERS;

    if (record_.useToneTables) InvertToneTables();

    if (result) {
        const uint16_t room = result->size;
        const uint16_t copied = std::min<uint16_t>(room, DVEX_RESULT_SIZE);
        std::memset(result, 0, room);
        std::memcpy(result, &resultArea_, copied);
        result->size = copied;
    }
    return 0;
}

int32_t CDVEXThread::Validate() {
    using Check = bool (*)(const CDVEXThread&);
    struct Rule {
        Check fails;
        int32_t code;
    };
    // In the order the caller sees them: the first failing rule answers.
    static const Rule kBeforeSize[] = {
        {[](const CDVEXThread& e) { return !OneOf(e.record_.bitsPerSample, {8, 10, 12, 14, 16}); },
         DVEX_ERR_BITS},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.inputFormat, {2, 4}); },
         DVEX_ERR_INPUT_FORMAT},
        {[](const CDVEXThread& e) {
             return !OneOf(e.record_.outputFormat, {1, 3, 5}) &&
                    !(e.record_.outputFormat == 2 && e.FourChannelOutput());
         },
         DVEX_ERR_OUTPUT_FORMAT},
        // A two-plane image has one colour plane: three output channels, or
        // the infrared table's single channel, would be written from a plane
        // the core does not fill.
        {[](const CDVEXThread& e) {
             return e.record_.inputFormat == DVEX_INPUT_ONE_INFRARED &&
                    e.record_.outputFormat != DVEX_OUTPUT_ONE;
         },
         DVEX_ERR_OUTPUT_FORMAT},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.negativeFilm, {0, 1}); },
         DVEX_ERR_NEGATIVE_FLAG},
        {[](const CDVEXThread& e) {
             return double(e.record_.width) < e.MinimumWidth() || e.record_.width > kMaximumSide;
         },
         DVEX_ERR_WIDTH},
        {[](const CDVEXThread& e) {
             return double(e.record_.height) < e.MinimumHeight() ||
                    e.record_.height > kMaximumSide;
         },
         DVEX_ERR_HEIGHT},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.topAligned, {0, 1}); },
         DVEX_ERR_TOP_ALIGNED},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.statisticsPass, {0, 1}); },
         DVEX_ERR_STATISTICS_FLAG},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.byteSwapped, {0, 1}); },
         DVEX_ERR_BYTE_SWAP_FLAG},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.normaliseInfrared, {0, 1}); },
         DVEX_ERR_NORMALISE_FLAG},
        {[](const CDVEXThread& e) { return !OneOf(e.record_.bytesPerSample, {1, 2}); },
         DVEX_ERR_BYTES_PER_SAMPLE},
    };
    static const Rule kAfterSize[] = {
        {[](const CDVEXThread& e) { return e.record_.bytesPerSample == 1 && e.record_.byteSwapped == 1; },
         DVEX_ERR_BYTE_SWAP_8BIT},
        {[](const CDVEXThread& e) { return e.record_.frame >= e.frameCount_; }, DVEX_ERR_FRAME},
        {[](const CDVEXThread& e) { return e.parameter1005_ < 1 || e.parameter1005_ > 100; },
         DVEX_ERR_PARAMETER_RANGE},
        {[](const CDVEXThread& e) { return e.record_.level < 0 || e.record_.level > 10; },
         DVEX_ERR_LEVEL},
        // Buffers of no rows, or buffers whose byte size does not fit the
        // result's 32-bit fields, cannot be described to the caller.
        {[](const CDVEXThread& e) {
             const uint32_t channels = e.record_.inputFormat == DVEX_INPUT_RGB_INFRARED ? 4 : 2;
             return !BufferFitsResult(e.record_.bytesPerSample, e.record_.inputInterleaved, channels,
                                      e.record_.width, e.record_.inputBufferRows);
         },
         DVEX_ERR_INPUT_BUFFERS},
        {[](const CDVEXThread& e) {
             const uint32_t channels = e.record_.outputFormat == DVEX_OUTPUT_RGB ? 3 : 1;
             return !BufferFitsResult(e.record_.bytesPerSample, e.record_.outputInterleaved,
                                      channels, e.outputWidth_, e.record_.outputBufferRows);
         },
         DVEX_ERR_OUTPUT_BUFFERS},
    };

    for (const Rule& rule : kBeforeSize)
        if (rule.fails(*this)) return rule.code;
    if (outputWidth_ == 0) outputWidth_ = record_.width;
    if (outputHeight_ == 0) outputHeight_ = record_.height;
    for (const Rule& rule : kAfterSize)
        if (rule.fails(*this)) return rule.code;
    return 0;
}

CDVEXCore* CDVEXThread::CreateCore() { return new CDVEXCore; }

int32_t CDVEXThread::CreateConverter() {
    converter_.reset(new CDVEXDataConverter);
    if (!converter_) return DVEX_ERR_MEMORY;
    const CSDCCoreBase* algorithm = core_ ? core_->Algorithm() : nullptr;
    const DVEXFrameInfo* info = FrameInfo(record_.frame);
    const int32_t statisticsWanted =
        (algorithm && algorithm->WantsConverterStatistics() && info && !info->valid) ? 1 : 0;
    const int32_t rowByRow = (algorithm && algorithm->WorksRowByRow()) ? 1 : 0;
    if (!converter_->Init(statisticsWanted, rowByRow, int32_t(record_.width), useBandWindow_,
                          useRowWindow_, keepRatio_)) {
        converter_.reset();
        return DVEX_ERR_MEMORY;
    }
    return 0;
}

void CDVEXThread::SetBandGeometry() {
    const int32_t s = GeometryScale();
    geometry_ = DVEXBandGeometry{10 * s, 8 * s, 1 * s, -1 * s, 0 * s, -1 * s,
                                 0 * s,  -5 * s, -4 * s, 8 * s, 4 * s};
    darkFraction_ = DarkFraction();
    brightFraction_ = BrightFraction();
}

float CDVEXThread::DefaultDensityC() const {
    const double a = std::ldexp(1.0, record_.bitsPerSample);
    return float((a - 1.0) * std::log(0.0407 * a + 1.0) / std::log(a));
}

float CDVEXThread::DefaultDensityD() const {
    const double a = std::ldexp(1.0, record_.bitsPerSample);
    return float((a - 1.0) * std::log(0.2074 * a + 1.0) / std::log(a));
}

float CDVEXThread::RescaleDensity(float density, int32_t fromBits, int32_t toBits) {
    const double kFrom = DensityScale(fromBits);
    const double kTo = DensityScale(toBits);
    const double linear = (std::pow(10.0, double(density) / kFrom) - 1.0) *
                          std::ldexp(1.0, toBits) / std::ldexp(1.0, fromBits);
    return float(kTo * std::log10(linear + 1.0));
}

void CDVEXThread::SettleFrameInfo(SDCCoreParams& block) {
    DVEXFrameInfo& info = frameInfo_[record_.frame];
    if (!info.valid || record_.statisticsPass) {
        ResetFrameInfo(info);
        if (record_.negativeFilm) {
            info.b = DefaultBNegative();
            info.a = DefaultANegative();
        } else {
            info.b = DefaultBPositive();
            info.a = DefaultAPositive();
        }
        info.c = DefaultDensityC();
        info.d = DefaultDensityD();
    } else {
        // A valid record reused without a statistics pass: its densities
        // follow the new depth.
        if (info.bits != record_.bitsPerSample && info.bits >= 8 && info.bits <= 16) {
            info.c = RescaleDensity(info.c, info.bits, record_.bitsPerSample);
            info.d = RescaleDensity(info.d, info.bits, record_.bitsPerSample);
            info.bits = record_.bitsPerSample;
        }
        info.w1 = 0.0f;
        info.w2 = 0.0f;
    }
    block.coefficientB = info.b;
    block.coefficientA = info.a;
}

void CDVEXThread::ComputeBuffers() {
    const uint32_t bytes = record_.bytesPerSample;
    inputPixelStride_ = record_.inputInterleaved ? bytes * uint32_t(inputChannels_) : bytes;
    outputPixelStride_ = record_.outputInterleaved ? bytes * uint32_t(outputChannels_) : bytes;
    const uint32_t inputRowBytes = inputPixelStride_ * record_.width;
    const uint32_t outputRowBytes = outputPixelStride_ * outputWidth_;
    resultArea_.inputRowBytes = inputRowBytes;
    resultArea_.inputBufferBytes = record_.inputBufferRows * inputRowBytes;
    resultArea_.outputRowBytes = outputRowBytes;
    resultArea_.outputBufferBytes = record_.outputBufferRows * outputRowBytes;
    inputImageBytes_ = uint64_t(inputRowBytes) * record_.height;
    outputImageBytes_ = uint64_t(outputRowBytes) * outputHeight_;

    // Significant bits at the top of the container are brought down to the
    // bottom; more than 8 bits in one byte are moved the other way.
    shift_ = 0;
    if (record_.topAligned)
        shift_ = 16 - record_.bitsPerSample - (record_.bytesPerSample == 1 ? 8 : 0);

    const CSDCCoreBase* algorithm = core_->Algorithm();
    const int32_t coreSpan = algorithm->RowsPerStep();
    const int32_t coreStep = algorithm->RowsReleasedPerStep();
    const uint32_t counts[2] = {
        MinimumBufferCount(geometry_.outputSpan, geometry_.outputStart, geometry_.step,
                           outputHeight_, record_.outputBufferRows),
        MinimumBufferCount(coreSpan, 0, coreStep, outputHeight_, record_.outputBufferRows)};
    uint32_t minOutput = std::max(counts[0], counts[1]);
    uint32_t minInput;
    if (record_.statisticsPass) {
        // The whole image stays queued through both passes.
        minInput = uint32_t((uint64_t(record_.height) + record_.inputBufferRows - 1) /
                            record_.inputBufferRows);
        if (record_.afterStatistics == 2) minOutput = 0;
    } else {
        minInput = std::max(MinimumBufferCount(geometry_.inputSpan, geometry_.inputStart,
                                               geometry_.step, record_.height,
                                               record_.inputBufferRows),
                            MinimumBufferCount(coreSpan, 0, coreStep, record_.height,
                                               record_.inputBufferRows));
    }
    resultArea_.minInputBuffers = uint16_t(std::min<uint32_t>(minInput, 0xFFFFu));
    resultArea_.minOutputBuffers = uint16_t(std::min<uint32_t>(minOutput, 0xFFFFu));
}

void CDVEXThread::InvertToneTables() {
    std::fill(std::begin(inverseTone_), std::end(inverseTone_), 0.0f);
    std::fill(std::begin(toneOffsets_), std::end(toneOffsets_), 0.0f);
    for (int ch = 0; ch < 8; ++ch)
        if (record_.toneTables[ch])
            InvertToneTable(record_.toneTables[ch], inverseTone_ + 256 * ch, &toneOffsets_[ch]);
}

int32_t CDVEXThread::AllocateRowBuffers() {
    FreeRowBuffers();
    const CSDCCoreBase* algorithm = core_->Algorithm();
    const size_t floats = size_t(algorithm->RowsPerStep()) *
                          (size_t(record_.width) + 2u * size_t(algorithm->ColumnMargin()));
    for (int32_t k = 0; k < inputChannels_; ++k)
        if (!inputPlanes_[k].Allocate(floats)) return DVEX_ERR_MEMORY;
    for (int32_t k = 0; k < outputChannels_; ++k)
        if (!outputPlanes_[k].Allocate(floats)) return DVEX_ERR_MEMORY;
    return 0;
}

void CDVEXThread::FreeRowBuffers() {
    for (auto& plane : inputPlanes_) plane.Reset();
    for (auto& plane : outputPlanes_) plane.Reset();
}

int32_t CDVEXThread::Selector() const {
    int32_t selector = 0;
    if (record_.bytesPerSample == 1) selector |= DVEX_SELECT_ONE_BYTE;
    if (record_.byteSwapped) selector |= DVEX_SELECT_SWAPPED;
    if (shift_ != 0) selector |= DVEX_SELECT_SHIFT;
    if (record_.useToneTables) selector |= DVEX_SELECT_TONE;
    return selector;
}

// ---------------------------------------------------------------------------
// Runs: the two passes over the caller's queued rows
// ---------------------------------------------------------------------------

int32_t CDVEXThread::AllocateNormalisation() {
    normaliser_.Free();
    if (!Normalising() || !core_) return 0;
    return normaliser_.Allocate(int32_t(record_.width), int32_t(record_.height),
                                normalisationWindow_, histogram_.fineShift, histogram_.fineBins,
                                histogram_.coarseBins, histogram_.coarseShift,
                                core_->Algorithm()->ColumnMargin());
}

int32_t CDVEXThread::CreateQueues() {
    DeleteQueues();
    inputQueue_.reset(new CDVEXQueue);
    outputQueue_.reset(new CDVEXQueue);
    if (!inputQueue_ || !outputQueue_) {
        DeleteQueues();
        return DVEX_ERR_MEMORY;
    }
    inputQueue_->Setup(int32_t(record_.inputBufferRows), resultArea_.inputRowBytes, inputChannels_,
                       int32_t(record_.height));
    outputQueue_->Setup(int32_t(record_.outputBufferRows), resultArea_.outputRowBytes,
                        outputChannels_, int32_t(outputHeight_));
    return 0;
}

void CDVEXThread::DeleteQueues() {
    inputQueue_.reset();
    outputQueue_.reset();
}

int32_t CDVEXThread::Begin(uint32_t inputBuffers, uint32_t outputBuffers) {
    if (running_) return DVEX_ERR_RUNNING;
    if (inputBuffers < resultArea_.minInputBuffers) return DVEX_ERR_INPUT_BUFFERS;
    if (outputBuffers < resultArea_.minOutputBuffers) return DVEX_ERR_OUTPUT_BUFFERS;
    // An engine whose set-up failed or was ended has nothing to run with.
    if (!core_ || !converter_) return DVEX_ERR_ROW_MISSING;
    inputBuffers_ = inputBuffers;
    outputBuffers_ = outputBuffers;
    const int32_t code = CreateQueues();
    if (code != 0) return code;
    running_ = 1;
    complete_ = 0;
    latchedError_ = 0;
    edgeSelector_ = 0;
    defectPercent_ = 0;
    inputBytesQueued_ = 0;
    outputBytesQueued_ = 0;
    pass_ = record_.statisticsPass ? 1 : 2;
    ResetTimer();
    StartPass();
    StartBands();
    return 0;
}

bool CDVEXThread::BandMode() const {
    return pass_ == 1 || !core_ || !core_->Algorithm()->WorksRowByRow();
}

int32_t CDVEXThread::InputSpan() const {
    return BandMode() ? geometry_.inputSpan : core_->Algorithm()->RowsPerStep();
}

int32_t CDVEXThread::OutputSpan() const {
    return BandMode() ? geometry_.outputSpan : core_->Algorithm()->RowsPerStep();
}

void CDVEXThread::StartPass() {
    if (pass_ == 2 && !BandMode()) {
        currentInputRow_ = 0;
        currentOutputRow_ = 0;
    } else {
        currentInputRow_ = geometry_.inputStart;
        currentOutputRow_ = geometry_.outputStart;
    }
    if (converter_) converter_->ResetStatistics();
    normaliser_.ResetCounter();
}

int32_t CDVEXThread::MayDequeue() const {
    // Rows read by the statistics pass stay queued for the correction pass.
    return (pass_ == 1 && record_.afterStatistics == 1 && record_.statisticsPass) ? 0 : 1;
}

int32_t CDVEXThread::NeedInputBuff() const {
    if (!inputQueue_) return 0;
    const int32_t last =
        std::min(currentInputRow_ + InputSpan() - 1, int32_t(record_.height) - 1);
    return last >= inputQueue_->Released() + inputQueue_->Pending() ? 1 : 0;
}

int32_t CDVEXThread::NeedOutputBuff() const {
    if (pass_ == 1 || !outputQueue_) return 0;
    const int32_t last =
        std::min(currentOutputRow_ + OutputSpan() - 1, int32_t(outputHeight_) - 1);
    return last >= outputQueue_->Released() + outputQueue_->Pending() ? 1 : 0;
}

// A buffer with a missing channel address would be read or written
// through a null pointer; the caller keeps it.
static bool AllChannels(void* const* channels, int32_t count) {
    if (!channels) return false;
    for (int32_t k = 0; k < count; ++k)
        if (!channels[k]) return false;
    return true;
}

int32_t CDVEXThread::QueueInputBuff(void* const* channels) {
    if (!inputQueue_ || !AllChannels(channels, inputChannels_)) return 0;
    const uint64_t n = std::min<uint64_t>(resultArea_.inputBufferBytes,
                                          inputImageBytes_ - inputBytesQueued_);
    if (n == 0 || !inputQueue_->Push(channels)) return 0;
    inputBytesQueued_ += n;
    return 1;
}

int32_t CDVEXThread::QueueOutputBuff(void* const* channels) {
    if (!outputQueue_ || !AllChannels(channels, outputChannels_)) return 0;
    const uint64_t n = std::min<uint64_t>(resultArea_.outputBufferBytes,
                                          outputImageBytes_ - outputBytesQueued_);
    if (n == 0 || !outputQueue_->Push(channels)) return 0;
    outputBytesQueued_ += n;
    return 1;
}

int32_t CDVEXThread::DequeueInputBuff(void** channels) {
    if (!MayDequeue() || !inputQueue_ || !channels) return 0;
    return inputQueue_->Pop(channels);
}

int32_t CDVEXThread::DequeueOutputBuff(void** channels) {
    if (!MayDequeue() || !outputQueue_ || !channels) return 0;
    return outputQueue_->Pop(channels);
}

int32_t CDVEXThread::MakeOverflowOutputBuff() {
    // The overflow holds interleaved 16-bit pixels and is later copied
    // whole into the caller's first channel address: only output of that
    // layout can use it.
    if (!outputQueue_ || !record_.inputInterleaved || !record_.outputInterleaved ||
        record_.bytesPerSample != 2 || outputQueue_->HasOverflow())
        return 0;
    return outputQueue_->MakeOverflow();
}

int32_t CDVEXThread::HasOverflowOutputBuff() const {
    return outputQueue_ && outputQueue_->HasOverflow() ? 1 : 0;
}

int32_t CDVEXThread::Complete() {
    if (complete_ || latchedError_ || !outputQueue_) return 1;
    if (outputQueue_->Count() == 0 && outputQueue_->Pending() == 0 &&
        outputQueue_->Released() >= int32_t(outputHeight_)) {
        complete_ = 1;
        if (inputQueue_) inputQueue_->Release(inputQueue_->Pending());
        return 1;
    }
    return 0;
}

int32_t CDVEXThread::Process() {
    if (latchedError_) {
        StopTimer();
        return latchedError_;
    }
    if (!running_ || complete_ || NeedInputBuff() || NeedOutputBuff()) {
        StopTimer();
        return 0;
    }
    StartTimer();
    const int32_t height = int32_t(record_.height);
    auto missing = [this]() {
        latchedError_ = DVEX_ERR_ROW_MISSING;
        StopTimer();
        return latchedError_;
    };

    if (BandMode()) {
        // Statistics: ten rows, a band of eight with a context row each side;
        // rows outside the image repeat the edge row.
        void* rows[10][kDVEXTableEntries] = {};
        for (int32_t i = 0; i < geometry_.inputSpan; ++i) {
            const int32_t row = std::clamp(currentInputRow_ + i, 0, height - 1);
            if (!inputQueue_->RowAddresses(row, rows[i])) return missing();
        }
        const int32_t firstBlockRow = currentOutputRow_ < 0 ? 2 : 1;
        BandStep(rows, firstBlockRow, 8);
        currentInputRow_ += geometry_.step;
        if (MayDequeue()) {
            const int32_t consumed = std::min(currentInputRow_, height) - inputQueue_->Released();
            if (consumed > 0) inputQueue_->Release(consumed);
        }
    } else {
        void* input[kDVEXTableEntries] = {};
        void* output[kDVEXTableEntries] = {};
        const bool haveInput = currentInputRow_ < height;
        if (haveInput && !inputQueue_->RowAddresses(currentInputRow_, input)) return missing();
        const int32_t outputRow = std::clamp(currentOutputRow_, 0, int32_t(outputHeight_) - 1);
        if (!outputQueue_->RowAddresses(outputRow, output)) return missing();
        const int32_t written = RowStep(haveInput ? input : nullptr, output);
        if (MayDequeue()) {
            if (haveInput) inputQueue_->Release(core_->Algorithm()->RowsReleasedPerStep());
            if (written > 0) outputQueue_->Release(written);
        }
        if (haveInput) currentInputRow_ += core_->Algorithm()->RowsPerStep();
        currentOutputRow_ += written;
    }
    complete_ = TestCompletion();
    StopTimer();
    return 0;
}

int32_t CDVEXThread::BandStep(void* const (*inputRows)[kDVEXTableEntries], int32_t firstBlockRow,
                              int32_t lastBlockRow) {
    const int32_t width = int32_t(record_.width);
    const int32_t stride = int32_t(inputPixelStride_);
    DVEXFrameInfo& record = frameInfo_[record_.frame];
    uint16_t* tileRows[10];
    for (int i = 0; i < 10; ++i) tileRows[i] = tile_[i];
    void* source[10 * kDVEXTableEntries];
    for (int32_t t = 0; 8 * t < width; ++t) {
        const int32_t start = 8 * t - 1;
        const size_t offset = size_t(std::max(start, 0)) * size_t(stride);
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < kDVEXTableEntries; ++k)
                source[i * kDVEXTableEntries + k] =
                    inputRows[i][k] ? static_cast<uint8_t*>(inputRows[i][k]) + offset : nullptr;
        converter_->ConvertIn(source, tileRows, start, width, 10, 10, inputChannels_, shift_,
                              stride, Selector(), inverseTone_);
        if (pass_ != 1) continue;
        // The core takes whole 8 x 8 blocks only; a block whose right
        // context column falls outside the image is skipped.
        const int32_t lastColumn = 8 * t + 9 < width ? 8 : width - 8 * t - 2;
        core_->BlockStatistics(tileRows, firstBlockRow, lastBlockRow, 1, lastColumn, record);
    }
    return 0;
}

int32_t CDVEXThread::RowStep(void* const* inputRow, void* const* outputRow) {
    if (!bands_.empty()) return BandedRowStep(inputRow, outputRow);
    CSDCCoreBase* algorithm = core_->Algorithm();
    const int32_t width = int32_t(record_.width);
    const int32_t margin = algorithm->ColumnMargin();
    DVEXFrameInfo& record = frameInfo_[record_.frame];
    float* in[kDVEXTableEntries] = {};
    float* out[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < inputChannels_; ++k) in[k] = inputPlanes_[k].Get();
    for (int32_t k = 0; k < outputChannels_; ++k) out[k] = outputPlanes_[k].Get();
    void* source[kDVEXTableEntries] = {};
    if (inputRow)
        for (int32_t k = 0; k < inputChannels_; ++k) source[k] = inputRow[k];
    const int32_t infraredPlane = inputChannels_ - 1;
    bool coreInput = inputRow != nullptr;

    if (Normalising()) {
        if (inputRow) {
            const int32_t row = currentInputRow_;
            // Two-plane images keep the visible plane as plane 0 and the
            // infrared as plane 3 of the ring, like four-plane ones.
            float* ring[kDVEXTableEntries] = {};
            for (int32_t k = 0; k < inputChannels_; ++k)
                ring[k] = normaliser_.DensityRow(row, k == infraredPlane ? 3 : k);
            converter_->ConvertToDensity(source, ring, width, 1, inputChannels_, shift_,
                                         int32_t(inputPixelStride_), Selector(), inverseTone_,
                                         &record, record_.inputFormat, algorithm,
                                         core_->DarkThreshold(), core_->RatioScale());
            // The red image leaks into the infrared: take it out with this
            // frame's coefficient.
            const float a = record.a;
            const float* red = ring[0] + margin;
            float* infrared = ring[infraredPlane] + margin;
            for (int32_t x = 0; x < width; ++x)
                infrared[x] = std::max(infrared[x] - a * red[x], 0.0f);
            normaliser_.Feed(row, infrared);
            if (row < normaliser_.Window() / 2) {
                normaliser_.ResetCounter();
                return 0;
            }
        }
        coreInput = normaliser_.Counter() < int32_t(record_.height);
        if (coreInput) {
            normaliser_.Normalise(record.a, normalisationLevel_, normalisationCeiling_, in,
                                  inputChannels_ - 1, in[infraredPlane]);
        }
        core_->SetCoefficients(0.0f, 0.0f, 0.0f, normalisationLevel_);
    } else {
        if (inputRow)
            converter_->ConvertToDensity(source, in, width, 1, inputChannels_, shift_,
                                         int32_t(inputPixelStride_), Selector(), inverseTone_,
                                         &record, record_.inputFormat, algorithm,
                                         core_->DarkThreshold(), core_->RatioScale());
        core_->SetCoefficients(record.b, record.a, record.c, record.d);
    }

    const int32_t ready = core_->ProcessRow(coreInput ? in : nullptr, out, width + 2 * margin);
    if (!ready || !outputRow) return 0;
    // Output tone tables: the three colour tables, the first table alone,
    // or the infrared table alone.
    int32_t toneFirst = 0, toneStep = 1;
    if (record_.outputFormat == DVEX_OUTPUT_ONE) toneStep = 0;
    if (record_.outputFormat == DVEX_OUTPUT_ONE_INFRARED_TABLE) toneFirst = 3, toneStep = 0;
    const uint8_t* tables[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < outputChannels_; ++k) tables[k] = record_.toneTables[toneFirst + k * toneStep];
    void* destination[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < outputChannels_; ++k) destination[k] = outputRow[k];
    converter_->ConvertFromDensity(out, destination, width, 1, outputChannels_, shift_,
                                   int32_t(outputPixelStride_), toneFirst, toneStep, Selector(),
                                   toneOffsets_, tables, algorithm);
    return algorithm->RowsPerStep();
}

int32_t CDVEXThread::TestCompletion() {
    if (complete_) return 1;
    const bool finished =
        currentOutputRow_ >= int32_t(outputHeight_) ||
        (pass_ == 1 && record_.statisticsPass && currentInputRow_ >= int32_t(record_.height));
    if (!finished) return 0;
    DVEXFrameInfo& record = frameInfo_[record_.frame];
    if (record_.statisticsPass) core_->FinaliseFrame(record);
    if (record_.statisticsPass && record_.afterStatistics == 1 && pass_ == 1) {
        // The correction pass reads the same, still queued rows from row 0.
        pass_ = 2;
        StartPass();
        return 0;
    }
    inputQueue_->Release(inputQueue_->Pending());
    outputQueue_->Release(outputQueue_->Pending());
    return 1;
}

int32_t CDVEXThread::End() {
    if (!running_) return 0;
    running_ = 0;
    StopBands();
    if (core_) defectPercent_ = DefectPercentFor(core_->GetDefectRatio());
    ReleaseSetUp();
    return 0;
}

int32_t CDVEXThread::DefectPercentFor(float ratio) const {
    float v = 100.0f * (ratio - DefectRatioFloor()) / DefectRatioRange();
    v = std::clamp(v, 0.0f, DefectPercentTop());
    return int32_t(v + 0.5f);
}

// ---------------------------------------------------------------------------
// Frame information and parameters
// ---------------------------------------------------------------------------

const DVEXFrameInfo* CDVEXThread::FrameInfo(uint32_t frame) const {
    return frame < frameCount_ ? &frameInfo_[frame] : nullptr;
}

DVEXFrameInfo* CDVEXThread::FrameRecord(uint32_t frame) {
    return frame < frameCount_ ? &frameInfo_[frame] : nullptr;
}

int32_t CDVEXThread::ClearAllFrameInfo() {
    if (running_) return DVEX_ERR_RUNNING;
    for (uint32_t i = 0; i < frameCount_; ++i) ResetFrameInfo(frameInfo_[i]);
    return 0;
}

int32_t CDVEXThread::SetMaxFrameCount(uint32_t count) {
    if (running_) return DVEX_ERR_RUNNING;
    if (count == frameCount_) return 0;
    // Existing records are kept, new ones start reset; on failure the old
    // records stay as they were.
    DVEXBlock<DVEXFrameInfo> resized;
    if (count != 0) {
        if (!resized.Allocate(count)) return DVEX_ERR_MEMORY;
        const uint32_t kept = std::min(count, frameCount_);
        for (uint32_t i = 0; i < kept; ++i) resized[i] = frameInfo_[i];
    }
    frameInfo_.Swap(resized);
    frameCount_ = count;
    return 0;
}

int32_t CDVEXThread::GetDuration() const { return clock_.Milliseconds(); }

int32_t CDVEXThread::UseDefaultParameters() {
    parameter1005_ = 100;
    outputWidth_ = 0;
    outputHeight_ = 0;
    frameInfoExport_ = nullptr;
    return 0;
}

int32_t CDVEXThread::SetFloatParameter(int32_t, float) { return DVEX_ERR_PARAMETER_ID; }
int32_t CDVEXThread::SetIntParameter(int32_t, int32_t) { return DVEX_ERR_PARAMETER_ID; }
int32_t CDVEXThread::SetPtrParameter(int32_t, void*) { return DVEX_ERR_PARAMETER_ID; }
int32_t CDVEXThread::GetFloatParameter(int32_t, float*) const { return DVEX_ERR_PARAMETER_ID; }
int32_t CDVEXThread::GetIntParameter(int32_t, int32_t*) const { return DVEX_ERR_PARAMETER_ID; }
int32_t CDVEXThread::GetPtrParameter(int32_t, void**) const { return DVEX_ERR_PARAMETER_ID; }
