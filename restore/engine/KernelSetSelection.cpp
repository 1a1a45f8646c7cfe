#include "KernelSetSelection.h"

#include "LumoKernelTable.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

void SelectKernelSet(int32_t kernelSet) {
  LumoInitScalarKernels();
  switch (kernelSet) {
    case 1:
      break;  // the extra step of set 1 installs nothing
    case 2:
      LumoInitExtraKernels();
      LumoInitSSEKernels();
      break;
    case 3:
      LumoInitExtraKernels();
      break;
    default:
      break;
  }
}

int32_t ProbeSSE() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid also checks that the CPUID instruction exists (486 and older
  // lack it) and that leaf 1 is offered.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    return 0;
  }
  return ((edx & bit_SSE) != 0 && (edx & bit_SSE2) != 0) ? 1 : 0;
#else
  return 0;
#endif
}
