// The drawing and window objects the test process holds, counted before and
// after every test: a test that leaves one behind fails.
#pragma once

#include <gtest/gtest.h>

// GDI objects of this process (pens, brushes, fonts, bitmaps, regions,
// palettes, device contexts).
long CountGdiObjects();
// Windows of this process (top-level, owned and child windows).
long CountWindows();

// Fails a test after which the process holds more or fewer GDI objects or
// windows than before it. The system fills caches of its own the first time
// a kind of window, control, icon or font is used, so the check applies from
// the second run of the tests on (the test runner runs them twice): a leak
// repeats, a cache does not grow again. Registered once by the test runner.
class HandleCountCheck : public testing::EmptyTestEventListener {
public:
  void OnTestIterationStart(const testing::UnitTest&, int iteration) override { m_checking = iteration > 0; }
  void OnTestStart(const testing::TestInfo& test) override;
  void OnTestEnd(const testing::TestInfo& test) override;

private:
  bool m_checking = false;
  long m_gdiBefore = 0;
  long m_windowsBefore = 0;
};
