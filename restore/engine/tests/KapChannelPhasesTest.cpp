// The KAP per-channel phases 25 to 33 driven tile by tile through MORVCore,
// as the pass drivers do, over a small frame with the statistics (identity
// normalisation tables, a downsized image, leakage fractions) put straight
// into the core: plane binding and alignment, and what happens when a
// buffer or the statistics are missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineState.h"
#include "MorvCore.h"
#include "TestCoreError.h"
#include "TileLoop.h"
#include "phases/PhaseWiring.h"

namespace kap_channel_phases_test {
namespace {

using morv::Core;

constexpr int kSide = 48;  // three tiles a side; the planes are 64 x 64
constexpr int kPadded = 64;
constexpr uint32_t kMax = 4095;
constexpr int kDown = 130;  // downsized planes; interior 118 x 118
constexpr int kInterior = kDown - 12;

// A faded grey ramp: red compressed and lifted, blue slightly flattened,
// with a little noise.
struct Scene {
  std::vector<uint16_t> in = std::vector<uint16_t>(3 * kSide * kSide);
  std::vector<uint16_t> out = std::vector<uint16_t>(3 * kSide * kSide, 0);
  Scene() {
    uint32_t seed = 777;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const double grey = 300.0 + 3400.0 * x / (kSide - 1);
        const double faded[3] = {1500.0 + 0.45 * grey, grey, 200.0 + 0.8 * grey};
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          const int noise = static_cast<int>((seed >> 16) % 41) - 20;
          in[(c * kSide + y) * kSide + x] = static_cast<uint16_t>(faded[c] + noise);
        }
      }
    }
  }
  uint16_t* InRow(int c, int y) { return in.data() + (c * kSide + y) * kSide; }
  uint16_t* OutRow(int c, int y) { return out.data() + (c * kSide + y) * kSide; }
};

// The statistics of the processing pass, owned here while the core points
// into them.
struct Statistics {
  std::vector<float> tables[3];
  std::vector<float> downsized = std::vector<float>(3 * kDown * kDown);
  Statistics() {
    for (auto& table : tables) {
      table.resize(kMax + 1);
      for (uint32_t l = 0; l <= kMax; ++l) table[l] = static_cast<float>(l);
    }
    for (int y = 0; y < kDown; ++y) {
      for (int x = 0; x < kDown; ++x) {
        const float grey = 300.0f + 3400.0f * x / (kDown - 1);
        const float faded[3] = {1500.0f + 0.45f * grey, grey, 200.0f + 0.8f * grey};
        for (int c = 0; c < 3; ++c) downsized[(c * kDown + y) * kDown + x] = faded[c];
      }
    }
  }
};

// A phase's buffers inside owned storage, each starting `offset` bytes past
// a 32-byte boundary.
struct Buffers {
  std::vector<std::vector<uint8_t>> store;
  Buffers(MORVPhaseEntry& e, uint32_t offset) {
    for (int b = 0; b < e.bufferCount; ++b) {
      store.emplace_back(e.bufferSizes[b] + 64, 0);
      const uintptr_t at = reinterpret_cast<uintptr_t>(store.back().data());
      e.buffers[b] = reinterpret_cast<void*>(((at + 31) & ~uintptr_t{31}) + offset);
    }
  }
};

class KapChannelPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Core();
    morvtest::ClearCoreError();
    morv::ParameterRecord& p = Core().params;
    p.coreMode = 13;  // a frame-grain mode with the gray-level adjustment
    p.constant2 = 0.0f;
    p.grayGains[0] = p.grayGains[1] = p.grayGains[2] = 1.0f;
    SetGrainResidue(50);
    SetKAPAdjustment(1.0f);
    morv::ImageBlock& image = Core().image;
    image.channels = 3;
    image.bitsPerSample = 12;
    image.levelCount = kMax + 1;
    image.maxLevel = kMax;
    image.width = image.height = kSide;
    image.planeStride = image.planeHeight = kPadded;
    image.downWidth = image.downHeight = kDown;
    image.interiorWidth = image.interiorHeight = kInterior;
    const float leakage[6] = {0.05f, 0.02f, 0.04f, 0.06f, 0.03f, 0.02f};
    std::memcpy(image.leakage, leakage, sizeof leakage);
    for (int c = 0; c < 3; ++c) image.levelTables[c] = statistics_.tables[c].data();
    image.downsized = statistics_.downsized.data();
    MORVProcessInstructions list{};
    GetMORVProcessInstructions(6, &list);
    ASSERT_EQ(list.phaseCount, 9);
    for (int i = 0; i < 9; ++i) {
      ASSERT_EQ(list.phases[i].id, 25 + i);
      phases_[i] = list.phases[i];
    }
    ASSERT_EQ(phases_[0].bufferCount, 6);
  }
  void TearDown() override {
    Core() = saved_;
    morvtest::ClearCoreError();
  }

  static void RunPhase(MORVPhaseEntry& entry, Scene& scene) {
    morvtest::RunPhaseOverTiles(entry, scene, kSide);
  }

  // Phases 25 to 33 in order; as in the pass drivers, what a store phase
  // wrote is the next phase's input.
  void RunAll(Scene& scene) {
    for (MORVPhaseEntry& entry : phases_) {
      RunPhase(entry, scene);
      if (entry.writesOutput) scene.in = scene.out;
    }
  }

  MORVPhaseEntry phases_[9]{};
  Statistics statistics_;

 private:
  morv::CoreState saved_{};
};

