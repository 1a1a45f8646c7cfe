// An engine: removes defects from one image at a time. The caller hands it
// a set-up record per image (Init), then streams the image through queues
// of its own row buffers. Every call returns on the caller's thread; the
// correction pass of a wide image splits each row step into column bands,
// the first worked on the caller's thread and the others on worker threads
// the engine starts when the frame begins and joins when it ends. Always
// made as a model subclass, which carries the scanner family's tuning.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CDVEXCore.h"
#include "CDVEXDataConverter.h"
#include "CDVEXObject.h"
#include "CDVEXQueue.h"
#include "DVEXBandGeometry.h"
#include "DVEXBlock.h"
#include "DVEXFrameInfo.h"
#include "DVEXLib.h"
#include "InfraredNormaliser.h"
#include "ProcessorClock.h"
#include "WorkerPool.h"

// The parameter block the engine fills for the algorithm core at every
// set-up; one per process, like the core's other work areas.
SDCCoreParams& ProcessCoreParams();

class CDVEXThread : public CDVEXObject {
 public:
    // Histogram layout of the infrared normalisation for the image's depth.
    struct HistogramLayout {
        int32_t fineShift;
        int32_t fineBins;
        int32_t coarseBins;
        int32_t coarseShift;
    };

    CDVEXThread() = default;
    ~CDVEXThread() override;

    // Makes the frame-information records; false when memory fails.
    bool Construct();

    // --- Exported operations -------------------------------------------
    // The whole set-up: earlier set-up released, Init, converter,
    // normalisation. 0 or an error code; on failure nothing of the set-up
    // remains.
    int32_t SetUp(const DVEXInitRecord* record, DVEXResult* result);
    virtual int32_t Begin(uint32_t inputBuffers, uint32_t outputBuffers);
    virtual int32_t Process();
    virtual int32_t End();
    int32_t Complete();
    int32_t NeedInputBuff() const;
    int32_t NeedOutputBuff() const;
    int32_t QueueInputBuff(void* const* channels);
    int32_t QueueOutputBuff(void* const* channels);
    int32_t DequeueInputBuff(void** channels);
    int32_t DequeueOutputBuff(void** channels);
    int32_t MakeOverflowOutputBuff();
    int32_t HasOverflowOutputBuff() const;
    int32_t ClearAllFrameInfo();
    int32_t SetMaxFrameCount(uint32_t count);
    uint32_t MaxFrameCount() const { return frameCount_; }
    int32_t CurrentInputRow() const { return currentInputRow_; }
    int32_t CurrentOutputRow() const { return currentOutputRow_; }
    int32_t DefectPercent() const { return defectPercent_; }

    virtual int32_t GetDuration() const;
    virtual int32_t UseDefaultParameters();
    virtual int32_t SetFloatParameter(int32_t id, float value);
    virtual int32_t SetIntParameter(int32_t id, int32_t value);
    virtual int32_t SetPtrParameter(int32_t id, void* value);
    virtual int32_t GetFloatParameter(int32_t id, float* value) const;
    virtual int32_t GetIntParameter(int32_t id, int32_t* value) const;
    virtual int32_t GetPtrParameter(int32_t id, void** value) const;

    // --- Values derived at Init, for the processing steps and tests ------
    const DVEXInitRecord& Record() const { return record_; }
    const DVEXResult& ResultArea() const { return resultArea_; }
    int32_t SampleShift() const { return shift_; }
    int32_t Selector() const;
    uint32_t InputPixelStride() const { return inputPixelStride_; }
    uint32_t OutputPixelStride() const { return outputPixelStride_; }
    uint64_t InputImageBytes() const { return inputImageBytes_; }
    uint64_t OutputImageBytes() const { return outputImageBytes_; }
    const HistogramLayout& Histogram() const { return histogram_; }
    const float* InverseToneTables() const { return inverseTone_; }
    const float* ToneOffsets() const { return toneOffsets_; }
    const DVEXFrameInfo* FrameInfo(uint32_t frame) const;
    // The record the passes fill; null for a frame beyond the count.
    DVEXFrameInfo* FrameRecord(uint32_t frame);
    // Defect percent of a run whose core reports this defect ratio.
    int32_t DefectPercentFor(float ratio) const;
    CDVEXCore* Core() const { return core_.get(); }
    CDVEXDataConverter* Converter() const { return converter_.get(); }
    int32_t Running() const { return running_; }
    int32_t Pass() const { return pass_; }
    const CDVEXQueue* InputQueue() const { return inputQueue_.get(); }
    const CDVEXQueue* OutputQueue() const { return outputQueue_.get(); }
    const InfraredNormaliser& Normaliser() const { return normaliser_; }

