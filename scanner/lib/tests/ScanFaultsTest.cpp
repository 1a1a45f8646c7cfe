// Scans that end early: cancelled by the program at every early callback,
// refused before anything moves, and hit by device faults in the middle of
// a read. Each ends with its code, leaves the film released where it was
// moved, every worker joined and the program's memory given back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

using tvx::base::testing::ReadBytes;

constexpr int kCancels = 4;

class ScanFaults : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    Open();
    // A first scan starts whatever threads the system keeps.
    ScanRecorder warm;
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(warm, TVX_ACTION_PRESCAN, &p), 0);
    { SCOPED_TRACE("counting threads"); }
    threads_ = ThreadCount();
    live_ = TestHost::Live();
  }
  // Every worker joined within a second of the action's end, the memory back.
  void ExpectNothingLeft() {
    const DWORD start = GetTickCount();
    while (ThreadCount() != threads_ && GetTickCount() - start < 1000) Sleep(10);
    EXPECT_EQ(ThreadCount(), threads_) << "every worker joined";
    EXPECT_EQ(TestHost::Live(), live_) << "the program's memory came back";
  }
  void CancelAtEveryEarlyCallback(const char* name, int32_t code, const std::function<void*()>& params,
                                  const std::function<void(ScanRecorder&)>& prepare = nullptr) {
    for (int n = 1; n <= kCancels; ++n) {
      SCOPED_TRACE(std::string(name) + ", cancel at callback " + std::to_string(n));
      ScanRecorder program;
      if (prepare) prepare(program);
      program.cancelAt = n;
      const uint32_t commands = sim::CommandCount(0);
      const int32_t result = Run(program, code, params());
      if (result == 0 && program.calls < n) break;  // the action never got that far
      EXPECT_EQ(result, TVX_CANCELLED);
      EXPECT_EQ(program.calls, n) << "nothing is called after the cancel";
      const auto log = CommandsSince(commands);
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsRelease)) << "the film is released";
      ExpectNothingLeft();
    }
  }
  // Runs an action whose program arms a device fault: it ends without a
  // hang, the fault was armed, and the action was not taken for a cancel.
  int32_t RunWithFault(ScanRecorder& program, int32_t code, void* params, const bool& armed) {
    const DWORD start = GetTickCount();
    const int32_t result = Run(program, code, params);
    EXPECT_LT(GetTickCount() - start, 60000u) << "no hang";
    EXPECT_TRUE(armed);
    EXPECT_NE(result, TVX_CANCELLED);
    return result;
  }
  // The device back to health; nothing of the action left.
  void ClearFault() {
    sim::ClearFaults();
    sim::Reattach(0);
    ExpectNothingLeft();
  }
  int threads_ = 0;
  size_t live_ = 0;
};

TVXScanParams& Crop(TVXScanParams& p);

