// The scanner library's road: TQKInit on one thread, TQKExec per row on
// another, TQKEnd; and every error it maps with MapColorError.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "ColourSpaces.h"
#include "TQKNOR.h"
#include "TestFiles.h"

namespace {

using namespace tqknor_test;

std::string ScannerProfile(const char* name) { return ProgramFolder() + "\\Profile\\" + name; }

// The scanner library's first-pass request for a final scan.
ColorMatchSetup ScanSetup(const char* sourcePath, int32_t destination, uint8_t bits, int32_t width) {
  ColorMatchSetup s{};
  s.source = TQK_SPACE_PROFILE_FILE;
  s.sourcePath = sourcePath;
  s.destination = destination;
  s.mode = 2;
  s.bits = bits;
  s.width = width;
  s.height = 1;
  return s;
}

constexpr int kGuard = 16;  // sentinel samples after each output row

// Converts one 16-bit grey ramp of `width` steps on a second thread, as the
// scanner library's post-processing thread does, and checks that nothing
// beyond the row was written.
std::vector<uint16_t> ConvertGreyRamp16(int width) {
  std::vector<uint16_t> in(size_t(width) * 3);
  for (int i = 0; i < width; ++i)
    for (int c = 0; c < 3; ++c) in[size_t(i) * 3 + c] = uint16_t(uint32_t(i) * 65535 / uint32_t(width - 1));
  std::vector<uint16_t> out(in.size() + kGuard, 0xBEEF);
  int32_t status = -1;
  std::thread worker([&] { status = TQKExec(in.data(), out.data()); });
  worker.join();
  EXPECT_EQ(status, 0);
  for (int g = 0; g < kGuard; ++g) EXPECT_EQ(out[in.size() + size_t(g)], 0xBEEF) << "guard " << g;
  out.resize(in.size());
  return out;
}

void ExpectNeutralAndMonotonic(const std::vector<uint16_t>& row, int tolerance) {
  int previous = 0;
  for (size_t i = 0; i < row.size(); i += 3) {
    EXPECT_NEAR(row[i], row[i + 1], tolerance) << "pixel " << i / 3;
    EXPECT_NEAR(row[i + 2], row[i + 1], tolerance) << "pixel " << i / 3;
    EXPECT_GE(int(row[i + 1]), previous) << "pixel " << i / 3;
    previous = row[i + 1];
  }
}

TEST(ColourConversion, PositiveFilmWedgeKeepsTheToneItGetsWithoutColourMatching) {
  const std::string profile = ScannerProfile("QNTV88_2P.icc");
  const ColorMatchSetup setup = ScanSetup(profile.c_str(), TQK_SPACE_SRGB, 16, 256);
  ASSERT_EQ(TQKInit(&setup), 0);
  const std::vector<uint16_t> row = ConvertGreyRamp16(256);
  EXPECT_EQ(TQKEnd(), 0);
  ExpectNeutralAndMonotonic(row, 2);
  // Without colour matching the scanner library applies the positive film
  // tone curve to the same linear data; matched into sRGB the wedge must
  // land on the same levels (one 8-bit step of slack).
  for (int i = 0; i < 256; ++i) {
    const double expected = tqknor::PositiveFilmTone(i / 255.0) * 65535.0;
    EXPECT_NEAR(row[size_t(i) * 3 + 1], expected, 257.0) << "step " << i;
  }
}

TEST(ColourConversion, NegativeFilmWedgePassesIntoSrgbUnchanged) {
  // Negative film data are already tone-curved (display-encoded).
  const std::string profile = ScannerProfile("QNTV88_2N.icc");
  const ColorMatchSetup setup = ScanSetup(profile.c_str(), TQK_SPACE_SRGB, 16, 256);
  ASSERT_EQ(TQKInit(&setup), 0);
  const std::vector<uint16_t> row = ConvertGreyRamp16(256);
  EXPECT_EQ(TQKEnd(), 0);
  ExpectNeutralAndMonotonic(row, 2);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(row[size_t(i) * 3 + 1], i * 257, 257) << "step " << i;
}

TEST(ColourConversion, GreyStaysNeutralIntoEveryOutputSpace) {
  const std::string profile = ScannerProfile("QNTV88_2P.icc");
  for (int32_t code = TQK_SPACE_ADOBE_RGB; code <= TQK_SPACE_WIDE_GAMUT_RGB; ++code) {
    SCOPED_TRACE(code);
    ColorMatchSetup setup = ScanSetup(profile.c_str(), code, 16, 256);
    setup.preview = code % 2;  // both precision settings
    ASSERT_EQ(TQKInit(&setup), 0);
    ExpectNeutralAndMonotonic(ConvertGreyRamp16(256), 3);
    EXPECT_EQ(TQKEnd(), 0);
  }
}

TEST(ColourConversion, EightBitRowsAreConvertedAndNothingBeyondThemIsWritten) {
  // The second pass of a prescan: an output space into the user's display
  // profile, 8-bit rows of an odd width.
  ScratchFolder folder;
  const std::string display = folder.Write("display.icc", tqknor::BuildColourSpaceProfile(TQK_SPACE_SRGB));
  ColorMatchSetup setup{};
  setup.source = TQK_SPACE_SRGB;
  setup.destination = TQK_SPACE_PROFILE_FILE;
  setup.destinationPath = display.c_str();
  setup.mode = 2;
  setup.bits = 8;
  setup.width = 7;
  setup.preview = 1;
  ASSERT_EQ(TQKInit(&setup), 0);
  const uint8_t in[21] = {0, 0, 0, 10, 20, 30, 128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  uint8_t out[21 + kGuard];
  std::memset(out, 0xA5, sizeof out);
  EXPECT_EQ(TQKExec(in, out), 0);
  EXPECT_EQ(TQKEnd(), 0);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(out[i], in[i], 1) << "sample " << i;
  for (int g = 0; g < kGuard; ++g) EXPECT_EQ(out[21 + g], 0xA5);
}

TEST(ColourConversion, InitReplacesTheOpenConversionAndEndMayBeRepeated) {
  const std::string negative = ScannerProfile("QNTV88_2N.icc");
  const std::string positive = ScannerProfile("QNTV88_2P.icc");
  ColorMatchSetup first = ScanSetup(negative.c_str(), TQK_SPACE_SRGB, 16, 4);
  ASSERT_EQ(TQKInit(&first), 0);
  ColorMatchSetup second = ScanSetup(positive.c_str(), TQK_SPACE_SRGB, 16, 2);
  ASSERT_EQ(TQKInit(&second), 0);
  // The second conversion's width (2 pixels) holds: the third pixel stays.
  uint16_t in[12] = {16384, 16384, 16384, 16384, 16384, 16384};
  uint16_t out[12] = {};
  out[6] = 0x1234;
  EXPECT_EQ(TQKExec(in, out), 0);
  EXPECT_NEAR(out[0], tqknor::PositiveFilmTone(16384 / 65535.0) * 65535, 257);
  EXPECT_EQ(out[6], 0x1234);
  EXPECT_EQ(TQKEnd(), 0);
  EXPECT_EQ(TQKEnd(), 0);
  EXPECT_EQ(TQKExec(in, out), TQK_FAILED) << "nothing open";
  EXPECT_EQ(TQKEnd(), 0) << "a failed TQKExec is not kept";
  EXPECT_GE(TQKVersion(), 0);
}

TEST(ColourConversion, AReopenedConversionConvertsAsWhenFirstOpenedWhateverCameBefore) {
  // The tables of a pair of profiles outlive its conversion, for the next
  // one of the same pair; a conversion differing in the source, the
  // destination or the depth alone must not take them.
  const std::string negative = ScannerProfile("QNTV88_2N.icc");
  const std::string positive = ScannerProfile("QNTV88_2P.icc");
  struct Case {
    const char* what;
    ColorMatchSetup setup;
  } cases[] = {
      {"negative into sRGB, 16-bit", ScanSetup(negative.c_str(), TQK_SPACE_SRGB, 16, 256)},
      {"negative into sRGB, 8-bit", ScanSetup(negative.c_str(), TQK_SPACE_SRGB, 8, 256)},
      {"negative into Adobe RGB, 16-bit", ScanSetup(negative.c_str(), TQK_SPACE_ADOBE_RGB, 16, 256)},
      {"positive into sRGB, 16-bit", ScanSetup(positive.c_str(), TQK_SPACE_SRGB, 16, 256)},
  };
  // A grey ramp, 16-bit or 8-bit.
  std::vector<uint16_t> in16(256 * 3);
  std::vector<uint8_t> in8(256 * 3);
  for (size_t i = 0; i < in16.size(); ++i) {
    in16[i] = uint16_t(i / 3 * 257);
    in8[i] = uint8_t(i / 3);
  }
  auto convert = [&](const ColorMatchSetup& setup) {
    std::vector<uint16_t> out(in16.size());  // room for either depth
    EXPECT_EQ(TQKInit(&setup), 0);
    EXPECT_EQ(TQKExec(setup.bits == 16 ? static_cast<const void*>(in16.data()) : in8.data(), out.data()), 0);
    EXPECT_EQ(TQKEnd(), 0);
    return out;
  };
  // Each conversion opened first after one that differs in everything.
  const ColorMatchSetup unrelated = ScanSetup(positive.c_str(), TQK_SPACE_WIDE_GAMUT_RGB, 8, 256);
  std::vector<std::vector<uint16_t>> first;
  for (const Case& c : cases) {
    convert(unrelated);
    first.push_back(convert(c.setup));
  }
  // Then one after another, so that each of the last three follows and
  // precedes the first, from which it differs in one thing, and the first
  // follows itself.
  const size_t walk[] = {0, 1, 0, 2, 0, 3, 0, 0};
  convert(cases[walk[0]].setup);
  for (size_t n = 1; n < std::size(walk); ++n) {
    const Case& now = cases[walk[n]];
    EXPECT_EQ(convert(now.setup), first[walk[n]]) << now.what << " after " << cases[walk[n - 1]].what;
  }
  EXPECT_NE(first[0], first[2]) << "the cases must differ for this test to mean anything";
  EXPECT_NE(first[0], first[3]);
}

TEST(ColourConversion, RowsRacingAgainstInitAndEndNeverSeeAHalfOpenConversion) {
  // The scanner library's threads meet here only through the library's lock:
  // a row converted while another thread reopens or closes the conversion
  // either converts fully or reports that nothing is open.
  const std::string profile = ScannerProfile("QNTV88_2N.icc");
  const ColorMatchSetup setup = ScanSetup(profile.c_str(), TQK_SPACE_ADOBE_RGB, 16, 64);
  const std::vector<uint16_t> in(64 * 3, 30000);
  std::vector<uint16_t> expected(in.size());
  ASSERT_EQ(TQKInit(&setup), 0);
  ASSERT_EQ(TQKExec(in.data(), expected.data()), 0);
  ASSERT_EQ(TQKEnd(), 0);
  int wrong = 0;
  std::thread worker([&] {
    std::vector<uint16_t> out(in.size());
    for (int i = 0; i < 3000; ++i) {
      const int32_t status = TQKExec(in.data(), out.data());
      if ((status == 0 && out != expected) || (status != 0 && status != TQK_FAILED)) ++wrong;
    }
  });
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(TQKInit(&setup), 0);
    if (i % 2) {
      EXPECT_EQ(TQKEnd(), 0);
    }
  }
  worker.join();
  EXPECT_EQ(TQKEnd(), 0);
  EXPECT_EQ(wrong, 0);
}

// A profile's bytes with the device class of its header replaced.
std::vector<uint8_t> WithDeviceClass(std::vector<uint8_t> bytes, const char (&cls)[5]) {
  std::memcpy(bytes.data() + 12, cls, 4);
  return bytes;
}

// A profile's bytes with its red colorant (an XYZ tag) set to X = Y = Z =
// `value`, as s15Fixed16 numbers.
std::vector<uint8_t> WithRedColorant(std::vector<uint8_t> bytes, double value) {
  auto be32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  const uint32_t count = be32(128);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 132 + size_t(i) * 12;
    if (std::memcmp(bytes.data() + entry, "rXYZ", 4) != 0) continue;
    const size_t at = be32(entry + 4) + 8;
    const uint32_t fixed = uint32_t(int32_t(std::lround(value * 65536.0)));
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < 4; ++b) bytes[at + size_t(k) * 4 + size_t(b)] = uint8_t(fixed >> (24 - 8 * b));
  }
  return bytes;
}

