// The resources of the built program QS_Varo88_2Easy.exe, read from the
// file as data: the texts the program shows, the ids it must not have, the
// window templates byte for byte as the windows expect them, the pictures'
// sizes and the version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "EasyScan_res.h"

namespace {

// The path runs up to and including the last backslash: for "C:\out\t.exe" rfind gives 6 and
// substr keeps 7 characters, "C:\out\". So the program under test must lie in the same folder as
// the running test program.
std::string ProgramFolder() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.rfind('\\') + 1);
}

// The program file loaded as data for the whole test program.
HMODULE Program() {
  // The static is set on the first call and the module is not freed, so pointers into its
  // resources stay good for the whole run. Loaded as a data file, the program runs none of its
  // code and needs none of its DLLs; the handle serves for resource calls only.
  static HMODULE module = ::LoadLibraryExA((ProgramFolder() + "QS_Varo88_2Easy.exe").c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE);
  return module;
}

// The string's text, or nothing when the table has no such entry.
bool LoadText(UINT id, std::string* text) {
  char buffer[1024];
  const int length = ::LoadStringA(Program(), id, buffer, sizeof buffer);
  // LoadString gives 0 both for an id the table lacks and for an empty entry, as a string table
  // stores the two alike. *text is then left as it was.
  if (length <= 0) return false;
  text->assign(buffer, size_t(length));
  return true;
}

class ProgramResources : public testing::Test {
protected:
  // A fatal failure here keeps the test's body from running. That matters because the resource
  // calls take a null module to mean the running test program, whose own resources would then be
  // searched.
  void SetUp() override { ASSERT_NE(nullptr, Program()) << "QS_Varo88_2Easy.exe is not built"; }
};

struct Text {
  UINT id;
  const char* text;
};

