// The scanner library's colour matching of scanned rows, against the same
// rows matched directly through the colour-management library TQKNOR: a
// negative goes through its tone tables first and is matched after; a
// positive takes its gains (truncated, without a rounding term) before the
// match and its tone tables after; a preview with a colour space and a
// display profile is matched on into the display profile. The scanner's
// profiles are the ones the build makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ColorMatch.h"
#include "DataFolder.h"
#include "TQKNOR.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// The colour matching asks the scanner's slot for its model only: this
// scanner's model, which has the profile base name "QNTV88_2".
int32_t ModelCodeOf(int32_t) { return TVX_MODEL_CODE_PTZ8; }

namespace {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kRows = 3;
constexpr size_t kSamples = size_t(kWidth) * 3 * kRows;

// Rows whose samples spread over the whole range, with fractions of every
// size once gains apply.
std::vector<uint16_t> Rows() {
  std::vector<uint16_t> rows(kSamples);
  for (size_t i = 0; i < kSamples; ++i) rows[i] = uint16_t((i * 2131 + 977) % 65536);
  return rows;
}

// Three tables that are not the identity: each channel its own curve.
std::vector<std::vector<uint16_t>> Tables() {
  std::vector<std::vector<uint16_t>> tables(3, std::vector<uint16_t>(65536));
  for (int c = 0; c < 3; ++c)
    for (uint32_t s = 0; s < 65536; ++s)
      tables[c][s] = uint16_t(std::lround(65535.0 * std::pow(s / 65535.0, 0.6 + 0.25 * c)));
  return tables;
}

std::string BinFolder() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string bin(exe);
  bin.resize(bin.find_last_of('\\'));
  return bin;
}

// One conversion opened straight on TQKNOR, every row through TQKExec.
void MatchDirectly(int32_t source, const std::string& sourcePath, int32_t destination, const std::string& destinationPath,
                   std::vector<uint16_t>* rows) {
  ColorMatchSetup setup;
  std::memset(&setup, 0, sizeof setup);
  setup.source = source;
  setup.sourcePath = sourcePath.empty() ? nullptr : sourcePath.c_str();
  setup.destination = destination;
  setup.destinationPath = destinationPath.empty() ? nullptr : destinationPath.c_str();
  setup.mode = 2;
  setup.bits = 16;
  setup.width = int32_t(kWidth);
  setup.height = int32_t(kRows);
  ASSERT_EQ(TQKInit(&setup), 0);
  std::vector<uint16_t> in(size_t(kWidth) * 3);
  for (uint32_t r = 0; r < kRows; ++r) {
    uint16_t* row = rows->data() + size_t(r) * kWidth * 3;
    std::memcpy(in.data(), row, in.size() * 2);
    ASSERT_EQ(TQKExec(in.data(), row), 0);
  }
  ASSERT_EQ(TQKEnd(), 0);
}

class ColourMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string profiles = folder_.Home() + "\\Profile";
    CreateDirectoryA(profiles.c_str(), nullptr);
    for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
      ASSERT_TRUE(CopyFileA((BinFolder() + "\\Profile\\" + name).c_str(), (profiles + "\\" + name).c_str(), FALSE))
          << name;
  }
  void TearDown() override {
    const std::string profiles = folder_.Home() + "\\Profile";
    DeleteFileA((profiles + "\\QNTV88_2N.icc").c_str());
    DeleteFileA((profiles + "\\QNTV88_2P.icc").c_str());
    RemoveDirectoryA(profiles.c_str());
  }
  std::string Profile(const char* name) const { return folder_.Home() + "\\Profile\\" + name; }

  tvx::base::testing::DataFolder folder_;
};

