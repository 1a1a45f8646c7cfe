// The small shared functions whose exact arithmetic the image path relies on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Helpers.h"
#include "Ticks.h"

namespace tvx::base {
namespace {

TEST(Helpers, ResolutionStepPacksWholePartAndFraction) {
  struct Case {
    int wholeOnly;
    uint16_t code, base;
    uint16_t packed;
    double step;
  };
  const Case cases[] = {
      {0, 300, 5400, 18, 18.0},
      {0, 400, 5400, 13 + 256 * 128, 13.5},
      {1, 400, 5400, 13, 13.0},
      {0, 70, 5400, 77, 77.0},            // 77.14..., always whole
      {0, 337, 5400, 16, 16.0},           // 16.02..., whole at 16
      {0, 176, 2900, 16, 16.0},           // 16.47..., whole at 16
      {0, 176, 5400, 30 + 256 * 174, 30 + 174 / 256.0},  // not at 30
      {0, 352, 2900, 8, 8.0},             // 8.23..., whole at 8
      {0, 0, 5400, 0, 0.0},               // no step: no division
  };
  for (const Case& c : cases) {
    const ResolutionStepResult r = ResolutionStep(c.wholeOnly, c.code, c.base);
    EXPECT_EQ(r.packed, c.packed) << c.code << "/" << c.base;
    EXPECT_DOUBLE_EQ(r.step, c.step) << c.code << "/" << c.base;
  }
}

TEST(Helpers, GainAppliesOnlyAboveOneAndStaysInRange) {
  EXPECT_EQ(ApplyGain(100, 1.0, 0, 65535), 100u);
  EXPECT_EQ(ApplyGain(100, 0.5, 0, 65535), 100u);
  EXPECT_EQ(ApplyGain(101, 1.5, 0, 65535), 152u);   // 151.5 + 0.5
  EXPECT_EQ(ApplyGain(100, 1.25, 0, 65535), 125u);  // 125.0 + 0.5, truncated
  EXPECT_EQ(ApplyGain(60000, 2.0, 0, 65535), 65535u);
  EXPECT_EQ(ApplyGain(1, 1.5, 10, 65535), 10u);
  EXPECT_EQ(ApplyGain(0xFFFFFFFFu, 1e30, 0, 4095), 4095u);
}

TEST(Helpers, SmallPredicates) {
  EXPECT_TRUE(IsColourKind(4));
  EXPECT_TRUE(IsColourKind(6));
  EXPECT_TRUE(IsColourKind(256));
  EXPECT_TRUE(IsColourKind(1024));
  EXPECT_FALSE(IsColourKind(9));
  EXPECT_FALSE(IsColourKind(512));
  EXPECT_TRUE(Bit1(2));
  EXPECT_FALSE(Bit1(5));
  EXPECT_EQ(MaxOfThree(3, 9, 4), 9u);
  const double with[3] = {1.0, 1.42, 2.0}, without[3] = {1.0, 1.4, 1.43};
  EXPECT_TRUE(HasFactor142(with));
  EXPECT_FALSE(HasFactor142(without));
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

TEST(Helpers, TrimTrailingBlanksStopsAtTheFirstOtherCharacter) {
  char text[12] = {'P', 'T', 'Z', ' ', '8', ' ', ' ', 0, ' ', 0, 0, ' '};
  TrimTrailingBlanks(text, sizeof text);
  EXPECT_EQ(std::string(text, sizeof text), std::string("PTZ 8\0\0\0\0\0\0\0", 12));
  char blank[3] = {' ', ' ', ' '};
  TrimTrailingBlanks(blank, 3);
  EXPECT_EQ(std::memcmp(blank, "\0\0\0", 3), 0);
}

TEST(Helpers, IniFileIsInTheDataFolder) {
  const char* key = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  char saved[300] = {};
  DWORD savedSize = sizeof saved;
  const bool hadValue =
      RegQueryValueExA(h, "HomePath", nullptr, nullptr, reinterpret_cast<BYTE*>(saved),
                       &savedSize) == ERROR_SUCCESS;
  char path[300];
  const char home[] = "C:\\Scans";
  RegSetValueExA(h, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(home), sizeof home);
  EXPECT_EQ(IniFilePath(path, sizeof path), 0);
  EXPECT_STREQ(path, "C:\\Scans\\QS_Varo88_2.ini");
  // A path longer than the caller's buffer is no path: a cut one would name
  // another file.
  char small[8];
  EXPECT_EQ(IniFilePath(small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  // The longest HomePath (256 bytes) with the file name does not fit a
  // MAX_PATH buffer either.
  const std::string longest = "C:\\" + std::string(253, 'h');
  RegSetValueExA(h, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(longest.c_str()),
                 DWORD(longest.size() + 1));
  char full[MAX_PATH];
  EXPECT_EQ(IniFilePath(full, sizeof full), -1);
  RegSetValueExA(h, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  EXPECT_EQ(IniFilePath(path, sizeof path), -1);
  RegDeleteValueA(h, "HomePath");
  EXPECT_EQ(IniFilePath(path, sizeof path), -1);
  if (hadValue)
    RegSetValueExA(h, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedSize);
  RegCloseKey(h);
}

// The settle pauses shorten only for the simulated scanner, and only to the
// limit the environment gives; a real device always gets the full pause.
TEST(Helpers, SettlePausesShortenOnlyForTheSimulatedScanner) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"QS_SIMULATED_SCANNER", "", false}, {"QS_SIMULATED_SETTLE_MS", "", false}};
  for (Saved& v : saved) {
    char buffer[64];
    const DWORD n = GetEnvironmentVariableA(v.name, buffer, sizeof buffer);
    v.set = n > 0 && n < sizeof buffer;
    if (v.set) v.value = buffer;
  }
  struct Case {
    const char* scanner;  // null: unset
    const char* limit;
    uint32_t expected;
  } cases[] = {
      {nullptr, "0", 3000},  {"0", "0", 3000},   {"1", nullptr, 3000}, {"1", "0", 0},
      {"1", "250", 250},     {"1", "9000", 3000}, {"1", "", 3000},     {"1", "12x", 3000},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", c.scanner);
    SetEnvironmentVariableA("QS_SIMULATED_SETTLE_MS", c.limit);
    EXPECT_EQ(SettleMs(3000), c.expected) << (c.scanner ? c.scanner : "unset") << " " << (c.limit ? c.limit : "unset");
  }
  for (const Saved& v : saved) SetEnvironmentVariableA(v.name, v.set ? v.value.c_str() : nullptr);
}

// The pause after each command: it lasts until the millisecond counter has
// moved on by the given count, however the wait is done (a sleep that ends
// early must not cut it short).
TEST(Helpers, WaitMsLastsUntilTheMillisecondCounterHasMovedOn) {
  LARGE_INTEGER frequency;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  const auto counterMs = [&] {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000 / frequency.QuadPart;
  };
  for (int ms : {1, 1, 1, 2, 3, 7, 25}) {
    const int64_t start = counterMs();
    WaitMs(ms);
    EXPECT_GE(counterMs() - start, ms) << ms;
  }
  // Nothing to wait for.
  const int64_t start = counterMs();
  WaitMs(0);
  WaitMs(-5);
  EXPECT_LE(counterMs() - start, 1000);
}

}  // namespace
}  // namespace tvx::base
