// The wizard context's stored values under the program's key, sub-key
// "EasyScan\Preference".
#include <gtest/gtest.h>

#include <functional>

#include "EasyScan_res.h"
#include "Registry.h"
#include "TestHome.h"
#include "WizardSettings.h"

namespace {

using easy::CEasyWizardContext;

// The full path of the section that IDS_EASY_PREFERENCE_SECTION names once UseProgramRegistryKey
// has run. The tests write through that id and delete through this path, so the two must agree or
// values would leak from test to test.
constexpr char kKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\EasyScan\\Preference";

// Starts each test without the key and removes it afterwards. Deleting in SetUp as well clears
// what a run that ended before TearDown left behind.
class WizardSettings : public testing::Test {
protected:
  void SetUp() override {
    UseProgramRegistryKey();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
  }
  void TearDown() override { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey); }

  // Reads through the Windows call and not the program's own reader, so a test sees the form in
  // which a value is stored. A missing value, or one of another type, gives 0.
  static DWORD RawDword(const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
  }
  // The assertion returns from this helper only: after a failed write the test is marked as failed
  // but runs on.
  static void PutBinary(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteProgramRegistryBinary(IDS_EASY_PREFERENCE_SECTION, name, bytes.data(), DWORD(bytes.size())));
  }
};

TEST_F(WizardSettings, AFirstRunStartsFromTheDefaults) {
  CEasyWizardContext context;
  EXPECT_STREQ(context.m_saveBaseName, "ScanImage");
  easy::ReadWizardSettings(context);
  EXPECT_EQ(context.m_filmFormat, kFormat35mm);
  EXPECT_EQ(context.m_filmType, kFilmColourNegative);
  EXPECT_TRUE(context.IsFrameSelected(0));
  for (int i = 1; i < 40; ++i) EXPECT_FALSE(context.IsFrameSelected(i));
  EXPECT_EQ(context.m_outputSize, 0);
  // The OR is 0 only when all four fields are 0.
  EXPECT_EQ(context.m_vex | context.m_kap | context.m_pyx | context.m_zel, 0);
  EXPECT_EQ(context.m_jpegQuality, 92);
  // The read replaces the constructor's "ScanImage" with empty text when no name is stored; it
  // does not leave the field alone.
  EXPECT_STREQ(context.m_saveBaseName, "");
  EXPECT_STREQ(context.m_saveFolder, "");
}

