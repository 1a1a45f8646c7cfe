// The session's check of a saved image against the film: it finds the area
// a picture was cut from and scores the fit through a tone curve and a
// mixing of the colours, and it does not match a picture with another
// frame.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "SavedImageCheck.h"
#include "SimCommands.h"
#include "SimHooks.h"
#include "SyntheticFilm.h"

namespace {

namespace sim = tvx::usbscan::sim;
namespace film = tvx::film;

struct Cut {
  double left, top, width, height;  // fractions of the frame's picture (rows along the film)
};

// The clean film of a frame at the check's own 1,200 dpi, rows along the
// film, RGB: `along` rows of `across` pixels. With `scene`, the picture the
// frame recorded instead of the film itself.
struct CleanFrame {
  int across = 0, along = 0;
  std::vector<uint16_t> rgb;
};
CleanFrame CleanFrameOf(int frame, bool scene) {
  sim::Reset();
  const film::SyntheticFilm truth(film::GroundTruthOf(sim::HolderFilm(0).spec()));
  film::WindowSpec window1200;
  window1200.resolution = 1200;
  window1200.channels = 3;
  film::FilmWindow window(truth, window1200);
  CleanFrame out;
  out.across = int(window.width());
  out.along = int(truth.FrameSizeAt(1200).height);
  out.rgb.resize(size_t(out.across) * out.along * 3);
  film::RowOptions options;
  options.defects = false;
  options.sensor = false;
  options.scene = scene;
  window.Rows(frame, 0, uint32_t(out.along), options, out.rgb.data());
  return out;
}

// What a scan of the cut would save: the clean picture (at the check's own
// 1,200 dpi, so that the chart's finest bars alias alike), rows along the
// film, through a gamma curve and a mild mixing of the colours, in 8 bits
// at the given width.
// With `scene`, the picture the frame recorded instead of the film itself
// (a colour negative's scan as the program inverts it).
session::SavedImage ScanOf(int frame, const Cut& cut, int width, bool scene = false) {
  const CleanFrame frameRows = CleanFrameOf(frame, scene);
  const int across = frameRows.across, along = frameRows.along;
  const std::vector<uint16_t>& clean = frameRows.rgb;
  session::SavedImage image;
  image.width = width;
  image.height = int(std::lround(width * (cut.height * across) / (cut.width * along)));
  image.bits = 8;
  image.samples.resize(size_t(image.width) * image.height * 3);
  const double mix[3][3] = {{0.97, 0.02, 0.01}, {0.015, 0.97, 0.015}, {0.01, 0.02, 0.97}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The mean over the pixel's footprint, as a scanner's pixel sees it.
      const int u0 = std::min(along - 1, int((cut.left + cut.width * x / image.width) * along));
      const int v0 = std::min(across - 1, int((cut.top + cut.height * y / image.height) * across));
      const int u1 = std::max(u0 + 1, std::min(along, int((cut.left + cut.width * (x + 1) / image.width) * along)));
      const int v1 = std::max(v0 + 1, std::min(across, int((cut.top + cut.height * (y + 1) / image.height) * across)));
      double in[3] = {0, 0, 0};
      for (int u = u0; u < u1; ++u)
        for (int v = v0; v < v1; ++v)
          for (int k = 0; k < 3; ++k) in[k] += clean[(size_t(u) * across + v) * 3 + k];
      for (double& value : in) value /= double((u1 - u0) * (v1 - v0));
      for (int c = 0; c < 3; ++c) {
        double linear = 0;
        for (int k = 0; k < 3; ++k) linear += mix[c][k] * in[k] / 65535.0;
        image.samples[(size_t(y) * image.width + x) * 3 + c] = std::round(255 * std::pow(linear, 1 / 2.2));
      }
    }
  }
  return image;
}

class SavedImageCheck : public testing::Test {
protected:
  void SetUp() override {
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    SetEnvironmentVariableA("QS_SIMULATED_FILM", "positive");
  }
  void TearDown() override {
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
    SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
    sim::Reset();
  }
};

