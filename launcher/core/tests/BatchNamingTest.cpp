// The names of the batch run's images: quality and extension tables, the
// numbered manual names and the time-stamped automatic names.
#include "BatchNaming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "PathUtilities.h"

namespace launcher {
namespace {

TEST(BatchNaming, JpegQualityAndExtensionTables) {
  // Compressions 7 and -1 lie outside the listed values and expect 92, the same quality as
  // compression 1.
  const struct {
    int32_t compression;
    int quality;
  } qualities[] = {{0, 98}, {1, 92}, {2, 88}, {7, 92}, {-1, 92}};
  for (const auto& q : qualities) EXPECT_EQ(JpegQualityForCompression(q.compression), q.quality) << q.compression;

  // Types 3 and -1 expect an empty string and not a null pointer, which EXPECT_STREQ tells apart.
  const struct {
    int32_t fileType;
    const char* extension;
  } extensions[] = {{0, "tif"}, {1, "bmp"}, {2, "jpg"}, {3, ""}, {-1, ""}};
  for (const auto& e : extensions) EXPECT_STREQ(ExtensionForFileType(e.fileType), e.extension) << e.fileType;

  // Images of 16 bits a channel are saved as TIFF whatever the type.
  EXPECT_STREQ(SavedExtension(2, 1), "tif");
  // The second argument is the colour depth: 1 and 2 both force TIFF, and 0 keeps the extension of
  // the file type.
  EXPECT_STREQ(SavedExtension(1, 2), "tif");
  EXPECT_STREQ(SavedExtension(1, 0), "bmp");
}

class BatchNames : public testing::Test {
protected:
  BatchNames() {
    CPreferences& p = GetPreferences();
    p.SetText(kDestinationFolder, home.Folder().c_str());
    p.SetText(kBaseName, "ScanImage");
  }
  std::string In(const std::string& name) const { return home.Folder() + "\\" + name; }

  // Members are built in this order before the constructor body runs, so home.Folder() can be used
  // there, and they are destroyed in reverse.
  LauncherGlobals globals;
  TestHome home;
  // SYSTEMTIME puts the day of the week third and the day of the month fourth, so both 1s are
  // needed. The stamp takes 04, 11, 01, 13, 05 and 09 from it.
  SYSTEMTIME now{2004, 11, 1, 1, 13, 5, 9, 0};
};

// The probe follows the extension that will be saved, not the chosen type. In the fourth case JPEG
// is set with depth 1, so the three TIFF files count and the result is 0004, although no JPEG
// numbered 0002 exists.
TEST_F(BatchNames, ManualNamingTakesTheFirstNumberWhoseSavedFileIsMissing) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    int32_t fileType;
    int32_t colorDepth;
    const char* expected;
  } const cases[] = {
      {"TIFF after two", {"ScanImage0001.tif", "ScanImage0002.tif"}, 0, 0, "ScanImage0003"},
      {"another type does not block",
       {"ScanImage0001.tif", "ScanImage0002.tif", "ScanImage0003.bmp"}, 0, 0, "ScanImage0003"},
      {"a gap is filled", {"ScanImage0002.jpg"}, 2, 0, "ScanImage0001"},
      {"16 bits probe the TIFF the queue writes",
       {"ScanImage0001.tif", "ScanImage0002.tif", "ScanImage0003.tif", "ScanImage0001.jpg"}, 2, 1,
       "ScanImage0004"},
      {"16-bit linear as well", {"ScanImage0001.tif"}, 1, 2, "ScanImage0002"},
  };
  GetPreferences().Word(kNamingMode) = 1;
  for (const Case& c : cases) {
    for (const std::string& name : c.present) TouchFile(In(name));
    GetPreferences().Word(kFileType) = c.fileType;
    GetPreferences().Word(kColorDepth) = c.colorDepth;
    // The built name carries no extension, though the search for a free number depends on one.
    EXPECT_EQ(std::string(BuildBatchFileName(GetPreferences(), now)), In(c.expected)) << c.what;
    // The cases share one folder, so each removes its files. Left in place, the TIFF files 0001 to
    // 0003 of the fourth case would push the last one from 0002 to 0004.
    for (const std::string& name : c.present) DeleteFileA(In(name).c_str());
  }
}

TEST_F(BatchNames, AutomaticNamingStampsTheTimeAndNeverReusesAName) {
  GetPreferences().Word(kNamingMode) = 0;
  EXPECT_EQ(std::string(BuildBatchFileName(GetPreferences(), now)), In("QS041101130509"));

  // The file type is not set before this point, so the default applies, and the clash with a .tif
  // file shows that it saves as TIFF. Suffixes start at _2, and both files stay so that the third
  // call has to reach _3.
  TouchFile(In("QS041101130509.tif"));
  EXPECT_EQ(std::string(BuildBatchFileName(GetPreferences(), now)), In("QS041101130509_2"));
  TouchFile(In("QS041101130509_2.tif"));
  EXPECT_EQ(std::string(BuildBatchFileName(GetPreferences(), now)), In("QS041101130509_3"));

  // The probe is the file the queue writes: a JPEG of that second is no
  // clash for a BMP.
  GetPreferences().Word(kFileType) = 1;
  EXPECT_EQ(std::string(BuildBatchFileName(GetPreferences(), now)), In("QS041101130509"));
}

TEST_F(BatchNames, TheClockOfTheDayIsTheLocalTime) {
  GetPreferences().Word(kNamingMode) = 0;
  // The overload without arguments reads the clock, so only the shape of the name can be checked:
  // 2 letters and 12 digits make 14 characters. A clash suffix would fail the length test.
  const std::string name = GetLastPathComponent(BuildBatchFileName()).Str();
  ASSERT_EQ(name.size(), 14u);
  EXPECT_EQ(name.substr(0, 2), "QS");
  EXPECT_EQ(name.find_first_not_of("0123456789", 2), std::string::npos);
}

}  // namespace
}  // namespace launcher