TEST_F(WizardSettings, RoundTripAndStoredForms) {
  CEasyWizardContext written;
  written.m_filmFormat = kFormat35mm;
  written.m_filmType = kFilmColourNegative;
  written.m_rotate = 1;
  // Frame 0 starts out chosen, so clearing it shows that a cleared entry is stored too. Frame 39
  // below is the last of the 40 entries.
  written.SelectFrame(0, FALSE);
  written.SelectFrame(3, TRUE);
  written.SelectFrame(39, TRUE);
  written.m_outputSize = 17;
  written.m_adjust = 1;
  written.m_vex = 1;
  written.m_zel = 1;
  // The top bit alone: the value must come back unsigned, not as a negative number.
  written.m_autoCorrection = 0x80000000u;
  written.m_spare[1] = 5;
  written.m_jpegQuality = 75;
  written.m_saveBaseName = "Holiday";
  written.m_saveFolder = "";
  easy::WriteWizardSettings(written);
  // The film format is kept under AEColorPosi and the film type under FilmColor. Literals stand
  // here in place of the constants, because a changed constant would still pass the round trip
  // below yet no longer match values already stored.
  EXPECT_EQ(RawDword("AEColorPosi"), 0x33356D6Du);
  EXPECT_EQ(RawDword("FilmColor"), 0x434E6567u);

  CEasyWizardContext read;
  // The stored folder is empty, so this old text must be overwritten; a reader that skipped empty
  // strings would leave it.
  read.m_saveFolder = "C:\\old";
  easy::ReadWizardSettings(read);
  EXPECT_EQ(read.m_filmFormat, kFormat35mm);
  EXPECT_EQ(read.m_rotate, 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(read.IsFrameSelected(i), written.IsFrameSelected(i)) << i;
  EXPECT_EQ(read.m_outputSize, 17);
  EXPECT_EQ(read.m_adjust, 1);
  EXPECT_EQ(read.m_vex, 1);
  EXPECT_EQ(read.m_kap, 0);
  EXPECT_EQ(read.m_zel, 1);
  EXPECT_EQ(read.m_autoCorrection, 0x80000000u);
  EXPECT_EQ(read.m_spare[1], 5);
  EXPECT_EQ(read.m_jpegQuality, 75);
  EXPECT_STREQ(read.m_saveBaseName, "Holiday");
  EXPECT_STREQ(read.m_saveFolder, "");
}

// The save name and folder are string values: the same bytes stored as
// another type read as no text.
TEST_F(WizardSettings, NameAndPathAreReadOnlyFromStringValues) {
  const std::string text = "Holiday";
  // The terminating zero is included, which makes 8 bytes for "Holiday", so that only the value's
  // type differs from a stored string.
  const std::vector<uint8_t> bytes(text.c_str(), text.c_str() + text.size() + 1);
  PutBinary("NAME", bytes);
  PutBinary("PATH", bytes);
  easy::CEasyWizardContext context;
  easy::ReadWizardSettings(context);
  EXPECT_EQ("", std::string(context.m_saveBaseName.c_str()));
  EXPECT_EQ("", std::string(context.m_saveFolder.c_str()));
  // Replaces the binary value of the same name, so the text that now reads back is owed to the
  // type alone.
  ASSERT_TRUE(WriteProgramRegistryString(IDS_EASY_PREFERENCE_SECTION, "NAME", text.c_str()));
  easy::ReadWizardSettings(context);
  EXPECT_EQ(text, std::string(context.m_saveBaseName.c_str()));
}

TEST_F(WizardSettings, AStoredQualityOf0ReadsAs92) {
  ASSERT_TRUE(WriteProgramRegistryDword(IDS_EASY_PREFERENCE_SECTION, "QUALITY", 0));
  CEasyWizardContext context;
  // 50 is neither the stored 0 nor the expected 92, so the result must come from the read.
  context.m_jpegQuality = 50;
  easy::ReadWizardSettings(context);
  EXPECT_EQ(context.m_jpegQuality, 92);
}

// A value the wizard never stores (a damaged hive, fills of 0x7F or 0xFF,
// an output size past the table) reads as its default; what it does store
// reads as stored.
TEST_F(WizardSettings, ValuesTheWizardNeverStoresReadAsTheirDefaults) {
  struct Case {
    const char* name;
    DWORD stored;
    // Returns the field widened to 64 bits, so that one table serves fields of different types and
    // 0x80000000 stays positive.
    std::function<int64_t(const CEasyWizardContext&)> field;
    int64_t expected;
  };
  const auto format = [](const CEasyWizardContext& c) { return int64_t(c.m_filmFormat); };
  const auto type = [](const CEasyWizardContext& c) { return int64_t(c.m_filmType); };
  const auto size = [](const CEasyWizardContext& c) { return int64_t(c.m_outputSize); };
  const auto kap = [](const CEasyWizardContext& c) { return int64_t(c.m_kap); };
  const auto adjust = [](const CEasyWizardContext& c) { return int64_t(c.m_adjust); };
  const auto vex = [](const CEasyWizardContext& c) { return int64_t(c.m_vex); };
  const auto zel = [](const CEasyWizardContext& c) { return int64_t(c.m_zel); };
  const auto automatic = [](const CEasyWizardContext& c) { return int64_t(c.m_autoCorrection); };
  const auto quality = [](const CEasyWizardContext& c) { return int64_t(c.m_jpegQuality); };
  // Job shows the edge of the table: 19 is the last of the 20 sizes and is kept, 20 is the first
  // past it and reads as 0. Auto is refused although it is a film type elsewhere in the program,
  // and reads as colour negative.
  const Case cases[] = {
      {"AEColorPosi", 0x7F7F7F7Fu, format, kFormat35mm},
      {"AEColorPosi", kFormatAps, format, kFormatAps},
      {"FilmColor", 0xFFFFFFFFu, type, kFilmColourNegative},
      {"FilmColor", kFilmAuto, type, kFilmColourNegative},
      {"FilmColor", kFilmMonoPositive, type, kFilmMonoPositive},
      {"Job", 20, size, 0},
      {"Job", 0x7F7F7F7Fu, size, 0},
      {"Job", 19, size, 19},
      {"KAP", 0x7F7F7F7Fu, kap, 0},
      {"KAP", 1, kap, 1},
      {"Enhance", 0xFFFFFFFFu, adjust, 0},
      {"VEX", 2, vex, 0},
      {"ZEL", 0x7F7F7F7Fu, zel, 0},
      {"Brelnik", 0x7F7F7F7Fu, automatic, 0},
      {"Brelnik", 0x80000000u, automatic, 0x80000000u},
      {"QUALITY", 0xFFFFFFFFu, quality, 92},
      {"QUALITY", 1884547114u, quality, 92},
      {"QUALITY", 88, quality, 88},
  };
  for (const Case& c : cases) {
    // Leaves the case's own value as the only one stored, so no earlier case can affect the read.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    ASSERT_TRUE(WriteProgramRegistryDword(IDS_EASY_PREFERENCE_SECTION, c.name, c.stored));
    CEasyWizardContext context;
    easy::ReadWizardSettings(context);
    EXPECT_EQ(c.field(context), c.expected) << c.name << " stored as " << c.stored;
  }
}

// An entry takes 4 bytes, so 160 bytes cover all 40 frames. A bad name or folder is dropped whole,
// not cut at the first bad character: nothing of "C:\Pictures" survives.
TEST_F(WizardSettings, ADamagedSelectionOrSaveNameReadsAsTheDefault) {
  // Every entry at 0x7F7F7F7F: frame 0 alone, as on a first run.
  PutBinary("Selection", std::vector<uint8_t>(160, 0x7F));
  // Characters no file name holds, and a control character in the folder.
  ASSERT_TRUE(WriteProgramRegistryString(IDS_EASY_PREFERENCE_SECTION, "NAME", "Scan*\x01?"));
  ASSERT_TRUE(WriteProgramRegistryString(IDS_EASY_PREFERENCE_SECTION, "PATH", "C:\\Pictures\x7F\x1b"));
  CEasyWizardContext context;
  easy::ReadWizardSettings(context);
  EXPECT_TRUE(context.IsFrameSelected(0));
  for (int i = 1; i < 40; ++i) EXPECT_FALSE(context.IsFrameSelected(i)) << i;
  EXPECT_STREQ(context.m_saveBaseName, "");
  EXPECT_STREQ(context.m_saveFolder, "");

  // What the pages store reads back: frames 0 and 1, a folder with spaces.
  PutBinary("Selection", {1, 0, 0, 0, 1, 0, 0, 0});
  ASSERT_TRUE(WriteProgramRegistryString(IDS_EASY_PREFERENCE_SECTION, "PATH", "C:\\My Pictures"));
  // Reads into the same context again, so the good values must replace the defaults that the
  // damaged ones left.
  easy::ReadWizardSettings(context);
  EXPECT_TRUE(context.IsFrameSelected(1));
  EXPECT_STREQ(context.m_saveFolder, "C:\\My Pictures");
}

TEST_F(WizardSettings, TheSelectionTakesAtMost40Entries) {
  // A shorter value replaces the first entries only.
  PutBinary("Selection", {0, 0, 0, 0, 1, 0, 0, 0});
  CEasyWizardContext context;
  // The 8 bytes stored hold entries 0 and 1 only. Frame 5 is chosen beforehand to show that
  // entries past the stored ones keep their state.
  context.SelectFrame(5, TRUE);
  easy::ReadWizardSettings(context);
  EXPECT_FALSE(context.IsFrameSelected(0));
  EXPECT_TRUE(context.IsFrameSelected(1));
  EXPECT_TRUE(context.IsFrameSelected(5));

  // A longer one is ignored and cannot reach past the 40 entries.
  PutBinary("Selection", std::vector<uint8_t>(164, 1));
  // 164 bytes would be 41 entries. The value is dropped as a whole, not cut to 40, so a fresh
  // context keeps its initial choice of frame 0.
  CEasyWizardContext longer;
  easy::ReadWizardSettings(longer);
  EXPECT_TRUE(longer.IsFrameSelected(0));
  EXPECT_FALSE(longer.IsFrameSelected(1));

  // Valid frames run from 0 to 39; outside them SelectFrame reports failure and IsFrameSelected
  // answers no.
  EXPECT_FALSE(longer.SelectFrame(40, TRUE));
  EXPECT_FALSE(longer.SelectFrame(-1, TRUE));
  EXPECT_FALSE(longer.IsFrameSelected(40));
}

}  // namespace
