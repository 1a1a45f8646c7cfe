/*
 * Turns strips of scanned rows into the blocks the program receives, changing them in place in the
 * strip buffer. PrepareDelivery has to run first, because it fixes the gains, the colour-matching
 * choice and the folded tables that later calls read from the ScanJob. A strip then goes through
 * the raw-data store and on to SendRows, which converts it and calls the program.
 * PrepareIndexFrame and DeliverIndexFrame split the same path in two, so that shadow/highlight can
 * work on the thumbnail in between.
 */
#include "StripDelivery.h"

#include <cstring>

#include "DarkAreaSmoothing.h"
#include "IndexThumbnail.h"
#include "Progress.h"
#include "RawStore.h"
#include "RowConversions.h"
#include "ScanOptions.h"
#include "TVXBaseLib.h"

namespace tvx::scanlib {
namespace {

const uint16_t* Table(const ToneTableRef& ref) { return static_cast<const uint16_t*>(ref.table); }

void SmoothIfDark(const ScanJob& job, uint8_t* strip, uint32_t rows) {
  const TVXScanParams& p = *job.params;
  if (job.action->code != TVX_ACTION_FINAL_SCAN || p.filmKind == TVX_FILM_MONO_NEGATIVE ||
      job.width < kSmoothingMinimumWidth)
    return;
  // Shadow/highlight hands over 8-bit rows.
  const bool narrow = job.eightBit || ShadowHighlightOn(p);
  // Borrows the thumbnail's temporary block as a one-row work line; any thumbnail work on this
  // strip is finished by now. A row of 4000 pixels with 3 channels of 16 bits needs 24,000 bytes.
  // If the block is absent or smaller, the strip goes out unsmoothed and the scan continues.
  void* line = job.buffers->block(kThumbnailTemporary);
  if (!line || job.buffers->size(kThumbnailTemporary) < size_t(job.width) * job.channels * (narrow ? 1 : 2))
    return;
  SmoothDarkRows(strip, line, job.width, rows, job.channels, narrow ? 1 : 2,
                 narrow ? kDarkThreshold8 : kDarkThreshold16, SmoothingTapsFor(p.resolution));
}

}  // namespace

bool StripNeedsGains(const TVXActionRecord& action) {
  const TVXScanParams& p = *ScanParamsOf(action);
  return StoreAllowed(p) || (action.code == TVX_ACTION_INDEX_SCAN && IsNegativeKind(p.filmKind) &&
                             !ExposureOn(p));
}

int32_t BuildIndexThumbnail(int32_t index, int32_t filmFormatBit, int32_t filmKind, uint16_t* block,
                            uint16_t* work, int32_t* temporary, uint32_t inputRows) {
  BaseImageAbility ability{};
  if (TVXBaseGetImageAbility(index, filmFormatBit, &ability) != 0) return -1;
  const ThumbnailShape shape{uint32_t(ability.index.pixelsPerLine), inputRows,
                             uint32_t(ability.prescan.lines), uint32_t(ability.full.lines)};
  return tvx::scanlib::BuildIndexThumbnail(shape, IsColourKind(filmKind) ? 3 : 1, block, work,
                                           temporary)
             ? 0
             : -1;
}

void PrepareDelivery(ScanJob* job, void* foldedStorage) {
  const TVXActionRecord& action = *job->action;
  const TVXScanParams& p = *job->params;
  // The two exclude each other: SendRows gives colour matching 16-bit samples, while
  // shadow/highlight leaves 8-bit ones.
  job->colourMatching = ColourMatchingOn(p) && !ShadowHighlightOn(p);
  job->needsGains = StripNeedsGains(action);
  for (double& g : job->gains) g = 1.0;
  if (job->needsGains) ExposureGains(p.filmKind, p.exposureAdjust, p.exposureAdjust[3], ExposureOn(p), job->gains);
  job->conversion.rowBuffer = static_cast<uint16_t*>(job->buffers->block(kColourRow));
  for (int c = 0; c < 3; ++c) job->conversion.luts[c] = Table(job->tones.setS[c]);
  // These factors are separate from job->gains, which SendRows or the folded tables apply.
  std::memcpy(job->conversion.gains, job->tones.factors, sizeof job->conversion.gains);
  // The tone conversion of step 7, folded into a table a channel: with the
  // gains when they go in here and colour matching did not take them.
  const uint16_t* setN[3] = {Table(job->tones.setN[0]), Table(job->tones.setN[1]), Table(job->tones.setN[2])};
  const bool withGains = job->needsGains && !job->colourMatching;
  // After shadow/highlight set N holds 8-bit tables that DeliverStrip
  // applies itself.
  const uint16_t* none[3] = {};
  const bool shadow = ShadowHighlightOn(p);
  job->folded.Build(foldedStorage, shadow ? none : setN, job->channels, withGains && !shadow ? job->gains : nullptr,
                    job->DeliveredBytes() == 1);
}

namespace {

int32_t MakeThumbnail(const ScanJob& job, uint8_t* strip, uint32_t inputRows) {
  const TVXScanParams& p = *job.params;
  // The strip is both input and output: afterwards it holds job.height thumbnail rows, whatever
  // inputRows was.
  if (BuildIndexThumbnail(job.index, p.filmFormatBit, p.filmKind, reinterpret_cast<uint16_t*>(strip),
                          static_cast<uint16_t*>(job.buffers->block(kThumbnail)),
                          static_cast<int32_t*>(job.buffers->block(kThumbnailTemporary)), inputRows) != 0)
    return TVX_ERR_PARAMETER;
  return 0;
}

// The raw-data store's copy of the rows, put in top-down order first.
void StoreRawRows(ScanJob& job, uint8_t* strip, uint32_t rows, uint32_t* firstRow, bool* reversed) {
  const TVXScanParams& p = *job.params;
  // Frames the preferences block has no room for are never stored.
  if (!job.newRawData || !IsStoredFrame(p.frameNumber)) return;
  const int n = job.channels;
  // The new position and order go back through the pointers, so that SendRows does not flip the
  // rows again. With a height of 1000, 100 reversed rows at first row 0 become top-down rows
  // starting at 1000 - 100 - 0 = 900.
  if (*reversed) {
    FlipRows(job.width, rows, 2 * uint32_t(n), strip);
    *firstRow = job.height - rows - *firstRow;
    *reversed = false;
  }
  // The file offset below is multiplied in 64 bits, since it can pass 4 GB where size_t has 32:
  // 24,000 bytes a row times 200,000 rows is 4.8 billion.
  const size_t rowBytes = size_t(n) * job.width * 2;
  // A store file that cannot be written means a frame not stored: the
  // scan goes on, its record stays marked as holding nothing.
  if (WriteRawStore(strip, rowBytes * rows, uint64_t(rowBytes) * *firstRow, p.frameNumber) != 0)
    job.newRawData = false;
}

// Steps from the smoothing on: conversion, row order, the callback.
int32_t SendRows(ScanJob& job, uint8_t* strip, bool last, uint32_t rows, uint32_t firstRow, bool reversed,
                 uint8_t percent);

}  // namespace

int32_t PrepareIndexFrame(ScanJob& job, uint8_t* strip, uint32_t inputRows, bool reversed) {
  if (const int32_t e = MakeThumbnail(job, strip, inputRows)) return e;
  // The run works on the thumbnail top row first.
  if (reversed) FlipRows(job.width, job.height, 2 * uint32_t(job.channels), strip);
  // The frame is whole and already top row first, so it is stored from offset 0 without another
  // flip.
  uint32_t firstRow = 0;
  bool stillReversed = false;
  StoreRawRows(job, strip, job.height, &firstRow, &stillReversed);
  return 0;
}

int32_t DeliverIndexFrame(ScanJob& job, uint8_t* frame, uint8_t percent) {
  return SendRows(job, frame, true, job.height, 0, false, percent);
}

int32_t DeliverStrip(ScanJob& job, uint8_t* strip, bool last, uint32_t rows, uint32_t firstRow,
                     bool reversed, uint8_t percent) {
  // An index frame is delivered as one complete block, so the caller's row count, first row and
  // last flag are replaced. `reversed` stays as given, because the thumbnail still has the order
  // in which the rows arrived.
  if (job.IsIndexScan()) {
    if (const int32_t e = MakeThumbnail(job, strip, rows)) return e;
    rows = job.height;
    firstRow = 0;
    last = true;
  }
  // The store must copy the rows before SendRows, which overwrites them with converted samples.
  StoreRawRows(job, strip, rows, &firstRow, &reversed);
  return SendRows(job, strip, last, rows, firstRow, reversed, percent);
}

namespace {

int32_t SendRows(ScanJob& job, uint8_t* strip, bool last, uint32_t rows, uint32_t firstRow, bool reversed,
                 uint8_t percent) {
  TVXScanParams& p = *job.params;
  const TVXActionRecord& action = *job.action;
  const int n = job.channels;
  const size_t pixelsPerRow = job.width;

  SmoothIfDark(job, strip, rows);

  const size_t pixels = pixelsPerRow * rows;
  if (job.colourMatching) {
    auto* samples = reinterpret_cast<uint16_t*>(strip);
    // With colour matching on, the gains go in here, ahead of the matching, and PrepareDelivery
    // has left them out of the folded tables. They are therefore applied once on either path.
    if (job.needsGains) ApplyGains(samples, pixels, n, job.gains);
    if (const int32_t e = ColorMatchRows(job.index, action, samples, job.conversion, job.width, rows)) return e;
    // Matching is ended and begun again between index frames, but not after the last one. A
    // failure to begin returns before the current frame has been delivered.
    if (job.IsIndexScan() && p.frameNumber != job.device.frameCount) {
      ColorMatchEnd();
      if (const int32_t e = ColorMatchBegin(job.index, action, true, int32_t(job.width), int32_t(rows))) return e;
    }
  }

  // Rows that arrived as 8-bit without shadow/highlight take neither branch and keep their values.
  if (ShadowHighlightOn(p)) {
    const uint8_t* tables[3];
    for (int c = 0; c < 3; ++c) tables[c] = static_cast<const uint8_t*>(job.tones.setN[c].table);
    Lut8Rows(strip, tables, pixels, n);
  } else if (!job.eightBit) {
    job.folded.Apply(strip, pixels);
  }

  const uint8_t bytes = job.DeliveredBytes();
  // The flip comes after the tone tables, so the row size uses the delivered sample width, which
  // may be one byte. 100 rows at first row 300 of 1000 move to 1000 - 300 - 100 = 600; a whole
  // frame stays at 0.
  if (reversed) {
    FlipRows(job.width, rows, uint32_t(bytes) * uint32_t(n), strip);
    firstRow = job.height - firstRow - rows;
  }

  TVXStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.state = TVX_STATE_SCANNING;
  record.percent = percent;
  record.totalCount = job.device.frameCount;
  record.currentCount = p.frameNumber;
  record.lastBlock = last ? 1 : 0;
  record.hasData = 1;
  record.firstLine = int32_t(firstRow);
  // The record points at the strip buffer itself, not at a copy.
  record.pixels = strip;
  record.pixelsPerLine = int32_t(job.width);
  record.lineCount = int32_t(rows);
  record.bytesPerSample = bytes;
  record.channels = uint8_t(n);
  // Any nonzero answer ends the delivery as cancelled, and the frame number then stays at this
  // frame.
  if (DeliverStatus(record) != 0) return TVX_CANCELLED;

  // The next block is the next frame's; the last frame stays.
  if (job.IsIndexScan() && p.frameNumber < job.device.frameCount) ++p.frameNumber;
  return 0;
}

}  // namespace

}  // namespace tvx::scanlib
