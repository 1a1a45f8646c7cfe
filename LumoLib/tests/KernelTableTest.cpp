// The dispatch table: which forms each kernel set installs.
#include <set>

#include "LumoTestSupport.h"

using lumo_test::KernelSet;

namespace {

// The slots that kernel set 2 fills with SSE forms, as the engine's contract
// lists them (kept here apart from the library's own slot data).
const std::set<int> kSSESlots = {8,   9,   12,  16,  17,  21,  22,  23,  35,  39,  63,
                                 81,  82,  83,  84,  89,  90,  93,  95,  96,  97,  98,
                                 99,  102, 109, 110, 111, 113, 116, 117, 121, 123, 128,
                                 129, 130, 135, 136, 137, 138, 141, 143, 162, 163};

TEST(KernelTable, SlotDataMarksExactlyTheContractSSESlots) {
  std::set<int> marked;
  for (int s = 0; s < kLumoSlotCount; ++s) {
    if (kLumoSlotInfo[s].hasSSE) marked.insert(s);
  }
  EXPECT_EQ(marked, kSSESlots);
  EXPECT_STREQ(kLumoSlotInfo[kLumoSlotVcAdd].name, "LumoVcAdd");
  EXPECT_EQ(kLumoSlotVcAdd, 95);
  EXPECT_EQ(kLumoSlot2DMin17x17, 84);
}

TEST(KernelTable, EverySSEFormSitsInAContractSlot) {
  int withSSE = 0;
  for (int s = 0; s < kLumoSlotCount; ++s) {
    if (LumoSSEForm(s) == nullptr) continue;
    ++withSSE;
    EXPECT_TRUE(kSSESlots.count(s)) << "slot " << s;
    EXPECT_NE(LumoScalarForm(s), nullptr) << "slot " << s << " has no scalar twin";
  }
  EXPECT_EQ(withSSE, 43);
}

TEST(KernelTable, EverySlotHasAScalarForm) {
  for (int s = 0; s < kLumoSlotCount; ++s) {
    EXPECT_NE(LumoScalarForm(s), nullptr) << "slot " << s << " " << kLumoSlotInfo[s].name;
  }
}

TEST(KernelTable, SetTwoInstallsExactlyTheSSEForms) {
  KernelSet set(2);
  for (int s = 0; s < kLumoSlotCount; ++s) {
    const LumoKernelEntry sse = LumoSSEForm(s);
    const LumoKernelEntry expected = sse != nullptr ? sse : LumoScalarForm(s);
    EXPECT_EQ(LumoKernelTable[s], expected) << "slot " << s;
  }
}

class ScalarSets : public ::testing::TestWithParam<int> {};

// The approximation slots are not rewritten by the scalar installer: once set
// 2 has put their SSE forms there, they stay.
bool KeptFromSetTwo(int slot) { return slot >= 109 && slot <= 111; }

TEST_P(ScalarSets, InstallOnlyScalarForms) {
  SelectKernelSet(2);  // start from the SSE set: the installer must undo it
  KernelSet set(GetParam());
  for (int s = 0; s < kLumoSlotCount; ++s) {
    const LumoKernelEntry sse = LumoSSEForm(s);
    const LumoKernelEntry expected = KeptFromSetTwo(s) && sse != nullptr ? sse : LumoScalarForm(s);
    EXPECT_EQ(LumoKernelTable[s], expected) << "slot " << s;
  }
  // Back to the initial contents for the tests that follow.
  for (int s = 109; s <= 111; ++s) LumoKernelTable[s] = LumoScalarForm(s);
}

INSTANTIATE_TEST_SUITE_P(Sets, ScalarSets, ::testing::Values(0, 1, 3, 4, -1));

void Sentinel() {}

TEST(KernelTable, ScalarInstallerLeavesItsFiveSlotsAlone) {
  const LumoKernelEntry mark = &Sentinel;
  for (int s : {104, 109, 110, 111, 167, 95, 0}) LumoKernelTable[s] = mark;
  LumoInitScalarKernels();
  for (int s : {104, 109, 110, 111, 167}) EXPECT_EQ(LumoKernelTable[s], mark) << "slot " << s;
  EXPECT_EQ(LumoKernelTable[95], LumoScalarForm(95));
  for (int s : {104, 109, 110, 111, 167, 0}) LumoKernelTable[s] = LumoScalarForm(s);
}

TEST(KernelTable, TypedSlotCallReachesTheInstalledForm) {
  lumo_test::Floats p(8, 1.5f), q(8, 2.0f), d(8);
  for (int set : lumo_test::EngineSets()) {
    KernelSet scope(set);
    LumoKernel<kLumoSlotVcAdd>()(p.data(), q.data(), d.data(), 8, 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], 3.5f);
  }
}

}  // namespace
