// The base library DLL as its callers see it: exports at their ordinals, the
// start against the simulated scanner, opening and deleting scanner objects
// with the program's allocation callbacks, and action dispatch.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "BaseLibraryDll.h"
#include "ProcAddress.h"
#include "SimulatedDevice.h"

namespace tvx::base {
namespace {

using testing::BaseLibraryDll;
using testing::UseSimulatedDevices;

// Each test gets its own fixture object, so the library is loaded in SetUp and released by dll_'s
// destructor, after TearDown has run. TearDown puts back the single-scanner list, because some
// tests replace it with lists of their own.
class BaseLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSimulatedDevices("ptz8");
    ASSERT_TRUE(dll_.Load());
  }
  void TearDown() override { UseSimulatedDevices("ptz8"); }
  BaseLibraryDll dll_;
};

TEST_F(BaseLibrary, ExportsSitAtTheirOrdinals) {
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {
      {1, "TVXBaseLibInit"},          {2, "TVXBaseLibEnd"},
      {3, "TVXBaseNewScanner"},       {4, "TVXBaseDeleteScanner"},
      {5, "TVXBaseAction"},           {11, "TVXBaseGetAvailableFilmFormat"},
      {12, "TVXBaseGetImageAbility"}, {13, "TVXBaseGetState"},
      {21, "TVXBaseGetTotalScanner"}, {22, "TVXBaseGetScannerInfo"},
      {23, "TVXGetScannerExtInfo"},   {31, "TVXInitialButton"},
      {32, "TVXReadPushButton"},      {33, "TVXCheckPushButton"},
      {34, "TVXResetPushButton"},
  };
  for (const auto& e : exports) {
    FARPROC byName = GetProcAddress(dll_.module, e.name);
    ASSERT_NE(byName, nullptr) << e.name;
    // The ordinal travels in the low word of the name pointer. Comparing the two addresses proves
    // that name and number lead to the same function, not merely that both exist.
    EXPECT_EQ(GetProcAddress(dll_.module, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
  }
  // These are the edges of the gaps in the table: 6 and 10 enclose the gap between 5 and 11, 14
  // and 20 the next one, and 35 lies just past the last export.
  for (int empty : {6, 10, 14, 20, 24, 30, 35})
    EXPECT_EQ(GetProcAddress(dll_.module, MAKEINTRESOURCEA(empty)), nullptr) << empty;
}

TEST_F(BaseLibrary, StartsCountsDescribesAndEnds) {
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  EXPECT_EQ(dll_.totalScanner(), 1);
  TVXScannerInfo info;
  // The filler makes unwritten bytes show. The memcmp below compares this record with one that was
  // never initialised, so it holds reliably only if each query writes the whole structure.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(dll_.scannerInfo(0, &info), 0);
  EXPECT_EQ(info.modelCode, TVX_MODEL_CODE_PTZ8);
  EXPECT_EQ(info.interfaceKind, TVX_INTERFACE_USB);
  EXPECT_EQ(info.targetId, 0);
  EXPECT_STREQ(info.displayName, "QS Varo88 2");
  // Compares all eight bytes, so the four after "1.00" must be zero as well; a plain string
  // comparison would stop at the first zero.
  EXPECT_EQ(std::string(info.revision, 8), std::string("1.00\0\0\0\0", 8));
  // A second query (the firmware check ran once) gives the same record.
  TVXScannerInfo again;
  ASSERT_EQ(dll_.scannerInfo(0, &again), 0);
  EXPECT_EQ(std::memcmp(&info, &again, sizeof info), 0);
  // Index 1 is just past the only scanner. The failed query must also clear the model code that
  // the earlier call left in info.
  EXPECT_EQ(dll_.scannerInfo(1, &info), -1);
  EXPECT_EQ(info.modelCode, 0);
  dll_.libEnd();
  // Ended: nothing is counted, nothing described, nothing crashes.
  EXPECT_EQ(dll_.totalScanner(), 0);
  EXPECT_EQ(dll_.scannerInfo(0, &info), -1);
}

TEST_F(BaseLibrary, RevisionComesFromTheDevice) {
  SetEnvironmentVariableA("QS_SIMULATED_REVISION", "2.10");
  // Two entries but one scanner: "none" is not counted, so the device second in the list answers
  // at index 0.
  UseSimulatedDevices("none,ptz8");
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(dll_.totalScanner(), 1);
  TVXScannerInfo info;
  ASSERT_EQ(dll_.scannerInfo(0, &info), 0);
  EXPECT_EQ(std::string(info.revision, 4), "2.10");
  dll_.libEnd();
  // A null value removes the variable, so later tests see the default revision again.
  SetEnvironmentVariableA("QS_SIMULATED_REVISION", nullptr);
}

// Stands in for the program that owns the memory. The callbacks are plain function pointers
// without a context argument, so their records are static and outlast a test: live holds the
// blocks not yet released, while allocations counts calls, failed ones included. A test that
// leaves blocks behind would upset the exact count of live blocks in another.
struct Host {
  static std::set<void*> live;
  static int allocations;
  static int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
    ++allocations;
    r->block = std::calloc(1, r->size);
    r->hostWord = 0;
    if (!r->block) return -1;
    live.insert(r->block);
    return 0;
  }
  static void TVX_CDECL Release(TVXMemoryRequest* r) {
    live.erase(r->block);
    std::free(r->block);
  }
  static void* TVX_CDECL Module() { return nullptr; }
};
std::set<void*> Host::live;
int Host::allocations = 0;

TEST_F(BaseLibrary, OpensScannerObjectsWithTheProgramsMemory) {
  const TVXHostCallbacks host{Host::Allocate, Host::Release, Host::Module};
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(dll_.totalScanner(), 1);
  // Beyond the device list: not a supported model; deleting it does nothing.
  EXPECT_EQ(dll_.newScanner(3, &host), TVX_ERR_NO_SCANNER);
  EXPECT_EQ(dll_.deleteScanner(3), 0);

  // Starts the count afresh, as the static total may hold calls from earlier tests.
  Host::allocations = 0;
  // The object is made, its buffers allocated, and the device opened.
  EXPECT_EQ(dll_.newScanner(0, &host), 0);
  // Four calibration channels, six line buffers, one further buffer and the
  // exposure store.
  EXPECT_EQ(Host::allocations, 12);
  // Equal to the number of calls, so nothing was released again while opening.
  EXPECT_EQ(Host::live.size(), 12u);
  // The same index again would lose the object: refused.
  EXPECT_EQ(dll_.newScanner(0, &host), TVX_ERR_UNKNOWN);
  EXPECT_EQ(Host::allocations, 12);

  TVXActionRecord action{};
  // Scanner 0 is open here, so the parameter error can only come from the code. Further down the
  // same error with an accepted code comes from index 1, which was never opened.
  for (int32_t code : {5, 0x2000, -1}) {
    action.code = code;
    EXPECT_EQ(dll_.action(0, &action), TVX_ERR_PARAMETER) << code;
  }
  action.code = TVX_ACTION_LOCK_OPTICS;
  EXPECT_EQ(dll_.action(0, &action), 0);
  action.code = TVX_ACTION_BASE_RESERVED;
  EXPECT_EQ(dll_.action(0, &action), 0);
  EXPECT_EQ(dll_.action(1, &action), TVX_ERR_PARAMETER);
  EXPECT_EQ(dll_.action(0x10000, &action), 0);  // low 16 bits
  EXPECT_EQ(dll_.action(0, nullptr), TVX_ERR_PARAMETER);

  TVXStateRecord state{};
  EXPECT_EQ(dll_.getState(1, &state), TVX_ERR_PARAMETER);
  int32_t formats = 0;
  BaseImageAbility ability{};
  ScannerExtInfo ext{};
  EXPECT_EQ(dll_.filmFormats(1, &formats), -1);
  EXPECT_EQ(dll_.imageAbility(1, 1, &ability), -1);
  EXPECT_EQ(dll_.extInfo(1, &ext), -1);

  dll_.deleteScanner(0);
  EXPECT_TRUE(Host::live.empty());
  // The record still holds the code that scanner 0 accepted above, so the refusal shows that the
  // object is gone.
  EXPECT_EQ(dll_.action(0, &action), TVX_ERR_PARAMETER);
  dll_.libEnd();
}

TEST_F(BaseLibrary, OpenedScannerReportsAndMovesItsHolder) {
  const TVXHostCallbacks host{Host::Allocate, Host::Release, Host::Module};
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(dll_.totalScanner(), 1);
  tvx::usbscan::sim::SetHolder(0, 1, 6);
  tvx::usbscan::sim::SetHolderType(0, 1);
  ASSERT_EQ(dll_.newScanner(0, &host), 0);
  TVXStateRecord state{};
  // Set before the query to show that getState replaces it: the holder state comes back as 4.
  state.holderState = TVX_STATE_SELECTOR_PLAIN;  // a change kept in an older state file stays pending
  EXPECT_EQ(dll_.getState(0, &state), 0);
  EXPECT_EQ(state.holderKind, 10);
  EXPECT_EQ(state.holderState, 4);
  EXPECT_EQ(state.frameCount, 6);
  int16_t frame = 5;
  // The record carries only a pointer to the frame number, so frame must stay alive until the
  // action returns.
  TVXActionRecord action{TVX_ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
  EXPECT_EQ(dll_.action(0, &action), 0);
  EXPECT_EQ(tvx::usbscan::sim::HolderPosition(0), 5);
  action = TVXActionRecord{TVX_ACTION_EJECT, nullptr, nullptr, 0};
  EXPECT_EQ(dll_.action(0, &action), 0);
  EXPECT_EQ(dll_.getState(0, &state), 0);
  // The same record is used again, so the state must fall from 4 to 0 and the kind from 10 to 0
  // after the eject.
  EXPECT_EQ(state.holderState, 0);
  EXPECT_EQ(state.holderKind, 0);
  int32_t formats = 0;
  EXPECT_EQ(dll_.filmFormats(0, &formats), 0);
  EXPECT_EQ(formats, 1);
  ScannerExtInfo ext{};
  // Unlike getState and filmFormats, which give 0, extInfo gives a nonzero result for an open
  // scanner. An unopened index gives -1, also nonzero, so the channel code in the zeroed record is
  // what shows that it was filled.
  EXPECT_NE(dll_.extInfo(0, &ext), 0);
  EXPECT_EQ(ext.channelCodes[3], 4);
  dll_.deleteScanner(0);
  dll_.libEnd();
}

TEST_F(BaseLibrary, ASecondStartWithoutAnEndGivesTheObjectsBack) {
  const TVXHostCallbacks host{Host::Allocate, Host::Release, Host::Module};
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(dll_.totalScanner(), 1);
  dll_.newScanner(0, &host);
  EXPECT_FALSE(Host::live.empty());
  // No deleteScanner comes before this, so the start itself has to hand every block back through
  // Release.
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  EXPECT_TRUE(Host::live.empty());
  TVXActionRecord action{TVX_ACTION_LOCK_OPTICS, nullptr, nullptr, 0};
  EXPECT_EQ(dll_.action(0, &action), TVX_ERR_PARAMETER);
  dll_.libEnd();
}

TEST_F(BaseLibrary, ButtonQueriesThatDoNotTouchTheDevice) {
  int16_t value = 0;
  // Neither query needs libInit first; the check overwrites the 0 in value with 1.
  EXPECT_EQ(dll_.checkPushButton(&value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(dll_.resetPushButton(), 1);
}

TEST_F(BaseLibrary, PollerFindsTheButtonAndReadsAPressOnce) {
  SetEnvironmentVariableA("QS_SIMULATED_BUTTON", "1");
  UseSimulatedDevices("foreign,ptz8");
  ASSERT_EQ(dll_.libInit(0), 0);
  ButtonDescription d{};
  EXPECT_EQ(dll_.initialButton(&d), 1);
  EXPECT_EQ(d.value0, 3);
  EXPECT_EQ(d.value4, 1);
  EXPECT_EQ(d.value6, 0);
  // Starts at 9 so that the zeros expected below must really be written. The return value 1 says
  // that the read worked, not that there was a press: the second read also returns 1, with an
  // empty report.
  uint8_t report[2] = {9, 9};
  EXPECT_EQ(dll_.readPushButton(report), 1);
  EXPECT_EQ(report[0], 0x80);
  EXPECT_EQ(report[1], 1);
  EXPECT_EQ(dll_.readPushButton(report), 1);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(report[1], 0);
  // A state byte with the pending bit but not 1 is acknowledged unreported.
  tvx::usbscan::sim::SetButton(1, 3);
  EXPECT_EQ(dll_.readPushButton(report), 1);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(tvx::usbscan::sim::Button(1), 0);
  // Unplugged: the read fails and forgets the device; the next call starts
  // the transport again and finds it.
  tvx::usbscan::sim::InjectVanish(tvx::usbscan::sim::Phase::kCommand);
  EXPECT_EQ(dll_.readPushButton(report), 0);
  tvx::usbscan::sim::Reattach(1);
  // The scanner is second in the device list, hence simulator index 1. The press is set after
  // reattaching, so one call must both find the device again and report it.
  tvx::usbscan::sim::SetButton(1, 1);
  EXPECT_EQ(dll_.readPushButton(report), 1);
  EXPECT_EQ(report[0], 0x80);
  dll_.libEnd();
  SetEnvironmentVariableA("QS_SIMULATED_BUTTON", nullptr);
}

TEST_F(BaseLibrary, AProgramsEndAcknowledgesAPressMadeMeanwhile) {
  const TVXHostCallbacks host{Host::Allocate, Host::Release, Host::Module};
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(dll_.totalScanner(), 1);
  dll_.newScanner(0, &host);  // records the button device
  // Pressed only after opening, so opening cannot have cleared it. No button read follows, which
  // leaves deleteScanner or libEnd to bring the state from 1 to 0.
  tvx::usbscan::sim::SetButton(0, 1);
  dll_.deleteScanner(0);
  dll_.libEnd();
  EXPECT_EQ(tvx::usbscan::sim::Button(0), 0);
}

}  // namespace
}  // namespace tvx::base
