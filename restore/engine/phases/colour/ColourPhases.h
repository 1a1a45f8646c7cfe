// Faded-colour restoration and the tone tables of the restoration engine:
// colour-leakage determination (statistics phase 5), the median filter and
// border repairs of the downsized image (end of phase 7), colour-leakage
// unmixing, the histogram-levelling and local-colour tables and the final
// tone tables with their application (processing phases 11, 12, 13 and the
// per-channel phases 25 to 33).
//
// The functions work on plain data: tiles, planes, spectra, tables and the
// two records of ColourTypes.h. The engine keeps one ColourImageInfo, one
// ColourParameters and one ColourPhaseState (plus a LeakageAccumulator for
// phase 5) in its static state, fills the inputs from its parameter record
// and image-information block, and copies the outputs back where other
// parts need them (the leakage fractions into the statistics blob).
//
// How the phase dispatcher calls them (tile16 = the 16-bit tile of
// gatherTile16, float tiles channel after channel, 256 samples each):
//
// Phase 5 "Determine Fade Correction Color Leakage values"
//   every tile, after the tile analysis, spectrum weighting and magnitudes:
//     measureLeakageTile(spectra, magnitudes, densities (m_c + z_c), masks,
//                        firstTile, accumulator, image);
//   last tile: computeLeakageCoefficients(accumulator, image);
//     image.leakage then goes to the image block (statistics blob offset 60).
//
// Phase 7 (and 6, 34), last tile, on the downsized planes (buffer 0) with
// the scratch plane (buffer 1):
//     FixupEdgeBuffers(planes, downsizedWidth, downsizedHeight, 6, channels);
//     (the core's own step: the phase scale from the tables' last entries)
//     medianFilterPlanes(planes, scratch, downsizedWidth, downsizedHeight,
//                        channels);
//
// Phases 11, 12, 13 and 25, first tile, with the downsized image and the
// local-colour work area (buffer ch; buffer 5 in phase 25), the final tables
// pointed to by image.finalTables (buffers 0 .. ch - 1; 2 .. 4 in phase 25):
//     if (!beginToneTablePhase(phaseId, downsized, workArea, params, image))
//       RaiseCoreError();
//
// Phase 11, every tile:
//     unmixGatherTile(tile16, floatTile, image, params, firstTile, state);
//     applyFinalTablesFloat(floatTile, image, firstTile, state);
//     if (grayLevelModeActive(mode))
//       adjustGrayLevelsFloat(floatTile, image, params, firstTile, state);
//     storeTileFloat(...)
// Phase 12, every tile:
//     unmixGatherTile(...) in place of gatherTile16 + lutGatherTile; the
//     grain steps; applyChannelGains; storeTileFloat(...); then
//     applyFinalTablesRows(outputRows, image, firstTile, state);
//     if (grayLevelModeActive(mode))
//       adjustGrayLevelsRows(outputRows, image, params, firstTile, state);
// Phase 13, every tile:
//     applyFinalTables16(tile16, image); storeTile16(...)
// Phases 25, 28, 31 (and 26, 29, 32), every tile:
//     unmixGatherChannelTile(tile16, block, image, params, channel,
//                            firstTile, state);
// Phases 27, 30, 33, every tile, after fetchTileFromPlaneScaled:
//     applyFinalTableChannel(channelBlock, channel, image, firstTile, state);
//     if (grayLevelModeActive(mode))
//       adjustGrayLevelsChannel(channelBlock, channel, image, params,
//                               firstTile, state);
#pragma once

#include <cstdint>

#include "ColourTypes.h"
#include "ColourUnmixing.h"
#include "FinalToneTables.h"
#include "LeakageDetermination.h"
#include "LevellingTables.h"
#include "LocalColourTables.h"
#include "PlaneFilters.h"

namespace morv::colour {

// Phase ids of the look-up-table phases.
enum ToneTablePhase : int {
  kPhaseKapAndTables = 11,
  kPhaseGrainKapAndTables = 12,
  kPhaseTablesOnly = 13,
  kPhaseKapAcquireRed = 25
};

// First-tile set-up of a look-up-table phase: phases 11, 12 and 25 unmix the
// bordered downsized planes into the work area and build the final tables
// over 0 .. n; phase 13 clears the leakage fractions, copies the planes
// unchanged and builds them over the planes' common range. Returns false
// when the core mode is unknown to the levelling (the caller raises the
// core error flag; the tables are built all the same).
bool beginToneTablePhase(int phaseId, const float* downsizedPlanes, float* workArea,
                         const ColourParameters& params, ColourImageInfo& image);

}  // namespace morv::colour