TEST_F(ScanFaults, ACancelAtADataBlockEndsTheScanCleanly) {
  const struct {
    const char* name;
    int32_t code;
    size_t block;
    uint32_t options = 0;
  } cases[] = {
      {"final scan, first block", TVX_ACTION_FINAL_SCAN, 1},
      {"final scan, third block", TVX_ACTION_FINAL_SCAN, 3},
      {"index scan, first frame", TVX_ACTION_INDEX_SCAN, 1},
      {"index scan, fourth frame", TVX_ACTION_INDEX_SCAN, 4},
      {"prescan, its block", TVX_ACTION_PRESCAN, 1},
      {"analysed index scan, first quick look", TVX_ACTION_INDEX_SCAN, 1, TVX_OPTION_EXPOSURE},
      {"analysed index scan, first analysed frame", TVX_ACTION_INDEX_SCAN, 7, TVX_OPTION_EXPOSURE},
      {"analysed prescan, its block", TVX_ACTION_PRESCAN, 1, TVX_OPTION_EXPOSURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = ScanParams(c.code, 2);
    if (c.code == TVX_ACTION_FINAL_SCAN) Crop(p);
    p.optionFlags = c.options;
    ScanRecorder program;
    program.cancelAtBlock = c.block;
    const int32_t result = Run(program, c.code, &p);
    EXPECT_EQ(result, TVX_CANCELLED);
    EXPECT_EQ(program.blocks.size(), c.block) << "no block after the cancel";
    EXPECT_EQ(sim::Snapshot(0).lastPositionType, 2) << "the film is released";
    ExpectNothingLeft();
  }
}

TVXScanParams& Crop(TVXScanParams& p) {
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  return p;
}

TEST_F(ScanFaults, ACancelAtAnyCallbackEndsEveryActionCleanly) {
  TVXScanParams p;
  CancelAtEveryEarlyCallback("prescan", TVX_ACTION_PRESCAN, [&] {
    p = ScanParams(TVX_ACTION_PRESCAN, 2);
    return &p;
  });
  CancelAtEveryEarlyCallback("index scan", TVX_ACTION_INDEX_SCAN, [&] {
    p = ScanParams(TVX_ACTION_INDEX_SCAN, 1);
    return &p;
  });
  // With exposure adjustment: the analysis read of the strip, the quick
  // looks and the analysed frames.
  CancelAtEveryEarlyCallback("analysed prescan", TVX_ACTION_PRESCAN, [&] {
    p = ScanParams(TVX_ACTION_PRESCAN, 2);
    p.optionFlags = TVX_OPTION_EXPOSURE;
    return &p;
  });
  CancelAtEveryEarlyCallback("analysed index scan", TVX_ACTION_INDEX_SCAN, [&] {
    p = ScanParams(TVX_ACTION_INDEX_SCAN, 1);
    p.optionFlags = TVX_OPTION_EXPOSURE;
    return &p;
  });
  CancelAtEveryEarlyCallback("final scan", TVX_ACTION_FINAL_SCAN, [&] {
    p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
    return &Crop(p);
  });
  TVXFocusRunParams focus{};
  CancelAtEveryEarlyCallback(
      "focus run", TVX_ACTION_FOCUS_RUN,
      [&] {
        focus = TVXFocusRunParams{};
        focus.filmFormatBit = TVX_FORMAT_35MM;
        focus.filmKind = TVX_FILM_COLOUR_NEGATIVE;
        focus.frameNumber = 2;
        return &focus;
      },
      [](ScanRecorder& program) { program.onFocus = [](TVXFocusRecord& r) { r.position = int16_t(r.position + 10); }; });
}

TEST_F(ScanFaults, DefectRemovalScansEndCleanlyOnCancel) {
  TVXScanParams p;
  CancelAtEveryEarlyCallback("prescan with defect removal", TVX_ACTION_PRESCAN, [&] {
    p = ScanParams(TVX_ACTION_PRESCAN, 2);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    return &p;
  });
  // Frame 3 has no statistics yet: the statistics prescan comes first.
  CancelAtEveryEarlyCallback("final scan with defect removal", TVX_ACTION_FINAL_SCAN, [&] {
    p = ScanParams(TVX_ACTION_FINAL_SCAN, 3);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    return &Crop(p);
  });
  for (size_t block : {1, 3}) {
    SCOPED_TRACE("cancel at block " + std::to_string(block));
    p = ScanParams(TVX_ACTION_FINAL_SCAN, 3);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    ScanRecorder program;
    program.cancelAtBlock = block;
    EXPECT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &Crop(p)), TVX_CANCELLED);
    EXPECT_EQ(program.blocks.size(), block);
    ExpectNothingLeft();
  }
}

TEST_F(ScanFaults, RefusedBeforeAnythingMoves) {
  const struct {
    const char* name;
    std::function<void(TVXScanParams&)> spoil;
    int32_t result;
  } cases[] = {
      {"frame 7 of a six-frame strip", [](TVXScanParams& p) { p.frameNumber = 7; }, TVX_ERR_NO_SUCH_FRAME},
      {"an option the scanner lacks", [](TVXScanParams& p) { p.optionFlags = 0x400; }, TVX_ERR_PARAMETER},
      {"the APS format in a strip holder", [](TVXScanParams& p) { p.filmFormatBit = TVX_FORMAT_APS; },
       TVX_ERR_HOLDER_FORMAT},
      {"exposure adjustment of a monochrome positive",
       [](TVXScanParams& p) {
         p.filmKind = TVX_FILM_MONO_POSITIVE;
         p.optionFlags = TVX_OPTION_EXPOSURE;
       },
       TVX_ERR_PARAMETER},
  };
  for (const auto& c : cases) {
    for (int32_t code : {TVX_ACTION_PRESCAN, TVX_ACTION_FINAL_SCAN}) {
      SCOPED_TRACE(std::string(c.name) + (code == TVX_ACTION_PRESCAN ? ", prescan" : ", final scan"));
      TVXScanParams p = ScanParams(code, 2);
      if (code == TVX_ACTION_FINAL_SCAN) Crop(p);
      c.spoil(p);
      ScanRecorder program;
      const uint32_t commands = sim::CommandCount(0);
      EXPECT_EQ(Run(program, code, &p), c.result);
      for (const auto& cdb : CommandsSince(commands)) {
        EXPECT_FALSE(IsHolderMove(cdb));
        EXPECT_FALSE(IsImageRead(cdb));
      }
      EXPECT_TRUE(program.blocks.empty());
      ExpectNothingLeft();
    }
  }
  // No holder at all.
  sim::SetHolder(0, 0xFF, 0);
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 2);
  ScanRecorder program;
  EXPECT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), TVX_ERR_NO_HOLDER);
  ExpectNothingLeft();
}

