// Shadow/highlight optimisation and the per-channel grain reduction on whole
// planes: what the engine core's dispatcher (MORVCore) calls.
//
// The core keeps its own state; around each call it copies into the plain
// records of UlwEngineState.h the fields they name (image width and height,
// maximum level, downsized width and height, interior size, the mask-to-
// image step, the phase origin, the tile row and column, tile rows and tiles
// of the row) and its UlwParams (the SB, GT and DH sliders of the Set
// exports, the preview flag), and copies back what a call writes
// (maskToImageStep; UlwParams fields 1, 2, 3, 6, 9, 10, 11; the phase-14
// constants of UlwImageInfo). Tiles are the float tiles of the tile moves,
// three channels of 16 x 16 samples in level units.
//
// Phase 8 "Create downsized sandblasted mask" (scanner sources), buffers
// B0 .. B3 of the phase entry (B0 the mask, B1 and B2 full-size pyramid
// planes, B3 the work area of bufferSizes[3] bytes):
//   first tile:  BeginMaskPhase(info, position)
//   every tile:  gatherMaskTile; downsizeMaskTile; addMaskBlock (into B0)
//   last tile:   FixupTopAndLeftEdges(B0, w', h');
//                FinishScannerMask(B0, B1, B2, B3, size3, info, preview, ulw, &range)
//                -> B0 holds the w' x h' 16-bit mask for the statistics blob,
//                   range its float maximum and minimum.
// Phase 9 (camera and unknown sources), buffer B0:
//   first tile and every tile as phase 8;
//   last tile:   FixupTopAndLeftEdges(B0, w', h'); FinishCameraMask(B0, info, &range)
// Phase 14 "Apply Scanner Ulwandir Mask and LUT", buffers B0, B1 (P floats)
// and B2 (the 1024-entry gamma table); storedMask and range from the blob:
//   first tile:  BeginScannerApply(storedMask, range, B0, B1, B2, info, ulw, &state14)
//   every tile:  gatherTileFloat; ScannerApplyTile(tile, B0, B1, B2, ulw, info,
//                position, state14); storeTileClamped
// Phase 15 "Apply DSC/UNK Ulwandir Mask and LUT", buffers B0, B1, B2 (work
// of bufferSizes[2] bytes, later the unadjusted mask), B3, B4, B5 (1024
// floats each):
//   first tile:  BeginDscApply(storedMask, range, B0, B1, B2, size2, B3, B4, B5,
//                info, preview, ulw, &state15)
//   every tile:  gatherTileFloat; DscApplyTile(tile, B0, B1, B2, B4, info, position,
//                state15) -> DscStore::ScaledClamped: storeTileScaledClamped with
//                gain state15.storeGain; DscStore::Float: storeTileFloat with the
//                entry's accumulate (overlapped) flag
//
// Per-channel grain phases (16 .. 33), planes 0 and 1 at 32-byte aligned
// addresses, sizes W x H = width and height rounded up to multiples of 32,
// rho = the squared grain residue factor:
//   acquire, last tile:  t0 = estimateGrainThreshold(plane1, plane0, W, H, 0, rho, 1)
//   process, last tile:  t0 = reduceGrainPlane(plane0, plane1, workSize, W, H, t0,
//                        rho, 2, 4, maxLevel)
// The process tiles blend acquired channel and median (plane 0) under the
// mask (plane 1) with the tile moves in between.
//
// Exported core functions: SetULW_SB/GT/DH_Adjustment and SetULWPreview
// write the UlwParams fields and preview flag the core hands in here;
// ClearNormalizeStatistics clears chromaGain, tableSize and maskValue.
#pragma once

#include "MaskApplication.h"
#include "MaskPyramid.h"
#include "MaskTile.h"
#include "Resampling.h"
#include "SandBlaster.h"
#include "ShadowPhases.h"
#include "UlwCommon.h"
#include "UlwEngineState.h"
#include "UlwTypes.h"
#include "WholeImageDrivers.h"
#if defined(MORV_SHADOW_WITH_KERNELS)
#include "PlaneGrainReduction.h"
#endif
