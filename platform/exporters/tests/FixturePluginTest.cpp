// The fixture plug-ins offer exactly the entry points their documentation
// promises and record every argument of each export form unchanged.
#include <gtest/gtest.h>

#include <cstring>

#include "ExportTestSupport.h"
#include "FixtureRecord.h"

namespace tvx::exporters::test {
namespace {

// The flags say which entry points GetProcAddress must find in the module. The ext flag also
// decides the resource check, since the export information resource is expected exactly where ext
// is false.
struct FixtureCase {
  const char* file;
  bool name, ext, map, withData, ex, plain;
  const char* extension;  // from the entry, or "" when it has none
  int expectedForm;       // the form a host picks: the first present of 25, 22, 15, 13
};

const FixtureCase kFixtures[] = {
    {"FixtureMap.gex", true, true, true, true, true, true, "FXM", 25},
    {"FixtureWithData.gex", true, true, false, true, true, true, "FXD", 22},
    {"FixtureEx.gex", true, true, false, false, true, true, "FXE", 15},
    {"FixturePlain.gex", true, true, false, false, false, true, "FXP", 13},
    {"FixtureResourceOnly.gex", false, false, true, false, false, false, "", 25},
    {"FixtureNoName.gex", false, true, false, false, true, false, "FXN", 15},
};

// A progress callback that answers 0 lets the export go on, and one that answers anything else
// stops it. AnswerStop stands for the user pressing cancel.
uint32_t __cdecl AnswerZero(int32_t, int32_t) { return 0; }
uint32_t __cdecl AnswerStop(int32_t, int32_t) { return 1; }

// Calls the form a host would pick with distinct values in every argument.
uint32_t CallPreferred(const PluginModule& m, const std::string& path, const void* pixels,
                       const RGBQUAD* palette, const void* icc, ExportProgressProc progress) {
  // Both handles are made-up numbers that belong to no object. They serve only to be compared with
  // the recorded values, so a fixture that tried to read through them would fail here.
  HANDLE mapping = reinterpret_cast<HANDLE>(uintptr_t(0x1234));
  HANDLE file = reinterpret_cast<HANDLE>(uintptr_t(0x5678));
  // The order of these tests is the order behind expectedForm, so both must change together. Each
  // form passes fewer arguments than the one before: 25 less mapping, file and mapping size gives
  // 22, and 22 less the profile, its size and the five options gives 15.
  if (auto f = m.Get<ImageExportMapProcFn>(kImageExportMapProcName))
    return f(path.c_str(), 16, pixels, mapping, file, 4096, 1, palette, 7, 5, 300.5f, 150.25f, 24,
             3, 8, 92, 11, 12, icc, 40, 13, 14, 15, progress, 0);
  if (auto f = m.Get<ImageExportWithDataProcFn>(kImageExportWithDataProcName))
    return f(path.c_str(), 16, pixels, 1, palette, 7, 5, 300.5f, 150.25f, 24, 3, 8, 92, 11, 12,
             icc, 40, 13, 14, 15, progress, 0);
  if (auto f = m.Get<ImageExportExProcFn>(kImageExportExProcName))
    return f(path.c_str(), 16, pixels, 1, palette, 7, 5, 300.5f, 150.25f, 24, 3, 8, 92, progress, 0);
  // This last form is called without a null check, so every row in kFixtures needs at least one of
  // the four forms. It has no row order argument, and the image type moves from second place to
  // the end.
  auto f = m.Get<ImageExportProcFn>(kImageExportProcName);
  return f(path.c_str(), pixels, palette, 7, 5, 300.5f, 150.25f, 24, 3, 8, 92, progress, 16);
}

TEST(FixturePlugins, OfferExactlyTheirEntryPointsAndNames) {
  for (const FixtureCase& c : kFixtures) {
    PluginModule m("ExporterFixtures", c.file);
    ASSERT_NE(m.get(), nullptr) << c.file;
    auto has = [&](const char* name) { return GetProcAddress(m.get(), name) != nullptr; };
    EXPECT_TRUE(has(kExportInfoProcName)) << c.file;
    EXPECT_EQ(has(kExportNameProcName), c.name) << c.file;
    EXPECT_EQ(has(kExportExtProcName), c.ext) << c.file;
    EXPECT_EQ(has(kImageExportMapProcName), c.map) << c.file;
    EXPECT_EQ(has(kImageExportWithDataProcName), c.withData) << c.file;
    EXPECT_EQ(has(kImageExportExProcName), c.ex) << c.file;
    EXPECT_EQ(has(kImageExportProcName), c.plain) << c.file;

    // Cuts the 7 letters of "Fixture" and the 4 of ".gex": "FixtureMap.gex" has 14 characters, so
    // 14 - 11 = 3 remain and the stem is "Map". A fixture file named in another pattern would
    // break the two name checks.
    std::string stem = std::string(c.file).substr(7, std::strlen(c.file) - 11);  // "Fixture...gex"
    char text[256] = {};
    ASSERT_GT(LoadStringA(m.get(), kExportNameStringId, text, sizeof(text)), 0) << c.file;
    EXPECT_EQ(std::string(text), "Fixture " + stem + " (string 2000)");
    if (c.name) {
      char name[kExportNameBufferSize] = {};
      ASSERT_NE(m.Get<ExportNameProcFn>(kExportNameProcName)(name), 0);
      EXPECT_EQ(std::string(name), "Fixture " + stem);
    }
    if (c.ext) {
      char ext[kExportExtBufferSize];
      // The answer is the number of extensions written to the buffer, and every fixture with this
      // entry has one.
      EXPECT_EQ(m.Get<ExportExtProcFn>(kExportExtProcName)(ext), 1) << c.file;
      EXPECT_STREQ(ext, c.extension);
    }
    // The resource stands in for a missing extension entry. In the table only FixtureResourceOnly
    // lacks that entry, so a resource in another fixture fails as well.
    bool resource = FindResourceA(m.get(), MAKEINTRESOURCEA(kExportInfoResourceId),
                                  kExportInfoResourceType) != nullptr;
    EXPECT_EQ(resource, !c.ext) << c.file;
  }
}

TEST(FixturePlugins, ResourceOnlyFixtureListsItsExtensionsInTheResource) {
  PluginModule m("ExporterFixtures", "FixtureResourceOnly.gex");
  HRSRC info = FindResourceA(m.get(), MAKEINTRESOURCEA(kExportInfoResourceId),
                             kExportInfoResourceType);
  ASSERT_NE(info, nullptr);
  // The resource holds two fixed-size records back to back with nothing after them, so the second
  // string starts exactly one record size in.
  ASSERT_EQ(SizeofResource(m.get(), info), DWORD(2 * kExportInfoRecordSize));
  const char* records = static_cast<const char*>(LockResource(LoadResource(m.get(), info)));
  // One record has a leading dot and small letters, the other neither. The test pins both
  // spellings as stored, so a reader of the resource can be tried on each.
  EXPECT_STREQ(records, ".fxr");
  EXPECT_STREQ(records + kExportInfoRecordSize, "FXR2");
}

TEST(FixturePlugins, NoNameFixtureRefusesSixteenBitTypes) {
  PluginModule noName("ExporterFixtures", "FixtureNoName.gex");
  PluginModule map("ExporterFixtures", "FixtureMap.gex");
  auto info = noName.Get<ExportInfoProcFn>(kExportInfoProcName);
  EXPECT_NE(info(16), 0);
  EXPECT_EQ(info(18), 0);
  // The same question to another fixture shows that refusing type 18 belongs to FixtureNoName and
  // is not common to all fixtures.
  EXPECT_NE(map.Get<ExportInfoProcFn>(kExportInfoProcName)(18), 0);
}

TEST(FixturePlugins, RecordEveryArgumentOfThePreferredForm) {
  TempFolder folder;
  uint8_t pixels[16];
  // The bytes start at 100, so the first recorded pixel byte cannot be mistaken for one left at
  // zero.
  for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(i + 100);
  RGBQUAD palette[2] = {};
  // The array is 40 bytes long because CallPreferred passes 40 as the profile size. The text fills
  // the first 11 and the rest are zero.
  const char icc[40] = "ICC_PROFILE";
  for (const FixtureCase& c : kFixtures) {
    PluginModule m("ExporterFixtures", c.file);
    // Clears what earlier calls left in the module, so that the count of 1 below belongs to this
    // call alone.
    m.Get<FixtureResetFn>(kFixtureResetName)();
    std::string path = folder.File(std::string(c.file) + ".out");
    ASSERT_EQ(CallPreferred(m, path, pixels, palette, icc, AnswerZero), 0u) << c.file;
    FixtureCall call;
    // The return value is the number of calls since the reset: 1 here, 3 in the last test after
    // three exports.
    ASSERT_EQ(m.Get<FixtureGetLastCallFn>(kFixtureGetLastCallName)(&call), 1) << c.file;
    EXPECT_EQ(call.form, c.expectedForm) << c.file;
    EXPECT_EQ(std::string(call.path), path);
    EXPECT_EQ(call.imageType, 16) << c.file;
    EXPECT_EQ(call.pixels, pixels);
    EXPECT_EQ(call.palette, palette);
    EXPECT_EQ(call.width, 7);
    EXPECT_EQ(call.height, 5);
    EXPECT_FLOAT_EQ(call.xDpi, 300.5f) << c.file;
    EXPECT_FLOAT_EQ(call.yDpi, 150.25f) << c.file;
    EXPECT_EQ(call.rowBytes, 24);
    EXPECT_EQ(call.channels, 3);
    EXPECT_EQ(call.bitsPerSample, 8);
    EXPECT_EQ(call.quality, 92);
    EXPECT_EQ(call.firstPixelBytes[0], 100);
    EXPECT_EQ(call.progressCalled, 1);
    EXPECT_EQ(call.trailing, 0);
    // Form 13 cannot say how the rows are ordered, so its record shows 0, while the other forms
    // were given 1.
    EXPECT_EQ(call.bottomUp, c.expectedForm == 13 ? 0 : 1);
    // Only forms 25 and 22 carry a profile and options. In the call, 11 and 12 stand before the
    // profile and 13 to 15 after it, yet they are recorded as one run of five.
    if (c.expectedForm >= 22) {
      EXPECT_EQ(call.icc, static_cast<const void*>(icc));
      EXPECT_EQ(call.iccSize, 40u);
      EXPECT_EQ(std::memcmp(call.iccFirstBytes, "ICC_PROFILE", 11), 0);
      const int32_t options[5] = {11, 12, 13, 14, 15};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(call.options[i], options[i]) << c.file;
    }
    if (c.expectedForm == 25) {
      EXPECT_EQ(call.mapping, reinterpret_cast<HANDLE>(uintptr_t(0x1234)));
      EXPECT_EQ(call.tempFile, reinterpret_cast<HANDLE>(uintptr_t(0x5678)));
      EXPECT_EQ(call.mappingSize, 4096u);
    }
    std::vector<uint8_t> dump = ReadWholeFile(path);
    std::string text(dump.begin(), dump.end());
    // The line break is part of the search text, so that "type=16" does not also match a longer
    // number such as 160.
    EXPECT_NE(text.find("form=" + std::to_string(c.expectedForm) + "\n"), std::string::npos);
    EXPECT_NE(text.find("type=16\n"), std::string::npos);
  }
}

TEST(FixturePlugins, AnswerTheChosenResultAndHonourAStopFromTheCallback) {
  TempFolder folder;
  PluginModule m("ExporterFixtures", "FixturePlain.gex");
  m.Get<FixtureResetFn>(kFixtureResetName)();
  uint8_t pixels[64] = {};
  std::string path = folder.File("r.fxp");
  m.Get<FixtureSetResultFn>(kFixtureSetResultName)(0x10000);  // low 16 bits 0: success
  // The whole 32-bit value must come back, not just the low 16 bits that decide success.
  EXPECT_EQ(CallPreferred(m, path, pixels, nullptr, nullptr, nullptr), 0x10000u);
  m.Get<FixtureSetResultFn>(kFixtureSetResultName)(7);
  EXPECT_EQ(CallPreferred(m, path, pixels, nullptr, nullptr, AnswerZero), 7u);
  m.Get<FixtureSetResultFn>(kFixtureSetResultName)(0);
  // The chosen result is 0 at this point, so the cancel code can only come from the callback's
  // answer.
  EXPECT_EQ(CallPreferred(m, path, pixels, nullptr, nullptr, AnswerStop), uint32_t(kExportCancelled));
  FixtureCall call;
  EXPECT_EQ(m.Get<FixtureGetLastCallFn>(kFixtureGetLastCallName)(&call), 3);
  EXPECT_EQ(call.progressAnswer, 1u);
  EXPECT_EQ(call.imageType, 16);  // the 13-argument form's last argument
}

}  // namespace
}  // namespace tvx::exporters::test