TEST_F(ScanFaults, AFinalScanOfSlideFourLeavesTheFilmAtPositionThree) {
  sim::SetHolder(0, 3, 4);
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 4);
  ScanRecorder program;
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &Crop(p)), 0);
  EXPECT_EQ(sim::HolderPosition(0), 3);
  // Another slide stays where it was scanned.
  p.frameNumber = 2;
  ASSERT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_NE(sim::HolderPosition(0), 3);
}

// A fault armed in the middle of a final scan's read: the first block past
// half the frame arms it for the device's next command.
struct MidReadFault {
  const char* name;
  std::function<void()> inject;
  bool fails;   // the action must fail (otherwise it may end well)
};

TEST_F(ScanFaults, DeviceFaultsInTheMiddleOfARead) {
  // Each fault ends the scan with the code of what it is, so that the
  // program names it: the connection, or the scanner's hardware.
  const struct {
    MidReadFault fault;
    int32_t code;  // 0: the scan may also end well
  } cases[] = {
      {{"the device vanishes", [] { sim::InjectVanish(sim::Phase::kDataIn); }, true}, TVX_ERR_NO_SCANNER},
      {{"the device vanishes in the status phase", [] { sim::InjectVanish(sim::Phase::kStatus); }, true},
       TVX_ERR_NO_SCANNER},
      {{"a medium error", [] { sim::InjectSense(3, 0x11, 0); }, true}, TVX_ERR_HARDWARE},
      {{"a hardware error", [] { sim::InjectSense(4, 0x44, 0); }, true}, TVX_ERR_HARDWARE},
      {{"short data", [] { sim::InjectShortData(100); }, true}, TVX_ERR_HARDWARE},
      {{"no data", [] { sim::InjectShortData(0); }, true}, TVX_ERR_HARDWARE},
      {{"a status byte of no meaning", [] { sim::InjectStatus(0x18); }, true}, TVX_ERR_HARDWARE},
      {{"a run of BUSY answers", [] { sim::InjectBusy(6); }, false}, 0},
  };
  for (const auto& c : cases) {
    const MidReadFault& f = c.fault;
    SCOPED_TRACE(f.name);
    TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
    Crop(p);
    ScanRecorder program;
    bool armed = false;
    program.onData = [&](const TVXStatusRecord& s) {
      if (!armed && s.firstLine >= 880) {
        armed = true;
        f.inject();
      }
    };
    const int32_t result = RunWithFault(program, TVX_ACTION_FINAL_SCAN, &p, armed);
    if (f.fails) {
      EXPECT_EQ(result, c.code);
      for (const auto& b : program.blocks) EXPECT_EQ(b.last, 0) << "no block ends the frame";
    } else if (result == 0) {
      EXPECT_EQ(program.blocks.back().last, 1);
    }
    ClearFault();
  }
}

// A fault in either read of a scan with defect removal: the statistics
// prescan of a frame without statistics, or the frame's own read once it
// has them (armed at its first data block). The action ends with the base
// library's code, without a hang, every worker (reader, post-processing,
// streaming, statistics) joined.
TEST_F(ScanFaults, DeviceFaultsDuringDefectRemovalScans) {
  // Short data of 4 bytes: between the image blocks the reader asks for
  // small status records (8 and 42 bytes), and a limit above their length
  // would be used up on one of them without shortening anything.
  const struct {
    MidReadFault fault;
    bool statistics;
  } cases[] = {
      {{"the device vanishes", [] { sim::InjectVanish(sim::Phase::kDataIn); }, true}, true},
      {{"the device vanishes", [] { sim::InjectVanish(sim::Phase::kDataIn); }, true}, false},
      {{"a medium error", [] { sim::InjectSense(3, 0x11, 0); }, true}, true},
      {{"a medium error", [] { sim::InjectSense(3, 0x11, 0); }, true}, false},
      {{"short data", [] { sim::InjectShortData(4); }, true}, true},
      {{"short data", [] { sim::InjectShortData(4); }, true}, false},
  };
  int16_t frame = 1;
  for (const auto& c : cases) {
    const MidReadFault& f = c.fault;
    SCOPED_TRACE(std::string(f.name) + (c.statistics ? ", statistics prescan" : ", frame read"));
    TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, frame++);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    p.defectRemovalLevel = 10;
    Crop(p);
    sim::SetUsbPace(0);
    if (!c.statistics) {
      ScanRecorder first;  // the frame gets its statistics
      ASSERT_EQ(Run(first, TVX_ACTION_FINAL_SCAN, &p), 0);
    }
    // Slow enough that the fault lands inside the read it is meant for.
    sim::SetUsbPace(c.statistics ? 2000000 : 10000000);
    ScanRecorder program;
    bool armed = false;
    auto arm = [&] {
      if (armed) return;
      armed = true;
      f.inject();
    };
    // The statistics prescan delivers nothing to the program and its
    // progress calls come when the library's timing has them: a watcher
    // of the device arms the fault once the prescan window (675 dpi with
    // infrared) has begun to deliver image data.
    std::atomic<bool> stop{false};
    std::thread watcher;
    if (c.statistics) {
      watcher = std::thread([&] {
        while (!stop.load() && !armed) {
          const auto s = sim::Snapshot(0);
          if (s.windowSet && s.windowInfrared && s.windowXRes == 675 && s.imageBytes > 0) arm();
          else Sleep(1);
        }
      });
    } else {
      program.onData = [&](const TVXStatusRecord&) { arm(); };
    }
    const DWORD start = GetTickCount();
    const int32_t result = Run(program, TVX_ACTION_FINAL_SCAN, &p);
    EXPECT_LT(GetTickCount() - start, 60000u) << "no hang";
    stop = true;
    if (watcher.joinable()) watcher.join();
    EXPECT_TRUE(armed);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, TVX_CANCELLED);
    for (const auto& b : program.blocks) EXPECT_EQ(b.last, 0) << "no block ends the frame";
    ClearFault();
  }
  sim::SetUsbPace(0);
}

