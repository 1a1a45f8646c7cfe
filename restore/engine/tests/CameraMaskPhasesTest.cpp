// The camera/unknown-source shadow/highlight phases (mask phase 9, applied
// by phase 15), which no session type reaches: driven through the exported
// core functions tile by tile as the pass drivers do, over an 8-bit
// backlit frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "EngineState.h"
#include "MorvCore.h"
#include "TestCoreError.h"

namespace {

constexpr int kSide = 64;  // frame width and height
constexpr int kTiles = kSide / 16;

struct Planes {
  std::vector<uint16_t> samples = std::vector<uint16_t>(3 * kSide * kSide);
  uint16_t& at(int c, int y, int x) { return samples[(c * kSide + y) * kSide + x]; }
};

// Bright surround, dark subject in the lower middle.
Planes Backlit() {
  Planes p;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const bool subject = x >= 16 && x < 48 && y >= 24;
      for (int c = 0; c < 3; ++c) p.at(c, y, x) = static_cast<uint16_t>(subject ? 20 + c : 220 - c);
    }
  }
  return p;
}

// Buffers of a phase entry, 32-byte aligned inside owned storage.
struct Buffers {
  std::vector<std::vector<uint8_t>> store;
  explicit Buffers(MORVPhaseEntry& e) {
    for (int b = 0; b < e.bufferCount; ++b) {
      store.emplace_back(e.bufferSizes[b] + 32, 0);
      const uintptr_t at = reinterpret_cast<uintptr_t>(store.back().data());
      e.buffers[b] = reinterpret_cast<void*>((at + 31) & ~uintptr_t{31});
    }
  }
};

MORVPhaseEntry PhaseOf(uint32_t processType) {
  MORVProcessInstructions instructions{};
  GetMORVProcessInstructions(processType, &instructions);
  EXPECT_EQ(instructions.phaseCount, 1);
  return instructions.phases[0];
}

// Every 16 x 16 tile of the frame through MORVCore.
void RunTiles(MORVPhaseEntry& entry, Planes& in, Planes& out) {
  InitMORVPhase(kTiles, kTiles * kTiles, 0, 0, &entry);
  bool first = true;
  for (int r = 0; r < kTiles; ++r) {
    InitMORVRow(kTiles, r);
    for (int t = 0; t < kTiles; ++t) {
      InitMORVBlock(t);
      uint16_t* inRows[48];
      uint16_t* outRows[48];
      for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < 16; ++y) {
          inRows[c * 16 + y] = &in.at(c, 16 * r + y, 16 * t);
          outRows[c * 16 + y] = &out.at(c, 16 * r + y, 16 * t);
        }
      }
      MORVCore(inRows, outRows, &entry, first ? 1 : 0);
      first = false;
    }
  }
}

MorvImageInfoRecord Info() {
  MorvImageInfoRecord info{};
  info.channels = 3;
  info.bitsPerSample = 8;
  info.levelCount = 256;
  info.width = info.height = kSide;
  info.resolution = 2820;
  return info;
}

// Mask pass then application with the given SB slider; the subject's mean
// level afterwards.
void SetSliders(uint8_t sb) {
  SetULW_SB_Adjustment(sb);
  SetULW_GT_Adjustment(128);
  SetULW_DH_Adjustment(0);
}

void SetUpCore(uint8_t sb, int32_t mode = 16) {
  InitMORVCore(mode, 0, 0);
  SetSliders(sb);
}

