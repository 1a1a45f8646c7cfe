// The export host against the fixture plug-ins (which record their
// arguments) and copies of the real ones in scratch folders.
#include "ExporterHost.h"

#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "ExportTestFiles.h"
#include "FixtureRecord.h"
#include "PathUtilities.h"

using tvx::exporters::ExportProgressProc;
using tvx::exporters::FixtureCall;
using tvx::exporters::FixtureGetLastCallFn;
using tvx::exporters::FixtureResetFn;
using tvx::exporters::FixtureSetResultFn;
using tvx::exporters::kFixtureGetLastCallName;
using tvx::exporters::kFixtureResetName;
using tvx::exporters::kFixtureSetResultName;

namespace {

// The program folder comes with its closing backslash, so the rest of the path is simply appended.
std::string FixturePath(const char* name) {
  return std::string(GetProgramFolder()) + "ExporterFixtures\\" + name;
}
std::string PluginPath(const char* name) { return std::string(GetProgramFolder()) + "Exporter\\" + name; }

// A fixture loaded by the test, so that the host's load shares its record.
class Fixture {
public:
  explicit Fixture(const std::string& path) {
    m_module.Load(path.c_str());
    EXPECT_TRUE(m_module.get()) << path;
    // The record belongs to the loaded module, so calls or a result set earlier could still be in
    // it; each Fixture starts from a cleared one.
    Reset();
  }
  void Reset() { tvx::ProcAddress<FixtureResetFn>(m_module.get(), kFixtureResetName)(); }
  void SetResult(uint32_t result) {
    tvx::ProcAddress<FixtureSetResultFn>(m_module.get(), kFixtureSetResultName)(result);
  }
  // The last call; *calls gets how many were made.
  FixtureCall Last(int32_t* calls = nullptr) {
    // Zeroed first, so that fields the plug-in leaves alone read as null or 0.
    FixtureCall call{};
    const int32_t n = tvx::ProcAddress<FixtureGetLastCallFn>(m_module.get(), kFixtureGetLastCallName)(&call);
    if (calls) *calls = n;
    return call;
  }
  int32_t Calls() {
    int32_t n = 0;
    Last(&n);
    return n;
  }

private:
  // Holds the plug-in loaded for as long as the test looks at its record, whatever the host does
  // with its own load.
  tvx::Module m_module;
};

// A record of the store with a recognisable first row.
void MakeRecord(CImageData& record, int32_t mode, int32_t type = kImageRgb8, float xDpi = 300, float yDpi = 150) {
  // The two default resolutions differ, and so do width and height, so that swapped arguments show
  // up in the checks.
  ASSERT_TRUE(record.Create(mode, {40, 30}, type, TRUE, nullptr, nullptr, xDpi, yDpi, 85, FALSE));
  std::vector<uint8_t> row(record.GetRowLength());
  // Bytes 1, 8, 15 and so on. The tests look for the 8 in the second byte to see that a plug-in
  // reached the first stored row.
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + 1);
  // Stored first: the bottom row of a bottom-up record.
  ASSERT_TRUE(record.WritePixels(0, 29, row.data(), row.size()));
}