// The strip's read of an analysed index scan (which each frame's quick
// look comes from) fails in its middle: the read reports its failure only
// with its last line, and the program takes every frame it is given for
// the frame's new picture, so no frame of the read, quick look or whole,
// reaches it. The action ends with the fault's code, without a hang, every
// worker joined.
TEST_F(ScanFaults, DeviceFaultsDuringTheAnalysisRead) {
  const struct {
    const char* name;
    sim::ReadFault fault;
    int32_t code;  // 0: any failure
  } cases[] = {
      {"the device vanishes", sim::ReadFault::kVanish, TVX_ERR_NO_SCANNER},
      {"a medium error", sim::ReadFault::kMediumError, TVX_ERR_HARDWARE},
      {"short data", sim::ReadFault::kShortData, TVX_ERR_HARDWARE},
      {"busy for ever", sim::ReadFault::kBusyForEver, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = ScanParams(TVX_ACTION_INDEX_SCAN, 1);
    p.optionFlags = TVX_OPTION_EXPOSURE;
    ScanRecorder program;
    // The fourth image READ lies inside the strip's read.
    sim::InjectImageReadFault(c.fault, 4);
    const bool armed = true;
    const int32_t result = RunWithFault(program, TVX_ACTION_INDEX_SCAN, &p, armed);
    EXPECT_NE(result, 0);
    if (c.code) {
      EXPECT_EQ(result, c.code);
    }
    EXPECT_EQ(program.blocks.size(), 0u) << "frames delivered from a failed read";
    ClearFault();
  }
}

TEST_F(ScanFaults, AFailedReadLeavesNothingInTheRawDataStore) {
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  Crop(p);
  p.sampleMode = 1;  // the store is allowed
  ScanRecorder good;
  ASSERT_EQ(Run(good, TVX_ACTION_FINAL_SCAN, &p), 0);
  // Under other conditions the frame is scanned anew, and the device
  // vanishes half-way.
  TVXScanParams other = p;
  other.manualFocus = 1;
  ScanRecorder failing;
  bool armed = false;
  failing.onData = [&](const TVXStatusRecord& s) {
    if (!armed && s.firstLine >= 880) {
      armed = true;
      sim::InjectVanish(sim::Phase::kDataIn);
    }
  };
  // The device's data arrive ahead of the callbacks that see them; at full
  // speed the whole frame can be read before the vanish is armed, so the
  // read is paced to keep the fault inside it.
  sim::SetUsbPace(20000000);
  const int32_t result = Run(failing, TVX_ACTION_FINAL_SCAN, &other);
  sim::SetUsbPace(0);
  EXPECT_NE(result, 0);
  EXPECT_NE(result, TVX_CANCELLED);
  ASSERT_TRUE(armed);
  sim::ClearFaults();
  sim::Reattach(0);
  ExpectNothingLeft();
  // The half-written store is not replayed: the first conditions scan again.
  const uint32_t commands = sim::CommandCount(0);
  ScanRecorder again;
  ASSERT_EQ(Run(again, TVX_ACTION_FINAL_SCAN, &p), 0);
  const auto log = CommandsSince(commands);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsImageRead)) << "read from the device";
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(ReadBytes(PrefsFile()).at(20824 + 44 * 2 + 39), 1) << "and stored once it ended well";
}

}  // namespace
}  // namespace tvx::scanlib::testing
