// The bitmap writer of the self-verification routines: three byte planes as
// a 24-bit bottom-up bitmap written to an open stream, staged in a buffer the
// caller lends, or straight to the stream when that buffer is too small.
#pragma once

#include <cstdio>

#include "LumoKernelTable.h"

// 0 written (also when handed to the unbuffered writer); 1 file is null.
LumoSig<LumoWriteBmpUCFn> LumoWriteBmpUC;

// The unbuffered writer: the same file through a staging area of its own.
// Returns 0, also for a null file (nothing written). Write errors of the
// stream are not reported.
int32_t LumoWriteBmpUCDirect(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t width,
                             int32_t height, std::FILE* file);

// Size of the bitmap header (file header and information header).
constexpr uint32_t kLumoBmpHeaderBytes = 54;