TEST_F(SavedImageCheck, FindsTheAreaCutAndScoresItsPictureHigh) {
  struct Case {
    int frame;
    Cut cut;
  };
  for (const Case& c : {Case{1, {0.30, 0.28, 0.43, 0.44}}, Case{1, {0.0, 0.0, 1.0, 1.0}},
                        Case{3, {0.55, 0.10, 0.30, 0.35}}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " at " << c.cut.left << ", " << c.cut.top);
    const session::FilmMatch match = session::MatchWithFilm(ScanOf(c.frame, c.cut, 800), c.frame);
    ASSERT_TRUE(match.done) << match.error;
    // The session's bounds: R squared 0.9, residual 4 %, the area within
    // 0.04 (here with room to spare).
    EXPECT_GT(match.r2, 0.9);
    EXPECT_LT(match.residualPercent, 4.0);
    EXPECT_NEAR(c.cut.left, match.left, 0.025);
    EXPECT_NEAR(c.cut.top, match.top, 0.025);
    EXPECT_NEAR(c.cut.width, match.width, 0.025);
    EXPECT_NEAR(c.cut.height, match.height, 0.025);
    std::printf("frame %d: R2 %.4f, residual %.2f %%, area %.3f, %.3f, %.3f x %.3f\n", c.frame, match.r2,
                match.residualPercent, match.left, match.top, match.width, match.height);
  }
}

// A colour negative's picture, as the program saves it, is the positive of
// the scene the negative recorded: found where it was cut from, on the
// chart and on a photograph, with the positive's bounds.
TEST_F(SavedImageCheck, FindsTheAreaCutFromAColourNegative) {
  SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");
  struct Case {
    int frame;
    Cut cut;
  };
  for (const Case& c : {Case{1, {0.40, 0.06, 0.57, 0.64}}, Case{3, {0.40, 0.06, 0.57, 0.64}}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    const session::FilmMatch match = session::MatchWithFilm(ScanOf(c.frame, c.cut, 800, true), c.frame);
    ASSERT_TRUE(match.done) << match.error;
    EXPECT_GT(match.r2, 0.9);
    EXPECT_LT(match.residualPercent, 4.0);
    EXPECT_NEAR(c.cut.left, match.left, 0.025);
    EXPECT_NEAR(c.cut.top, match.top, 0.025);
    EXPECT_NEAR(c.cut.width, match.width, 0.025);
    EXPECT_NEAR(c.cut.height, match.height, 0.025);
    std::printf("negative frame %d: R2 %.4f, residual %.2f %%, area %.3f, %.3f, %.3f x %.3f\n", c.frame, match.r2,
                match.residualPercent, match.left, match.top, match.width, match.height);
  }
}

TEST_F(SavedImageCheck, APictureOfAnotherFrameDoesNotMatch) {
  const session::SavedImage chart = ScanOf(1, {0.30, 0.28, 0.43, 0.44}, 800);
  const session::FilmMatch match = session::MatchWithFilm(chart, 3);
  ASSERT_TRUE(match.done) << match.error;
  // Far below the session's bounds (R squared 0.9, residual 4 %).
  EXPECT_LT(match.r2, 0.6);
  EXPECT_GT(match.residualPercent, 6.0);
  std::printf("another frame: R2 %.4f, residual %.2f %%\n", match.r2, match.residualPercent);
}

TEST_F(SavedImageCheck, AFileThatIsNotAnRgbTiffIsRefused) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string path = std::string(temp) + "session-check-not-a-tiff.tif";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fputs("II*\0 not really", file);
  std::fclose(file);
  EXPECT_FALSE(session::ReadSavedTiff(path).error.empty());
  std::remove(path.c_str());
}

// ---- The acceptance check ----

// The picture turned right (clockwise as seen) once.
session::SavedImage TurnedRight(const session::SavedImage& in) {
  session::SavedImage out = in;
  out.width = in.height;
  out.height = in.width;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.samples[(size_t(x) * out.width + (in.height - 1 - y)) * 3 + c] = in.samples[(size_t(y) * in.width + x) * 3 + c];
  return out;
}

session::SavedImage MirroredLeftRight(const session::SavedImage& in) {
  session::SavedImage out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.samples[(size_t(y) * in.width + (in.width - 1 - x)) * 3 + c] = in.samples[(size_t(y) * in.width + x) * 3 + c];
  return out;
}

// The layouts the check names, made here on their own: mirrored for 4 to
// 7, then turned right layout % 4 times.
session::SavedImage LaidOut(const session::SavedImage& in, int layout) {
  session::SavedImage out = layout >= 4 ? MirroredLeftRight(in) : in;
  for (int k = 0; k < layout % 4; ++k) out = TurnedRight(out);
  return out;
}

void AddToChannel(session::SavedImage* image, int channel, double levels) {
  for (size_t i = size_t(channel); i < image->samples.size(); i += 3)
    image->samples[i] = std::clamp(image->samples[i] + levels, 0.0, 255.0);
}

// Each of the eight turns and mirrors of a picture is found as what it is,
// with a clear lead; only the picture as taken passes. On the chart (frame
// 1) and on a photograph (frame 3, when set-up installed them), whole and
// cut. (A cut of the chart has an orientation to find when it keeps the
// chart's mark: its middle alone, bars and plain shapes, looks much the
// same mirrored, to the check as to an eye.) Each picture is a case of its
// own, so that the shards of the test program share them out.
struct TurnCase {
  int frame;
  Cut cut;
};

