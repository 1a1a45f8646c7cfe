#include "FrameDelivery.h"

#include <cstring>

#include "DefectRemoval.h"
#include "Progress.h"
#include "RawStore.h"
#include "RowConversions.h"
#include "ScanOptions.h"

namespace tvx::scanlib {

int32_t PrepareScanTones(ScanJob& job) {
  FrameToneStorage storage;
  for (int c = 0; c < 3; ++c) {
    storage.setN[c] = job.buffers->block(kToneSetN + c);
    storage.setS[c] = job.buffers->block(kToneSetS + c);
  }
  storage.workTable = static_cast<uint16_t*>(job.buffers->block(kToneWorkTable));
  storage.threeTables = static_cast<uint16_t*>(job.buffers->block(kToneThreeTables));
  FrameToneFacts facts;
  facts.action = job.action;
  facts.modelCode = job.context->modelCode;
  facts.eightBitFinalScan = job.eightBit;
  facts.ext = job.ext;
  for (int c = 0; c < 3; ++c) facts.exposureValues[c] = job.exposureValues[c];
  facts.analysis = job.analysisResult;
  StoredToneValues(job.context->prefs, *job.params, &facts);
  if (job.hasWholeFrameGains && !job.params->exposureLock) facts.wholeFrameGains = job.wholeFrameGains;
  return PrepareFrameTones(facts, storage, &job.tones);
}

bool NeedsFlip(const ScanJob& job) {
  // Other models' rules by holder state and frame do not apply to this one.
  return job.action->code == TVX_ACTION_PRESCAN && job.ext.bottomUp != 0;
}

int32_t FinishFrame(ScanJob& job, uint16_t* analysisImage, uint8_t** image) {
  if (const int32_t e = PrepareScanTones(job)) return e;
  const TVXScanParams& p = *job.params;
  const int n = job.channels;
  const size_t pixels = size_t(job.width) * job.height;
  const size_t rawBytes = pixels * size_t(n) * 2;
  auto* frame = static_cast<uint16_t*>(job.buffers->block(kStripPool));
  // An analysed index scan plans no pool: its frames are finished where the
  // analysis holds them.
  if ((!frame || job.buffers->size(kStripPool) < rawBytes) && analysisImage) frame = analysisImage;
  if (!frame || (frame != analysisImage && job.buffers->size(kStripPool) < rawBytes)) return TVX_ERR_MEMORY;
  bool flip = NeedsFlip(job);
  if (job.replay) {
    if (ReadRawStore(frame, rawBytes, 0, p.frameNumber) != 0) return TVX_ERR_FILE_OPEN;
    flip = false;
  } else if (DefectRemovalOn(p) && job.action->code == TVX_ACTION_PRESCAN) {
    // The analysis image carries infrared: the gains go in on all four
    // channels, then the whole image is corrected into the frame buffer.
    if (!analysisImage || analysisImage == frame) return TVX_ERR_PARAMETER;
    ApplyExposureValues(p, job.ext, job.tones.gainA, analysisImage, pixels);
    if (const int32_t e = DefectWholeImage(job, analysisImage, frame)) return e;
  } else {
    if (!analysisImage) return TVX_ERR_PARAMETER;
    if (analysisImage != frame) std::memcpy(frame, analysisImage, rawBytes);
    ApplyExposureValues(p, job.ext, job.tones.gainA, frame, pixels);
  }
  if (job.newRawData) {
    if (flip) {
      FlipRows(job.width, job.height, 2 * uint32_t(n), frame);
      flip = false;
    }
    // A store file that cannot be written (a full disk, a folder in its
    // place) means a frame not stored: the scan goes on, its record stays
    // marked as holding nothing.
    if (WriteRawStore(frame, rawBytes, 0, p.frameNumber) != 0) job.newRawData = false;
  }

  double h[3] = {1.0, 1.0, 1.0};
  if (job.storeAllowed) ExposureGains(p.filmKind, p.exposureAdjust, p.exposureAdjust[3], ExposureOn(p), h);
  // The program gets the sample width it asked for (a 16-bit final scan
  // replayed stays 16-bit).
  const bool toEight = job.DeliveredBytes() == 1;
  HostBlock storage(job.index, uint32_t(FoldedTones::StorageBytes(3)));
  if (!storage.get()) return TVX_ERR_MEMORY;
  FoldedTones tones;
  const uint16_t* none[3] = {};
  if (ColourMatchingOn(p)) {
    if (job.storeAllowed) ApplyGains(frame, pixels, n, h);
    RowConversion conversion;
    conversion.rowBuffer = static_cast<uint16_t*>(job.buffers->block(kColourRow));
    for (int c = 0; c < 3; ++c) conversion.luts[c] = static_cast<const uint16_t*>(job.tones.setS[c].table);
    if (const int32_t e = ColorMatchFrame(job.index, *job.action, frame, conversion, job.width, job.height))
      return e;
    tones.Build(storage.get(), none, n, nullptr, toEight);
  } else {
    const ToneTableRef* set = ShadowHighlightOn(p) ? job.tones.setS : job.tones.setN;
    const uint16_t* tables[3] = {static_cast<const uint16_t*>(set[0].table), static_cast<const uint16_t*>(set[1].table),
                                 static_cast<const uint16_t*>(set[2].table)};
    tones.Build(storage.get(), tables, n, job.storeAllowed ? h : nullptr, toEight);
  }
  tones.Apply(frame, pixels);
  if (flip) FlipRows(job.width, job.height, (toEight ? 1u : 2u) * uint32_t(n), frame);
  *image = reinterpret_cast<uint8_t*>(frame);
  return 0;
}

int32_t DeliverFrame(ScanJob& job, uint16_t* analysisImage) {
  uint8_t* image = nullptr;
  if (const int32_t e = FinishFrame(job, analysisImage, &image)) return e;
  const TVXScanParams& p = *job.params;
  const int16_t frames = job.device.frameCount;
  TVXStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.state = TVX_STATE_SCANNING;
  record.percent = job.IsIndexScan() && p.frameNumber != frames && frames > 0
                       ? uint8_t(p.frameNumber * (100 / frames))
                       : 100;
  record.totalCount = frames;
  record.currentCount = p.frameNumber;
  record.lastBlock = 1;
  record.hasData = 1;
  record.pixels = image;
  record.pixelsPerLine = int32_t(job.width);
  record.lineCount = int32_t(job.height);
  record.bytesPerSample = job.DeliveredBytes();
  record.channels = uint8_t(job.channels);
  return DeliverStatus(record) != 0 ? TVX_CANCELLED : 0;
}

}  // namespace tvx::scanlib
