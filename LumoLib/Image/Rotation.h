// Rotation and flip kernels: quarter turns of float, 16-bit and 8-bit image
// planes and the top-to-bottom flip of interleaved RGB byte rows. Samples are
// copied bit for bit; the destination must not overlap the source.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoRotateFn> LumoRotateCW90, LumoRotateCCW90, LumoRotateCCW90FlipH;
LumoSig<LumoRotateUSFn> LumoRotateCW90US, LumoRotateCCW90US, LumoRotateCCW90FlipHUS;
LumoSig<LumoRotateUCFn> LumoRotateCW90UC, LumoRotateCCW90UC, LumoRotateCCW90FlipHUC,
    LumoFlipHRGBInterleaveUC;
