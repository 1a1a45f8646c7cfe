/*
 * Carries each channel of a tile to a windowed spectrum and back, and turns stored output values
 * into levels. Analysis splits off the mean and leaves the spectra, the means and the
 * zero-frequency terms in a TileAnalysis; synthesis reads the same struct after the caller has
 * changed the spectra in place, so both must work on the same tile. The output conversion stands
 * apart: a call with firstTile set fills its inverse tables, and later calls just look values up.
 */
#include "TileAnalysis.h"

#include <cstring>

#include "GrainTileFFT.h"

namespace morv::grain {
namespace {

// Mean removal, window, transform and rearrangement of one channel.
void analyseChannel(const float* x, int c, TileAnalysis& out, const GrainImageBlock& block) {
  // Levels or table values summed in double precision; eight running sums
  // keep the additions independent of each other.
  double part[8] = {};
  // Sample i lands in part[i % 8]; kTileSamples has to stay a multiple of 8, or the inner loop
  // reads past the tile.
  for (int i = 0; i < kTileSamples; i += 8)
    for (int j = 0; j < 8; ++j) part[j] += x[i + j];
  const double sum = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
  const float m = static_cast<float>(sum * (1.0 / 256.0));
  out.mean[c] = m;
  float y[kTileSamples];
  for (int i = 0; i < kTileSamples; ++i) {
    // The transform sees just the deviation from the mean, so the mean's share of the output is
    // kept here, with the window squared, for synthesiseTile to add.
    out.meanTile[c][i] = block.squaredWindow[i] * m;
    y[i] = (x[i] - m) * block.analysisWindow[i];
  }
  float work[kNaturalFloats];
  float natural[kNaturalFloats];
  Complex_2D_FLPT_FFT(y, work, natural);
  float zero = 0.0f;
  ArrangeForMORV(natural, &zero, out.spectra + kGridFloats * c);
  // synthesiseTile multiplies by 256 to undo this scaling; change both together.
  out.zeroFrequency[c] = zero * (1.0f / 256.0f);
}

void clearMissingChannels(TileAnalysis& out, int channels) {
  for (int c = channels; c < kMaxChannels; ++c) {
    std::memset(out.spectra + kGridFloats * c, 0, sizeof(float) * kGridFloats);
    out.mean[c] = 0.0f;
    out.zeroFrequency[c] = 0.0f;
    std::memset(out.meanTile[c], 0, sizeof out.meanTile[c]);
  }
}

}  // namespace

void lutGatherTile(const uint16_t* tile16, float* tileOut, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* table = block.normalizeTable[c];
    const uint16_t* in = tile16 + kTileSamples * c;
    float* out = tileOut + kTileSamples * c;
    for (int i = 0; i < kTileSamples; ++i) out[i] = table[in[i]];
  }
}

void analyseTile16(const uint16_t* tile16, TileAnalysis& out, const GrainImageBlock& block) {
  float x[kTileSamples];
  for (int c = 0; c < block.channelCount; ++c) {
    for (int i = 0; i < kTileSamples; ++i) x[i] = tile16[kTileSamples * c + i];
    analyseChannel(x, c, out, block);
  }
  clearMissingChannels(out, block.channelCount);
}

void analyseTileFloat(const float* tile, TileAnalysis& out, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) analyseChannel(tile + kTileSamples * c, c, out, block);
  clearMissingChannels(out, block.channelCount);
}

void weightSpectrum(float* spectra, const float* table, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    float* s = spectra + kGridFloats * c;
    const float* t = table + kGridCells * c;
    for (int k = 0; k < kGridCells; ++k) {
      s[2 * k] *= t[k];
      s[2 * k + 1] *= t[k];
    }
  }
}

void synthesiseTile(const TileAnalysis& in, float* tileOut, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    float natural[kNaturalFloats];
    float work[kNaturalFloats];
    float t[kTileSamples];
    ArrangeForFFT(in.spectra + kGridFloats * c, 256.0f * in.zeroFrequency[c] + in.mean[c], natural);
    Complex_2D_FLPT_IFFT(natural, work, t);
    float* out = tileOut + kTileSamples * c;
    // meanTile already carries the squared window, so it is added after the synthesis window and
    // not multiplied by it again.
    for (int i = 0; i < kTileSamples; ++i) out[i] = t[i] * block.synthesisWindow[i] + in.meanTile[c][i];
  }
}

// Needs an ascending table. With no exact match it returns the level just below q: for the table
// 0, 10, 20, 30, 40 and q = 25, mid 2 is too low and moves to 3, which is too high with step 1, so
// 2 comes back.
int32_t bisectNormalisationTable(const float* table, int32_t maxLevel, float q) {
  int32_t hi = maxLevel, lo = 0, mid = hi / 2;
  for (;;) {
    int32_t step, next;
    if (table[mid] > q) {
      step = mid - lo;
      next = lo + step / 2;
      hi = mid;
    } else if (table[mid] < q) {
      step = hi - mid;
      next = mid + step / 2;
      lo = mid;
    } else {
      return mid;
    }
    if (step <= 1) return next;
    mid = next;
  }
}

OutputUnnormalizer::OutputUnnormalizer() {
  for (auto& t : inverse_) t.assign(65536, 0);
}

void OutputUnnormalizer::unnormalizeOutputRows(uint16_t* const* rows, const GrainImageBlock& block,
                                               bool firstTile) {
  // The inverse depends on the normalisation table, maxLevel and the factor, so a change to one of
  // them needs another call with firstTile set before rows are converted.
  if (firstTile) {
    for (int c = 0; c < block.channelCount; ++c) {
      const float* table = block.normalizeTable[c];
      const float lo = table[0];
      const float hi = table[block.maxLevel];
      const float u = block.unnormalizeFactor[c];
      uint16_t* inv = inverse_[c].data();
      for (int32_t v = 0; v < 65536; ++v) {
        const float q = u * static_cast<float>(v);
        int32_t level;
        if (q <= lo) level = 0;
        else if (q >= hi) level = block.maxLevel;
        else level = bisectNormalisationTable(table, block.maxLevel, q);
        inv[v] = static_cast<uint16_t>(level);
      }
    }
  }
  for (int c = 0; c < block.channelCount; ++c) {
    for (int r = 0; r < kUnnormalizedRows; ++r) unnormalizeOutputLine(rows[kTileSide * c + r], c);
  }
}

// Overwrites the samples, so a second run over the same row would take levels for stored values.
void OutputUnnormalizer::unnormalizeOutputLine(uint16_t* row, int channel) const {
  const uint16_t* inv = inverse_[channel].data();
  for (int i = 0; i < 8; ++i) row[i] = inv[row[i]];
}

}  // namespace morv::grain
