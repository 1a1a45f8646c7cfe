// The library's exports as the programs see them: the ordinals, the start
// and end with the machine-wide semaphore (in this process and in a
// second one), and the queries passed through to the base library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PrivateBinaries.h"
#include "ScannerLibraryFixture.h"

namespace tvx::scanlib::testing {
namespace {

// Looks each export up twice, by name and by ordinal, and takes equal addresses as proof that both
// lead to the same entry.
TEST_F(ScannerLibrary, ExportsSitAtTheirOrdinals) {
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {
      {1, "TVXLibInit"},         {2, "TVXLibEnd"},          {3, "TVXNewScanner"},
      {4, "TVXDeleteScanner"},   {5, "TVXGetAvailableScanFunction"},
      {6, "TVXAction"},          {11, "TVXGetAvailableFilmFormat"},
      {12, "TVXGetImageAbility"}, {13, "TVXGetState"},     {21, "TVXGetTotalScanner"},
      {22, "TVXGetScannerInfo"},
  };
  const HMODULE m = lib_.module.get();
  for (const auto& e : exports) {
    const FARPROC byName = GetProcAddress(m, e.name);
    ASSERT_NE(byName, nullptr) << e.name;
    // MAKEINTRESOURCEA carries the number in the name argument's low word, which makes
    // GetProcAddress search by ordinal instead of by text.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
  }
  // These numbers border the used runs 1 to 6, 11 to 13 and 21 to 22, so an export that slipped by
  // one place shows up here.
  for (int unassigned : {7, 10, 14, 20, 23})
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(unassigned)), nullptr) << unassigned;
}

TEST_F(ScannerLibrary, OneProcessHoldsTheLibrary) {
  // The child is this test program started with --child=init; its exit code has bit 16 set when
  // the start failed and the milliseconds taken in the low 16 bits.
  PrivateBinaries other("init");
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(lib_.libInit(), 0);
  // A second start in this process fails and leaves the first hold alone.
  EXPECT_EQ(lib_.libInit(), -1);
  EXPECT_EQ(lib_.totalScanner(), 1);

  // Another process waits 200 ms for the library, then gives up.
  const unsigned long held = other.Run("--child=init");
  // Has to come first: 0xFFFFFFFF has bit 16 set and would pass the next check as an ordinary
  // failed start.
  ASSERT_NE(held, 0xFFFFFFFFul);
  EXPECT_TRUE(held & 0x10000) << "the start failed";
  // The bound is a little under 200 because GetTickCount advances in coarse steps and can measure
  // a wait short.
  EXPECT_GE(held & 0xFFFF, 190u) << "after waiting";
  EXPECT_LT(held & 0xFFFF, 1000u);

  lib_.libEnd();
  EXPECT_EQ(lib_.totalScanner(), 0) << "ended";
  const unsigned long free = other.Run("--child=init");
  EXPECT_EQ(free & 0x10000, 0u) << "the other process starts once this one ended";
  // And this one can start again.
  EXPECT_EQ(lib_.libInit(), 0);
}

TEST_F(ScannerLibrary, CountsAndDescribesTheScanners) {
  ASSERT_EQ(lib_.libInit(), 0);
  EXPECT_EQ(lib_.totalScanner(), 1);
  TVXScannerInfo info;
  // The non-zero fill keeps a field the call never wrote from matching by chance.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(lib_.scannerInfo(0, &info), 0);
  EXPECT_EQ(info.modelCode, TVX_MODEL_CODE_PTZ8);
  EXPECT_EQ(info.interfaceKind, TVX_INTERFACE_USB);
  EXPECT_STREQ(info.displayName, "QS Varo88 2");
  EXPECT_EQ(lib_.scannerInfo(1, &info), -1);
}

TEST_F(ScannerLibrary, ImageAbilityOfThe35mmFormat) {
  Open();
  TVXImageAbility ability;
  std::memset(&ability, 0x5A, sizeof ability);
  ASSERT_EQ(lib_.imageAbility(0, TVX_FORMAT_35MM, &ability), 0);
  // The second and third triples are the first divided by eight: 5328 / 8 = 666, 7920 / 8 = 990
  // and 5400 / 8 = 675.
  const struct {
    int32_t pixels, lines;
    int16_t resolution;
  } want[3] = {{5328, 7920, 5400}, {666, 990, 675}, {666, 990, 675}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ability.triple[i].pixelsPerLine, want[i].pixels) << i;
    EXPECT_EQ(ability.triple[i].lines, want[i].lines) << i;
    EXPECT_EQ(ability.triple[i].resolution, want[i].resolution) << i;
    EXPECT_EQ(ability.triple[i].unused10, 0x5A5A) << "padding is not written";
  }
  // A format the scanner does not offer: -1, the record untouched.
  TVXImageAbility untouched;
  // A known fill in every byte, padding included, lets the loop below catch even a partial write
  // on the failing call.
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(lib_.imageAbility(0, TVX_FORMAT_APS, &untouched), -1);
  for (size_t i = 0; i < sizeof untouched; ++i)
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(&untouched)[i], 0x5A) << i;
  int32_t formats = 0;
  EXPECT_EQ(lib_.filmFormats(0, &formats), 0);
  EXPECT_EQ(formats, TVX_FORMAT_35MM);
}

TEST_F(ScannerLibrary, ScanFunctionsOfAnOpenedScannerOnly) {
  ASSERT_EQ(lib_.libInit(), 0);
  ASSERT_EQ(lib_.totalScanner(), 1);
  int32_t mask = 1234;
  EXPECT_EQ(lib_.scanFunctions(0, &mask), -1);
  EXPECT_EQ(mask, 1234);
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  EXPECT_EQ(lib_.scanFunctions(0, &mask), 0);
  EXPECT_EQ(mask, 0x2FF);
  // Cleared so that the 0x2FF below must come from this call and not from the one before.
  mask = 0;
  // 0x10000 has zero in its low 16 bits and so reaches scanner 0, which is open.
  EXPECT_EQ(lib_.scanFunctions(0x10000, &mask), 0) << "the low 16 bits of the index";
  EXPECT_EQ(mask, 0x2FF);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(lib_.scanFunctions(0, &mask), -1);
}

TEST_F(ScannerLibrary, AnIndexBeyondTheSlotTableIsAnEmptySlot) {
  ASSERT_EQ(lib_.libInit(), 0);
  // 0xFFFF and -1 have the same low 16 bits, once as a positive and once as a negative index.
  for (int32_t index : {8, 9, 0xFFFF, -1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(lib_.newScanner(index, &TestHost::Callbacks()), TVX_ERR_PARAMETER);
    TVXActionRecord action{TVX_ACTION_LOCK_OPTICS, nullptr, nullptr, 0};
    EXPECT_EQ(lib_.action(index, &action), TVX_ERR_PARAMETER);
    int32_t mask = 0;
    EXPECT_EQ(lib_.scanFunctions(index, &mask), -1);
    // Closing an empty slot succeeds, while the other calls here report an error.
    EXPECT_EQ(lib_.deleteScanner(index), 0);
    TVXStateRecord state{};
    EXPECT_EQ(lib_.getState(index, &state), TVX_ERR_PARAMETER);
  }
  // The refused opens must leave no memory obtained through the program's callbacks outstanding.
  EXPECT_EQ(TestHost::Live(), 0u);
}

}  // namespace
}  // namespace tvx::scanlib::testing
