/*
 * Runs the grain phases tile by tile on buffers held in the object. Each statistics phase measures
 * tiles into the block or the histograms, and its end step turns them into what the next phases
 * read: strength curve and normalisation tables, then the ridge, then the noise shape. Processing
 * whitens a tile's spectrum, shrinks its grain and undoes the whitening. The phases therefore have
 * to run in ascending order, and the first tile of a phase has to come before its others, since it
 * resets or builds shared state.
 */
#include "GrainPhases.h"

#include <algorithm>

namespace morv::grain {

// The block windows are built even when the tables report an unknown mode; only the return value
// tells the caller.
bool GrainPhases::setUpImage() {
  const bool known = buildGrainTables(params, tables_);
  buildBlockWindows(block);
  return known;
}

void GrainPhases::statisticsTile(int phase, const uint16_t* tile16, bool firstTile, int32_t tileIndex,
                                 const GrainPhaseBuffers& buffers) {
  const int channels = block.channelCount;
  GrainTileRecord* tileRecords =
      buffers.records ? buffers.records + static_cast<size_t>(tileIndex) * channels : nullptr;
  switch (phase) {
    case 0: {
      if (firstTile) {
        // Clears the records of the whole phase, so a tile that is skipped later still reads as
        // not valid.
        for (int32_t i = 0; i < buffers.tileCount * channels; ++i) buffers.records[i].valid = 0;
        statistics_.clearGrainDensityHistograms();
      }
      statistics_.checkTileRange(tile16, block, firstTile);
      analyseTile16(tile16, analysis_, block);
      float densities[kMaxChannels] = {};
      for (int c = 0; c < channels; ++c) {
        copyMaskedSpectrum(analysis_.spectra + kGridFloats * c, masked_ + kGridFloats * c, layout.mask1);
        densities[c] = analysis_.mean[c] + analysis_.zeroFrequency[c];
      }
      // Unused channels are zeroed because the measurement receives the whole array, which may
      // still hold spectra of an earlier image.
      for (int c = channels; c < kMaxChannels; ++c)
        std::fill(masked_ + kGridFloats * c, masked_ + kGridFloats * (c + 1), 0.0f);
      GrainStatistics::measureTileGrainStrength(masked_, layout, block, densities, tileRecords);
      GrainStatistics::trackDensityRange(densities, block, firstTile);
      GrainStatistics::trackStrengthMax(tileRecords, block, firstTile);
      break;
    }
    case 1:
    case 2: {
      if (phase == 2 && firstTile) statistics_.clearFrequencyHistograms();
      if (phase == 2) statistics_.checkTileRangeOnly(tile16, block, firstTile);
      analyseTile16(tile16, analysis_, block);
      complexMagnitudes(analysis_.spectra, magnitudes_, channels);
      boxMeanSpectrum(magnitudes_, means_, channels);
      float weights[kMaxChannels] = {};
      // The tile's density, recorded in phase 0, gives the grain strength to expect from the
      // curve. Phase 1 uses it to find the spectrum maximum, phase 2 to fill the histograms.
      model_.tileGrainStrengths(tileRecords, block, weights);
      if (phase == 1) GrainStatistics::trackSpectrumMax(means_, weights, block, firstTile);
      else statistics_.accumulateFrequencyHistograms(means_, weights, block, layout, firstTile);
      break;
    }
    case 3:
    case 4: {
      if (phase == 4 && firstTile) statistics_.clearFrequencyHistograms();
      // These phases repeat 1 and 2 on values looked up in the normalisation tables. Grain
      // strength is already evened out over the levels there, so no weights are passed.
      lutGatherTile(tile16, floatTile_, block);
      analyseTileFloat(floatTile_, analysis_, block);
      complexMagnitudes(analysis_.spectra, magnitudes_, channels);
      boxMeanSpectrum(magnitudes_, means_, channels);
      if (phase == 3) GrainStatistics::trackSpectrumMax(means_, nullptr, block, firstTile);
      else statistics_.accumulateFrequencyHistograms(means_, nullptr, block, layout, firstTile);
      break;
    }
    case 6: {
      lutGatherTile(tile16, floatTile_, block);
      Downsizer::trackChannelRanges(floatTile_, block);
      // The same limit decides in downsizeTile and addDownsizedTile. The three must agree, or
      // blocks of one size would be added as the other; 4000 itself takes the factor 8.
      if (block.statisticsResolution >= 4000) {
        downsizer_.downsizeTileBy8(floatTile_, blocks_, block, firstTile);
        Downsizer::addBlockBy8(blocks_, buffers.planes, block, params);
      } else {
        downsizer_.downsizeTileBy4(floatTile_, blocks_, block, firstTile);
        Downsizer::addBlockBy4(blocks_, buffers.planes, block, params);
      }
      break;
    }
    default:
      break;
  }
}

void GrainPhases::statisticsPhaseEnd(int phase, const GrainPhaseBuffers& buffers) {
  switch (phase) {
    case 0:
      // The axis ends halfway between the level range and the density range: maxima of 60000 and
      // 50000 give 55000. It must be set first, since the curve is looked up along it when the
      // normalisation tables are built.
      block.densityAxisHigh = (block.levelMax + block.densityMax) / 2.0f;
      block.densityAxisLow = (block.levelMin + block.densityMin) / 2.0f;
      statistics_.buildGrainDensityHistograms(buffers.records, buffers.tileCount, block);
      model_.buildGrainStrengthCurve(statistics_, block);
      model_.buildNormalisationTables(block);
      break;
    case 2:
      statistics_.normalizeFrequencyHistograms(block);
      model_.traceFrequencyRidge(statistics_, block, layout);
      // Rebuilt because the tables depend on the ridge at rank 0, which was still the starting
      // value in phase 0.
      model_.buildNormalisationTables(block);
      break;
    case 4:
      statistics_.normalizeFrequencyHistograms(block);
      model_.traceFrequencyRidge(statistics_, block, layout);
      // The normalisation tables stay as phase 2 left them, since this ridge was measured on
      // values that had already passed through them.
      model_.buildNoiseShape(block, params, layout);
      break;
    case 6: {
      // The borders are mirrored before the median filter runs, so that its windows at the edge
      // find filled samples.
      mirrorPlaneBorders(buffers.planes, block.downsizedWidth, block.downsizedHeight, 6, block.channelCount);
      float largest = 0.0f;
      for (int c = 0; c < block.channelCount; ++c)
        largest = std::max(largest, block.normalizeTable[c][block.maxLevel]);
      block.phaseScale = largest;
      medianFilterPlanes(buffers.planes, buffers.scratch, block.downsizedWidth, block.downsizedHeight,
                         block.channelCount);
      break;
    }
    default:
      break;
  }
}

// Lays out found as two range arrays of kMaxChannels floats each, followed by the blocks;
// addDownsizedTile reads the same layout.
void GrainPhases::downsizeTile(const uint16_t* tile16, float* floatScratch, float* found) const {
  lutGatherTile(tile16, floatScratch, block);
  Downsizer::tileChannelRanges(floatScratch, block.channelCount, found, found + kMaxChannels);
  float* blocks = found + 2 * kMaxChannels;
  if (block.statisticsResolution >= 4000) {
    downsizer_.downsizeBy8(floatScratch, blocks, block);
  } else {
    downsizer_.downsizeBy4(floatScratch, blocks, block);
  }
}

void GrainPhases::addDownsizedTile(const float* found, const GrainPhaseBuffers& buffers) {
  Downsizer::widenChannelRanges(found, found + kMaxChannels, block);
  const float* blocks = found + 2 * kMaxChannels;
  if (block.statisticsResolution >= 4000) {
    Downsizer::addBlockBy8(blocks, buffers.planes, block, params);
  } else {
    Downsizer::addBlockBy4(blocks, buffers.planes, block, params);
  }
}

void GrainPhases::processTile10(const uint16_t* tile16, float* tileOut, bool firstTile) {
  lutGatherTile(tile16, floatTile_, block);
  processNormalizedTile(floatTile_, tileOut, firstTile, analysis_);
}

// Passes false for firstTile, so the tables must already exist from a tile run through the other
// overload.
void GrainPhases::processTile10(const uint16_t* tile16, float* tileOut, float* floatScratch,
                                TileAnalysis& analysis) {
  lutGatherTile(tile16, floatScratch, block);
  processNormalizedTile(floatScratch, tileOut, false, analysis);
}

// The spectrum isn't unwhitened, so the output stays whitened. Only the whitening table is built
// here.
void GrainPhases::processTile35(const uint16_t* tile16, float* tileOut, bool firstTile) {
  if (firstTile) GrainModel::buildWhiteningTable(block, params);
  lutGatherTile(tile16, floatTile_, block);
  analyseTileFloat(floatTile_, analysis_, block);
  weightSpectrum(analysis_.spectra, block.whitening, block);
  synthesiseTile(analysis_, tileOut, block);
}

void GrainPhases::processNormalizedTile(const float* tileIn, float* tileOut, bool firstTile) {
  processNormalizedTile(tileIn, tileOut, firstTile, analysis_);
}

void GrainPhases::processNormalizedTile(const float* tileIn, float* tileOut, bool firstTile,
                                        TileAnalysis& analysis) {
  if (firstTile) {
    // Whitening comes first because the unwhitening table is its reciprocal.
    GrainModel::buildWhiteningTable(block, params);
    GrainModel::buildUnwhiteningTable(block);
  }
  analyseTileFloat(tileIn, analysis, block);
  // Whitening evens out the grain over frequency before the kernel compares the channels. All
  // steps work in place on analysis.spectra, so their order can't change.
  weightSpectrum(analysis.spectra, block.whitening, block);
  kernel_.grainKernel(analysis.spectra, block, params, tables_, firstTile);
  weightSpectrum(analysis.spectra, block.unwhitening, block);
  synthesiseTile(analysis, tileOut, block);
}

}  // namespace morv::grain
