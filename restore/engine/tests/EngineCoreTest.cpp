/*
 * Drives the core's set-up functions and reads back what they leave in the one global state behind
 * Core(). The mode given to InitMORVCore decides how the later slider and image calls behave, so
 * it is set before them. State carries over from call to call, and some checks rely on that to
 * show which fields a call leaves alone.
 */
#include <gtest/gtest.h>

#include "EngineState.h"
#include "MorvCore.h"
#include "TestCoreError.h"

namespace engine_core_test {
namespace {

using morv::Core;

MorvImageInfoRecord Info(uint16_t width, uint16_t height, uint16_t resolution, uint8_t bits = 16) {
  MorvImageInfoRecord info{};
  info.channels = 3;
  info.bitsPerSample = bits;
  // 16 bits give 65536 levels, the top one being 65535.
  info.levelCount = 1u << bits;
  info.width = width;
  info.height = height;
  info.resolution = resolution;
  return info;
}

TEST(EngineCore, ModeConstantsAndUnknownModes) {
  struct Case {
    int32_t mode;
    float constant1, constant2;
  };
  for (const Case& c : {Case{0, 0.707107f, 0.08f}, Case{12, 0.316228f, 0.04f},
                        Case{13, 0.316228f, 0.0f}}) {
    InitMORVCore(c.mode, 1, 0);
    EXPECT_FLOAT_EQ(Core().params.constant1, c.constant1) << c.mode;
    EXPECT_FLOAT_EQ(Core().params.constant2, c.constant2) << c.mode;
    EXPECT_EQ(Core().params.negativeFilm, 1);
    EXPECT_EQ(GetVerbosity(), 0);
  }
  // Mode 9 sets only constant 2; mode 20 neither and raises the error flag.
  InitMORVCore(0, 0, 0);
  InitMORVCore(9, 0, 0);
  EXPECT_FLOAT_EQ(Core().params.constant1, 0.707107f);
  EXPECT_FLOAT_EQ(Core().params.constant2, 0.0f);
  morvtest::ClearCoreError();
  InitMORVCore(20, 0, 0);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
  // Still the 0 that mode 9 stored.
  EXPECT_FLOAT_EQ(Core().params.constant2, 0.0f);
}

TEST(EngineCore, GrainResidueDependsOnTheMode) {
  InitMORVCore(14, 0, 0);
  SetGrainResidue(100);  // taken as 99
  EXPECT_FLOAT_EQ(Core().params.grainResidueSquared, 0.001f);
  InitMORVCore(12, 0, 0);
  // The same 100 is not cut in mode 12 and comes out as the full fraction 1.0.
  SetGrainResidue(100);
  EXPECT_FLOAT_EQ(Core().params.grainResidue, 1.0f);
  SetGrainControls(50, 7);
  EXPECT_FLOAT_EQ(Core().params.grainControl1, 0.5f);
  EXPECT_FLOAT_EQ(Core().params.grainControl2, 0.07f);
}

TEST(EngineCore, ShadowHighlightSliders) {
  InitMORVCore(12, 0, 0);
  struct Case {
    uint8_t sb;
    float gain;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{255, 1.0f},
                        Case{217, 1.18f * (217.0f / 255.0f) - 0.1f},  // linear branch
                        Case{128, 0.764112f}}) {
    SetULW_SB_Adjustment(c.sb);
    EXPECT_NEAR(Core().params.ulw.sbLumaGain, c.gain, 1e-4f) << int(c.sb);
  }
  SetULW_DH_Adjustment(255);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhStrength, 8.0f);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhGamma, 0.0f);
  SetULW_GT_Adjustment(51);
  EXPECT_FLOAT_EQ(Core().params.ulw.gtValue, 0.2f);

  InitMORVCore(16, 0, 0);
  // In mode 16 the slider moves the gamma, 51 / 255 = 0.2, which mode 12 left at 0 even at full
  // setting.
  SetULW_DH_Adjustment(51);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhStrength, 4.0f);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhGamma, 0.2f);
  InitMORVCore(20, 0, 0);
  SetULW_GT_Adjustment(10);
  // Mode 20 ignores the slider; 10 / 255 would be about 0.04.
  EXPECT_FLOAT_EQ(Core().params.ulw.gtValue, 0.5f);
  InitMORVCore(5, 0, 0);  // other modes leave DH alone
  // A marker value that the call below must not overwrite.
  Core().params.ulw.dhStrength = 3.0f;
  SetULW_DH_Adjustment(255);
  EXPECT_FLOAT_EQ(Core().params.ulw.dhStrength, 3.0f);
}

