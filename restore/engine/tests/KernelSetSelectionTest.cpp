// Kernel-set selection and the SSE probe.
#include <gtest/gtest.h>

#include "KernelSetSelection.h"
#include "LumoKernelTable.h"

namespace {

TEST(KernelSetSelection, ProbeFindsSSEOnEveryX86Processor) {
#if defined(__x86_64__)
  EXPECT_EQ(ProbeSSE(), 1);  // SSE and SSE2 belong to the 64-bit architecture
#else
  const int32_t probe = ProbeSSE();
  EXPECT_TRUE(probe == 0 || probe == 1);
#endif
}

TEST(KernelSetSelection, EngineSetsSwitchBetweenScalarAndSSEForms) {
  SelectKernelSet(2);
  EXPECT_EQ(LumoKernelTable[kLumoSlotVcAdd], LumoSSEForm(kLumoSlotVcAdd));
  EXPECT_EQ(LumoKernelTable[kLumoSlotHistN], LumoScalarForm(kLumoSlotHistN));
  SelectKernelSet(0);
  EXPECT_EQ(LumoKernelTable[kLumoSlotVcAdd], LumoScalarForm(kLumoSlotVcAdd));
  SelectKernelSet(2);
  SelectKernelSet(3);  // scalar forms, then the (empty) extra kernels
  EXPECT_EQ(LumoKernelTable[kLumoSlotVcAdd], LumoScalarForm(kLumoSlotVcAdd));
}

}  // namespace