    // The operations below the exports; the model subclass overrides some.
    virtual int32_t Init(const DVEXInitRecord* record, DVEXResult* result);
    virtual int32_t Validate();
    virtual CDVEXCore* CreateCore();
    virtual int32_t CreateConverter();
    virtual int32_t PrepareNormalisation() { return 0; }
    virtual void FillTuning(SDCCoreParams& /*block*/) {}
    virtual void SetBandGeometry();
    virtual int32_t GeometryScale() const { return 1; }
    virtual float DarkFraction() const { return 0.1f; }
    virtual float BrightFraction() const { return 0.3f; }
    virtual float DefaultBPositive() const { return 0.15f; }
    virtual float DefaultAPositive() const { return 0.1f; }
    virtual float DefaultBNegative() const { return 0.15f; }
    virtual float DefaultANegative() const { return 0.15f; }
    virtual float DefaultDensityC() const;
    virtual float DefaultDensityD() const;
    virtual double MinimumWidth() const { return 64.0; }
    virtual double MinimumHeight() const { return 64.0; }
    virtual float DefectRatioFloor() const { return 20.0f; }
    virtual float DefectRatioRange() const { return 350.0f; }
    virtual float DefectPercentTop() const { return 100.0f; }
    virtual int32_t FourChannelOutput() const { return 0; }
    virtual void InvertToneTables();
    virtual int32_t AllocateRowBuffers();
    virtual void FreeRowBuffers();
    void ReleaseSetUp();

    // The steps of a run.
    virtual int32_t CreateQueues();
    virtual void DeleteQueues();
    virtual void StartPass();
    virtual int32_t MayDequeue() const;
    virtual int32_t TestCompletion();
    virtual int32_t BandStep(void* const (*inputRows)[kDVEXTableEntries], int32_t firstBlockRow,
                             int32_t lastBlockRow);
    virtual int32_t RowStep(void* const* inputRow, void* const* outputRow);
    virtual void StartTimer() { clock_.Start(); }
    virtual void StopTimer() { clock_.Stop(); }
    virtual void ResetTimer() { clock_.Reset(); }
    virtual int32_t AllocateNormalisation();

    // Density of the same sample at another bit depth.
    static float RescaleDensity(float density, int32_t fromBits, int32_t toBits);

    // Column bands of the correction pass, taken at the next Begin: 0
    // chooses (one per processor up to kMaximumBands, each band at least
    // kMinimumBandColumns wide), 1 is the one-band form, a larger count is
    // used as given up to one band per column.
    void SetBandCount(int32_t count) { requestedBands_ = count; }
    // Bands of the frame running now (1 outside the correction pass's
    // banded form).
    int32_t ActiveBands() const { return bands_.empty() ? 1 : int32_t(bands_.size()); }
    // Two: the density conversion stays on the caller's thread and bounds
    // the gain, and every band must be scheduled at each row step, which
    // beside the scanner library's own read threads costs more the more
    // bands there are.
    static constexpr int32_t kMaximumBands = 2;
    static constexpr int32_t kMinimumBandColumns = 256;
    // Columns each band's core sees beyond the ones it writes, on each side:
    // more than every stage's reach across columns together (the levelling
    // window's half of at most 19, the disks' 4, the fill's column sums' 4
    // and the median's 1), so a band's written columns are bit for bit the
    // one-band form's.
    static constexpr int32_t kBandOverlap = 32;

 protected:
    void SettleFrameInfo(SDCCoreParams& block);
    void ComputeBuffers();
    bool BandMode() const;
    int32_t InputSpan() const;
    int32_t OutputSpan() const;
    bool Normalising() const { return normalisationEnabled_ || record_.normaliseInfrared == 1; }

