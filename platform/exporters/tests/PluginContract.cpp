/*
 * Runs one set of tests against the export plug-in that the linked kPluginContract describes by
 * file, name, extensions and accepted types. Each test gets its own loaded module and temporary
 * folder, makes an export or asks an entry point, then checks the answer and often what is left in
 * the folder. The test images are all of type 16, so a plug-in tested here has to accept that
 * type. ProgressProbe keeps its counters in static members, so Reset must come before each export
 * that uses it.
 */
#include "PluginContract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ExportTestSupport.h"

namespace tvx::exporters::test {
namespace {

class PluginContract : public ::testing::Test {
 protected:
  PluginModule plugin{"Exporter", kPluginContract.file};
  TempFolder folder;
  std::string Out(const std::string& stem) const {
    return folder.File(stem + "." + kPluginContract.extension);
  }
};

TEST_F(PluginContract, LoadsAndOffersEveryEntryPoint) {
  ASSERT_NE(plugin.get(), nullptr) << kPluginContract.file;
  for (const char* name : {kExportInfoProcName, kExportNameProcName, kExportExtProcName,
                           kImageExportMapProcName, kImageExportWithDataProcName,
                           kImageExportExProcName, kImageExportProcName})
    EXPECT_NE(GetProcAddress(plugin.get(), name), nullptr) << name;
}

TEST_F(PluginContract, NameEntryAndString2000Agree) {
  char name[kExportNameBufferSize];
  // Filling the buffer with letters shows whether the plug-in writes the closing zero itself;
  // without one the comparison would run on into the x's.
  std::memset(name, 'x', sizeof(name));
  ASSERT_NE(plugin.Get<ExportNameProcFn>(kExportNameProcName)(name), 0);
  EXPECT_STREQ(name, kPluginContract.name);
  char text[256] = {};
  ASSERT_GT(LoadStringA(plugin.get(), kExportNameStringId, text, sizeof(text)), 0);
  EXPECT_STREQ(text, kPluginContract.name);
}

TEST_F(PluginContract, ExtensionEntryAndResourceAgree) {
  char buffer[kExportExtBufferSize];
  std::memset(buffer, 'x', sizeof(buffer));
  // Only the low 16 bits of the answer are taken as the count. The names lie in fixed slots, so
  // the second starts at kExportExtSlotSize whatever the length of the first.
  int32_t count = int16_t(plugin.Get<ExportExtProcFn>(kExportExtProcName)(buffer));
  ASSERT_EQ(count, int32_t(kPluginContract.extensions.size()));
  for (int32_t i = 0; i < count; ++i)
    EXPECT_STREQ(buffer + i * kExportExtSlotSize, kPluginContract.extensions[size_t(i)].c_str());

  HRSRC info = FindResourceA(plugin.get(), MAKEINTRESOURCEA(kExportInfoResourceId),
                             kExportInfoResourceType);
  ASSERT_NE(info, nullptr);
  DWORD size = SizeofResource(plugin.get(), info);
  // One record for each extension and no closing record, in the same order as the entry gives
  // them.
  ASSERT_EQ(size, DWORD(count * kExportInfoRecordSize));
  const char* records = static_cast<const char*>(LockResource(LoadResource(plugin.get(), info)));
  for (int32_t i = 0; i < count; ++i) {
    const char* record = records + i * kExportInfoRecordSize;
    EXPECT_STREQ(record, kPluginContract.extensions[size_t(i)].c_str());
    // Starts at the string's own closing zero and runs to the end of the record: for "JPG", from
    // byte 3. Left-over bytes behind the name would fail.
    for (size_t b = std::strlen(record); b < size_t(kExportInfoRecordSize); ++b)
      EXPECT_EQ(record[b], 0) << "record " << i << " byte " << b;
  }
}

TEST_F(PluginContract, InformationAnswersTheTypesItWrites) {
  auto info = plugin.Get<ExportInfoProcFn>(kExportInfoProcName);
  const auto& accepted = kPluginContract.acceptedTypes;
  // The range goes past both ends of the type codes and includes gaps such as 12, so a plug-in
  // that answers yes too freely is caught.
  for (int32_t type = -1; type <= 20; ++type) {
    bool expected = std::find(accepted.begin(), accepted.end(), type) != accepted.end();
    EXPECT_EQ(info(type) != 0, expected) << "type " << type;
  }
}

TEST_F(PluginContract, ReportsProgressAboutEveryPercent) {
  // With 250 rows and exactly 100 calls expected, a plug-in that reports after each row fails. The
  // positions must be 1 to 100 with no gap or repeat.
  TestImage image(16, 7, 250, false);
  ExportCall call;
  call.progress = ProgressProbe::Callback;
  ProgressProbe::Reset(0);
  ASSERT_EQ(Export(plugin, Out("progress"), image, call), 0u);
  EXPECT_EQ(ProgressProbe::calls, 100);
  EXPECT_TRUE(ProgressProbe::rangeAlways100);
  for (size_t i = 0; i < ProgressProbe::positions.size(); ++i)
    EXPECT_EQ(ProgressProbe::positions[i], int32_t(i + 1));
}

TEST_F(PluginContract, CancelOnTheNthProgressCallLeavesNoFile) {
  // Small images report once per row; the last call comes after the last row.
  for (int cancelAt : {1, 2, 37, 99, 100}) {
    for (Handover handover : {Handover::kPointer, Handover::kTempFile}) {
      // Even numbers use a bottom-up image and odd ones a top-down image, so both row orders meet
      // a cancel without another loop.
      TestImage image(16, 3, 100, cancelAt % 2 == 0);
      ExportCall call;
      call.handover = handover;
      call.progress = ProgressProbe::Callback;
      ProgressProbe::Reset(cancelAt);
      std::string path = Out("cancel");
      // Success is judged by the low 16 bits, so a result such as 0x10000 would count as a
      // finished export here.
      EXPECT_NE(Export(plugin, path, image, call) & 0xFFFF, 0u) << cancelAt;
      EXPECT_EQ(ProgressProbe::calls, cancelAt);
      EXPECT_FALSE(FileExists(path)) << "cancelled at call " << cancelAt;
      // Looks at the whole folder, because a partial file under another name would escape the
      // check on the path.
      EXPECT_EQ(CountFiles(folder.path()), 0) << "a partial file was left behind";
    }
  }
}

TEST_F(PluginContract, CancelOrFailureLeavesAnExistingFileAsItWas) {
  std::string path = Out("kept");
  const std::vector<uint8_t> old(1000, 0xEE);
  ASSERT_TRUE(WriteWholeFile(path, old));
  TestImage image(16, 3, 100, false);
  ExportCall call;
  call.progress = ProgressProbe::Callback;
  // Cancels halfway through the 100 rows, when output has begun. The old bytes must survive, and
  // the count of 1 shows that nothing was left beside them.
  ProgressProbe::Reset(50);
  EXPECT_NE(Export(plugin, path, image, call), 0u);
  EXPECT_EQ(ReadWholeFile(path), old);
  EXPECT_EQ(CountFiles(folder.path()), 1);
}

TEST_F(PluginContract, RefusesBadRequestsAndLeavesNoFile) {
  struct Case {
    const char* what;
    int32_t type, width, height, rowBytes, channels, bits;
    bool noPixels;
    uint32_t mappingShortBy;
  };
  const Case cases[] = {
      {"type without meaning", 12, 4, 4, 0, 3, 8, false, 0},
      {"unknown type", 99, 4, 4, 0, 3, 8, false, 0},
      {"zero width", 16, 0, 4, 0, 3, 8, false, 0},
      {"negative height", 16, 4, -4, 0, 3, 8, false, 0},
      {"row length shorter than a row", 16, 4, 4, 11, 3, 8, false, 0},
      {"channels not those of the type", 16, 4, 4, 0, 1, 8, false, 0},
      {"bits not those of the type", 14, 4, 4, 0, 1, 16, false, 0},
      {"no pixels at all", 16, 4, 4, 0, 3, 8, true, 0},
      {"mapping shorter than the image", 16, 4, 4, 0, 3, 8, false, 1},
  };
  // Calls the entry directly because these arguments contradict each other, which a TestImage
  // would not allow to be set one by one. A row here is 4 x 3 = 12 bytes, so a row length of 11 is
  // one too short.
  auto map = plugin.Get<ImageExportMapProcFn>(kImageExportMapProcName);
  std::vector<uint8_t> pixels(4096, 0x55);
  for (const Case& c : cases) {
    std::string path = Out("bad");
    HANDLE mapping = nullptr;
    uint32_t mappingSize = 0;
    if (c.mappingShortBy) {
      mappingSize = 48 - c.mappingShortBy;  // 4 rows of 12 bytes are needed
      mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mappingSize,
                                   nullptr);
    }
    // When a mapping is given the pointer is null, so the plug-in cannot fall back on good pixels
    // and has to notice that 47 bytes are fewer than 48.
    const void* data = (c.noPixels || mapping) ? nullptr : pixels.data();
    uint32_t result = map(path.c_str(), c.type, data, mapping, nullptr, mappingSize, 0, nullptr,
                          c.width, c.height, 300, 300, c.rowBytes, c.channels, c.bits, 100, 0, 0,
                          nullptr, 0, 0, 0, 1, nullptr, 0);
    if (mapping) CloseHandle(mapping);
    EXPECT_NE(result & 0xFFFF, 0u) << c.what;
    EXPECT_EQ(CountFiles(folder.path()), 0) << c.what;
  }
}

TEST_F(PluginContract, FailsWhenTheFileCannotBeCreated) {
  TestImage image(16, 2, 2, false);
  // The subfolder does not exist in the new temporary folder. The exact code is compared, so the
  // plug-in may neither create the folder nor report some other failure.
  EXPECT_EQ(Export(plugin, folder.File("missing\\x.") + kPluginContract.extension, image, {}),
            uint32_t(kExportCannotCreate));
}

TEST_F(PluginContract, ReplacesAnExistingFile) {
  std::string path = Out("existing");
  // The old file is far larger than a 2 x 2 image needs. A smaller size afterwards shows that its
  // tail is gone, and a first byte other than 0xEE that its start was rewritten.
  ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>(300000, 0xEE)));
  TestImage image(16, 2, 2, false);
  ASSERT_EQ(Export(plugin, path, image, {}), 0u);
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_LT(bytes.size(), 300000u);
  EXPECT_NE(bytes[0], 0xEE);
}

}  // namespace
}  // namespace tvx::exporters::test