TEST_F(ProgramResources, TextsAreTheOnesTheProgramShows) {
  // The comparison is exact, so trailing spaces, doubled ampersands and unexpanded %d marks are
  // part of what is expected. Tidying a row here makes the test fail unless the program's string
  // table changes with it.
  const Text texts[] = {
      {9, "EasyScan\\Preference"},
      {10, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2"},
      {27, "US"},
      {35, "Set film in the holder. Load the holder into the scanner."},
      {2377, "To quit scanning."},
      {2356, "To return to the previous operation."},
      {2317, "To proceed to the next operation."},
      {2108, "To make a final scan."},
      {2070, "To scan color negative film."},
      {2041, "To scan B&&W negative film."},
      {2071, "To scan color positive film."},
      {2042, "To scan B&&W positive film."},
      {9006, "Could not initialize necessary library."},
      {9007, "Could not find necessary library."},
      {9022, "Please close the film-chamber door on theAPS holder."},
      {9027, "Scanner is busy. Processing canceled."},
      {9028, "Color matching processing failed."},
      {9029, "Digital VEX processing failed."},
      {9030, "Not enough disk space to perform selected operation."},
      {9032, "Film transport error. "},
      {9033, "File cannot be opened."},
      {9034, "Selected frame does not exist. Please check index."},
      {9036, "The holder does not match the selected film format. Please select correct film format or insert "
             "correct holder."},
      {9037, "Scanner initializing. Remove film holder."},
      {9039, "Cannot verify focus home position. "},
      {9040, "Prefs\\EasyScan\\Cache"},
      {9043, "Digital KAP/PYX processing failed."},
      {9044, "Hardware error. "},
      {9045, "Light-source error."},
      {9046, "Film-slot door was opened. Processing will be stopped."},
      {9047, "Necessary information is missing in the ICC profile."},
      {9048, "ICC profile is corrupt."},
      {9049, "Selected profile is not for expected device."},
      {9050, "ICC profile cannot be found."},
      {9051, "ICC profile cannot be opened."},
      {9052, "ICC profile error."},
      {9055, "Error in the parameters. "},
      {9060, "Fluorescent light cover is open. Processing will be stopped."},
      {9061, "LED error. "},
      {9063, "The operation has exceeded the time limit. Processing canceled."},
      {9066, "ASPI manager has not been loaded."},
      {9068, "No film in APS holder. Please load film cassette."},
      {9069, "Please set holder properly."},
      {9070, "Cannot verify home position.  "},
      {9075, "Insufficient memory."},
      {9076, "This is not a monitor profile."},
      {9077, "Film rewind error. "},
      {9086, "Setting up"},
      {9087, "Failed to set up."},
      {9091, "Unknown error. "},
      {9093, "Scanning head error. "},
      {9104, "Scanning..."},
      {9121, "Operation has been canceled as requested."},
      {9124, "Scanning %d/%d..."},
      {9125, "Scanning..."},
      {9133, "%d/%d Frame currently being index scanned."},
      {9135, "Scanning %d/%d..."},
      {9138, "Scanning %d/%d..."},
      {9139, "Scanning..."},
      {9148, "EasyScan"},
      {9157, "EasyScan"},
      {9201, "Custom"},
      {9210, "Default"},
      {9223, "EasyScan"},
      {9224, "Set up starts.  Close the scanner front door."},
      {9225, "Set the scanner front door at APS film position."},
      {9226, "Set the scanner front door at 35mm film position."},
      {9230, "****  Scan end.  ****"},
      {9231, "Slide feeder is already installed. The slide-feeder holder cannot be ejected."},
      {9232, "ScanImage"},
      {9233, "The holder was changed. Processing is interrupted."},
      {9234, "EasyScan"},
      {9235, "A holder error has occurred. Open the front door of the scanner."},
      {9237, "Apply the same image processing to all frames."},
      {9238, "Default printer has not been set."},
  };
  for (const Text& entry : texts) {
    // Declared inside the loop so that a missing entry leaves it empty instead of holding the
    // previous row's text. Both checks are EXPECTs, so one wrong string does not hide the ones
    // after it.
    std::string text;
    EXPECT_TRUE(LoadText(entry.id, &text)) << "string " << entry.id << " is missing";
    EXPECT_EQ(entry.text, text) << "string " << entry.id;
  }
}

TEST_F(ProgramResources, EntriesTheProgramMustNotHaveAreAbsent) {
  // The action box shows nothing after the code line for 22 (9042), and
  // the state line of state 5 is empty (9134).
  for (UINT id : {9042u, 9134u}) {
    std::string text;
    EXPECT_FALSE(LoadText(id, &text)) << "string " << id << " holds \"" << text << "\"";
  }
  // "JPEG" is a resource type given by name, not one of the system's numbered types, so the lookup
  // needs both this string and the id 2004.
  EXPECT_EQ(nullptr, ::FindResourceA(Program(), MAKEINTRESOURCEA(2004), "JPEG"));
}

TEST_F(ProgramResources, NoMessageBoxIsCaptionedWithTheWizardsCaption) {
  // The boxes take the application's title; the other programs look for
  // the wizard by its caption, which no box may carry.
  std::string title;
  // Must be an ASSERT: a title that failed to load would stay empty, and an empty string would
  // pass the inequality below.
  ASSERT_TRUE(LoadText(0xE000, &title));
  EXPECT_NE("QS_Varo88_2_Easy", title);
  EXPECT_FALSE(title.empty());
}

// ---- Window templates ----

struct Item {
  int id;
  uint16_t classAtom;  // 0x80 button, 0x82 static, 0x83 list box; 0: a named class
  // Null means the text is not compared, for a control whose text field holds a resource number
  // instead of a string.
  const char* text;
  // In dialog units as stored in the template, not pixels.
  int x, y, cx, cy;
  bool hidden = false;
  bool disabled = false;
};

// What a window's template must hold. A style bit named in neither mask is not checked, and the
// items are matched by position, so their order must be the template's own.
struct DialogTemplate {
  int id;
  int cx, cy;
  const char* caption;  // "" for none
  DWORD styleBits;      // bits that must be set
  DWORD noStyleBits;    // bits that must be clear
  std::vector<Item> items;
};

// A plain (not extended) template read item by item.
struct ReadItem {
  DWORD style;
  int id;
  // 0 when the class is given by name; className is then filled instead.
  uint16_t classAtom;
  std::string className;
  std::string text;
  // The resource number when the text field is an ordinal, as for a bitmap control; otherwise 0.
  uint16_t textId;
  int x, y, cx, cy;
};
// ReadDialog appends to the strings and the items, so each read needs a fresh object.
struct ReadTemplate {
  DWORD style;
  int x, y, cx, cy;
  std::string caption;
  int fontSize;
  std::string fontName;
  std::vector<ReadItem> items;
};

// Rounds an address up to the next multiple of four, where a template's control records must
// start. 0x1006 becomes 0x1009 and, with the low two bits cleared, 0x1008; 0x1008 stays as it is.
const uint16_t* Align(const uint16_t* p) {
  return reinterpret_cast<const uint16_t*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t(3));
}

