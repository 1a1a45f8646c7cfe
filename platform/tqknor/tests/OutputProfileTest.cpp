// The programs' two profile exchanges (size, then copy), each TQKInit,
// TQKGetOutIccProfile, TQKEnd, judged by TQKEnd's result alone; and the
// profiles handed out for the nine output spaces.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>

#include "ColourSpaces.h"
#include "TQKNOR.h"
#include "TestFiles.h"

namespace {

using namespace tqknor_test;

// The path goes into the request only for a profile-file destination and is dropped for other ids.
// The request stores the bare pointer, so the caller's string must outlive its use.
ColorMatchSetup ProgramRequest(int32_t id, const char* path) {
  ColorMatchSetup s{};
  s.source = TQK_SPACE_SRGB;
  s.destination = id;
  s.destinationPath = id == TQK_SPACE_PROFILE_FILE ? path : nullptr;
  s.mode = 2;
  s.bits = 8;
  s.reserved24 = 1;
  s.width = 100;
  s.height = 10;
  return s;
}

// One exchange as the programs make it; returns the judged result.
int32_t Exchange(const ColorMatchSetup& request, uint32_t* size, std::vector<uint8_t>* copy) {
  // The result is ignored on purpose: a failure here is kept by the library and comes back from
  // TQKEnd, which is the only result this exchange judges.
  TQKInit(&request);
  // Both outputs start as neither zero nor null, so a failing call that cleared only one of them
  // would break the agreement check below.
  uint32_t got = 0xFFFFFFFF;
  const void* data = reinterpret_cast<const void*>(1);
  TQKGetOutIccProfile(&got, &data, 0);
  EXPECT_TRUE((got == 0) == (data == nullptr)) << "size and pointer agree";
  *size = got;
  // The copy has to be made before TQKEnd, because the library owns these bytes and they are valid
  // only until then.
  if (copy && data) copy->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + got);
  return JudgeEndResult(TQKEnd());
}

// Green has no column here. The test also checks that the three colorants add up to the white
// point, which pins green once red and blue match.
struct SpaceCase {
  int32_t id;
  const char* name;
  double red[3];   // published D50 (Bradford) colorants
  double blue[3];
};

// The names are compared exactly with the description stored in each profile, so spelling, spaces
// and the slash matter.
constexpr SpaceCase kSpaces[] = {
    {17, "AdobeRGB", {0.6097559, 0.3111242, 0.0194811}, {0.1492240, 0.0632197, 0.7448387}},
    {18, "AppleRGB", {0.4755678, 0.2551812, 0.0184697}, {0.1489800, 0.0722496, 0.6933632}},
    {19, "CIE RGB", {0.4868870, 0.1746583, -0.0012563}, {0.1710347, 0.0005877, 0.8094831}},
    {20, "ColorMatchRGB", {0.5093439, 0.2748840, 0.0242545}, {0.1339691, 0.0669845, 0.6921735}},
    {21, "NTSC", {0.6343706, 0.3109496, -0.0011817}, {0.1446290, 0.0974520, 0.7708399}},
    {22, "PAL/SECAM", {0.4552773, 0.2323025, 0.0145457}, {0.1413926, 0.0599019, 0.7057489}},
    {23, "SMPTE-C", {0.4163290, 0.2216999, 0.0136576}, {0.1547446, 0.0750452, 0.7201920}},
    {24, "sRGB", {0.4360747, 0.2225045, 0.0139322}, {0.1430804, 0.0606169, 0.7141733}},
    {25, "Wide Gamut RGB", {0.7161046, 0.2581874, 0.0000000}, {0.1471858, 0.0168748, 0.7734287}},
};

// Each space goes through three complete exchanges: one for the size alone, as the programs do
// first, then two that copy. Comparing the copies shows that closing and reopening the conversion
// does not change the bytes.
TEST(OutputProfile, EachSpaceHandsOutAStableDisplayProfileWithItsPublishedColorants) {
  for (const SpaceCase& space : kSpaces) {
    SCOPED_TRACE(space.name);
    uint32_t size = 0;
    std::vector<uint8_t> first, second;
    ASSERT_EQ(Exchange(ProgramRequest(space.id, nullptr), &size, nullptr), 0);
    ASSERT_EQ(Exchange(ProgramRequest(space.id, nullptr), &size, &first), 0);
    ASSERT_EQ(Exchange(ProgramRequest(space.id, nullptr), &size, &second), 0);
    // The size comes from the third exchange and the bytes from the second, so this also ties
    // separate exchanges together.
    EXPECT_EQ(first.size(), size);
    EXPECT_EQ(first, second) << "the same bytes on every call";

    cmsHPROFILE h = cmsOpenProfileFromMem(first.data(), cmsUInt32Number(first.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
    // The encoded version carries the major number in its top byte and the minor in the next half
    // byte, so this value is 2.1.
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02100000u);
    char name[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", name, sizeof name);
    EXPECT_STREQ(name, space.name);
    // The pointers from cmsReadTag belong to the profile handle, so they are used only before
    // cmsCloseProfile.
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigRedColorantTag));
    const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigGreenColorantTag));
    const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigBlueColorantTag));
    ASSERT_TRUE(red && green && blue);
    EXPECT_NEAR(red->X, space.red[0], 0.002);
    EXPECT_NEAR(red->Y, space.red[1], 0.002);
    EXPECT_NEAR(red->Z, space.red[2], 0.002);
    EXPECT_NEAR(blue->X, space.blue[0], 0.002);
    EXPECT_NEAR(blue->Y, space.blue[1], 0.002);
    EXPECT_NEAR(blue->Z, space.blue[2], 0.002);
    // White (R = G = B) lands on the PCS white exactly.
    EXPECT_NEAR(red->X + green->X + blue->X, 0.9642, 1e-4);
    // For sRGB, red 0.2225 and blue 0.0606 leave about 0.7169 for green. The tolerance is twenty
    // times tighter than for the single colorants, since an error in this sum would tint every
    // grey.
    EXPECT_NEAR(red->Y + green->Y + blue->Y, 1.0, 1e-4);
    EXPECT_NEAR(red->Z + green->Z + blue->Z, 0.8249, 1e-4);
    cmsCloseProfile(h);
  }
}