double SubjectAfter(uint8_t sb, Planes& out, int32_t mode = 16) {
  SetUpCore(sb, mode);
  const MorvImageInfoRecord info = Info();
  InitMORVImageNormalize(&info, 3);
  Planes in = Backlit();
  MORVPhaseEntry mask = PhaseOf(3);
  EXPECT_EQ(mask.id, 9);
  Buffers maskBuffers(mask);
  Planes unused;
  // The set-up of a mode without grain tables raises the core error on its
  // own; only the phases are looked at here.
  morvtest::ClearCoreError();
  RunTiles(mask, in, unused);
  EXPECT_FALSE(morvtest::CoreErrorRaised());
  std::vector<uint8_t> blob(SizeofNormalizeStatistics(3, 0));
  EXPECT_EQ(GetNormalizeStatistics(blob.data(), 3, 0), 0);

  // As the processing pass loads it: image set-up, then the blob under the
  // processing type's kind, then the parameters again.
  InitMORVImageProcess(&info);
  ClearNormalizeStatistics();
  EXPECT_EQ(SetNormalizeStatistics(blob.data(), 8, 0), 0);
  SetSliders(sb);
  MORVPhaseEntry apply = PhaseOf(8);
  EXPECT_EQ(apply.id, 15);
  Buffers applyBuffers(apply);
  morvtest::ClearCoreError();
  RunTiles(apply, in, out);
  EXPECT_FALSE(morvtest::CoreErrorRaised());
  double sum = 0.0;
  for (int c = 0; c < 3; ++c) {
    for (int y = 40; y < 60; ++y) {
      for (int x = 24; x < 40; ++x) sum += out.at(c, y, x);
    }
  }
  return sum / (3.0 * 20 * 16);
}

TEST(CameraMaskPhases, ShadowsLiftWithTheStrength) {
  morvtest::ClearCoreError();
  Planes weak, strong;
  const double off = SubjectAfter(0, weak);
  const double on = SubjectAfter(128, strong);
  std::printf("camera mask: subject 21 -> %.1f (SB 0), %.1f (SB 128); surround 220 -> %d\n",
              off, on, strong.at(1, 4, 4));
  EXPECT_GT(on, off + 5.0);
  EXPECT_LT(on, 200.0);  // lifted, not blown out
  EXPECT_GE(strong.at(1, 4, 4), 200);
  for (uint16_t v : strong.samples) ASSERT_LE(v, 255);
}

// Camera (16) and unknown sources (17) are both valid core modes of these
// phases: the flag InitMORVCore raises for them (they have no grain tables
// or per-mode constants) stops nothing, and both give the same result.
TEST(CameraMaskPhases, UnknownSourceModeRunsTheSamePhases) {
  morvtest::ClearCoreError();
  Planes camera, unknown;
  const double a = SubjectAfter(128, camera, 16);
  const double b = SubjectAfter(128, unknown, 17);
  EXPECT_GT(b, 40.0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(camera.samples, unknown.samples);
}

// Full strength without a tone curve (DH 0): the adjusted mask's floor is
// then 0 at the darkest part of the subject. Dividing by it must not turn
// that part white: the subject is lifted further than at half strength and
// keeps its darkest areas darker than the surround.
TEST(CameraMaskPhases, FullStrengthLiftsWithoutWhiteningTheSubject) {
  morvtest::ClearCoreError();
  Planes half, full;
  const double atHalf = SubjectAfter(128, half);
  const double atFull = SubjectAfter(255, full);
  int brightest = 0;
  for (int c = 0; c < 3; ++c) {
    for (int y = 24; y < kSide; ++y) {
      for (int x = 16; x < 48; ++x) brightest = std::max<int>(brightest, full.at(c, y, x));
    }
  }
  std::printf("camera mask: subject %.1f (SB 128), %.1f (SB 255), brightest %d\n", atHalf,
              atFull, brightest);
  EXPECT_GT(atFull, atHalf);
  EXPECT_LT(brightest, 200);
}

// Without a stored mask the application phase raises the core error and
// passes the frame through unchanged.
TEST(CameraMaskPhases, NoStoredMaskPassesThrough) {
  morvtest::ClearCoreError();
  ClearNormalizeStatistics();
  morv::Core().image.mask = nullptr;
  SetUpCore(255);
  const MorvImageInfoRecord info = Info();
  InitMORVImageProcess(&info);
  MORVPhaseEntry apply = PhaseOf(8);
  Buffers buffers(apply);
  Planes in = Backlit(), out;
  morvtest::ClearCoreError();
  RunTiles(apply, in, out);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
  EXPECT_EQ(out.samples, in.samples);
  morvtest::ClearCoreError();
}

}  // namespace
