// The TIFF writer of the self-verification routines: three byte planes as an
// uncompressed big-endian RGB TIFF, staged in a buffer the caller lends.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoWriteTiffUCFn> LumoWriteTiffUC;

// Size of the TIFF header (file header, one directory and its values).
constexpr uint32_t kLumoTiffHeaderBytes = 180;