TEST_F(ColourMatching, RowsAreTheLibrarysMatchWithTheTablesAndGainsInTheirPlaces) {
  const auto tables = Tables();
  // The positive profile stands in for a display profile (an RGB profile
  // file like any other).
  const std::string display = Profile("QNTV88_2P.icc");
  struct Case {
    const char* what;
    int32_t code;
    int32_t kind;
    uint8_t space;
    bool displayProfile;
    double gains[3];
  };
  const Case cases[] = {
      {"negative final scan into sRGB", TVX_ACTION_FINAL_SCAN, TVX_FILM_COLOUR_NEGATIVE, 24, false, {}},
      {"positive final scan with gains", TVX_ACTION_FINAL_SCAN, TVX_FILM_COLOUR_POSITIVE, 24, false, {1.37, 0.83, 1.5}},
      {"positive final scan without gains", TVX_ACTION_FINAL_SCAN, TVX_FILM_COLOUR_POSITIVE, 17, false, {}},
      {"negative final scan into the user's profile", TVX_ACTION_FINAL_SCAN, TVX_FILM_COLOUR_NEGATIVE, 1, true, {}},
      {"positive prescan on into the display profile", TVX_ACTION_PRESCAN, TVX_FILM_COLOUR_POSITIVE, 24, true,
       {1.37, 0.83, 1.5}},
      {"negative prescan on into the display profile", TVX_ACTION_PRESCAN, TVX_FILM_COLOUR_NEGATIVE, 24, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVXScanParams p;
    std::memset(&p, 0, sizeof p);
    p.filmFormatBit = TVX_FORMAT_35MM;
    p.filmKind = c.kind;
    p.optionFlags = TVX_OPTION_COLOUR_MATCHING | TVX_OPTION_TONE_TABLES;
    p.colourSpace = c.space;
    p.profilePath = c.displayProfile ? display.c_str() : nullptr;
    const TVXActionRecord action{c.code, &p, nullptr, 0};
    std::vector<uint16_t> rowBuffer(size_t(kWidth) * 3);
    RowConversion conversion;
    conversion.rowBuffer = rowBuffer.data();
    for (int ch = 0; ch < 3; ++ch) {
      conversion.luts[ch] = tables[ch].data();
      conversion.gains[ch] = c.gains[ch];
    }

    std::vector<uint16_t> got = Rows();
    ASSERT_EQ(ColorMatchBegin(0, action, true, int32_t(kWidth), int32_t(kRows)), 0);
    ASSERT_EQ(ColorMatchRows(0, action, got.data(), conversion, kWidth, kRows), 0);
    ASSERT_EQ(ColorMatchEnd(), 0);

    const bool negative = c.kind == TVX_FILM_COLOUR_NEGATIVE;
    const std::string scanner = Profile(negative ? "QNTV88_2N.icc" : "QNTV88_2P.icc");
    const bool namedSpace = c.space != 0 && c.space != 1;
    std::vector<uint16_t> want = Rows();
    if (negative) {
      for (size_t i = 0; i < kSamples; ++i) want[i] = tables[i % 3][want[i]];
    } else if (c.gains[0] != 0.0) {
      for (size_t i = 0; i < kSamples; ++i) {
        const double v = want[i] * c.gains[i % 3];
        want[i] = v >= 65535.0 ? 65535 : uint16_t(v);
      }
    }
    MatchDirectly(TQK_SPACE_PROFILE_FILE, scanner, namedSpace ? int32_t(c.space) : int32_t(TQK_SPACE_PROFILE_FILE),
                  namedSpace ? std::string() : display, &want);
    if (!negative)
      for (size_t i = 0; i < kSamples; ++i) want[i] = tables[i % 3][want[i]];
    if (c.code == TVX_ACTION_PRESCAN && namedSpace && c.displayProfile)
      MatchDirectly(c.space, std::string(), TQK_SPACE_PROFILE_FILE, display, &want);

    size_t differing = 0;
    for (size_t i = 0; i < kSamples; ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0u) << "of " << kSamples << " samples";
  }
}

// The gains of a positive are truncated: with the rounding term of the
// delivery's gains, rows whose products have a fraction of a half or more
// would be matched from the next level up.
TEST_F(ColourMatching, APositivesGainsTruncate) {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_POSITIVE;
  p.colourSpace = 24;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  std::vector<uint16_t> rowBuffer(size_t(kWidth) * 3);
  RowConversion conversion;
  conversion.rowBuffer = rowBuffer.data();
  for (double& g : conversion.gains) g = 0.5;
  // Odd samples at half gain end in a half.
  std::vector<uint16_t> odd(kSamples), even(kSamples);
  for (size_t i = 0; i < kSamples; ++i) {
    odd[i] = uint16_t(2 * ((i * 97) % 32768) + 1);
    even[i] = uint16_t(odd[i] - 1);
  }
  for (std::vector<uint16_t>* rows : {&odd, &even}) {
    ASSERT_EQ(ColorMatchBegin(0, action, true, int32_t(kWidth), int32_t(kRows)), 0);
    ASSERT_EQ(ColorMatchRows(0, action, rows->data(), conversion, kWidth, kRows), 0);
    ASSERT_EQ(ColorMatchEnd(), 0);
  }
  EXPECT_EQ(odd, even) << "s and s - 1 at half gain are the same level after truncation";
}

}  // namespace
}  // namespace tvx::scanlib
