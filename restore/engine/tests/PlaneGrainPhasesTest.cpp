#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "EngineState.h"
#include "MorvCore.h"
#include "TestCoreError.h"
#include "TileLoop.h"
#include "phases/PhaseWiring.h"

namespace plane_grain_phases_test {
namespace {

using morv::Core;

constexpr int kSide = 48;    // three tiles a side; the planes are 64 x 64
constexpr int kPadded = 64;
constexpr uint32_t kMax = 4095;

// A three-channel 48 x 48 image, planar; channel 0 has a vertical edge at
// column 24 (1000 | 3000) with grain of +-120 levels on both sides.
struct Scene {
  std::vector<uint16_t> in = std::vector<uint16_t>(3 * kSide * kSide);
  std::vector<uint16_t> out = std::vector<uint16_t>(3 * kSide * kSide, 0);
  Scene() {
    uint32_t seed = 12345;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < kSide * kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>((seed >> 16) % 241) - 120;
        const int base = c == 0 ? ((i % kSide) < 24 ? 1000 : 3000) : 2000;
        in[c * kSide * kSide + i] = static_cast<uint16_t>(base + (c == 0 ? noise : 0));
      }
    }
  }
  uint16_t* InRow(int c, int y) { return in.data() + (c * kSide + y) * kSide; }
  uint16_t* OutRow(int c, int y) { return out.data() + (c * kSide + y) * kSide; }
  float Out(int c, int y, int x) const { return out[(c * kSide + y) * kSide + x]; }
  float In(int c, int y, int x) const { return in[(c * kSide + y) * kSide + x]; }
};

// Buffers deliberately starting 4 bytes past a 32-byte boundary.
struct Buffers {
  std::vector<uint8_t> storage[2];
  void* at[2];
  uint32_t size[2];
  Buffers(uint32_t size0, uint32_t size1) {
    const uint32_t sizes[2] = {size0, size1};
    for (int b = 0; b < 2; ++b) {
      storage[b].resize(sizes[b] + 64);
      const uintptr_t base = reinterpret_cast<uintptr_t>(storage[b].data());
      at[b] = reinterpret_cast<void*>(((base + 31u) & ~uintptr_t{31}) + 4);
      size[b] = sizes[b];
    }
  }
};

// The core state is process-wide: the fixture puts back what it found so
// the other tests of the executable see the engine as they left it.
class PlaneGrainPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Core();
    morvtest::ClearCoreError();
  }
  void TearDown() override {
    Core() = saved_;
    morvtest::ClearCoreError();
  }

 private:
  morv::CoreState saved_{};
};

void SetUpImage() {
  Core().params.coreMode = 13;  // a frame-grain mode
  SetGrainResidue(0);
  morv::ImageBlock& image = Core().image;
  image.channels = 3;
  image.maxLevel = kMax;
  image.levelCount = kMax + 1;
  image.bitsPerSample = 12;
  image.width = kSide;
  image.height = kSide;
  image.planeStride = kPadded;
  image.planeHeight = kPadded;
}

void RunPhase(uint8_t id, Scene& scene, Buffers& buffers) {
  MORVPhaseEntry entry{};
  entry.id = id;
  entry.writesOutput = (id - 16) % 3 == 2;
  entry.hasBuffers = 1;
  entry.bufferCount = 2;
  for (int b = 0; b < 2; ++b) {
    entry.buffers[b] = buffers.at[b];
    entry.bufferSizes[b] = buffers.size[b];
  }
  morvtest::RunPhaseOverTiles(entry, scene, kSide);
}

float Spread(const Scene& s, bool output, int x0, int x1) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = 4; y < kSide - 4; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double v = output ? s.Out(0, y, x) : s.In(0, y, x);
      sum += v;
      sq += v * v;
      ++n;
    }
  }
  const double mean = sum / n;
  return static_cast<float>(std::sqrt(sq / n - mean * mean));
}

float Mean(const Scene& s, int x0, int x1) {
  double sum = 0;
  int n = 0;
  for (int y = 4; y < kSide - 4; ++y) {
    for (int x = x0; x < x1; ++x, ++n) sum += s.Out(0, y, x);
  }
  return static_cast<float>(sum / n);
}

constexpr uint32_t kPlaneBytes = kPadded * kPadded * sizeof(float);

TEST_F(PlaneGrainPhases, ReduceFlatAreaGrainAndKeepTheEdge) {
  SetUpImage();
  Scene scene;
  Buffers buffers(kPlaneBytes + 32, 8 * kPlaneBytes);
  for (uint8_t id : {16, 17, 18}) RunPhase(id, scene, buffers);
  EXPECT_FALSE(morvtest::CoreErrorRaised());

  // Flat areas well away from the edge: the grain falls.
  EXPECT_LT(Spread(scene, true, 2, 14), 0.6f * Spread(scene, false, 2, 14));
  EXPECT_LT(Spread(scene, true, 34, 46), 0.6f * Spread(scene, false, 34, 46));
  // The edge holds: the step across it keeps its height and stays sharp.
  EXPECT_NEAR(Mean(scene, 34, 46) - Mean(scene, 2, 14), 2000.0f, 100.0f);
  EXPECT_NEAR(Mean(scene, 25, 27) - Mean(scene, 21, 23), 2000.0f, 200.0f);
  // The store phase writes only the selected channel's result; the others
  // pass unchanged.
  for (int c = 1; c < 3; ++c) {
    for (int i = 0; i < kSide; ++i) EXPECT_EQ(scene.Out(c, i, (i * 7) % kSide), 2000.0f);
  }
}

TEST_F(PlaneGrainPhases, PlanesHandedToTheKernelsAreAlignedAndFitTheirBuffers) {
  SetUpImage();
  Scene scene;
  Buffers buffers(kPlaneBytes + 32, 8 * kPlaneBytes);
  RunPhase(16, scene, buffers);
  EXPECT_FALSE(morvtest::CoreErrorRaised());
  const morv::PlaneGrainPlanes& planes = morv::BoundPlaneGrainPlanes();
  const float* planeList[2] = {planes.plane0, planes.plane1};
  for (int b = 0; b < 2; ++b) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(planeList[b]);
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffers.at[b]);
    EXPECT_EQ(p % 32, 0u) << b;
    EXPECT_GE(p, start) << b;
    EXPECT_LE(p + kPlaneBytes, start + buffers.size[b]) << b;
  }
  EXPECT_EQ(planes.width, kPadded);
  EXPECT_EQ(planes.height, kPadded);
  // The work area is what lies past plane 1's aligned start, no more.
  EXPECT_EQ(static_cast<uintptr_t>(planes.workBytes),
            buffers.size[1] - (reinterpret_cast<uintptr_t>(planes.plane1) -
                               reinterpret_cast<uintptr_t>(buffers.at[1])));
}

TEST_F(PlaneGrainPhases, BufferTooShortOnceAlignedIsRefusedAndTilesPassThrough) {
  SetUpImage();
  Scene scene;
  // Exactly one plane, but the start moves 28 bytes to reach alignment.
  Buffers buffers(kPlaneBytes, 8 * kPlaneBytes);
  RunPhase(16, scene, buffers);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
  RunPhase(17, scene, buffers);
  RunPhase(18, scene, buffers);
  EXPECT_EQ(scene.out, scene.in);
}

}  // namespace
}  // namespace plane_grain_phases_test
