// Minimum and maximum filters: both forms against the window definition, and
// the images the engine's use depends on.
#include "Image/MinMaxFilters.h"
#include "LumoTestSupport.h"

using lumo_test::Floats;

namespace {

// Compares the window filters with a brute-force reference and with images whose result is known
// in advance. The kFilters entries drive the first two tests, which fetch the scalar and SSE forms
// directly and so do not depend on the installed set. The MinMaxAnswers tests call through the
// dispatch table instead, once for each engine set.
struct Filter {
  const char* name;
  int slot;
  int r;
  bool max;
};
// The radius r must fit the slot's window: 2 * 8 + 1 = 17 and 2 * 9 + 1 = 19.
const Filter kFilters[] = {{"Min17x17", kLumoSlot2DMin17x17, 8, false},
                           {"Max19x19", kLumoSlot2DMax19x19, 9, true},
                           {"Max17x17", kLumoSlot2DMax17x17, 8, true},
                           {"Min19x19", kLumoSlot2DMin19x19, 9, false}};

// Scans the full window for each pixel, clipped to the image, so border pixels see fewer samples.
// It is slow but shares no code with the kernels.
std::vector<float> Reference(const float* src, int w, int h, int r, bool max) {
  std::vector<float> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float m = src[y * w + x];
      for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
          const float v = src[yy * w + xx];
          if (max ? v > m : v < m) m = v;
        }
      }
      out[y * w + x] = m;
    }
  }
  return out;
}

// The cast is valid only for slots whose kernels have the window filter signature. A slot without
// an SSE form yields null here, which must not be called.
LumoWindowFilterFn Form(int slot, bool sse) {
  return reinterpret_cast<LumoWindowFilterFn>(sse ? LumoSSEForm(slot) : LumoScalarForm(slot));
}

TEST(MinMaxFilters, BothFormsMatchTheWindowDefinition) {
  // Sizes divisible by 4 around the window length and the SSE chunk of 256,
  // plus images smaller than the window, which the forms clip the same way.
  const int sizes[][2] = {{16, 16}, {20, 20}, {20, 44}, {64, 36}, {100, 20},
                          {260, 24}, {24, 264}, {4, 8},  {8, 4}};
  std::mt19937 rng(77);
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    Floats src(w * h), dest(w * h), temp(w * h);
    lumo_test::FillUniform(src.data(), w * h, rng, 0.0f, 1.0f);
    for (const Filter& f : kFilters) {
      const std::vector<float> want = Reference(src.data(), w, h, f.r, f.max);
      for (bool sse : {false, true}) {
        Form(f.slot, sse)(src.data(), w, h, dest.data(), temp.data(), w * h * 4, 0);
        // A minimum or maximum is one of the input values, never a computed one, so the forms must
        // match exactly.
        ASSERT_EQ(dest.Copy(), want) << f.name << (sse ? " SSE " : " scalar ") << w << "x" << h;
      }
    }
  }
}

TEST(MinMaxFilters, InPlaceEqualsSeparateArrays) {
  const int w = 48, h = 40;
  std::mt19937 rng(5);
  for (const Filter& f : kFilters) {
    for (bool sse : {false, true}) {
      Floats src(w * h), dest(w * h), temp(w * h);
      lumo_test::FillUniform(src.data(), w * h, rng);
      // The separate-array call has to come first, because the in-place call overwrites src.
      Form(f.slot, sse)(src.data(), w, h, dest.data(), temp.data(), w * h * 4, 0);
      Form(f.slot, sse)(src.data(), w, h, src.data(), temp.data(), w * h * 4, 0);
      EXPECT_EQ(src.Copy(), dest.Copy()) << f.name << (sse ? " SSE" : " scalar");
    }
  }
}

class MinMaxAnswers : public ::testing::TestWithParam<int> {
 protected:
  lumo_test::KernelSet set_{GetParam()};
};

TEST_P(MinMaxAnswers, LowPixelBecomesASquareCutAtTheBorder) {
  const int w = 64, h = 64;
  Floats img(w * h, 5.0f), temp(w * h);
  img[3 * w + 60] = 1.0f;  // near the top right corner
  LumoKernel<kLumoSlot2DMin17x17>()(img.data(), w, h, img.data(), temp.data(), w * h * 4, 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The window reaches 8 pixels each way: rows -5 to 11 and columns 52 to 68. The image cuts
      // it at row 0 and column 63, so two bounds are enough.
      const bool inSquare = y <= 3 + 8 && x >= 60 - 8;
      ASSERT_EQ(img[y * w + x], inSquare ? 1.0f : 5.0f) << x << "," << y;
    }
  }
}

TEST_P(MinMaxAnswers, OnlyPixelsInsideTheImageCount) {
  const int w = 32, h = 32;
  Floats img(w * h, 0.0f), dest(w * h), temp(w * h);
  for (int y = 0; y < h; ++y) img[y * w + 31] = 1.0f;
  LumoKernel<kLumoSlot2DMax17x17>()(img.data(), w, h, dest.data(), temp.data(), w * h * 4, 1);
  for (int y = 0; y < h; ++y) {
    // Column 31 is seen from 31 - 8 = 23 onwards. It lies next to column 0 of the following row in
    // memory, so a window running over a row end would show up as ones at the left.
    for (int x = 0; x < w; ++x) ASSERT_EQ(dest[y * w + x], x >= 23 ? 1.0f : 0.0f) << x;
  }
}

TEST_P(MinMaxAnswers, EngineSequenceRemovesASingleDarkPixel) {
  const int w = 40, h = 36;
  Floats img(w * h, 0.9f), temp(w * h);
  img[17 * w + 21] = 0.1f;
  // Each 19 x 19 window around the dark pixel also holds 0.9, so the maximum already removes it;
  // the minimum then runs over a constant image.
  LumoKernel<kLumoSlot2DMax19x19>()(img.data(), w, h, img.data(), temp.data(), w * h * 4, 1);
  LumoKernel<kLumoSlot2DMin17x17>()(img.data(), w, h, img.data(), temp.data(), w * h * 4, 1);
  EXPECT_EQ(img.Copy(), std::vector<float>(w * h, 0.9f));
}

INSTANTIATE_TEST_SUITE_P(Sets, MinMaxAnswers, ::testing::ValuesIn(lumo_test::EngineSets()));

}  // namespace
