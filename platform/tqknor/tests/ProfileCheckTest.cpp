// The programs' display-profile check (ZICCInit, ZICCDeviceClass, ZICCEnd),
// and the scanner profiles made at build time.
#include <gtest/gtest.h>

#include <lcms2.h>

#include "ColourSpaces.h"
#include "TQKNOR.h"
#include "TestFiles.h"

namespace {

using namespace tqknor_test;

// Each bad file must give the number the programs show, which comes from the ZICC status by way of
// MapIccCheckError. A missing file, for instance, makes ZICCInit return 17, which becomes 28. Only
// 0 and 25 can come from the device class itself.
TEST(ProfileCheck, EveryKindOfFileGetsItsResult) {
  ScratchFolder folder;
  const std::vector<uint8_t> display = tqknor::BuildColourSpaceProfile(TQK_SPACE_SRGB);
  const std::string monitor = folder.Write("monitor.icc", display);
  const std::string locked = folder.Write("locked.icc", display);
  // An ICC header takes 128 bytes, so 100 and 20 bytes end inside it, while 400 bytes hold a whole
  // header and lose data behind it. All three must give 30.
  const std::string headerOnly =
      folder.Write("header.icc", std::vector<uint8_t>(display.begin(), display.begin() + 100));
  const std::string cut = folder.Write("cut.icc", std::vector<uint8_t>(display.begin(), display.begin() + 400));
  const std::string tiny = folder.Write("tiny.icc", std::vector<uint8_t>(display.begin(), display.begin() + 20));
  const std::string empty = folder.Write("empty.icc", {});
  // At 300 bytes the text is longer than a header, so it is refused for its content (27) and not
  // for its length (30).
  const std::string text = folder.Write("readme.icc", std::vector<uint8_t>(300, 'a'));
  const std::string gray = folder.Write("gray.icc", GrayDisplayProfile());
  const std::string scanner = ProgramFolder() + "\\Profile\\QNTV88_2N.icc";
  // Taken after Write, which needs to open the file itself. Being declared after the folder, the
  // lock is destroyed first, so the handle is closed before the folder's destructor deletes the
  // file.
  LockedFile lock(locked);
  ASSERT_TRUE(lock.ok());

  struct Case {
    const char* what;
    std::string path;
    int32_t result;
  } cases[] = {
      {"display profile", monitor, 0},
      {"grey display profile", gray, 0},
      {"input (scanner) profile", scanner, 25},
      {"missing file", folder.Path("missing.icc"), 28},
      {"missing folder", folder.Path("no\\such.icc"), 28},
      {"locked file", locked, 29},
      {"a folder", folder.Path(""), 29},
      {"cut inside the header", headerOnly, 30},
      {"cut inside the tags", cut, 30},
      {"too short for a header", tiny, 30},
      {"empty file", empty, 30},
      {"not a profile", text, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckIccProfileFile(c.path.c_str()), c.result);
  }
  // A null path counts as a missing file: status 17, mapped to 28.
  EXPECT_EQ(CheckIccProfileFile(nullptr), 28);
}

TEST(ProfileCheck, InitAfterAFailureStartsAfreshAndEndNeedsNothingOpen) {
  ScratchFolder folder;
  const std::string monitor = folder.Write("m.icc", tqknor::BuildColourSpaceProfile(TQK_SPACE_ADOBE_RGB));
  uint32_t deviceClass = 0;
  EXPECT_EQ(ZICCEnd(), 0);
  // A status of 1 would be harmful here, since MapIccCheckError turns 1 into 0 and
  // CheckIccProfileFile would then report a good display profile.
  EXPECT_EQ(ZICCDeviceClass(&deviceClass), TQK_FAILED) << "nothing open: an error, never 1 (success)";
  ASSERT_EQ(ZICCInit(monitor.c_str()), 0);
  // The check stops after an error without ZICCEnd; the next check opens anew.
  EXPECT_EQ(ZICCInit(folder.Path("missing.icc").c_str()), 17);
  EXPECT_EQ(ZICCDeviceClass(&deviceClass), TQK_FAILED) << "the failed init closed the previous profile";
  // Opened again so that the null pointer is the one reason left for the next call to fail.
  ASSERT_EQ(ZICCInit(monitor.c_str()), 0);
  EXPECT_EQ(ZICCDeviceClass(nullptr), TQK_FAILED);
  ASSERT_EQ(ZICCDeviceClass(&deviceClass), 0);
  EXPECT_EQ(deviceClass, 0x6D6E7472u);  // 'mntr'
  EXPECT_EQ(ZICCEnd(), 0);
  // The first ZICCEnd closed the profile; a second one with nothing open must still return 0.
  EXPECT_EQ(ZICCEnd(), 0);
}

TEST(ScannerProfiles, TheBuildWroteBothInputProfiles) {
  struct Case {
    const char* file;
    tqknor::FilmProfile film;
  } cases[] = {{"QNTV88_2N.icc", tqknor::FilmProfile::kNegative}, {"QNTV88_2P.icc", tqknor::FilmProfile::kPositive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadWholeFile(ProgramFolder() + "\\Profile\\" + c.file);
    // ReadWholeFile returns no bytes for a missing file too, so this also catches a profile the
    // build did not write.
    ASSERT_FALSE(bytes.empty());
    // The host tool and the library's own writer agree byte for byte.
    EXPECT_EQ(bytes, tqknor::BuildScannerProfile(c.film));
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
    cmsCIEXYZ illuminant{};
    // The tag's memory belongs to the profile: it must not be freed here and is gone after
    // cmsCloseProfile.
    cmsCIEXYZ* white = static_cast<cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    illuminant = *white;
    // X and Z of D50, the white of the ICC connection space.
    EXPECT_NEAR(illuminant.X, 0.9642, 1e-4);
    EXPECT_NEAR(illuminant.Z, 0.8249, 1e-4);
    EXPECT_TRUE(cmsIsIntentSupported(h, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT));
    cmsCloseProfile(h);
  }
}

}  // namespace