// A name or ordinal field: 0 none, 0xFFFF an ordinal, else a wide string.
const uint16_t* ReadField(const uint16_t* p, std::string* text, uint16_t* ordinal) {
  // The ordinal form is two words long: 0xFFFF 0x0080 stores 0x80 and leaves text untouched. The
  // string form ends at its zero word: "OK" takes three words, and an empty field is the single
  // zero.
  if (*p == 0xFFFF) {
    if (ordinal) *ordinal = p[1];
    return p + 2;
  }
  // Each wide character is cut down to one char, which keeps plain ASCII texts such as those
  // expected here intact.
  for (; *p; ++p) text->push_back(char(*p));
  return p + 1;
}

// Walks the template in storage order: fixed header, menu, class, caption, font, then the
// controls. The fields vary in length, so each one must be read, even if unused, to find where the
// next begins. False means there is no such template or it is an extended one.
bool ReadDialog(int id, ReadTemplate* out) {
  HRSRC found = ::FindResourceA(Program(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
  if (!found) return false;
  // Nothing is copied: the pointer leads into the loaded module, so there is nothing to free.
  const auto* dialog = static_cast<const DLGTEMPLATE*>(::LockResource(::LoadResource(Program(), found)));
  // An extended template begins with the words 1 and 0xFFFF. Read as a style they make 0xFFFF0001,
  // whose high word gives it away.
  if (!dialog || HIWORD(dialog->style) == 0xFFFF) return false;  // an extended template
  out->style = dialog->style;
  out->x = dialog->x, out->y = dialog->y, out->cx = dialog->cx, out->cy = dialog->cy;
  const uint16_t* p = reinterpret_cast<const uint16_t*>(dialog + 1);
  // Read only to step past them; neither is checked.
  std::string menu, windowClass;
  p = ReadField(p, &menu, nullptr);
  p = ReadField(p, &windowClass, nullptr);
  p = ReadField(p, &out->caption, nullptr);
  // The point size and font name are stored only when this style is set. Reading them without it
  // would take the first control's bytes for a font.
  if (dialog->style & DS_SETFONT) {
    out->fontSize = *p++;
    p = ReadField(p, &out->fontName, nullptr);
  }
  for (int i = 0; i < dialog->cdit; ++i) {
    // The control before may have ended on any word, and its successor starts on the next
    // four-byte boundary.
    p = Align(p);
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
    // Zeroed first, because ReadField sets the class atom and the text's number only for ordinal
    // fields.
    ReadItem read = {};
    read.style = item->style;
    read.id = item->id;
    read.x = item->x, read.y = item->y, read.cx = item->cx, read.cy = item->cy;
    p = reinterpret_cast<const uint16_t*>(item + 1);
    p = ReadField(p, &read.className, &read.classAtom);
    p = ReadField(p, &read.text, &read.textId);
    const uint16_t extra = *p++;
    p = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p) + extra);
    out->items.push_back(read);
  }
  return true;
}