// If both profiles describe the same space, converting from one to the other must return each
// colour as it went in, give or take one 8-bit step for rounding.
TEST(OutputProfile, SrgbAgreesWithLittleCmsBuiltInSrgb) {
  const std::vector<uint8_t> ours = tqknor::BuildColourSpaceProfile(TQK_SPACE_SRGB);
  cmsHPROFILE a = cmsOpenProfileFromMem(ours.data(), cmsUInt32Number(ours.size()));
  cmsHPROFILE b = cmsCreate_sRGBProfile();
  // Without optimization LittleCMS evaluates the full pipeline, so the comparison is not blurred
  // by precomputed approximations.
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  // Steps of 5 include both ends, as 255 is 51 times 5. Each step tries a grey, a pure red, a
  // green and blue mix running in opposite directions, and a colour with only red changing.
  for (int v = 0; v < 256; v += 5) {
    const uint8_t colours[4][3] = {{uint8_t(v), uint8_t(v), uint8_t(v)},
                                   {uint8_t(v), 0, 0},
                                   {0, uint8_t(v), uint8_t(255 - v)},
                                   {uint8_t(v), 200, 40}};
    uint8_t out[4][3];
    cmsDoTransform(t, colours, out, 4);
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[i][c], colours[i][c], 1) << v << "/" << i << "/" << c;
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
}

TEST(OutputProfile, MonitorRgbHandsOutTheUsersProfileUnchanged) {
  ScratchFolder folder;
  const std::vector<uint8_t> profile = tqknor::BuildColourSpaceProfile(TQK_SPACE_APPLE_RGB);
  std::vector<uint8_t> file = profile;
  // The header still declares the original size, which is now 8 less than the file's.
  // CheckProfileBytes accepts that, as it refuses only a declared size larger than the data.
  file.resize(file.size() + 8, 0xEE);  // padding after the profile's own size
  const std::string path = folder.Write("monitor.icc", file);
  ASSERT_EQ(CheckIccProfileFile(path.c_str()), 0);
  uint32_t size = 0;
  std::vector<uint8_t> copy;
  ASSERT_EQ(Exchange(ProgramRequest(TQK_SPACE_PROFILE_FILE, path.c_str()), &size, &copy), 0);
  EXPECT_EQ(copy, profile) << "the profile, without what the file holds past it";
}

// Covers failures that start in TQKInit and failures of the query itself, and checks which of them
// TQKEnd hands back.
TEST(OutputProfile, AFailedExchangeYieldsNoProfileAndIsReportedByEnd) {
  ScratchFolder folder;
  const std::string missing = folder.Path("gone.icc");
  struct Case {
    const char* what;
    ColorMatchSetup request;
    int32_t end;  // TQKEnd's raw result
  } cases[] = {
      {"missing user profile", ProgramRequest(TQK_SPACE_PROFILE_FILE, missing.c_str()), 17},
      {"no user profile path", ProgramRequest(TQK_SPACE_PROFILE_FILE, nullptr), 17},
      {"unknown id", ProgramRequest(99, nullptr), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TQKInit(&c.request), c.end);
    // Non-zero and non-null starting values prove that the failed query really wrote both outputs.
    uint32_t size = 123;
    const void* data = &size;
    EXPECT_NE(TQKGetOutIccProfile(&size, &data, 0), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
    // With nothing open the query fails with 3, so the two cases expecting 17 show that a later
    // failure does not overwrite the first. The unknown id expects 3 either way and cannot tell
    // them apart.
    EXPECT_EQ(TQKEnd(), c.end) << "the init's failure, not the query's";
    EXPECT_EQ(TQKEnd(), 0) << "reported once";
  }
  // A query with nothing open fails the same way and is kept for TQKEnd.
  uint32_t size = 5;
  const void* data = &size;
  // The loop's last TQKEnd has already cleared the kept failure, so the 3 judged below can only
  // come from this query.
  EXPECT_EQ(TQKGetOutIccProfile(&size, &data, 0), TQK_FAILED);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(JudgeEndResult(TQKEnd()), 3);
  // Null output pointers are refused with a status, and that failure is kept for TQKEnd like the
  // others.
  EXPECT_EQ(TQKGetOutIccProfile(nullptr, nullptr, 0), TQK_FAILED);
  EXPECT_EQ(TQKEnd(), TQK_FAILED);
}

}  // namespace