    // One column band of the correction pass: its own core, levelling and
    // planes over columns [start, end), of which it writes [ownStart, ownEnd).
    struct ColumnBand {
        int32_t start = 0, end = 0, ownStart = 0, ownEnd = 0;
        std::unique_ptr<CDVEXCore> core;
        InfraredNormaliser normaliser;
        DVEXBlock<float> input[kDVEXTableEntries];
        DVEXBlock<float> output[kDVEXTableEntries];
        int32_t ready = 0;
    };
    // What every band of one row step works from.
    struct BandRowJob {
        CDVEXThread* engine;
        int32_t row;
        bool haveInput;
        bool feedOnly;
        // The input row, when each band turns its own columns into density
        // (no frame statistics to take): else the row is in inputPlanes_.
        void* const* inputRow;
        void* const* outputRow;
        float b, a, c, d;
    };
    int32_t StartBands();
    void StopBands();
    int32_t BandedRowStep(void* const* inputRow, void* const* outputRow);
    static void BandTask(void* context, int32_t thread, int32_t part);
    void BandRow(const BandRowJob& job, ColumnBand& band);
    void ConvertBandToDensity(const BandRowJob& job, const ColumnBand& band, float* const* planes);

    std::unique_ptr<CDVEXCore> core_;
    std::unique_ptr<CDVEXDataConverter> converter_;
    DVEXBlock<DVEXFrameInfo> frameInfo_;
    uint32_t frameCount_ = 0;
    uint32_t inputBuffers_ = 0;
    uint32_t outputBuffers_ = 0;
    int32_t running_ = 0;
    int32_t stepSelector_ = 0;
    int32_t complete_ = 0;
    int32_t edgeSelector_ = 0;
    int32_t keepOutputWidth_ = 0;
    int32_t keepOutputHeight_ = 0;
    int32_t latchedError_ = 0;
    DVEXInitRecord record_{};
    DVEXResult resultArea_{};
    DVEXBandGeometry geometry_{};
    float thresholdScale_ = 0.0f;
    float brightFraction_ = 0.3f;
    float darkFraction_ = 0.1f;
    float reservedValue_ = 0.0f;
    int32_t inputChannels_ = 0;
    int32_t outputChannels_ = 0;
    uint16_t maximumValue_ = 0;
    float maximumValueF_ = 0.0f;
    uint32_t outputWidth_ = 0;
    uint32_t outputHeight_ = 0;
    int32_t passThrough_ = 0;
    int32_t parameter1005_ = 100;
    int32_t useBandWindow_ = 0;
    int32_t useRowWindow_ = 0;
    int32_t keepRatio_ = 0;
    void* frameInfoExport_ = nullptr;
    int32_t currentInputRow_ = 0;
    int32_t currentOutputRow_ = 0;
    uint32_t inputPixelStride_ = 0;
    uint32_t outputPixelStride_ = 0;
    int32_t shift_ = 0;
    uint64_t inputImageBytes_ = 0;
    uint64_t outputImageBytes_ = 0;
    int32_t defectPercent_ = 0;
    int32_t pass_ = 0;
    float inverseTone_[8 * 256] = {};
    float toneOffsets_[8] = {};
    ProcessorClock clock_;
    HistogramLayout histogram_{};
    // Infrared normalisation settings.
    float normalisationLevel_ = 0.0f;
    float normalisationCeiling_ = 0.0f;
    float spreadWeight_ = 0.0f;
    int32_t normalisationWindow_ = 0;
    int32_t normalisationEnabled_ = 0;
    // Row work planes of the row-by-row core: one per input and per output
    // channel pointer, each (width + 2 x margin) floats.
    DVEXBlock<float> inputPlanes_[8];
    DVEXBlock<float> outputPlanes_[8];
    std::unique_ptr<CDVEXQueue> inputQueue_;
    std::unique_ptr<CDVEXQueue> outputQueue_;
    uint64_t inputBytesQueued_ = 0;
    uint64_t outputBytesQueued_ = 0;
    InfraredNormaliser normaliser_;
    // The block and settings the core was set up with, for the band cores.
    SDCCoreParams coreBlock_{};
    DVEXCoreSettings coreSettings_{};
    int32_t requestedBands_ = 0;
    std::vector<std::unique_ptr<ColumnBand>> bands_;
    tvx::WorkerPool workers_;
    // Tile of the statistics pass: ten rows of ten pixels, a context row
    // and column on each side of an 8 x 8 block, up to four channels.
    uint16_t tile_[10][10 * 4] = {};
};
