// Pyramid kernels.
#include "Image/Pyramid.h"
#include "LumoTestSupport.h"

using lumo_test::Floats;

namespace {

// Checks the halving, doubling and subsampling kernels on small images with hand-computed answers.
// Fill values such as -1 and 77 mark elements a kernel must leave alone, and the stretches after
// the expected output are compared with them. The kernels are called by name, not through the
// dispatch table.
TEST(Pyramid, DownsampleWeightsOneTwoOne) {
  const float rows[3][18] = {{2, 0, 2, 1, 8, 2, 7, 8, 1, 2, 8, 9, 5, 1, 8, 9, 8, 9},
                             {5, 8, 4, 5, 6, 9, 4, 7, 0, 8, 6, 7, 5, 6, 8, 8, 1, 2},
                             {1, 1, 3, 1, 6, 1, 8, 3, 1, 9, 1, 9, 3, 9, 8, 9, 3, 0}};
  Floats a(18), b(18), c(18), d(9);
  for (int i = 0; i < 18; ++i) {
    a[i] = rows[0][i];
    b[i] = rows[1][i];
    c[i] = rows[2][i];
  }
  LumoDownsample(a.data(), b.data(), c.data(), d.data(), 18, 0);
  // Columns are first weighted 1 2 1 down the rows: 13, 17, 13, 12 for the first four. Output 1 is
  // centred on column 2: (17 + 2 * 13 + 12) / 16 = 3.4375. Output 0 repeats column 0: (13 + 2 * 13
  // + 17) / 16 = 3.5.
  EXPECT_EQ(d.Copy(), (std::vector<float>{3.5f, 3.4375f, 5.3125f, 5.75f, 3.5f, 6.3125f, 5.625f,
                                           7.5f, 4.5625f}));
}

TEST(Pyramid, Blur3DecimateKeepsAConstantAndReadsNoRowPastTheImage) {
  const int ws = 8, hs = 4, wd = 8;
  Floats src(ws * (hs + 1), 3.0f), dest(wd * 3, -1.0f);
  for (int x = 0; x < ws; ++x) src[hs * ws + x] = 1000.0f;  // a row past the image
  LumoBlur3Decimate(src.data(), ws, hs, dest.data(), wd, 2, 0);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < ws / 2; ++i) EXPECT_EQ(dest[k * wd + i], 3.0f) << i << "," << k;
    // The destination stride is wider than the ws / 2 outputs, and the rest of each row stays
    // untouched.
    for (int i = ws / 2; i < wd; ++i) EXPECT_EQ(dest[k * wd + i], -1.0f);
  }
  for (int i = 0; i < wd; ++i) EXPECT_EQ(dest[2 * wd + i], -1.0f);  // only hs / 2 rows
}

TEST(Pyramid, Blur3DecimateSecondRowComesFromRowsOneToThree) {
  const int ws = 4, hs = 4;
  // Each row is constant across, so the horizontal blur changes nothing and the vertical weights
  // show alone.
  Floats src(ws * hs, 0.0f), dest(ws * 2);
  for (int x = 0; x < ws; ++x) {
    src[1 * ws + x] = 4.0f;
    src[2 * ws + x] = 8.0f;
    src[3 * ws + x] = 16.0f;
  }
  LumoBlur3Decimate(src.data(), ws, hs, dest.data(), ws, 2, 0);
  // Row 0 reads rows 0, 0, 1: (0 + 0 + 4) / 4 weighted 1 2 1 -> 1.
  EXPECT_EQ(dest[0], 1.0f);
  // Row 1 reads rows 1, 2, 3: (4 + 16 + 16) / 4 = 9.
  EXPECT_EQ(dest[ws], 9.0f);
}

TEST(Pyramid, UndecimateDoublesBilinearlyAndRepeatsTheEdges) {
  Floats src(8), dest(32, -1.0f);
  const float v[8] = {0, 2, 4, 8, 10, 12, 14, 20};  // 4 x 2
  for (int i = 0; i < 8; ++i) src[i] = v[i];
  Lumo2DUndecimate(src.data(), 4, 2, dest.data(), 8, 4, 0);
  // Odd columns average their neighbours: (4 + 8) / 2 = 6. Odd rows do the same between rows: (6 +
  // 17) / 2 = 11.5. The last column and row have no further neighbour and are repeated.
  const std::vector<float> want = {0,  1,  2,  3,  4,  6,  8,  8,   //
                                   5,  6,  7,  8,  9,  11.5f, 14, 14,  //
                                   10, 11, 12, 13, 14, 17, 20, 20,  //
                                   10, 11, 12, 13, 14, 17, 20, 20};
  EXPECT_EQ(dest.Copy(), want);
}

TEST(Pyramid, SubsamplingKernels) {
  Floats src(40), dst(10);
  for (int i = 0; i < 40; ++i) src[i] = float(i + 1);
  Lumo2DDecimate(src.data(), 10, 4, dst.data(), 5, 2, 0);
  EXPECT_EQ(dst.Copy(), (std::vector<float>{1, 3, 5, 7, 9, 21, 23, 25, 27, 29}));

  Floats by(6, -1.0f);
  LumoDecimateByN(src.data(), 10, 3, by.data(), 4, 0);
  EXPECT_EQ(by.Copy(), (std::vector<float>{1, 4, 7, 10, -1, -1}));
  LumoDecimateByN(src.data(), 10, 0, by.data(), 4, 0);  // a step of 0 writes nothing
  EXPECT_EQ(by[0], 1.0f);

  lumo_test::Buffer<uint16_t> p(12), d(12, 77);
  for (int i = 0; i < 12; ++i) p[i] = uint16_t(i + 1);
  // The sizes go in as the wanted output and come back as the size written.
  int32_t wd = 2, hd = 2;
  LumoDecimateUS(p.data(), 4, 3, d.data(), &wd, &hd, 0);
  EXPECT_EQ(wd, 2);
  EXPECT_EQ(hd, 2);
  EXPECT_EQ(std::vector<uint16_t>(d.data(), d.data() + 4), (std::vector<uint16_t>{1, 3, 9, 11}));

  lumo_test::Buffer<uint16_t> untouched(12, 77);
  // Asking for the full source size leaves nothing to skip; the kernel reports 0 x 0 and writes
  // nothing, so a caller must read the sizes back.
  wd = 4;
  hd = 3;
  LumoDecimateUS(p.data(), 4, 3, untouched.data(), &wd, &hd, 0);
  EXPECT_EQ(wd, 0);
  EXPECT_EQ(hd, 0);
  EXPECT_EQ(untouched[0], 77);

  lumo_test::Buffer<uint8_t> p8(35), d8(35);
  for (int i = 0; i < 35; ++i) p8[i] = uint8_t(i);
  wd = 3;
  hd = 2;
  // 7 / 3 and 5 / 2 both round up to 3, which picks columns 0, 3, 6 and rows 0, 3.
  LumoDecimateUC(p8.data(), 7, 5, d8.data(), &wd, &hd, 0);  // steps 3 and 3
  EXPECT_EQ(wd, 3);
  EXPECT_EQ(hd, 2);
  EXPECT_EQ(std::vector<uint8_t>(d8.data(), d8.data() + 6),
            (std::vector<uint8_t>{0, 3, 6, 21, 24, 27}));
}

}  // namespace