// Turns the outcome of an export into a number: the thrown code, or 0 when nothing was thrown. The
// host's codes are negative, so 0 stays free for success. An exception of another type is not
// caught here and fails the test.
int ThrownCode(CExporterHost& host, const std::string& path, CImageData& image, const void* icc = nullptr,
               uint32_t iccSize = 0) {
  try {
    host.Export(path.c_str(), image, 0, 0, icc, iccSize, 0, 0, 1);
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

// Copies plug-ins into a scratch folder the host searches.
class PluginFolder {
public:
  void Copy(const std::string& from, const char* name) {
    ASSERT_TRUE(CopyFileA(from.c_str(), folder.File(name).c_str(), FALSE)) << from;
  }
  // The bytes start like a program file but are far too short to be one, so the system refuses to
  // load them.
  void Junk(const char* name) { test::WriteWholeFile(folder.File(name), {'M', 'Z', 0, 1, 2, 3, 4, 5}); }
  CString Pattern() const { return CString((folder.Path() + "*.gex").c_str()); }
  test::ScratchFolder folder;
};

class ExporterHostTest : public testing::Test {
protected:
  void SetUp() override {
    // The tests search the fixture folder unless they set a pattern of their own, so the real
    // plug-ins take part only where a test copies them in.
    host.SetSearchPattern(CString((std::string(GetProgramFolder()) + "ExporterFixtures\\*.gex").c_str()));
    host.SetProgressCallback(nullptr, 0);
  }
  void TearDown() override { host.SetProgressCallback(nullptr, 0); }

  CExporterHost host;
  test::ScratchFolder output;
};

TEST_F(ExporterHostTest, ThePatternIsTheProgramsExporterFolderUntilTheOwnerSetsOne) {
  // A new host is needed, because SetUp has already changed the pattern of the shared one.
  CExporterHost fresh;
  EXPECT_EQ(std::string(fresh.GetSearchPattern()), std::string(GetProgramFolder()) + "Exporter\\*.gex");
  EXPECT_EQ(fresh.GetSelectedPlugin(), nullptr);
}

TEST_F(ExporterHostTest, ThePluginOfTheCurrentExtensionComesFirst) {
  PluginFolder plugins;
  plugins.Copy(PluginPath("TIFF.gex"), "TIFF.gex");
  plugins.Copy(PluginPath("JPEG.gex"), "JPEG.gex");
  host.SetSearchPattern(plugins.Pattern());
  const std::string tiff = "TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|";
  const std::string jpeg = "JPEG (*.JPG;*.JPEG;*.JPE)|*.JPG;*.JPEG;*.JPE|";
  struct Case {
    const char* current;
    std::string first, second;
  };
  // "jpe" is in lower case and the last of JPEG's three extensions, so the match has to ignore
  // case and look past the first extension.
  for (const Case& c : {Case{"JPG", jpeg, tiff}, Case{"jpe", jpeg, tiff}, Case{"TIF", tiff, jpeg}}) {
    SCOPED_TRACE(c.current);
    CString filter;
    host.BuildFilter(filter, c.current, kImageRgb8);
    // Each plug-in adds a name and its patterns, each closed by a bar, and one more bar ends the
    // whole filter.
    EXPECT_EQ(std::string(filter), c.first + c.second + "|");
  }
  // Without a current extension the search's order stays, whichever it is.
  CString plain;
  host.BuildFilter(plain, nullptr, kImageRgb8);
  // The test does not fix which file the search finds first, so both orders are accepted; the
  // result then serves as the reference for the checks below.
  EXPECT_TRUE(std::string(plain) == tiff + jpeg + "|" || std::string(plain) == jpeg + tiff + "|") << plain.c_str();
  // A host kept in the search's order ignores the current extension.
  host.SetCurrentExtensionFirst(false);
  // Both extensions are tried, because one of them already names the plug-in that the search finds
  // first and would prove nothing alone.
  for (const char* current : {"JPG", "TIF"}) {
    CString filter;
    host.BuildFilter(filter, current, kImageRgb8);
    EXPECT_EQ(std::string(filter), std::string(plain)) << current;
  }
}

TEST_F(ExporterHostTest, APluginRefusingTheTypeIsMissingFromThatFilter) {
  CString sixteen, eight, any;
  host.BuildFilter(sixteen, nullptr, kImageRgb16);
  host.BuildFilter(eight, nullptr, kImageRgb8);
  host.BuildFilter(any, nullptr, kExportAnyType);
  // The same entry is looked for in three filters: it must be missing for 16-bit images, and
  // present for 8-bit ones and when no particular type is asked for.
  const std::string noName = "Fixture NoName (string 2000) (*.FXN)|*.FXN|";
  EXPECT_EQ(std::string(sixteen).find(noName), std::string::npos) << sixteen.c_str();
  EXPECT_NE(std::string(eight).find(noName), std::string::npos) << eight.c_str();
  EXPECT_NE(std::string(any).find(noName), std::string::npos);
  // Shows that the 16-bit filter does have entries, so the missing one was left out and not lost
  // with the rest.
  EXPECT_NE(std::string(sixteen).find("Fixture Plain (*.FXP)|*.FXP|"), std::string::npos);
  // The real 8-bit-only plug-ins are left out of a 16-bit filter too.
  PluginFolder plugins;
  plugins.Copy(PluginPath("TIFF.gex"), "TIFF.gex");
  plugins.Copy(PluginPath("JPEG.gex"), "JPEG.gex");
  plugins.Copy(PluginPath("BMP.gex"), "BMP.gex");
  host.SetSearchPattern(plugins.Pattern());
  CString real;
  host.BuildFilter(real, "TIF", kImageRgb16);
  // Of the three plug-ins only the TIFF one is left. The last two bars are the end of its entry
  // and the end of the filter.
  EXPECT_EQ(std::string(real), "TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF||");
}

TEST_F(ExporterHostTest, ResourceExtensionsLoseTheirDotAndMatchWithoutCase) {
  Fixture fixture(FixturePath("FixtureResourceOnly.gex"));
  CString filter;
  host.BuildFilter(filter, nullptr, kImageRgb8);
  EXPECT_NE(std::string(filter).find("Fixture ResourceOnly (string 2000) (*.FXR;*.FXR2)|*.FXR;*.FXR2|"),
            std::string::npos)
      << filter.c_str();
  for (const char* name : {"X.FXR", "x.fxr", "y.Fxr2"}) {
    SCOPED_TRACE(name);
    // No file of this name exists; the extension alone picks the plug-in. The check must stop the
    // test on failure, as the next line uses the selection.
    ASSERT_TRUE(host.SelectPluginForPath(output.File(name).c_str()));
    EXPECT_TRUE(CExporterHost::PluginHasExtension(name, host.GetSelectedPlugin()));
  }
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  EXPECT_EQ(ThrownCode(host, output.File("X.FXR"), image), 0);
  EXPECT_EQ(fixture.Last().form, 25);
  EXPECT_EQ(CExporterHost::GetPluginName(host.GetSelectedPlugin()), "Fixture ResourceOnly (string 2000)");
}

TEST_F(ExporterHostTest, EachFormIsCalledWithItsArgumentsInOrder) {
  struct Case {
    const char* fixture;
    const char* extension;
    int32_t form;
  };
  // Each fixture has an extension of its own, so the path alone decides which form gets called.
  const Case cases[] = {{"FixtureMap.gex", "fxm", 25},
                        {"FixtureWithData.gex", "fxd", 22},
                        {"FixtureEx.gex", "fxe", 15},
                        {"FixturePlain.gex", "fxp", 13}};
  // These bytes are no valid profile. The host passes them on without complaint, which lets the
  // test check the address and the size alone.
  const uint8_t icc[] = {9, 8, 7, 6, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Fixture fixture(FixturePath(c.fixture));
    CImageData image;
    MakeRecord(image, CImageData::kHeap);
    const std::string path = output.File((std::string("out.") + c.extension).c_str());
    // The options 11 to 15 are all different, so an argument in the wrong place would be noticed.
    // The profile and its size stand between 12 and 13.
    host.Export(path.c_str(), image, 11, 12, icc, sizeof icc, 13, 14, 15);
    const FixtureCall call = fixture.Last();
    EXPECT_EQ(call.form, c.form);
    EXPECT_EQ(std::string(call.path), path);
    EXPECT_EQ(call.imageType, kImageRgb8);  // last of the 13 in that form
    // The address is compared, not the content: a heap record's pixels go to the plug-in without a
    // copy.
    EXPECT_EQ(call.pixels, image.GetBits());
    EXPECT_EQ(call.width, 40);
    EXPECT_EQ(call.height, 30);
    // The resolutions as floats, each in its own place.
    EXPECT_EQ(call.xDpi, 300.0f);
    EXPECT_EQ(call.yDpi, 150.0f);
    EXPECT_EQ(call.rowBytes, int32_t(image.GetRowLength()));
    EXPECT_EQ(call.channels, 3);
    EXPECT_EQ(call.bitsPerSample, 8);
    EXPECT_EQ(call.quality, 85);
    EXPECT_EQ(call.palette, nullptr);
    // The shortest form ends with the image type and passes no row direction, so its record shows
    // 0.
    EXPECT_EQ(call.bottomUp, c.form == 13 ? 0 : 1);
    EXPECT_EQ(call.firstPixelBytes[1], 8);
    EXPECT_EQ(call.trailing, 0);
    // No callback is set here, yet the plug-in gets a procedure it can call, and its answer is 0,
    // meaning go on.
    EXPECT_EQ(call.progressCalled, 1);
    EXPECT_EQ(call.progressAnswer, 0u);
    // Only the forms numbered 22 and 25 take options and a profile. The other two are called
    // without them, although Export was given both.
    if (c.form >= 22) {
      EXPECT_EQ(call.options[0], 11);
      EXPECT_EQ(call.options[4], 15);
      EXPECT_EQ(call.icc, static_cast<const void*>(icc));
      EXPECT_EQ(call.iccSize, sizeof icc);
    } else {
      EXPECT_EQ(call.icc, nullptr);
    }
  }
}

TEST_F(ExporterHostTest, AHostSetSoHandsTheVerticalResolutionInBothPlaces) {
  Fixture fixture(FixturePath("FixturePlain.gex"));
  CImageData image;
  MakeRecord(image, CImageData::kHeap, kImageRgb8, 300, 150);
  host.SetVerticalResolutionInBoth(true);
  EXPECT_EQ(ThrownCode(host, output.File("v.fxp"), image), 0);
  EXPECT_EQ(fixture.Last().xDpi, 150.0f);
  EXPECT_EQ(fixture.Last().yDpi, 150.0f);
  // Switching the setting back before the next export shows that it can change between exports on
  // the same host and plug-in.
  host.SetVerticalResolutionInBoth(false);
  EXPECT_EQ(ThrownCode(host, output.File("v.fxp"), image), 0);
  EXPECT_EQ(fixture.Last().xDpi, 300.0f);
  EXPECT_EQ(fixture.Last().yDpi, 150.0f);
}

TEST_F(ExporterHostTest, PixelsGoFromEveryStoreAsItAllows) {
  Fixture fixture(FixturePath("FixtureMap.gex"));
  for (int32_t mode : {int32_t(CImageData::kHeap), int32_t(CImageData::kMapped), int32_t(CImageData::kTemporaryFile)}) {
    SCOPED_TRACE(mode);
    CImageData image;
    MakeRecord(image, mode);
    // A row written through the record's window must reach the file first.
    ASSERT_NE(image.GetRowAddress(29), nullptr);
    EXPECT_EQ(ThrownCode(host, output.File("a.fxm"), image), 0);
    const FixtureCall call = fixture.Last();
    // Each store has its own way in: the heap gives pixels only, the mapped section gives pixels
    // with the mapping and its size, and the temporary file gives only its handle.
    EXPECT_EQ(call.mapping != nullptr, mode == CImageData::kMapped);
    EXPECT_EQ(call.mappingSize, mode == CImageData::kMapped ? uint32_t(image.GetImageSize()) : 0u);
    EXPECT_EQ(call.tempFile != nullptr, mode == CImageData::kTemporaryFile);
    EXPECT_EQ(call.pixels != nullptr, mode != CImageData::kTemporaryFile);
    if (mode == CImageData::kTemporaryFile) {
      // The plug-in reads the flushed file through the handle.
      uint8_t first[4] = {};
      DWORD got = 0;
      // A zeroed OVERLAPPED makes the read start at offset 0, wherever the file pointer stands.
      // The record is bottom-up, so row 29 lies there and its second byte is 8.
      OVERLAPPED at{};
      ASSERT_TRUE(ReadFile(call.tempFile, first, sizeof first, &got, &at));
      EXPECT_EQ(first[1], 8);
    }
  }
  // A palette record hands its colour table.
  CImageData palette;
  // The record is made with a type that has a colour table; the RGB records above are expected to
  // pass none.
  ASSERT_TRUE(palette.Create(CImageData::kHeap, {8, 8}, kImagePalette8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_EQ(ThrownCode(host, output.File("p.fxm"), palette), 0);
  EXPECT_NE(fixture.Last().palette, nullptr);
}

TEST_F(ExporterHostTest, FailuresAreThrownAsTheHostsCodes) {
  Fixture fixture(FixturePath("FixturePlain.gex"));
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  // Any plug-in failure is -10004; a low word of 0 is success whatever
  // lies above it.
  struct Case {
    uint32_t result;
    int expected;
  };
  // Only the low word counts: 0x00010004 has 4 there and fails, while 0x00050000 has 0 there and
  // succeeds.
  for (const Case c : {Case{4, kExportErrorFailed}, Case{0x00010004u, kExportErrorFailed}, Case{0x00050000u, 0},
                       Case{0, 0}}) {
    SCOPED_TRACE(c.result);
    fixture.SetResult(c.result);
    EXPECT_EQ(ThrownCode(host, output.File("f.fxp"), image), c.expected);
  }
  // With the plug-in set to succeed again, the errors below cannot come from its result.
  fixture.SetResult(0);
  // An extension no plug-in owns, or none: -10001 without a plug-in call.
  const int32_t calls = fixture.Calls();
  EXPECT_EQ(ThrownCode(host, output.File("f.xyz"), image), kExportErrorFile);
  EXPECT_EQ(ThrownCode(host, output.File("noextension"), image), kExportErrorFile);
  EXPECT_EQ(fixture.Calls(), calls);
}

TEST_F(ExporterHostTest, AFailureWhereNoFileCanBeWrittenIsAFileErrorNotAFullDisk) {
  Fixture fixture(FixturePath("FixturePlain.gex"));
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  // The plug-in reports the same failure in each case, so the different codes can only come from
  // the path.
  fixture.SetResult(4);
  // A file of the name the folder should have, and an earlier image.
  const std::string notAFolder = output.File("notafolder");
  const std::string earlier = output.File("earlier.fxp");
  // A plain file under the name that a path below uses as a folder: nothing can be created beneath
  // it.
  test::WriteWholeFile(notAFolder, {'x'});
  // An image from an earlier save is already there, and the path still counts as writable.
  test::WriteWholeFile(earlier, {'a', 'b', 'c'});
  struct Case {
    std::string path;
    int expected;
  } const cases[] = {
      {output.File("missing\\f.fxp"), kExportErrorFile},  // "File could not be created."
      {notAFolder + "\\f.fxp", kExportErrorFile},
      {output.File("new.fxp"), kExportErrorFailed},        // writable: the write ran out of room
      {earlier, kExportErrorFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThrownCode(host, c.path, image), c.expected) << c.path;
    // Ties the two codes to the message shown for them: 9096 when the file could not be created,
    // 9030 for a failed export.
    EXPECT_EQ(ExportErrorMessageId(c.expected), c.expected == kExportErrorFile ? 9096u : 9030u);
  }
}

uint32_t __cdecl StopAtOnce(int32_t, int32_t) { return 1; }
// The MFC throw functions do not come back, so these two callbacks need no return value.
uint32_t __cdecl RunOutOfMemory(int32_t, int32_t) { AfxThrowMemoryException(); }
uint32_t __cdecl FailAFile(int32_t, int32_t) { AfxThrowFileException(ERROR_DISK_FULL, "x"); }

TEST_F(ExporterHostTest, TheProgressCallbackStopsAnExportAndItsExceptionsStayOnOurSide) {
  Fixture fixture(FixturePath("FixtureMap.gex"));
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  struct Case {
    ExportProgressProc callback;
    int expected;
  };
  // A callback that throws must not unwind through the plug-in's own frames. The host answers 1,
  // as for a stop, lets the plug-in return, and then throws the code that fits the exception:
  // memory or file. A plain stop ends as an ordinary failure.
  for (const Case c : {Case{StopAtOnce, kExportErrorFailed}, Case{RunOutOfMemory, kExportErrorMemory},
                       Case{FailAFile, kExportErrorFile}, Case{nullptr, 0}}) {
    host.SetProgressCallback(c.callback, 77);
    EXPECT_EQ(ThrownCode(host, output.File("g.fxm"), image), c.expected);
    const FixtureCall call = fixture.Last();
    EXPECT_EQ(call.progressCalled, 1);
    EXPECT_EQ(call.progressAnswer, c.callback ? 1u : 0u);  // the plug-in got an answer, not an exception
  }
  // The value was handed over with each callback, including the null one, and is still there after
  // the exports.
  EXPECT_EQ(host.GetProgressValue(), 77);
}

TEST_F(ExporterHostTest, WithoutPluginsTheFilterIsABarAndAnExportFails) {
  // A fresh scratch folder, so the search finds nothing.
  PluginFolder empty;
  host.SetSearchPattern(empty.Pattern());
  CString filter;
  host.BuildFilter(filter, "JPG", kImageRgb8);
  // Only the bar that ends the filter is left.
  EXPECT_EQ(std::string(filter), "|");
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  EXPECT_EQ(ThrownCode(host, output.File("x.jpg"), image), kExportErrorFile);
}

TEST_F(ExporterHostTest, APluginThatDoesNotLoadIsSkipped) {
  PluginFolder plugins;
  // By name, the broken files stand before and after the good one, so a search in that order has
  // to go on after a failed load at either end.
  plugins.Junk("ABroken.gex");
  plugins.Copy(FixturePath("FixturePlain.gex"), "FixturePlain.gex");
  plugins.Junk("ZBroken.gex");
  host.SetSearchPattern(plugins.Pattern());
  CString filter;
  host.BuildFilter(filter, nullptr, kExportAnyType);
  EXPECT_EQ(std::string(filter), "Fixture Plain (*.FXP)|*.FXP||");
  // Loaded from the scratch copy, not from the fixture folder: a module at another path has a
  // record of its own, and the host's call would not show there.
  Fixture fixture(plugins.folder.File("FixturePlain.gex"));
  CImageData image;
  MakeRecord(image, CImageData::kHeap);
  EXPECT_EQ(ThrownCode(host, output.File("k.fxp"), image), 0);
  // Exactly one call: the plug-in was loaded to build the filter as well, but that does not count
  // as an export.
  EXPECT_EQ(fixture.Calls(), 1);
}

TEST_F(ExporterHostTest, TheSelectionStaysUntilAnotherPluginIsChosen) {
  // A bare file name without a folder is enough to choose a plug-in.
  ASSERT_TRUE(host.SelectPluginForPath("a.fxe"));
  HMODULE ex = host.GetSelectedPlugin();
  EXPECT_EQ(CExporterHost::GetPluginName(ex), "Fixture Ex");
  // An unknown extension returns false and leaves the earlier choice alone, so a caller has to
  // look at the result and not just at the selected plug-in.
  EXPECT_FALSE(host.SelectPluginForPath("a.unknown"));
  EXPECT_EQ(host.GetSelectedPlugin(), ex);
  ASSERT_TRUE(host.SelectPluginForPath("a.fxd"));
  EXPECT_EQ(CExporterHost::GetPluginName(host.GetSelectedPlugin()), "Fixture WithData");
  // 1 means that the plug-in takes the image type, here 16-bit RGB.
  EXPECT_EQ(CExporterHost::GetPluginInfo(host.GetSelectedPlugin(), kImageRgb16), 1);
}

}  // namespace
