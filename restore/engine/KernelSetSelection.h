// Choice of the vector kernels that the restoration engine runs on.
#pragma once

#include <cstdint>

// Kernel sets: 0 scalar forms; 1 scalar forms (an empty extra step); 2 scalar
// forms, then the extra kernels (none) and the SSE forms; 3 scalar forms and
// the extra kernels; any other value scalar forms.
void SelectKernelSet(int32_t kernelSet);

// 1 when the processor runs the SSE forms, else 0. Asked of the processor's
// feature bits (CPUID) instead of executing an SSE instruction and catching
// the fault. The SSE forms are compiled for SSE2, so both are required.
int32_t ProbeSSE();
