// Scan windows, read blocks, the work-buffer plan and the strip pool.
#include <gtest/gtest.h>

#include <cstring>

#include "ReadPlan.h"
#include "WorkBufferPlan.h"

namespace tvx::scanlib {
namespace scan_plan_test {
namespace {

// This scanner's 35 mm format.
BaseImageAbility Ability35() {
  // The prescan is an eighth of the full frame in each direction: 5328 / 8 = 666, 7920 / 8 = 990
  // and 5400 / 8 = 675. An index frame is read with 660 lines, fewer than the 990 of a thumbnail,
  // and the strip pool tests depend on that difference.
  BaseImageAbility a{};
  a.full = {5328, 7920, 5400, 0};
  a.prescan = {666, 990, 675, 0};
  a.index = {666, 660, 675, 0};
  a.focusPixelsPerLine = 5328;
  a.focusLines = 7920;
  a.focusResolution = 5400;
  a.indexGapOther = 387;
  a.indexGapSixFrame = 10;
  return a;
}

// Width, height and resolution stay 0, which a final scan takes as the full frame. A test that
// wants a smaller window sets them itself.
TVXScanParams Params(uint32_t flags = 0) {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = 2;
  p.bytesPerSample = 2;
  p.optionFlags = flags;
  return p;
}

// The record points at the caller's p, so a later change to p is seen through a record made
// earlier. Several tests rely on this, and p must outlive the record.
TVXActionRecord Action(int32_t code, TVXScanParams& p) { return TVXActionRecord{code, &p, nullptr, 0}; }

TEST(ScanWindow, OfEachAction) {
  const BaseImageAbility a = Ability35();
  TVXScanParams p = Params();
  // An index window holds the frames and their gaps one after another. Six frames take 6 × (660 +
  // 10) = 4020 lines and four take 4 × (660 + 387) = 4188, so the frame count selects the gap. A
  // focus run gets an empty window but still the final read mode.
  const struct {
    int32_t code;
    int16_t frames;
    ScanWindowRecord expected;
  } cases[] = {
      {TVX_ACTION_FINAL_SCAN, 6, {0, 0, 5328, 7920, 5400, TVX_READ_FINAL}},
      {TVX_ACTION_PRESCAN, 6, {0, 0, 666, 990, 675, TVX_READ_PRESCAN}},
      {TVX_ACTION_INDEX_SCAN, 6, {0, 0, 666, 4020, 675, TVX_READ_INDEX}},
      {TVX_ACTION_INDEX_SCAN, 4, {0, 0, 666, 4188, 675, TVX_READ_INDEX}},
      {TVX_ACTION_FOCUS_RUN, 6, {0, 0, 0, 0, 0, TVX_READ_FINAL}},
  };
  for (const auto& c : cases) {
    const ScanWindowRecord w = ScanWindow(a, Action(c.code, p), c.frames);
    EXPECT_EQ(w.width, c.expected.width) << c.code;
    EXPECT_EQ(w.height, c.expected.height) << c.code;
    EXPECT_EQ(w.resolution, c.expected.resolution) << c.code;
    EXPECT_EQ(w.mode, c.expected.mode) << c.code;
  }
  // A final scan with a window of its own keeps it.
  p.originX = 100;
  p.originY = 200;
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  // Unlike the zero sizes above, these values must come through unchanged, without being scaled
  // from the full resolution to 1200.
  const ScanWindowRecord w = ScanWindow(a, Action(TVX_ACTION_FINAL_SCAN, p), 6);
  EXPECT_EQ(w.x, 100u);
  EXPECT_EQ(w.y, 200u);
  EXPECT_EQ(w.width, 1184u);
  EXPECT_EQ(w.height, 1760u);
  EXPECT_EQ(w.resolution, 1200);
}

TEST(ImageReadParams, SixteenAndEightBitReads) {
  TVXScanParams p = Params(TVX_OPTION_SAMPLE_COUNT);
  p.sampleCount = 4;
  p.reserved32 = 0x1234;
  p.reserved10[0] = 7;
  uint8_t table[256] = {};
  ReadParamsInputs in;
  in.channels = 3;
  in.focusPosition = -30;
  // The two factors differ within each channel, and each channel has its own pair, so a swap of
  // channels or of the two arrays would show. The values are exact in binary, which allows
  // comparison with EXPECT_EQ.
  for (int c = 0; c < 4; ++c) {
    in.factorsA[c] = 1.5 + c;
    in.factorsB[c] = 0.5 + c;
  }
  // The references hold a pointer to the local table. The 8-bit check below compares addresses, so
  // the table is passed on by pointer and must live as long as the read parameters.
  for (auto& t : in.tones) t = ToneTableRef{table, 0, 0};
  in.window = {10, 20, 300, 400, 1200, TVX_READ_FINAL};
  in.defectRemovalAvailable = true;

  TVXImageReadParams r;
  // r is not cleared beforehand, so the fields checked below must all be written by the call, the
  // null table pointers included.
  FillImageReadParams(Action(TVX_ACTION_FINAL_SCAN, p), in, &r);
  EXPECT_EQ(r.readKind, TVX_READ_FINAL);
  EXPECT_EQ(r.filmFormatBit, 1);
  EXPECT_EQ(r.filmKind, 6);
  EXPECT_EQ(r.frameNumber, 2);
  EXPECT_EQ(r.reserved14, 7) << "the 16 bits after the frame come along";
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 400);
  EXPECT_EQ(r.resolution, 1200);
  EXPECT_EQ(r.bytesPerSample, 2);
  EXPECT_EQ(r.channelMode, TVX_CHANNELS_RGB);
  EXPECT_EQ(r.reserved40, 0x1234);
  EXPECT_EQ(r.multiSampleCount, 4);
  EXPECT_EQ(r.focusPosition, -30);
  EXPECT_EQ(r.defectRemoval, 1);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(r.toneTable[c].table, nullptr) << "16-bit reads take no tables";
    EXPECT_EQ(r.exposureFactor[c], 1.5 + c);
    EXPECT_EQ(r.exposureLimit[c], 0.5 + c);
  }

