// The banded form of the correction pass. Every stage is local across
// columns, so a band that sees kBandOverlap columns beyond the ones it
// writes writes exactly what the one-band form writes there. The density
// conversion is a lookup per sample, so each band converts its own columns
// (the overlap twice) - except while the conversion also takes the frame
// statistics (a frame without a statistics pass): those are running sums
// over the whole row, in column order, that feed the leak coefficient of
// the following rows, so then the conversion stays on the caller's thread
// and runs once over the whole row, and the statistics are the one-band
// form's to the bit.
#include <algorithm>
#include <cstring>
#include <thread>

#include "CDVEXThread.h"

int32_t CDVEXThread::StartBands() {
    StopBands();
    if (!core_ || !core_->Algorithm()->WorksRowByRow()) return 0;
    const int32_t width = int32_t(record_.width);
    int32_t count = requestedBands_;
    if (count == 0) {
        const int32_t processors = int32_t(std::thread::hardware_concurrency());
        count = std::clamp(processors, 1, kMaximumBands);
        count = std::min(count, std::max(width / kMinimumBandColumns, 1));
    }
    count = std::clamp(count, 1, width);
    if (count == 1) return 0;

    const int32_t margin = core_->Algorithm()->ColumnMargin();
    bands_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<ColumnBand> band(new ColumnBand);
        band->ownStart = int32_t(int64_t(width) * i / count);
        band->ownEnd = int32_t(int64_t(width) * (i + 1) / count);
        band->start = std::max(band->ownStart - kBandOverlap, 0);
        band->end = std::min(band->ownEnd + kBandOverlap, width);
        const int32_t bandWidth = band->end - band->start;
        SDCCoreParams block = coreBlock_;
        block.width = bandWidth;
        block.rowWidth = uint32_t(bandWidth);
        band->core.reset(CreateCore());
        bool ok = band->core && band->core->Init(block, geometry_, coreSettings_) == 0;
        const size_t floats = size_t(bandWidth) + 2u * size_t(margin);
        for (int32_t k = 0; ok && k < inputChannels_; ++k) ok = band->input[k].Allocate(floats);
        for (int32_t k = 0; ok && k < outputChannels_; ++k) ok = band->output[k].Allocate(floats);
        if (ok && Normalising())
            ok = band->normaliser.Allocate(bandWidth, int32_t(record_.height), normalisationWindow_,
                                           histogram_.fineShift, histogram_.fineBins,
                                           histogram_.coarseBins, histogram_.coarseShift,
                                           margin) == 0;
        if (!ok) {
            // Short of memory for the bands: the one-band form needs none.
            StopBands();
            return DVEX_ERR_MEMORY;
        }
        bands_.push_back(std::move(band));
    }
    if (!workers_.Start(count - 1)) {
        StopBands();
        return DVEX_ERR_MEMORY;
    }
    return 0;
}

void CDVEXThread::StopBands() {
    workers_.Stop();
    bands_.clear();
}

void CDVEXThread::BandTask(void* context, int32_t, int32_t part) {
    const BandRowJob& job = *static_cast<const BandRowJob*>(context);
    job.engine->BandRow(job, *job.engine->bands_[size_t(part)]);
}

int32_t CDVEXThread::BandedRowStep(void* const* inputRow, void* const* outputRow) {
    CSDCCoreBase* algorithm = core_->Algorithm();
    const int32_t width = int32_t(record_.width);
    const int32_t margin = algorithm->ColumnMargin();
    DVEXFrameInfo& record = frameInfo_[record_.frame];
    BandRowJob job{this, currentInputRow_, inputRow != nullptr, false, nullptr, outputRow,
                   0.0f, 0.0f, 0.0f, 0.0f};
    if (inputRow && !CDVEXDataConverter::TakesStatistics(&record, inputChannels_,
                                                         record_.inputFormat, algorithm)) {
        job.inputRow = inputRow;
        if (Normalising()) job.feedOnly = currentInputRow_ < bands_[0]->normaliser.Window() / 2;
    } else if (inputRow) {
        // The whole row in density into the engine's own planes, with the
        // frame statistics as the one-band form takes them.
        float* planes[kDVEXTableEntries] = {};
        for (int32_t k = 0; k < inputChannels_; ++k) planes[k] = inputPlanes_[k].Get();
        void* source[kDVEXTableEntries] = {};
        for (int32_t k = 0; k < inputChannels_; ++k) source[k] = inputRow[k];
        converter_->ConvertToDensity(source, planes, width, 1, inputChannels_, shift_,
                                     int32_t(inputPixelStride_), Selector(), inverseTone_,
                                     &record, record_.inputFormat, algorithm,
                                     core_->DarkThreshold(), core_->RatioScale());
        if (Normalising()) {
            const float a = record.a;
            const float* red = planes[0] + margin;
            float* infrared = planes[inputChannels_ - 1] + margin;
            for (int32_t x = 0; x < width; ++x)
                infrared[x] = std::max(infrared[x] - a * red[x], 0.0f);
            job.feedOnly = currentInputRow_ < bands_[0]->normaliser.Window() / 2;
        }
    }
    job.b = record.b;
    job.a = record.a;
    job.c = record.c;
    job.d = record.d;
    // One part per band, the caller's thread taking one like the workers.
    // The round is waited for however long a band takes (the job lives on
    // this stack); only a stop of the workers ends it early, and then some
    // band lacks its row and the frame cannot go on.
    if (!workers_.Run(&CDVEXThread::BandTask, &job, int32_t(bands_.size()))) {
        latchedError_ = DVEX_ERR_ROW_MISSING;
        return 0;
    }
    if (job.feedOnly || !bands_[0]->ready || !outputRow) return 0;
    return algorithm->RowsPerStep();
}

