/*
 * Checks which ICC profile files pass as monitor profiles and which result code each failure
 * gives, 0 being acceptance. Real files go through CheckIccProfileFile. Failures of single library
 * calls are scripted through CheckIccProfileFileWith, which takes the calls as a table of
 * functions. Those functions have no context argument, so they find their answers and counters
 * through g_script, which must point to a live Script before the check runs.
 */
#include "MonitorProfileCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PathUtilities.h"
#include "TestHome.h"

namespace {

// Copies of a scanner profile the build writes, with the device class of
// the header (bytes 12 to 15) replaced.
class ProfileFiles : public testing::Test {
protected:
  void SetUp() override {
    source = ReadFileBytes(std::string(GetProgramFolder()) + "Profile\\QNTV88_2P.icc");
    // The tests write bytes 12 to 15 and cut the profile at 100 bytes, so it must be longer. A
    // failed ASSERT here keeps the test body from running.
    ASSERT_GT(source.size(), 200u);
  }
  // The array reference takes a literal of four letters and its terminator. Only the four letters
  // go into the header.
  std::string WithClass(const char (&deviceClass)[5]) {
    Bytes bytes = source;
    std::memcpy(bytes.data() + 12, deviceClass, 4);
    const std::string path = home.Path(std::string(deviceClass) + ".icc");
    WriteFileBytes(path, bytes);
    return path;
  }
  TestHome home;
  Bytes source;
};

TEST_F(ProfileFiles, OnlyAMonitorProfileIsAccepted) {
  EXPECT_EQ(CheckIccProfileFile(WithClass("mntr").c_str()), 0);
  EXPECT_EQ(CheckIccProfileFile(WithClass("prtr").c_str()), 25);
  EXPECT_EQ(CheckIccProfileFile(WithClass("scnr").c_str()), 25);
}

TEST_F(ProfileFiles, UnreadableFilesGiveTheProfileErrors) {
  const std::string truncated = home.Path("cut.icc");
  // An ICC header is 128 bytes long, so this file ends inside it.
  WriteFileBytes(truncated, Bytes(source.begin(), source.begin() + 100));
  EXPECT_EQ(CheckIccProfileFile(truncated.c_str()), 30);
  const std::string text = home.Path("notes.icc");
  const char words[] = "not a profile";
  WriteFileBytes(text, Bytes(words, words + sizeof words - 1));
  EXPECT_EQ(CheckIccProfileFile(text.c_str()), 30);
  EXPECT_EQ(CheckIccProfileFile(home.Path("missing.icc").c_str()), 28);
  // After a failed check the next one starts afresh.
  EXPECT_EQ(CheckIccProfileFile(WithClass("mntr").c_str()), 0);
}

TEST(MonitorProfileCheck, LibraryStatusMapping) {
  struct Case {
    int32_t status, result;
  };
  const Case cases[] = {{1, 0},   {2, 7},   {3, 26},  {4, 1},   {16, 27}, {17, 28},
                        {18, 29}, {19, 30}, {20, 31}, {21, 32}, {22, 1},  {-1, 1}};
  // Statuses 16 to 21 map in order to 27 to 32, so 19 gives the 30 of the cut file above. The
  // unlisted 22 and -1 give 1.
  for (const Case& c : cases) EXPECT_EQ(MapIccCheckError(c.status), c.result) << c.status;
}

// Scripted library calls.
struct Script {
  int32_t open = 0, deviceClass = 0, close = 0;
  uint32_t signature = 0x6D6E7472;  // 'mntr'
  int opens = 0, closes = 0;
};
Script* g_script = nullptr;

int32_t ScriptedOpen(const char*) {
  ++g_script->opens;
  return g_script->open;
}
int32_t ScriptedClass(uint32_t* signature) {
  *signature = g_script->signature;
  return g_script->deviceClass;
}
int32_t ScriptedClose() {
  ++g_script->closes;
  return g_script->close;
}
const IccCheckCalls kScripted = {ScriptedOpen, ScriptedClass, ScriptedClose};

TEST(MonitorProfileCheck, ClosesAfterEveryOpenAndNeverTakesAnUnreadFile) {
  struct Case {
    const char* what;
    int32_t open, deviceClass, close;
    uint32_t signature;
    int32_t result;
    int closes;
  };
  const Case cases[] = {
      {"monitor", 0, 0, 0, 0x6D6E7472, 0, 1},
      {"printer", 0, 0, 0, 0x70727472, 25, 1},
      {"open fails", 19, 0, 0, 0x6D6E7472, 30, 0},
      {"open says 1", 1, 0, 0, 0x6D6E7472, 1, 0},
      {"class query fails", 0, 3, 0, 0x6D6E7472, 26, 1},
      {"class query says 1", 0, 1, 0, 0x6D6E7472, 1, 1},
      {"class fails, close too", 0, 2, 3, 0x6D6E7472, 7, 1},  // the first failure's code
      {"close fails", 0, 0, 18, 0x6D6E7472, 29, 1},
  };
  for (const Case& c : cases) {
    // A new Script for each case starts its counters at 0. A failed open must not be closed, while
    // a failed class query still needs its one close.
    Script script;
    script.open = c.open;
    script.deviceClass = c.deviceClass;
    script.close = c.close;
    script.signature = c.signature;
    g_script = &script;
    EXPECT_EQ(CheckIccProfileFileWith(kScripted, "x.icc"), c.result) << c.what;
    EXPECT_EQ(script.opens, 1) << c.what;
    EXPECT_EQ(script.closes, c.closes) << c.what;
  }
  // The last Script has gone out of scope, so the pointer to it is cleared.
  g_script = nullptr;
}

}  // namespace