TEST(ColourConversion, EveryFailureReachesTheScannerLibraryWithItsOwnCode) {
  ScratchFolder folder;
  const std::vector<uint8_t> srgb = tqknor::BuildColourSpaceProfile(TQK_SPACE_SRGB);
  const std::string locked = folder.Write("locked.icc", srgb);
  const std::string cut = folder.Write("cut.icc", std::vector<uint8_t>(srgb.begin(), srgb.begin() + 300));
  const std::string text = folder.Write("notes.icc", std::vector<uint8_t>(200, 'x'));
  const std::string gray = folder.Write("gray.icc", GrayDisplayProfile());
  const std::string lab = folder.Write("lab.icc", LabAbstractProfile());
  const std::string bare = folder.Write("bare.icc", ProfileWithoutColourTags());
  const std::string missing = folder.Path("missing.icc");
  const std::string scanner = ScannerProfile("QNTV88_2P.icc");
  const std::vector<uint8_t> scannerBytes = ReadWholeFile(scanner);
  ASSERT_FALSE(scannerBytes.empty());
  // Put where the scanner's profile belongs: a display's, a printer's, one
  // whose red is a hundred times the white.
  const std::string display = folder.Write("display.icc", srgb);
  const std::string printer = folder.Write("printer.icc", WithDeviceClass(scannerBytes, "prtr"));
  const std::string absurd = folder.Write("absurd.icc", WithRedColorant(scannerBytes, 100.0));
  const std::string negativeRed = folder.Write("negative-red.icc", WithRedColorant(scannerBytes, -3.0));
  LockedFile lock(locked);
  ASSERT_TRUE(lock.ok());

  struct Case {
    const char* what;
    const char* source;
    int32_t destination;
    const char* destinationPath;
    uint8_t bits;
    int32_t width;
    int32_t status;  // TQKNOR's code
    int32_t result;  // what the scanner library reports
  } cases[] = {
      {"missing source", missing.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 17, 28},
      {"locked source", locked.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 18, 29},
      {"truncated source", cut.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 19, 30},
      {"not a profile", text.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 16, 27},
      {"a display's profile as the scanner's", display.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 21, 32},
      {"a printer's profile as the scanner's", printer.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 21, 32},
      {"an absurd colorant", absurd.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 19, 30},
      {"a negative colorant", negativeRed.c_str(), TQK_SPACE_SRGB, nullptr, 16, 8, 19, 30},
      {"no colour tags", scanner.c_str(), TQK_SPACE_PROFILE_FILE, bare.c_str(), 16, 8, 20, 31},
      {"grey display profile", scanner.c_str(), TQK_SPACE_PROFILE_FILE, gray.c_str(), 16, 8, 21, 32},
      {"abstract Lab profile", scanner.c_str(), TQK_SPACE_PROFILE_FILE, lab.c_str(), 16, 8, 21, 32},
      {"no user profile path", scanner.c_str(), TQK_SPACE_PROFILE_FILE, nullptr, 16, 8, 17, 28},
      {"unknown space code", scanner.c_str(), 16, nullptr, 16, 8, 3, 26},
      {"12-bit samples", scanner.c_str(), TQK_SPACE_SRGB, nullptr, 12, 8, 3, 26},
      {"no width", scanner.c_str(), TQK_SPACE_SRGB, nullptr, 16, 0, 3, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorMatchSetup setup = ScanSetup(c.source, c.destination, c.bits, c.width);
    setup.destinationPath = c.destinationPath;
    const int32_t status = TQKInit(&setup);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(MapColorError(status), c.result);
    uint16_t row[24] = {};
    EXPECT_EQ(TQKExec(row, row + 12), TQK_FAILED) << "nothing is open after a failed init";
    TQKEnd();  // the scanner library ignores this result
    EXPECT_EQ(TQKEnd(), 0);
  }
  EXPECT_EQ(TQKInit(nullptr), TQK_FAILED);
  EXPECT_EQ(TQKEnd(), TQK_FAILED);
}

}  // namespace