void CDVEXThread::BandRow(const BandRowJob& job, ColumnBand& band) {
    const int32_t margin = core_->Algorithm()->ColumnMargin();
    const int32_t bandWidth = band.end - band.start;
    const int32_t infraredPlane = inputChannels_ - 1;
    const size_t bytes = size_t(bandWidth) * sizeof(float);
    float* in[kDVEXTableEntries] = {};
    float* out[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < inputChannels_; ++k) in[k] = band.input[k].Get();
    for (int32_t k = 0; k < outputChannels_; ++k) out[k] = band.output[k].Get();
    band.ready = 0;
    bool coreInput = job.haveInput;

    if (Normalising()) {
        if (job.haveInput) {
            float* ring[kDVEXTableEntries] = {};
            for (int32_t k = 0; k < inputChannels_; ++k)
                ring[k] = band.normaliser.DensityRow(job.row, k == infraredPlane ? 3 : k);
            if (job.inputRow) {
                ConvertBandToDensity(job, band, ring);
                // The red image's leak out of the infrared, as the one-band
                // form takes it out of the whole row.
                const float* red = ring[0] + margin;
                float* infrared = ring[infraredPlane] + margin;
                for (int32_t x = 0; x < bandWidth; ++x)
                    infrared[x] = std::max(infrared[x] - job.a * red[x], 0.0f);
            } else {
                for (int32_t k = 0; k < inputChannels_; ++k)
                    std::memcpy(ring[k] + margin, inputPlanes_[k].Get() + margin + band.start,
                                bytes);
            }
            band.normaliser.Feed(job.row, band.normaliser.DensityRow(job.row, 3) + margin);
            if (job.feedOnly) {
                band.normaliser.ResetCounter();
                return;
            }
        }
        coreInput = band.normaliser.Counter() < int32_t(record_.height);
        if (coreInput)
            band.normaliser.Normalise(job.a, normalisationLevel_, normalisationCeiling_, in,
                                      inputChannels_ - 1, in[infraredPlane]);
        band.core->SetCoefficients(0.0f, 0.0f, 0.0f, normalisationLevel_);
    } else {
        if (job.inputRow)
            ConvertBandToDensity(job, band, in);
        else if (job.haveInput)
            for (int32_t k = 0; k < inputChannels_; ++k)
                std::memcpy(in[k] + margin, inputPlanes_[k].Get() + margin + band.start, bytes);
        band.core->SetCoefficients(job.b, job.a, job.c, job.d);
    }

    band.ready = band.core->ProcessRow(coreInput ? in : nullptr, out, bandWidth + 2 * margin);
    if (!band.ready || !job.outputRow) return;
    int32_t toneFirst = 0, toneStep = 1;
    if (record_.outputFormat == DVEX_OUTPUT_ONE) toneStep = 0;
    if (record_.outputFormat == DVEX_OUTPUT_ONE_INFRARED_TABLE) toneFirst = 3, toneStep = 0;
    const uint8_t* tables[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < outputChannels_; ++k)
        tables[k] = record_.toneTables[toneFirst + k * toneStep];
    // Only the band's own columns are written: planes and destination
    // start at the first of them.
    const int32_t skip = band.ownStart - band.start;
    const float* from[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < outputChannels_; ++k) from[k] = out[k] + skip;
    void* destination[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < outputChannels_; ++k)
        destination[k] = static_cast<uint8_t*>(job.outputRow[k]) +
                         size_t(band.ownStart) * outputPixelStride_;
    converter_->ConvertFromDensity(from, destination, band.ownEnd - band.ownStart, 1,
                                   outputChannels_, shift_, int32_t(outputPixelStride_), toneFirst,
                                   toneStep, Selector(), toneOffsets_, tables,
                                   core_->Algorithm());
}

void CDVEXThread::ConvertBandToDensity(const BandRowJob& job, const ColumnBand& band,
                                       float* const* planes) {
    // The band's columns of the caller's row: the conversion advances its
    // own copy of the pointers.
    void* source[kDVEXTableEntries] = {};
    for (int32_t k = 0; k < inputChannels_; ++k)
        source[k] = static_cast<uint8_t*>(job.inputRow[k]) + size_t(band.start) * inputPixelStride_;
    // No statistics are taken here (the caller checked), so the frame's
    // record is only read.
    DVEXFrameInfo& record = frameInfo_[record_.frame];
    converter_->ConvertToDensity(source, planes, band.end - band.start, 1, inputChannels_, shift_,
                                 int32_t(inputPixelStride_), Selector(), inverseTone_, &record,
                                 record_.inputFormat, core_->Algorithm(), core_->DarkThreshold(),
                                 core_->RatioScale());
}
