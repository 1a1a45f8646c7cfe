// LogMessage: level prefixes, newline handling and the open line.
#include <gtest/gtest.h>

#include <string>

#include "LogMessage.h"

namespace {

// One scenario: its messages are level and text pairs logged in order, and output is all they
// print together. An open line carries over between calls, so a scenario that prints must end in a
// newline, or the next would start without its prefix.
struct Case {
  const char* name;
  std::vector<std::pair<int, std::string>> messages;
  std::string output;
};

TEST(LogMessage, WritesLinesWithLevelPrefixes) {
  const Case cases[] = {
      {"one line", {{2, "abc\n"}}, "WARN    : abc\n"},
      {"unknown levels", {{7, "x\n"}, {-1, "y\n"}, {4, "z\n"}}, "?????   : x\n?????   : y\n?????   : z\n"},
      {"open line continued", {{0, "abc"}, {0, "def\n"}}, "OK      : abcdef\n"},
      {"continued at another level", {{1, "a"}, {3, "b\n"}}, "INFO    : ab\n"},
      {"two trailing newlines", {{1, "x\n\n"}}, "INFO    : x\nINFO    :\n"},
      {"newline only, then a fresh line", {{3, "\n"}, {0, "next\n"}}, "ERROR   :\nOK      : next\n"},
      {"leading newlines", {{2, "\n\nabc\n"}}, "WARN    :\nWARN    :\nWARN    : abc\n"},
      {"inner newline not prefixed", {{0, "a\nb\n"}}, "OK      : a\nb\n"},
      {"empty message", {{0, ""}}, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    // The text is passed as an argument to %s, so its characters are not read as format
    // directives. A line keeps the level that opened it: "a" at level 1 followed by "b" at level 3
    // prints under INFO.
    for (const auto& m : c.messages) LogMessage(m.first, "%s", m.second.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
  }
  testing::internal::CaptureStdout();
  LogMessage(3, "Alignment violation <%s> caught in %s. Exiting.\n", "d", "LumoLib/Mathematical/LumoVcAdd");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR   : Alignment violation <d> caught in LumoLib/Mathematical/LumoVcAdd. Exiting.\n");
}

TEST(LogMessage, LongMessagesAreCutToTheBuffer) {
  // Far more than the buffer holds. The 10-character prefix is expected in addition to the 511
  // characters, so it does not count towards the cut.
  const std::string longText(2000, 'x');
  testing::internal::CaptureStdout();
  LogMessage(0, "%s\n", longText.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  // 511 characters fit; the newline was cut off with the rest, so the line
  // stays open: close it.
  EXPECT_EQ(out, "OK      : " + std::string(511, 'x'));
  testing::internal::CaptureStdout();
  LogMessage(0, "\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OK      :\n");
}

}  // namespace
