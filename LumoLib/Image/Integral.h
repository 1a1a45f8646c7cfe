// Integral-image kernels: summed-area tables of a float image and of its
// squares, from which the sum over any rectangle takes four entries.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoIntegrate2DFn> LumoIntegrate2D, LumoIntegrateSqr2D;
LumoSig<LumoIntegrateBoth2DFn> LumoIntegrateBoth2D;
LumoSig<LumoIntegrateBoth2D32x32Fn> LumoIntegrateBoth2D32x32;