class FindsEveryTurnAndMirror : public SavedImageCheck,
                                public testing::WithParamInterface<TurnCase> {};

TEST_P(FindsEveryTurnAndMirror, OfThePicture) {
  const TurnCase& c = GetParam();
  sim::Reset();
  if (c.frame == 3 && sim::HolderFilm(0).PhotoOf(3) < 0) GTEST_SKIP() << "no photographs installed";
  const session::SavedImage upright = ScanOf(c.frame, c.cut, 600);
  for (int layout = 0; layout < session::kLayouts; ++layout) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", cut at " << c.cut.left << ", laid "
                                    << session::LayoutName(layout));
    const session::Acceptance a = session::CheckSavedPicture(LaidOut(upright, layout), c.frame);
    ASSERT_TRUE(a.done) << a.error;
    std::printf("frame %d, %s: %s\n", c.frame, session::LayoutName(layout), a.Summary().c_str());
    EXPECT_EQ(layout, a.best);
    EXPECT_GT(a.margin, 0.2);
    EXPECT_EQ(layout == 0, a.Passed());
  }
}

INSTANTIATE_TEST_SUITE_P(SavedImageCheck, FindsEveryTurnAndMirror,
                         testing::Values(TurnCase{1, {0.0, 0.0, 1.0, 1.0}},
                                         TurnCase{1, {0.45, 0.05, 0.53, 0.6}},
                                         TurnCase{3, {0.0, 0.0, 1.0, 1.0}},
                                         TurnCase{3, {0.2, 0.15, 0.5, 0.6}}));

// The wedge's tones as they are, no fitting: a cast of 9 levels fails on
// slide film and 12 levels pass on colour negative film, a step clipped in
// the middle fails, and a final scan 10 levels off its prescan fails where
// 5 pass.
TEST_F(SavedImageCheck, JudgesTheWedgeWithoutFittingTheColours) {
  const session::SavedImage chart = ScanOf(1, {0.0, 0.0, 1.0, 1.0}, 600);
  const session::Acceptance plain = session::CheckSavedPicture(chart, 1);
  ASSERT_TRUE(plain.done) << plain.error;
  std::printf("plain: %s\n", plain.Summary().c_str());
  EXPECT_TRUE(plain.Passed());
  EXPECT_EQ(8, plain.wedgeSteps);
  EXPECT_LT(plain.widestSpread, 2.0);
  for (int i = 1; i < 8; ++i) EXPECT_GT(plain.step[i][1], plain.step[i - 1][1]) << i;

  session::SavedImage warm = chart;
  AddToChannel(&warm, 0, 9);
  const session::Acceptance warmSlide = session::CheckSavedPicture(warm, 1);
  EXPECT_FALSE(warmSlide.Passed());
  EXPECT_GT(warmSlide.widestSpread, 8.0);

  session::SavedImage clipped = chart;
  for (double& v : clipped.samples) v = v < 100 ? 0 : v;  // the darker steps at 0
  const session::Acceptance dark = session::CheckSavedPicture(clipped, 1);
  EXPECT_FALSE(dark.Passed());
  bool named = false;
  for (const std::string& f : dark.failures) named |= f.find("clipped") != std::string::npos;
  EXPECT_TRUE(named) << dark.Summary();

  session::SavedImage lighter = chart, nearly = chart;
  for (int c = 0; c < 3; ++c) AddToChannel(&lighter, c, 10), AddToChannel(&nearly, c, 5);
  session::Acceptance offFinal = session::CheckSavedPicture(lighter, 1);
  session::Acceptance nearFinal = session::CheckSavedPicture(nearly, 1);
  EXPECT_GT(session::CompareWithPrescan(&offFinal, plain), 8.0);
  EXPECT_FALSE(offFinal.Passed());
  EXPECT_LT(session::CompareWithPrescan(&nearFinal, plain), 8.0);
  EXPECT_TRUE(nearFinal.Passed()) << nearFinal.Summary();

  // Colour negative film allows a step's channels 12 levels apart.
  SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");
  session::SavedImage cast = chart;
  AddToChannel(&cast, 2, 11);
  const session::Acceptance negative = session::CheckSavedPicture(cast, 1);
  EXPECT_EQ(12.0, negative.spreadAllowed);
  EXPECT_TRUE(negative.Passed()) << negative.Summary();
}

