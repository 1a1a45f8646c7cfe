// The deliverable itself: MORVQNT003.dll exports its 48 functions by name.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "MORVLib.h"
#include "ProcAddress.h"

namespace {

// Resolves the names at run time, as a client without the import library does, then makes a few
// calls through the resolved pointers.
TEST(MORVQNT003Dll, ExportsEveryFunctionByName) {
  static const char* const kExports[] = {
      "ClearNormalizeStatistics", "Exported_ArrangeForFFT", "Exported_ArrangeForMORV",
      "Exported_Complex_2D_FLPT_FFT", "Exported_Complex_2D_FLPT_IFFT", "FixupEdgeBuffers",
      "FixupEdgeBuffers_int", "FixupTopAndLeftEdges", "FreeMORVCore",
      "GetMORVProcessInstructions", "GetNormalizeStatistics", "GetVerbosity", "InitMORVBlock",
      "InitMORVCore", "InitMORVImageNormalize", "InitMORVImageProcess", "InitMORVPhase",
      "InitMORVRow", "MORVAbort", "MORVBegin", "MORVComplete", "MORVCore", "MORVDelete",
      "MORVEnd", "MORVGetCurrentInputRow", "MORVGetCurrentOutputRow", "MORVGetDuration",
      "MORVInit", "MORVLoad", "MORVNew", "MORVProcess", "MORVSetAvailableInputRow",
      "MORVSetFloatParameter", "MORVSetStatisticsImageInfo", "MORVUnload",
      "MORVUseDefaultParameters", "MORVVersion", "SetGrainControls", "SetGrainResidue",
      "SetGrayLevelAdjustment", "SetKAPAdjustment", "SetNormalizeStatistics", "SetULWPreview",
      "SetULW_DH_Adjustment", "SetULW_GT_Adjustment", "SetULW_SB_Adjustment", "SetVerbosity",
      "SizeofNormalizeStatistics"};
  // Guards the list itself: a lost comma would join two names into one string and leave 47
  // entries.
  static_assert(sizeof kExports / sizeof kExports[0] == 48, "48 exports");
  HMODULE dll = LoadLibraryA("MORVQNT003.dll");
  // Stops the test here, because no lookup means anything without a loaded module.
  ASSERT_NE(dll, nullptr);
  for (const char* name : kExports) {
    // EXPECT lets the loop go on, so one run lists every missing name.
    EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
  }
  auto version = tvx::ProcAddress<PFN_MORVVersion>(dll, "MORVVersion");
  auto create = tvx::ProcAddress<PFN_MORVNew>(dll, "MORVNew");
  auto destroy = tvx::ProcAddress<PFN_MORVDelete>(dll, "MORVDelete");
  EXPECT_EQ(version(), 3);
  MORVHandle h = create(MORV_TYPE_PTZ8);
  EXPECT_NE(h, nullptr);
  // The object has to go before FreeLibrary, after which the resolved pointers are no longer
  // valid.
  destroy(h);
  // An unknown type number yields null instead of an object.
  EXPECT_EQ(create(205), nullptr);
  FreeLibrary(dll);
}

}  // namespace
#endif
