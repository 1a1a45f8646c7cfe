/*
 * Checks when RunDeviceAction starts an action, keeps polling or returns early, without a device
 * or real time. A scripted scanner stands behind the ports: queries step through its answers, and
 * only a pause moves its clock, so the pause count is also the time waited. The tests then compare
 * the returned code with the counts of queries, pauses and runs.
 */
#include "DeviceActionPoll.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::scanlib {
namespace {

// A scanner that answers a script of state queries (the last answer
// repeats), and a clock that a pause moves on by one tick.
class ScriptedScanner : public DeviceActionPorts {
 public:
  struct Answer {
    int32_t result;
    int32_t deviceState;
  };
  explicit ScriptedScanner(std::vector<Answer> script) : script_(std::move(script)) {}
  int32_t QueryState(TVXStateRecord* state) override {
    EXPECT_EQ(state->holderState, TVX_STATE_SELECTOR_PLAIN);
    // The script must hold at least one answer, since size() - 1 would wrap on an empty one.
    const Answer& a = script_[queries_ < script_.size() ? queries_ : script_.size() - 1];
    ++queries_;
    // With other results the record stays as the caller set it, so the code under test can't count
    // on a fresh device state there.
    if (a.result == 0 || a.result == TVX_SETUP_NEEDED) state->deviceState = a.deviceState;
    return a.result;
  }
  int32_t RunAction() override {
    ++runs_;
    // A value unlike the status codes expected here, which shows that the action's own result is
    // handed back.
    return 77;
  }
  uint32_t Ticks() override { return ticks_; }
  void PauseTick() override {
    ++ticks_;
    ++pauses_;
  }
  std::vector<Answer> script_;
  size_t queries_ = 0;
  int runs_ = 0;
  int pauses_ = 0;
  uint32_t ticks_ = 0xFFFFFF00u;  // the tick count wraps during the wait
};

TEST(DeviceActionPoll, RunsOnceTheDeviceIsIdle) {
  ScriptedScanner s({{0, 8}, {0, 8}, {0, 8}, {0, 0}});
  EXPECT_EQ(RunDeviceAction(false, s), 77);
  EXPECT_EQ(s.runs_, 1);
  EXPECT_EQ(s.pauses_, 3) << "a tick between polls, never one command after another";
}

TEST(DeviceActionPoll, GivesUpAfterTwoMinutesOfBusy) {
  ScriptedScanner s({{0, 8}});
  EXPECT_EQ(RunDeviceAction(false, s), TVX_BUSY);
  EXPECT_EQ(s.runs_, 0);
  EXPECT_EQ(s.pauses_, int(kBusyGiveUpTicks));
  // Busy for just under two minutes, then idle: it runs.
  std::vector<ScriptedScanner::Answer> script(kBusyGiveUpTicks, {0, 8});
  // This idle answer is read after kBusyGiveUpTicks pauses, the count at which the scanner above
  // is given up, so the state has to be looked at before the time limit.
  script.push_back({0, 0});
  ScriptedScanner late(script);
  EXPECT_EQ(RunDeviceAction(false, late), 77);
}

// A busy device state is polled again, but TVX_BUSY as the query's result ends the call at once,
// as the single query shows.
TEST(DeviceActionPoll, StatesAndResultsThatEndIt) {
  const struct {
    const char* name;
    bool initialise;
    ScriptedScanner::Answer answer;
    int32_t result;
    int runs;
  } cases[] = {
      {"setting up", false, {0, 1}, TVX_SETTING_UP, 0},
      {"setting up, initialise", true, {0, 1}, TVX_SETTING_UP, 0},
      {"set-up needed", false, {TVX_SETUP_NEEDED, 0}, TVX_SETUP_NEEDED, 0},
      {"set-up needed, initialise", true, {TVX_SETUP_NEEDED, 0}, 77, 1},
      {"set-up needed while busy, initialise", true, {TVX_SETUP_NEEDED, 8}, 77, 1},
      {"no holder", false, {TVX_ERR_NO_HOLDER, 0}, TVX_ERR_NO_HOLDER, 0},
      {"no holder, initialise", true, {TVX_ERR_NO_HOLDER, 0}, 77, 1},
      {"APS without film, initialise", true, {TVX_ERR_APS_NO_FILM, 0}, 77, 1},
      {"hardware", true, {TVX_ERR_HARDWARE, 0}, TVX_ERR_HARDWARE, 0},
      {"an image read runs", false, {TVX_BUSY, 0}, TVX_BUSY, 0},
  };
  for (const auto& c : cases) {
    ScriptedScanner s({c.answer});
    EXPECT_EQ(RunDeviceAction(c.initialise, s), c.result) << c.name;
    EXPECT_EQ(s.runs_, c.runs) << c.name;
    EXPECT_EQ(s.queries_, 1u) << c.name;
  }
}

}  // namespace
}  // namespace tvx::scanlib