// A control's class as one upper-case name, whether the template holds
// the system's atom or the class's name.
std::string AtomName(uint16_t atom) {
  switch (atom) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    // An atom not listed comes out as its decimal number, 0x85 as "#133", so that a failed
    // comparison shows what was found.
    default: return "#" + std::to_string(atom);
  }
}
std::string ClassOf(const ReadItem& item) {
  if (item.className.empty()) return AtomName(item.classAtom);
  std::string name = item.className;
  // Windows compares class names without regard to case, so the test does too. The cast keeps a
  // negative char away from toupper, which is not defined for one.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

const std::vector<DialogTemplate>& ExactTemplates() {
  constexpr uint16_t kButton = 0x80, kStatic = 0x82;
  // Rows give the controls in template order; hidden and disabled are false when left out. A class
  // of 0 marks the progress bar. The progress windows' Cancel button starts visible but disabled,
  // while their bars start hidden.
  static const std::vector<DialogTemplate> templates = {
      {IDD_EASY_SPLASH, 406, 209, "", DS_MODALFRAME | WS_POPUP, WS_CAPTION,
       {{IDOK, kButton, "OK", 193, 185, 33, 12},
        {IDC_EASY_SPLASH_PICTURE, kStatic, nullptr, 0, 0, 406, 209, true, true},
        {IDC_EASY_SPLASH_MESSAGE, kStatic, "Message", 37, 192, 95, 8, true}}},
      {IDD_EASY_SHEET, 175, 138, "", WS_POPUP, 0, {}},
      {IDD_EASY_INDEX_PROGRESS, 195, 57, "", WS_POPUP, WS_CAPTION | WS_BORDER,
       {{IDC_EASY_PROGRESS_TEXT, kStatic, "CAPT", 7, 6, 181, 19},
        {IDCANCEL, kButton, "CANCEL", 70, 40, 50, 14, false, true},
        {IDC_EASY_PROGRESS_BAR, 0, "", 7, 26, 181, 14, true}}},
      {IDD_EASY_PRESCAN_PROGRESS, 195, 63, "", WS_POPUP, WS_CAPTION | WS_BORDER,
       {{IDC_EASY_PROGRESS_TEXT, kStatic, "CAPT", 2, 3, 190, 17},
        {IDCANCEL, kButton, "CANCEL", 70, 45, 50, 14, false, true},
        {IDC_EASY_PROGRESS_BAR, 0, "", 7, 25, 181, 14, true}}},
      {IDD_EASY_SCAN_PROGRESS, 195, 61, "", WS_POPUP, WS_CAPTION | WS_BORDER,
       {{IDC_EASY_PROGRESS_TEXT, kStatic, "CAPT", 7, 4, 181, 21},
        {IDCANCEL, kButton, "CANCEL", 70, 44, 50, 14, false, true},
        {IDC_EASY_PROGRESS_BAR, 0, "", 7, 26, 181, 14, true}}},
      {IDD_EASY_SETTING_UP, 195, 47, "", DS_MODALFRAME | WS_POPUP, WS_CAPTION,
       {{IDC_EASY_PROGRESS_TEXT, kStatic, "", 7, 7, 181, 32}}},
  };
  return templates;
}

TEST_F(ProgramResources, WindowTemplatesAreExact) {
  for (const DialogTemplate& expected : ExactTemplates()) {
    SCOPED_TRACE("template " + std::to_string(expected.id));
    ReadTemplate read;
    ASSERT_TRUE(ReadDialog(expected.id, &read));
    EXPECT_EQ(expected.cx, read.cx);
    EXPECT_EQ(expected.cy, read.cy);
    EXPECT_EQ(0, read.x);
    EXPECT_EQ(0, read.y);
    EXPECT_EQ(expected.caption, read.caption);
    EXPECT_EQ(expected.styleBits, read.style & expected.styleBits);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the check fails if either one
    // is set, not only when both are.
    EXPECT_EQ(0u, read.style & expected.noStyleBits);
    EXPECT_EQ(8, read.fontSize);
    EXPECT_EQ("MS Sans Serif", read.fontName);
    // The loop below indexes both lists together, so a differing count has to end the test here.
    ASSERT_EQ(expected.items.size(), read.items.size());
    for (size_t i = 0; i < expected.items.size(); ++i) {
      const Item& want = expected.items[i];
      const ReadItem& got = read.items[i];
      SCOPED_TRACE("control " + std::to_string(want.id));
      EXPECT_EQ(want.id, got.id);
      EXPECT_EQ(want.classAtom ? AtomName(want.classAtom) : "MSCTLS_PROGRESS32", ClassOf(got));
      if (want.text) {
        EXPECT_EQ(want.text, got.text);
      }
      EXPECT_EQ(want.x, got.x);
      EXPECT_EQ(want.y, got.y);
      EXPECT_EQ(want.cx, got.cx);
      EXPECT_EQ(want.cy, got.cy);
      EXPECT_EQ(want.hidden, (got.style & WS_VISIBLE) == 0);
      EXPECT_EQ(want.disabled, (got.style & WS_DISABLED) != 0);
    }
  }
  // The splash's picture control shows bitmap 1000 from the template.
  ReadTemplate splash;
  ASSERT_TRUE(ReadDialog(IDD_EASY_SPLASH, &splash));
  // The control's type sits in the low bits covered by SS_TYPEMASK; the other style bits are
  // ignored. Item 1 is the picture, the second row of the splash's list, and it exists because the
  // loop above has already matched the counts.
  EXPECT_EQ(DWORD(SS_BITMAP), splash.items[1].style & SS_TYPEMASK);
  EXPECT_EQ(IDB_EASY_SPLASH, splash.items[1].textId);
}

TEST_F(ProgramResources, PromptAndScannerChoiceHaveTheirControls) {
  ReadTemplate prompt;
  ASSERT_TRUE(ReadDialog(IDD_EASY_COMPLETE, &prompt));
  EXPECT_EQ(187, prompt.cx);
  EXPECT_EQ(93, prompt.cy);
  EXPECT_EQ(0u, prompt.style & WS_CAPTION);
  std::vector<std::pair<int, std::string>> buttons;
  for (const ReadItem& item : prompt.items) buttons.emplace_back(item.id, item.text);
  // Comparing the whole list checks the number of controls, their order and their texts at once.
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2377, "QUIT"}, {IDOK, "NEXT"}, {2046, "FILM"}}), buttons);
  // A button's kind is in its low four bits. NEXT is the default button, the one Enter presses.
  EXPECT_EQ(DWORD(BS_DEFPUSHBUTTON), prompt.items[1].style & 0xF);

  ReadTemplate choice;
  ASSERT_TRUE(ReadDialog(IDD_EASY_SELECT_SCANNER, &choice));
  EXPECT_EQ(207, choice.cx);
  EXPECT_EQ(65, choice.cy);
  EXPECT_EQ("Select scanner", choice.caption);
  ASSERT_EQ(2u, choice.items.size());
  EXPECT_EQ(IDC_EASY_SCANNER_LIST, choice.items[0].id);
  // 0x100 is no integral height, 2 sorted and 1 notify. The mask 0x1FF covers nine bits, so the
  // other six must be clear.
  EXPECT_EQ(0x103u, choice.items[0].style & 0x1FF) << "notify, sorted, no integral height";
  EXPECT_EQ(IDC_EASY_SCANNER_OK, choice.items[1].id);
  EXPECT_EQ("OK", choice.items[1].text);
}