// Buffers off a 32-byte boundary: the planes handed to the vector kernels
// are moved to the next boundary inside them, and the result is the one of
// aligned buffers. Each store phase writes its own channel only.
TEST_F(KapChannelPhases, PlanesAreAlignedWhereverTheBuffersStart) {
  Scene aligned;
  const Scene original = aligned;
  {
    Buffers buffers(phases_[0], 0);
    RunAll(aligned);
  }
  ASSERT_FALSE(morvtest::CoreErrorRaised());

  Scene shifted;
  Buffers buffers(phases_[0], 4);
  RunPhase(phases_[0], shifted);
  const morv::PlaneGrainPlanes& planes = morv::BoundPlaneGrainPlanes();
  const float* planeList[2] = {planes.plane0, planes.plane1};
  const uint32_t planeBytes = kPadded * kPadded * sizeof(float);
  for (int b = 0; b < 2; ++b) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(planeList[b]);
    const uintptr_t start = reinterpret_cast<uintptr_t>(phases_[0].buffers[b]);
    EXPECT_EQ(p % 32, 0u) << b;
    EXPECT_GE(p, start) << b;
    EXPECT_LE(p + planeBytes, start + phases_[0].bufferSizes[b]) << b;
  }
  RunPhase(phases_[1], shifted);
  RunPhase(phases_[2], shifted);
  // The red store changed red and left green and blue as they came in.
  const size_t plane = static_cast<size_t>(kSide) * kSide;
  EXPECT_NE(std::memcmp(shifted.out.data(), original.in.data(), plane * 2), 0);
  EXPECT_EQ(std::memcmp(shifted.out.data() + plane, original.in.data() + plane, 2 * plane * 2),
            0);
  shifted.in = shifted.out;
  for (int i = 3; i < 9; ++i) {
    RunPhase(phases_[i], shifted);
    if (phases_[i].writesOutput) shifted.in = shifted.out;
  }
  EXPECT_FALSE(morvtest::CoreErrorRaised());
  EXPECT_EQ(shifted.out, aligned.out);
  // Every channel was restored: none came out as it went in.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NE(std::memcmp(aligned.out.data() + c * plane, original.in.data() + c * plane, plane * 2),
              0)
        << c;
  }
}

// What phase 25 needs and may not get: each missing piece raises the core
// error, and all nine phases pass the frame through unchanged.
TEST_F(KapChannelPhases, MissingBuffersOrStatisticsRaiseTheCoreErrorAndPassThrough) {
  const uint32_t planeBytes = kPadded * kPadded * sizeof(float);
  struct Case {
    const char* what;
    void (*damage)(MORVPhaseEntry& entry, morv::ImageBlock& image, uint32_t planeBytes);
  } cases[] = {
      {"plane buffer 0 missing",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t) { e.buffers[0] = nullptr; }},
      {"plane buffer 1 too short once aligned",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t bytes) {
         e.buffers[1] = static_cast<uint8_t*>(e.buffers[1]) + 4;
         e.bufferSizes[1] = bytes;
       }},
      {"only one buffer",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t) { e.bufferCount = 1; }},
      {"final table buffer missing",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t) { e.buffers[3] = nullptr; }},
      {"final table buffer short",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t) { e.bufferSizes[4] = 4 * kMax; }},
      {"work area short",
       [](MORVPhaseEntry& e, morv::ImageBlock&, uint32_t) { e.bufferSizes[5] -= 4; }},
      {"no downsized image",
       [](MORVPhaseEntry&, morv::ImageBlock& image, uint32_t) { image.downsized = nullptr; }},
      {"no normalisation tables",
       [](MORVPhaseEntry&, morv::ImageBlock& image, uint32_t) { image.levelTables[1] = nullptr; }},
      {"planes not sized for the image",
       [](MORVPhaseEntry&, morv::ImageBlock& image, uint32_t) { image.planeStride = 48; }},
  };
  const morv::ImageBlock image = Core().image;
  for (const Case& c : cases) {
    morvtest::ClearCoreError();
    Core().image = image;
    MORVPhaseEntry entries[9];
    std::memcpy(entries, phases_, sizeof entries);
    Buffers buffers(entries[0], 0);
    c.damage(entries[0], Core().image, planeBytes);
    Scene scene;
    const std::vector<uint16_t> original = scene.in;
    for (MORVPhaseEntry& entry : entries) {
      RunPhase(entry, scene);
      if (entry.writesOutput) scene.in = scene.out;
    }
    EXPECT_TRUE(morvtest::CoreErrorRaised()) << c.what;
    EXPECT_EQ(scene.out, original) << c.what;
  }
}

}  // namespace
}  // namespace kap_channel_phases_test
