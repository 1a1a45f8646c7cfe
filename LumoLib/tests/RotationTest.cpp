// Rotation and flip kernels: the stored answers, the tile bounds against a
// per-sample rule, and the row flip of interleaved bytes.
#include "Image/Rotation.h"
#include "LumoTestSupport.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace {

// Checks quarter turns first against written-out 4 x 3 answers, then against index rules for
// float, 16-bit and 8-bit samples. CheckRule takes a kernel and a rule that maps a source position
// to a destination index, and compares the samples one by one. The kernels come from the dispatch
// table, so the tests exercise whichever forms are installed. The row flip has its own test
// because it keeps the image's shape.
TEST(Rotation, FourByThreeAnswers) {
  struct Case {
    const char* name;
    LumoRotateFn kernel;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"CCW90FlipH", LumoKernel<kLumoSlotRotateCCW90FlipH>(), {11, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0}},
      {"CW90", LumoKernel<kLumoSlotRotateCW90>(), {8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3}},
      {"CCW90", LumoKernel<kLumoSlotRotateCCW90>(), {3, 7, 11, 2, 6, 10, 1, 5, 9, 0, 4, 8}},
  };
  Floats p(12), d(12);
  for (int i = 0; i < 12; ++i) p[i] = float(i);
  for (const Case& c : cases) {
    c.kernel(p.data(), 4, 3, d.data(), 0);
    EXPECT_EQ(d.Copy(), c.expected) << c.name;
  }
}

// Every sample width and turn against the destination rule, at sizes around
// the four-by-four tile bounds; the 1 x 1 image and empty sizes included.
template <class S, class Rule>
void CheckRule(void (*kernel)(const S*, int32_t, int32_t, S*, uint32_t), Rule rule,
               const char* name) {
  for (int w : {1, 4, 5, 8, 9}) {
    for (int h : {1, 4, 5, 8, 9}) {
      Buffer<S> p(w * h), d(w * h);
      // In 8 bits the values wrap, but 7 is odd, so the at most 81 samples stay distinct and a
      // misplaced one is noticed.
      for (int i = 0; i < w * h; ++i) p[i] = static_cast<S>(i * 7 + 3);
      kernel(p.data(), w, h, d.data(), 0);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(d[rule(x, y, w, h)], p[y * w + x]) << name << " " << w << "x" << h;
        }
      }
    }
  }
  // A zero width or negative height must return before writing, which leaves the 9s in place.
  Buffer<S> p(4, S(1)), d(4, S(9));
  kernel(p.data(), 0, 4, d.data(), 0);
  kernel(p.data(), 4, -1, d.data(), 0);
  EXPECT_EQ(d[0], S(9)) << name << " wrote for an empty image";
}

TEST(Rotation, EveryKernelFollowsItsRuleAcrossTileBounds) {
  // The turned image is h wide, so an index is row * h + column. For 4 x 3, cw sends sample 8 at
  // (0, 2) to 0 * 3 + 0 = 0, the first entry of the CW90 answer.
  auto cw = [](int x, int y, int, int h) { return x * h + (h - 1 - y); };
  auto ccw = [](int x, int y, int w, int h) { return (w - 1 - x) * h + y; };
  auto mirrored = [](int x, int y, int w, int h) { return (w - 1 - x) * h + (h - 1 - y); };
  CheckRule<float>(LumoKernel<kLumoSlotRotateCW90>(), cw, "CW90");
  CheckRule<float>(LumoKernel<kLumoSlotRotateCCW90>(), ccw, "CCW90");
  CheckRule<float>(LumoKernel<kLumoSlotRotateCCW90FlipH>(), mirrored, "CCW90FlipH");
  CheckRule<uint16_t>(LumoKernel<kLumoSlotRotateCW90US>(), cw, "CW90US");
  CheckRule<uint16_t>(LumoKernel<kLumoSlotRotateCCW90US>(), ccw, "CCW90US");
  CheckRule<uint16_t>(LumoKernel<kLumoSlotRotateCCW90FlipHUS>(), mirrored, "CCW90FlipHUS");
  CheckRule<uint8_t>(LumoKernel<kLumoSlotRotateCW90UC>(), cw, "CW90UC");
  CheckRule<uint8_t>(LumoKernel<kLumoSlotRotateCCW90UC>(), ccw, "CCW90UC");
  CheckRule<uint8_t>(LumoKernel<kLumoSlotRotateCCW90FlipHUC>(), mirrored, "CCW90FlipHUC");
}

TEST(Rotation, RowFlipKeepsBytesInOrder) {
  Buffer<uint8_t> p(130), d(130);
  for (int i = 0; i < 130; ++i) p[i] = uint8_t(i + 1);
  // The width of 10 counts bytes, not three-byte pixels: 13 rows of 10 fill the 130 bytes. Row 12
  // starts at value 121 and must come out first, its bytes still in order.
  LumoKernel<kLumoSlotFlipHRGBInterleaveUC>()(p.data(), 10, 13, d.data(), 0);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(d[x], 121 + x);
    EXPECT_EQ(d[120 + x], 1 + x);
  }
}

}  // namespace