// A colour negative's tone curve makes the scene black below about 0.033 of
// its white: the wedge's 1 % and 3 % steps may both read 0 there, where on
// slide film the 3 % step at 0 is clipped; the 7 % step at 0 fails on either.
TEST_F(SavedImageCheck, LetsANegativesStepsBelowItsBlackPointBeBlack) {
  const struct {
    const char* film;
    double blackBelow;  // 8-bit levels set to 0 below this
    bool passes;
  } cases[] = {
      {"negative", 64, true},   // the 1 % (31) and 3 % (52) steps at 0
      {"negative", 90, false},  // and the 7 % step (76)
      {"positive", 64, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.film << ", black below " << c.blackBelow);
    SetEnvironmentVariableA("QS_SIMULATED_FILM", c.film);
    // The scene's light gamma-encoded on either film, so that the steps'
    // levels are the same and only the film's rule differs.
    session::SavedImage chart = ScanOf(1, {0.0, 0.0, 1.0, 1.0}, 600, true);
    for (double& v : chart.samples) v = v < c.blackBelow ? 0 : v;
    const session::Acceptance a = session::CheckSavedPicture(chart, 1);
    ASSERT_TRUE(a.done) << a.error;
    std::printf("%s, black below %.0f: %s\n", c.film, c.blackBelow, a.Summary().c_str());
    EXPECT_TRUE(a.orientationFailures.empty()) << a.Summary();
    EXPECT_EQ(8, a.wedgeSteps);
    EXPECT_EQ(0.0, a.step[1][1]);
    EXPECT_EQ(c.passes, a.Passed()) << a.Summary();
  }
}

}  // namespace

namespace {

// What a scan of monochrome negative film saves of a frame, whole: the
// clean film (its transmittance, the same in every channel) turned
// positive, each pixel's light as the clearest pixel's over its own, with
// the film's gentle curve left in and the picture's white (its densest
// film) at full white, gamma-encoded in 8 bits.
session::SavedImage MonochromeScanOf(int frame, int width) {
  const CleanFrame frameRows = CleanFrameOf(frame, false);
  const int across = frameRows.across, along = frameRows.along;
  const std::vector<uint16_t>& clean = frameRows.rgb;
  session::SavedImage image;
  image.width = width;
  image.height = int(std::lround(double(width) * across / along));
  image.bits = 8;
  image.samples.resize(size_t(image.width) * image.height * 3);
  std::vector<double> light(size_t(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int u0 = std::min(along - 1, int(double(x) / image.width * along));
      const int v0 = std::min(across - 1, int(double(y) / image.height * across));
      const int u1 = std::max(u0 + 1, std::min(along, int(double(x + 1) / image.width * along)));
      const int v1 = std::max(v0 + 1, std::min(across, int(double(y + 1) / image.height * across)));
      double sum = 0;
      for (int u = u0; u < u1; ++u)
        for (int v = v0; v < v1; ++v) sum += clean[(size_t(u) * across + v) * 3 + 1];
      light[size_t(y) * image.width + x] = std::max(1.0, sum / double((u1 - u0) * (v1 - v0)));
    }
  // The picture's inner part sets the scale: around it lies unexposed film.
  double clearest = 65535;
  for (int y = image.height / 8; y < image.height * 7 / 8; ++y)
    for (int x = image.width / 8; x < image.width * 7 / 8; ++x)
      clearest = std::min(clearest, light[size_t(y) * image.width + x]);
  for (size_t i = 0; i < light.size(); ++i) {
    const double positive = std::min(1.0, clearest / light[i]);
    for (int c = 0; c < 3; ++c) image.samples[i * 3 + c] = std::round(255 * std::pow(positive, 1 / 2.2));
  }
  return image;
}

}  // namespace

// A chart on monochrome negative film, saved as a correct picture with the
// film's own curve, is found as taken and in each of its other layouts as
// what it is, as a positive is.
TEST_F(SavedImageCheck, FindsEveryLayoutOfTheChartOnMonochromeFilm) {
  SetEnvironmentVariableA("QS_SIMULATED_FILM", "mono");
  const session::SavedImage upright = MonochromeScanOf(1, 600);
  for (int layout = 0; layout < session::kLayouts; ++layout) {
    SCOPED_TRACE(testing::Message() << "mono chart laid " << session::LayoutName(layout));
    const session::Acceptance a = session::CheckSavedPicture(LaidOut(upright, layout), 1);
    ASSERT_TRUE(a.done) << a.error;
    std::printf("mono chart, %s: %s\n", session::LayoutName(layout), a.Summary().c_str());
    EXPECT_EQ(layout, a.best);
    EXPECT_GT(a.margin, 0.2);
    EXPECT_EQ(layout == 0, a.Passed());
  }
}
