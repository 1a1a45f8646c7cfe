/*
 * Loads InterfaceProbe.dll at run time and checks that it and this executable agree on the shared
 * records. The fixture looks up both exports anew for each test. Some tests compare record sizes;
 * others hand the DLL a callback to run, so calls and record fields cross the boundary in both
 * directions.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "ProcAddress.h"

#include "RecordList.h"

namespace {

using RecordSizeFn = int32_t(TVX_CDECL*)(const char*);
using RunActionFn = int32_t(TVX_CDECL*)(const TVXActionRecord*);

class InterfaceProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.Load("InterfaceProbe.dll")) << "error " << GetLastError();
    recordSize_ = tvx::ProcAddress<RecordSizeFn>(module_.get(), "ProbeRecordSize");
    runAction_ = tvx::ProcAddress<RunActionFn>(module_.get(), "ProbeRunAction");
    // A fatal failure in SetUp keeps the test body from running, so the tests call both pointers
    // unchecked.
    ASSERT_NE(recordSize_, nullptr);
    ASSERT_NE(runAction_, nullptr);
  }
  tvx::Module module_;
  RecordSizeFn recordSize_ = nullptr;
  RunActionFn runAction_ = nullptr;
};

TEST_F(InterfaceProbe, EveryRecordHasTheSameSizeOnBothSidesOfTheBoundary) {
// A type the DLL does not know answers -1, which fails here too.
#define TVX_CHECK_SIZE(type) EXPECT_EQ(recordSize_(#type), int32_t(sizeof(type))) << #type;
  TVX_INTERFACE_RECORDS(TVX_CHECK_SIZE)
#undef TVX_CHECK_SIZE
  EXPECT_EQ(recordSize_("NoSuchRecord"), -1);
}

TEST_F(InterfaceProbe, SelfSizedRecordsCarryTheirBuildSize) {
  // The records that carry their own size compare it against these constants.
  EXPECT_EQ(DVEX_INIT_RECORD_SIZE, sizeof(DVEXInitRecord));
  EXPECT_EQ(MORV_SETTINGS_SIZE, sizeof(MORVSettings));
}

struct Seen {
  int calls = 0;
  // Starts at -1 so that the 0 expected later can only come from the callback.
  int32_t abortFlag = -1;
  TVXStatusRecord status{};
  uint16_t lastSample = 0;
};

int32_t TVX_CDECL Record(int32_t abortFlag, void* record, intptr_t user) {
  auto* seen = reinterpret_cast<Seen*>(user);
  ++seen->calls;
  seen->abortFlag = abortFlag;
  // Copied because the probe's record is a local that ends with its call; the pixels it points to
  // are static.
  seen->status = *static_cast<const TVXStatusRecord*>(record);
  const auto* samples = static_cast<const uint16_t*>(seen->status.pixels);
  // 2 lines * 3 channels - 1 gives index 5, the sample 6. This is the last sample only because the
  // probe sends one pixel per line.
  seen->lastSample = samples[seen->status.lineCount * seen->status.channels - 1];
  return 0;
}

int32_t TVX_CDECL Cancel(int32_t, void*, intptr_t) { return 1; }

TEST_F(InterfaceProbe, ActionCallbackReceivesTheStatusRecordAndUserValue) {
  Seen seen;
  TVXActionRecord action{};
  action.code = 0x2001;
  action.callback = &Record;
  action.userValue = reinterpret_cast<intptr_t>(&seen);  // a pointer must survive
  EXPECT_EQ(runAction_(&action), TVX_SUCCESS);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.abortFlag, 0);
  EXPECT_EQ(seen.status.state, 2);
  EXPECT_EQ(seen.status.percent, 50);
  EXPECT_EQ(seen.status.firstLine, 7);
  EXPECT_EQ(seen.status.lineCount, 2);
  EXPECT_EQ(seen.lastSample, 6);
}

TEST_F(InterfaceProbe, NonZeroCallbackAnswerCancels) {
  TVXActionRecord action{};
  action.callback = &Cancel;
  EXPECT_EQ(runAction_(&action), TVX_CANCELLED);
  EXPECT_EQ(runAction_(nullptr), TVX_ERR_PARAMETER);
}

}  // namespace
