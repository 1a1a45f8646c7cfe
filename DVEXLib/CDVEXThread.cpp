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

// A buffer of at least one row whose row and buffer sizes fit the result
// record's 32-bit fields; anything else cannot be described to the caller.
bool BufferFitsResult(uint32_t bytesPerSample, int32_t interleaved, uint32_t channels,
                      uint32_t width, uint32_t rows) {
    const uint64_t stride = uint64_t(bytesPerSample) * (interleaved ? channels : 1u);
    const uint64_t rowBytes = stride * width;
    return rows != 0 && rowBytes <= UINT32_MAX && rowBytes * rows <= UINT32_MAX;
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
    core_.reset();
    converter_.reset();
    FreeRowBuffers();
}

int32_t CDVEXThread::SetUp(const DVEXInitRecord* record, DVEXResult* result) {
    if (running_) return DVEX_ERR_RUNNING;
    ReleaseSetUp();
    int32_t code = Init(record, result);
    if (code == 0) code = CreateConverter();
    if (code == 0) code = PrepareNormalisation();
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
        {[](const CDVEXThread& e) { return !OneOf(e.record_.negativeFilm, {0, 1}); },
         DVEX_ERR_NEGATIVE_FLAG},
        {[](const CDVEXThread& e) { return double(e.record_.width) < e.MinimumWidth(); },
         DVEX_ERR_WIDTH},
        {[](const CDVEXThread& e) { return double(e.record_.height) < e.MinimumHeight(); },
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
// Runs. The row-buffer queues and the passes that consume them come with the
// correction pass; until then an engine can be set up but not started, and
// the queue and test functions give the answers of an engine without queues.
// ---------------------------------------------------------------------------

int32_t CDVEXThread::Begin(uint32_t inputBuffers, uint32_t outputBuffers) {
    if (running_) return DVEX_ERR_RUNNING;
    if (inputBuffers < resultArea_.minInputBuffers) return DVEX_ERR_INPUT_BUFFERS;
    if (outputBuffers < resultArea_.minOutputBuffers) return DVEX_ERR_OUTPUT_BUFFERS;
    return DVEX_ERR_ROW_MISSING;
}

int32_t CDVEXThread::Process() {
    return latchedError_ != 0 ? latchedError_ : DVEX_ERR_ROW_MISSING;
}

int32_t CDVEXThread::End() {
    if (!running_) return 0;
    running_ = 0;
    if (core_) defectPercent_ = DefectPercentFor(core_->GetDefectRatio());
    ReleaseSetUp();
    return 0;
}

int32_t CDVEXThread::DefectPercentFor(float ratio) const {
    float v = 100.0f * (ratio - DefectRatioFloor()) / DefectRatioRange();
    v = std::clamp(v, 0.0f, DefectPercentTop());
    return int32_t(v + 0.5f);
}

int32_t CDVEXThread::Complete() const { return 1; }
int32_t CDVEXThread::NeedInputBuff() const { return 0; }
int32_t CDVEXThread::NeedOutputBuff() const { return 0; }
int32_t CDVEXThread::QueueInputBuff(void* const*) { return 0; }
int32_t CDVEXThread::QueueOutputBuff(void* const*) { return 0; }
int32_t CDVEXThread::DequeueInputBuff(void**) { return 0; }
int32_t CDVEXThread::DequeueOutputBuff(void**) { return 0; }
int32_t CDVEXThread::MakeOverflowOutputBuff() { return 0; }
int32_t CDVEXThread::HasOverflowOutputBuff() const { return 0; }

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