TEST(EngineCore, DownsizedGeometry) {
  InitMORVCore(12, 0, 0);
  MorvImageInfoRecord info = Info(1000, 800, 2820);
  InitMORVImageNormalize(&info, 0);
  // 992 / 4 = 248 and 800 / 4 = 200; the interior is 12 less each way, a border of 6 on every
  // side.
  EXPECT_EQ(Core().image.downWidth, 248);  // 1000 is cut to 992 first
  EXPECT_EQ(Core().image.downHeight, 200);
  EXPECT_EQ(Core().image.interiorWidth, 236);
  EXPECT_EQ(Core().image.interiorHeight, 188);
  EXPECT_EQ(Core().image.maxLevel, 65535u);
  info.resolution = 5400;
  InitMORVImageNormalize(&info, 0);
  // At the higher resolution the divisor is 8: 992 / 8 = 124.
  EXPECT_EQ(Core().image.downWidth, 124);
  EXPECT_EQ(Core().image.downHeight, 100);
  InitMORVImageNormalize(&info, 3);  // the mask: half size
  // The mask takes half of the uncut 1000, and its interior height is the full 400, with no border
  // taken off.
  EXPECT_EQ(Core().image.downWidth, 500);
  EXPECT_EQ(Core().image.interiorHeight, 400);

  info = Info(1000, 600, 2820);
  InitMORVImageProcess(&info);
  // Plane sizes go up, not down: 1000 to 1024 and 600 to 608, both multiples of 32.
  EXPECT_EQ(Core().image.planeStride, 1024);
  EXPECT_EQ(Core().image.planeHeight, 608);
}

TEST(EngineCore, FrequencyTables) {
  InitMORVCore(12, 0, 0);
  MorvImageInfoRecord info = Info(1000, 800, 2820);
  InitMORVImageNormalize(&info, 0);
  // A reference into the core, so it also shows the tables rebuilt by the later calls.
  const morv::FrequencyTables& f = Core().frequency;
  EXPECT_FLOAT_EQ(f.radius[17 * 8 + 8], 0.0f);
  // Tables are 17 x 17 with the centre at row 8, column 8. Row 5, column 12 is 3 up and 4 across,
  // hence 5.
  EXPECT_FLOAT_EQ(f.radius[17 * 5 + 12], 5.0f);
  // Ranks by distance, ties counter-clockwise from the column direction.
  EXPECT_EQ(f.rank[17 * 8 + 8], 0);
  EXPECT_EQ(f.rank[17 * 8 + 9], 1);
  EXPECT_EQ(f.rank[17 * 7 + 8], 2);
  EXPECT_EQ(f.rank[17 * 8 + 7], 3);
  EXPECT_EQ(f.rank[17 * 9 + 8], 4);
  EXPECT_EQ(f.rank[17 * 7 + 9], 5);
  EXPECT_EQ(f.mask1Count, 112);  // pair P
  EXPECT_EQ(f.mask2Count, 224);

  InitMORVCore(5, 0, 0);
  info.resolution = 3200;
  InitMORVImageNormalize(&info, 0);
  EXPECT_EQ(f.mask1Count, 244);  // pair Q
  EXPECT_EQ(f.mask2Count, 252);
  EXPECT_GT(f.mask1LowestRank, 0);
  // 289 cells give ranks 0 to 288.
  EXPECT_LE(f.mask1HighestRank, 288);

  morvtest::ClearCoreError();
  InitMORVCore(17, 0, 0);
  InitMORVImageNormalize(&info, 0);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
}

TEST(EngineCore, PhaseSubSampling) {
  struct Case {
    uint8_t id;
    uint32_t tiles;
    int32_t on;
    uint8_t factor;
  };
  // The limits are exclusive: 5000 tiles leave phase 2 at full sampling and 5001 turn on factor 2.
  // The same 80001 tiles give factor 32 in phase 2 but 16 in phase 5.
  const Case cases[] = {{2, 5000, 0, 0},   {2, 5001, 1, 2},   {2, 80001, 1, 32},
                        {0, 10000, 0, 0},  {0, 10001, 1, 2},  {5, 80001, 1, 16},
                        {6, 90000, 0, 0},  {4, 40001, 1, 16}};
  for (const Case& c : cases) {
    MORVPhaseEntry entry{};
    entry.id = c.id;
    InitMORVPhase(3, c.tiles, 10, 20, &entry);
    EXPECT_EQ(entry.subsampling, c.on) << int(c.id) << " " << c.tiles;
    EXPECT_EQ(entry.subsamplingFactor, c.factor);
    // Factors are powers of two, so factor - 1 works as a bit mask: 32 gives 31.
    EXPECT_EQ(entry.subsamplingMask, c.factor ? c.factor - 1 : 0);
  }
  // The call also stores its arguments in the core, where those of the last case remain.
  EXPECT_EQ(Core().params.originX, 10);
  EXPECT_EQ(Core().params.originY, 20);
  EXPECT_EQ(Core().params.tileRows, 3);
}

}  // namespace
}  // namespace engine_core_test