  // The parameters still ask for 2 bytes per sample. The eight-bit input overrides them for the
  // read, brings the three tone tables in and clears the fourth channel.
  in.eightBit = true;
  FillImageReadParams(Action(TVX_ACTION_FINAL_SCAN, p), in, &r);
  EXPECT_EQ(r.bytesPerSample, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(r.toneTable[c].table, table);
  EXPECT_EQ(r.toneTable[3].table, nullptr);
  EXPECT_EQ(r.exposureFactor[3], 0.0) << "an 8-bit read has no infrared";
  EXPECT_EQ(r.exposureLimit[3], 0.0);

  // Repeated sampling only for final scans; defect removal never for index
  // reads; channel codes by the channel count.
  FillImageReadParams(Action(TVX_ACTION_PRESCAN, p), in, &r);
  EXPECT_EQ(r.multiSampleCount, 1);
  FillImageReadParams(Action(TVX_ACTION_INDEX_SCAN, p), in, &r);
  EXPECT_EQ(r.defectRemoval, 0);
  // The first row names std::pair to fix the element type of the list; the braced rows after it
  // convert to that type.
  for (const auto& [channels, code] : {std::pair{4, TVX_CHANNELS_RGB_INFRARED}, {3, TVX_CHANNELS_RGB},
                                        {1, TVX_CHANNELS_GREY}}) {
    in.channels = channels;
    FillImageReadParams(Action(TVX_ACTION_FINAL_SCAN, p), in, &r);
    EXPECT_EQ(r.channelMode, code) << channels;
  }
}

// The facts keep the address of the action, so the caller must pass a named record that outlives
// them; a temporary would leave the pointer dangling.
WorkBufferFacts Facts(const TVXActionRecord& action, int16_t frames = 6) {
  WorkBufferFacts f;
  f.action = &action;
  f.ability = Ability35();
  f.frameCount = frames;
  // The window is computed from the same action and frame count as the facts, so the two agree
  // unless a test overrides one on purpose.
  f.window = ScanWindow(f.ability, action, frames);
  f.channels = 3;
  f.budget = 4194304;
  return f;
}

TEST(StripPool, FinalScansTakeStripsOfTheBudget) {
  TVXScanParams p = Params();
  const TVXActionRecord action = Action(TVX_ACTION_FINAL_SCAN, p);
  WorkBufferFacts f = Facts(action);
  StripPlan plan = PlanStripPool(f, false);
  EXPECT_EQ(plan.result, 0);
  EXPECT_EQ(plan.rowBytes, 2u * 3 * 5328);
  // A row is 2 × 3 × 5328 = 31968 bytes, and 4194304 / 31968 is 131.2, cut to 131. The budget
  // limits one strip, not the pool: the four strips together take 16751232 bytes.
  EXPECT_EQ(plan.stripLines, 4194304u / (2 * 3 * 5328)) << "131 lines";
  EXPECT_EQ(plan.stripCount, 4u);
  EXPECT_EQ(plan.poolBytes, 4u * 131 * plan.rowBytes);

  // Short images: never more lines than the window; three lines make three
  // strips of one.
  for (const auto& [height, count, lines] : {std::tuple{3u, 3u, 1u}, {200u, 4u, 50u}, {201u, 4u, 51u}}) {
    // 200 lines divide evenly into four strips of 50. 201 must round up to 51, because four strips
    // of 50 would leave one line without room.
    f.window.height = height;
    plan = PlanStripPool(f, false);
    EXPECT_EQ(plan.stripCount, count) << height;
    EXPECT_EQ(plan.stripLines, lines) << height;
  }
  // The full height has to come back first, since the store's pool is sized from the window's
  // height.
  f.window.height = 7920;
  // With the raw-data store the whole frame is kept.
  f.storeAllowed = true;
  plan = PlanStripPool(f, false);
  EXPECT_EQ(plan.poolBytes, 7920u * plan.rowBytes);
  // 7920 / 4 = 1980 lines to a strip. That is about 63 MB each, so the budget does not cut the
  // strips when the frame is kept.
  EXPECT_EQ(plan.stripLines, 1980u);
  f.storeAllowed = false;
  // An 8-bit read has 1-byte rows; a budget below one row has no room.
  f.eightBit = true;
  EXPECT_EQ(PlanStripPool(f, false).rowBytes, 3u * 5328);
  // 15983 bytes is one byte less than an 8-bit row, the largest budget that still has to fail.
  f.budget = 3 * 5328 - 1;
  EXPECT_EQ(PlanStripPool(f, false).result, TVX_ERR_MEMORY);
}

// The program's answer to the budget callback: a byte count as it is; a
// module handle at a 64-bit image base is no count, and the programs' 4 MB
// stands for it (cut to 32 bits it once made a 1 GB budget).
TEST(StripPool, TheBudgetIsTheProgramsAnswerOrItsFourMegabytes) {
  // 0xFFFFFFFF is the largest answer still taken as a count; anything wider than 32 bits falls
  // back to 4194304. An answer of 0 stays 0 and does not get the default.
  for (const auto& [answer, budget] : {std::pair<uint64_t, uint32_t>{4194304, 4194304},
                                       {1000000, 1000000},
                                       {0, 0},
                                       {0xFFFFFFFFull, 0xFFFFFFFFu},
                                       {0x140000000ull, 4194304},
                                       {0x7FF612340000ull, 4194304}})
    EXPECT_EQ(StripBudgetFromAnswer(answer), budget) << std::hex << answer;
}

TEST(StripPool, PrescansAndIndexScans) {
  TVXScanParams p = Params();
  TVXActionRecord prescan = Action(TVX_ACTION_PRESCAN, p);
  StripPlan plan = PlanStripPool(Facts(prescan), false);
  EXPECT_EQ(plan.stripCount, 1u);
  EXPECT_EQ(plan.stripLines, 990u);

  const TVXActionRecord index = Action(TVX_ACTION_INDEX_SCAN, p);
  plan = PlanStripPool(Facts(index), false);
  // The strip height is the larger of the thumbnail's 990 lines and the frame's share of the
  // window. For six frames the share is 4020 / 6 = 670, so 990 wins; for four it is 4188 / 4 =
  // 1047.
  EXPECT_EQ(plan.stripCount, 6u);
  EXPECT_EQ(plan.stripLines, 990u) << "a strip per frame with room for its thumbnail";
  EXPECT_EQ(plan.poolBytes, 6u * 990 * 666 * 6);
  plan = PlanStripPool(Facts(index, 4), false);
  EXPECT_EQ(plan.stripCount, 4u);
  EXPECT_EQ(plan.stripLines, 1047u) << "the slide holder's window (4188 lines) is larger";
  EXPECT_EQ(PlanStripPool(Facts(index), true).poolBytes, 0u) << "the analysis image serves";

  const TVXActionRecord focus = Action(TVX_ACTION_FOCUS_RUN, p);
  WorkBufferFacts f = Facts(index);
  // The facts keep the index scan's window, so the refusal comes from the action code and not from
  // the empty window a focus run would have.
  f.action = &focus;
  EXPECT_EQ(PlanStripPool(f, false).result, TVX_ERR_PARAMETER);
}

TEST(StripPool, AnIndexScansShadowHighlightRunKeepsAStripPerFrame) {
  // The run takes the frames' thumbnails one by one: each strip must hold
  // its frame's read rows and its thumbnail, as without the run, and the
  // output room one thumbnail's blocks and the thumbnail gathered from them.
  TVXScanParams p = Params(TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES);
  // The shadow and highlight step needs 8-bit samples, yet the strips are cut below in rows of 666
  // × 6 bytes, as for a 16-bit read of three channels.
  p.bytesPerSample = 1;
  const TVXActionRecord index = Action(TVX_ACTION_INDEX_SCAN, p);
  for (int16_t frames : {int16_t(6), int16_t(4)}) {
    const WorkBufferFacts f = Facts(index, frames);
    uint32_t sizes[kWorkBufferEntries] = {};
    // The pool is sized here and divided by CutStripPool afterwards. The two must agree on the
    // layout, or a strip would come out too short for its frame.
    RestorationBufferSizes(f, sizes);
    const StripPlan plan = CutStripPool(index, sizes[kStripPool], 666 * 6, f.window.height, frames);
    EXPECT_EQ(plan.result, 0);
    EXPECT_EQ(plan.stripCount, uint32_t(frames));
    EXPECT_GE(plan.stripLines, 990u) << frames;
    // With four frames the thumbnail height alone would not do: 4 × 990 = 3960 lines, less than
    // the window's 4188.
    EXPECT_GE(plan.stripLines * uint32_t(frames), f.window.height) << frames;
    EXPECT_EQ(sizes[kRestorationOutput], 2u * 990 * 666 * 3) << frames;
  }
}

TEST(StripPool, APoolTooSmallForFourStripsIsOneStrip) {
  TVXScanParams p = Params();
  const TVXActionRecord action = Action(TVX_ACTION_FINAL_SCAN, p);
  // The pool holds three rows of 100 bytes, fewer than the four strips would need, so it becomes a
  // single strip of 3 lines.
  const StripPlan plan = CutStripPool(action, 3 * 100, 100, 500, 6);
  EXPECT_EQ(plan.stripCount, 1u);
  EXPECT_EQ(plan.stripLines, 3u);
}

TEST(WorkBufferPlan, FixedEntriesFollowTheOptions) {
  // The array is not cleared here or between the calls below, so each call must also write the
  // zeros, or sizes of an earlier case would remain.
  uint32_t sizes[kWorkBufferEntries];
  TVXScanParams p = Params();
  TVXActionRecord final = Action(TVX_ACTION_FINAL_SCAN, p);
  FixedWorkBufferSizes(Facts(final), sizes);
  for (int e = 0; e < kWorkBufferEntries; ++e)
    EXPECT_EQ(sizes[e], e == kThumbnailTemporary ? 5328u * 8 : 0u) << "entry " << e << ": only the smoothing line";

  p.optionFlags = TVX_OPTION_FOCUS;
  FixedWorkBufferSizes(Facts(final), sizes);
  EXPECT_EQ(sizes[kFocusStrip], 1536u) << "automatic focus adds one focus strip";

  p.optionFlags = TVX_OPTION_TONE_TABLES | TVX_OPTION_COLOUR_MATCHING;
  p.colourSpace = 24;
  WorkBufferFacts f = Facts(final);
  // The window is made narrower than the frame so that the colour row shows which width it
  // follows: 1184 × 6 bytes, not 5328 × 6.
  f.window.width = 1184;
  FixedWorkBufferSizes(f, sizes);
  for (int e = kToneSetN; e <= kToneWorkTable; ++e) EXPECT_EQ(sizes[e], 131072u) << e;
  // Room for three tables of 131072 bytes, one after another.
  EXPECT_EQ(sizes[kToneThreeTables], 393216u);
  EXPECT_EQ(sizes[kColourRow], 1184u * 6);
  // Monochrome film has one table in set N.
  p.filmKind = TVX_FILM_MONO_NEGATIVE;
  // f was filled before the film kind changed, but it reaches p through the action's pointer, so
  // the new kind takes effect without new facts.
  FixedWorkBufferSizes(f, sizes);
  EXPECT_EQ(sizes[kToneSetN], 131072u);
  EXPECT_EQ(sizes[kToneSetN + 1], 0u);
  EXPECT_EQ(sizes[kToneSetN + 2], 0u);
  EXPECT_EQ(sizes[kColourRow], 0u) << "no colour matching of monochrome film";

  p = Params();
  const TVXActionRecord index = Action(TVX_ACTION_INDEX_SCAN, p);
  FixedWorkBufferSizes(Facts(index), sizes);
  // One thumbnail of 990 × 666 pixels with three 2-byte samples each; the temporary entry below
  // needs 16 bytes for each of the same pixels.
  EXPECT_EQ(sizes[kThumbnail], 990u * 3 * 666 * 2);
  EXPECT_EQ(sizes[kThumbnailTemporary], 990u * 666 * 16);
  p.optionFlags = TVX_OPTION_EXPOSURE;
  FixedWorkBufferSizes(Facts(index), sizes);
  EXPECT_EQ(sizes[9], 0u) << "no full-resolution lines: nothing reads them";
  EXPECT_EQ(sizes[10], 0u);
  // The exposure flag makes room for the thumbnails of all six frames at 8 bytes a pixel, where
  // kThumbnail above holds one.
  EXPECT_EQ(sizes[kPrescanImage], 6u * 990 * 666 * 8);
}

}  // namespace
}  // namespace scan_plan_test
}  // namespace tvx::scanlib