TEST_F(ProgramResources, PagesAreChildTemplatesOfTheWizard) {
  for (int id : {IDD_EASY_START_PAGE, IDD_EASY_FILM_PAGE, IDD_EASY_INDEX_PAGE, IDD_EASY_ADJUST_PAGE,
                 IDD_EASY_OUTPUT_PAGE}) {
    // Type 5 is RT_DIALOG. Only the template's presence is looked at here, not its style or
    // controls.
    HRSRC found = ::FindResourceA(Program(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    EXPECT_NE(nullptr, found) << "page template " << id;
  }
}

// ---- Pictures and version ----

TEST_F(ProgramResources, PicturesHaveTheirSizes) {
  struct Size {
    int id, width, height, bits;
  };
  for (const Size& expected : {Size{IDB_EASY_SPLASH, 609, 340, 8}, Size{IDB_EASY_FRAME_PLACEHOLDER, 105, 70, 24},
                               Size{IDB_EASY_APS_PLACEHOLDER, 105, 60, 24}}) {
    // LR_CREATEDIBSECTION keeps the bitmap's stored colour depth; without it the picture would be
    // converted to suit the display and the bit count below would depend on the machine. The zero
    // sizes ask for the picture's own size.
    HBITMAP bitmap = HBITMAP(::LoadImageA(Program(), MAKEINTRESOURCEA(expected.id), IMAGE_BITMAP, 0, 0,
                                          LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bitmap) << "bitmap " << expected.id;
    // GetObject fills this larger structure only for a DIB section, and the bit count is read from
    // its header part.
    DIBSECTION section = {};
    ::GetObjectA(bitmap, sizeof section, &section);
    EXPECT_EQ(expected.width, section.dsBm.bmWidth) << "bitmap " << expected.id;
    EXPECT_EQ(expected.height, section.dsBm.bmHeight) << "bitmap " << expected.id;
    EXPECT_EQ(expected.bits, section.dsBmih.biBitCount) << "bitmap " << expected.id;
    ::DeleteObject(bitmap);
  }
  EXPECT_NE(nullptr, ::FindResourceA(Program(), MAKEINTRESOURCEA(IDB_EASY_HINT_BANNER), MAKEINTRESOURCEA(2)))
      << "the hint banner 2426";
  // Type 14 is a group icon, the entry that carries the icon's id; the single images are stored
  // under ids of their own. The cursor below is likewise looked up as a group, type 12.
  EXPECT_NE(nullptr, ::FindResourceA(Program(), MAKEINTRESOURCEA(IDI_EASY_PROGRAM), MAKEINTRESOURCEA(14)))
      << "the icon 4014";
  EXPECT_NE(nullptr, ::FindResourceA(Program(), MAKEINTRESOURCEA(IDC_EASY_HAND), MAKEINTRESOURCEA(12)))
      << "the hand cursor 2436";
}

TEST_F(ProgramResources, VersionIsOneZeroZeroZero) {
  const std::string path = ProgramFolder() + "QS_Varo88_2Easy.exe";
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValue hands back a pointer into this buffer, so it must outlive every use of fixed.
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two numbers, the first in the high word: 0x00010000 is 1 and 0, and the zero
  // below gives the last two, together 1.0.0.0.
  EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
  EXPECT_EQ(0u, fixed->dwFileVersionLS);
}

}  // namespace
