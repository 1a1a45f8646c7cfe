// The launcher's resources read from the built program: its own texts,
// the size and caption of its templates, the sizes of its pictures and its
// version.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LauncherAppTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"

namespace {

// Fixture that shares one handle to the launcher's executable between its tests: it is mapped once
// for the suite, the static helpers read strings, dialog templates and bitmaps from it, and the
// tests compare the results with tables of expected values. The helpers report a missing resource
// as an empty string, false or a zero size, so it shows up as a failed comparison.
class LauncherResources : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Mapped as data only: none of the launcher's code runs and its imports are not resolved,
    // which is enough for the resource functions.
    s_module = ::LoadLibraryExA((ProgramFolder() + "QS_Varo88_2Launcher.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
  }
  static void TearDownTestSuite() {
    if (s_module) ::FreeLibrary(s_module);
    s_module = nullptr;
  }
  // A fatal failure here skips the test body, so no helper runs on a null module.
  void SetUp() override { ASSERT_NE(s_module, nullptr); }

  static std::string String(UINT id) {
    // LoadStringA leaves the buffer empty when the id has no string, and cuts a text longer than
    // 511 characters.
    char text[512] = {};
    ::LoadStringA(s_module, id, text, sizeof text);
    return text;
  }
  // A template's size in dialog units and its caption.
  static bool Template(UINT id, int* width, int* height, std::string* caption) {
    // Type 5 is RT_DIALOG. When the template is missing, the outputs stay untouched.
    HRSRC found = ::FindResourceA(s_module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!found) return false;
    // The pointer leads into the mapped module: it needs no release and is valid until
    // FreeLibrary.
    const auto* data = static_cast<const uint8_t*>(::LockResource(::LoadResource(s_module, found)));
    const auto* head = reinterpret_cast<const DLGTEMPLATE*>(data);
    *width = head->cx;
    *height = head->cy;
    // Menu, class (both none here), then the caption in UTF-16.
    const auto* words = reinterpret_cast<const WORD*>(data + sizeof(DLGTEMPLATE));
    // Each of the two fields is either 0xFFFF followed by an ordinal, two words in all, or a
    // zero-terminated string. A field that is absent is a lone zero word, which the loop steps
    // over, so the pointer lands on the next field.
    if (*words == 0xFFFF) words += 2; else while (*words++) {}
    if (*words == 0xFFFF) words += 2; else while (*words++) {}
    caption->clear();
    while (*words) caption->push_back(char(*words++));
    return true;
  }
  static SIZE BitmapSize(UINT id) {
    // Zero width and height without LR_DEFAULTSIZE load the picture at its stored size.
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageA(s_module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
    BITMAP info = {};
    if (bitmap) {
      ::GetObjectA(bitmap, sizeof info, &info);
      ::DeleteObject(bitmap);
    }
    return SIZE{info.bmWidth, info.bmHeight};
  }

  static HMODULE s_module;
};
HMODULE LauncherResources::s_module = nullptr;

TEST_F(LauncherResources, TheQuotedTextsAreExact) {
  struct Case {
    UINT id;
    const char* text;
  } const cases[] = {
      {9069, "Please set holder properly."},
      {9075, "Insufficient memory."},
      {9086, "Setting up"},
      {9091, "Unknown error. "},
      // The progress windows' texts, among the main program's grouped lines.
      {9104, "Processing data..."},
      {9121, "Operation has been canceled as requested."},
      {9160, "Time remaining : About %d seconds."},
      {10099, "QS_Varo88_2 Launcher"},
      {10100, "QS_Varo88_2 Scan Utility"},
      {10101, "Easy Scan Utility"},
      {10102, "Batch Scan Utility"},
      {10103, "Other application"},
      {10104, "exe (*.EXE)|*.EXE||"},
      {10202, "The %s was not found."},
      {10204, "QS_Varo88_2 Scan Utility"},
      {10205, "Easy Scan Utility"},
      {10209, "Selected folder does not exist."},
      {10, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2"},
  };
  // The comparison is exact, down to the trailing space of 9091.
  for (const Case& c : cases) EXPECT_EQ(String(c.id), c.text) << c.id;
  // Message boxes never carry the window's caption, which the suite's
  // programs look for.
  EXPECT_NE(String(57344), "QS_Varo88_2_Launcher");
  // A missing string would also differ from the caption above, so the text must be shown to exist
  // as well.
  EXPECT_FALSE(String(57344).empty());
}

TEST_F(LauncherResources, TemplatesHaveTheirSizesAndCaptions) {
  struct Case {
    UINT id;
    int width, height;
    const char* caption;
  } const cases[] = {
      {IDD_LAUNCHER, 427, 276, "QS_Varo88_2_Launcher"},
      {IDD_LAUNCHER_SETUP, 406, 209, ""},
      {IDD_BATCH_HOLDER_PROMPT, 195, 57, "QS_Varo88_2_Launcher"},
      {IDD_LAUNCHER_PRESCAN_PROGRESS, 195, 61, "QS_Varo88_2_Launcher"},
      {IDD_LAUNCHER_FINAL_SCAN_PROGRESS, 195, 65, "QS_Varo88_2_Launcher"},
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    std::string caption;
    ASSERT_TRUE(Template(c.id, &width, &height, &caption)) << c.id;
    EXPECT_EQ(width, c.width) << c.id;
    EXPECT_EQ(height, c.height) << c.id;
    EXPECT_EQ(caption, c.caption) << c.id;
  }
  // The three palettes come from the main program.
  for (UINT id : {3012u, 3015u, 3029u}) EXPECT_NE(::FindResourceA(s_module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5)), nullptr) << id;
}

TEST_F(LauncherResources, ButtonPicturesHaveTheirSizes) {
  struct Case {
    UINT first, last;
    int width, height;
  } const cases[] = {
      {IDB_MAIN_DOWN, IDB_OTHER_UP, 289, 67},
      {IDB_OTHER_DISABLED, IDB_OTHER_DISABLED, 289, 67},
      {IDB_SETTINGS_UP, IDB_SETTINGS_FOCUS, 287, 31},
      {IDB_BROWSE_UP, IDB_BROWSE_FOCUS, 68, 29},
      {IDB_CLOSE_UP, IDB_CLOSE_FOCUS, 142, 28},
      {IDB_SPARE_UP, IDB_SPARE_DOWN, 142, 28},
      {IDB_LAUNCHER_SETUP, IDB_LAUNCHER_SETUP, 609, 340},
      {IDB_LAUNCHER_PANEL, IDB_LAUNCHER_PANEL, 640, 448},
  };
  for (const Case& c : cases) {
    // Every id from first to last is loaded, so a gap in a range fails as a 0 by 0 picture.
    for (UINT id = c.first; id <= c.last; ++id) {
      const SIZE size = BitmapSize(id);
      EXPECT_EQ(size.cx, c.width) << id;
      EXPECT_EQ(size.cy, c.height) << id;
    }
  }
  // Type 14 is RT_GROUP_ICON, the directory entry that carries the icon's id.
  EXPECT_NE(::FindResourceA(s_module, MAKEINTRESOURCEA(IDI_LAUNCHER), MAKEINTRESOURCEA(14)), nullptr);
}

TEST_F(LauncherResources, TheVersionIsOneZeroZeroZero) {
  const std::string path = ProgramFolder() + "QS_Varo88_2Launcher.exe";
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, &block[0]));
  // Will point into block, so block must outlive its use.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&info), &length));
  // The high word is the major and the low word the minor number: 0x00010000 is 1.0, and the zero
  // below adds .0.0.
  EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(info->dwFileVersionLS, 0u);
}

}  // namespace
