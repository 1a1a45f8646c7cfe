// The scripted session of the main program: starts QS_Varo88_2.exe of the
// installed suite against the simulated scanner on its data folder and
// works its windows from this process by messages only, as a user would:
// index scan, two frames chosen in the index window, prescan, a crop drawn
// with the mouse, final scan saved as TIFF through the Save dialog; then it
// closes the program and checks the saved files against the film.
//
// Leaves in <build>\session\: the saved TIFFs, a screenshot of each step,
// page and dialog, and steps.log (each step with its time). Exit status 0
// only when every step was seen.
//
// Usage: qs_session [easy | launcher | --prepare-only [FOLDER] | --check TIFF FRAME]
//   easy, launcher [--own-folder]
//                   the easy-mode program's or the launcher's session
//                   instead (EasySession.cpp, LauncherSession.cpp), on the
//                   installed suite or a data folder of its own made from it;
//   --prepare-only  points HomePath at the installed suite (<build>\suite, or
//                   FOLDER, which must hold one) and registers its launcher
//                   as an installer does (the installation support library
//                   of the folder, the still-image service), checks the
//                   registered command line, then ends (the interactive
//                   starts use it);
//   --check         runs the acceptance check of a saved TIFF (or bitmap)
//                   against the photograph of a film frame (1-based),
//                   prints its figures and the older colour fit's.
// The session runs the main program of the installed suite, on the suite as
// its data folder. Another film or holder than the README's runs on a data
// folder of its own made from the suite (<build>\demo-data-<film>-<holder>),
// and so does the damaged-files table (tests/damaged-files.sh) on the folder
// the environment variable QS_SESSION_HOME names; the session's pictures and
// log then go to <build>\session-damaged, or to the folder QS_SESSION_OUT
// names (the table's parts running side by side). QS_SESSION_TURNS=0 leaves
// out the turn and mirror (two more final scans): the rows of the other film
// kinds and holders and the damaged-files table set it, the README's session
// keeps it. QS_SESSION_FIRST_START=new-folder or no-homepath runs any of the
// three sessions as a first start (FirstStartPlace.h): the program on a
// data folder not made yet, or copied and without HomePath.
// QS_SESSION_CORRECTIONS, a comma list of pyx (grain reduction),
// kap (faded-colour restoration), vex (defect removal), auto (automatic
// enhancement) and zel (shadow/highlight), switches those on with their
// boxes on the main window before the index scan, as a user does; the
// row's pictures and data then go to folders named with the list too
// (session-<film>-<holder>-<list>). QS_SESSION_PRESCAN_WITH, a list of the
// same words, runs a prescan with those corrections first: after the crop
// their boxes are ticked, the frames prescanned and the boxes unticked;
// only then are the row's own corrections ticked and the frames prescanned
// again before the final scan (folders ...-<list>-after-<earlier list>).
// QS_SESSION_FRAMES, a comma list of frames (1-based), scans those in
// place of the chart and the photograph (folders ...-frame1, -frames3+4).
// A device fault of the simulator (QS_SIMULATED_FAULT) with the box it
// brings named in QS_SESSION_EXPECT_BOX ends the scans at that box: the
// step it came in and the later scans are skipped, the main window must be
// idle again and the program must close and end as after any session;
// QS_SESSION_ROW names the row's folders (session-<row>, demo-data-<row>).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchDataFolder.h"
#include "FirstStartPlace.h"
#include "InstalledSuite.h"
#include "SavedImageCheck.h"
#include "SessionPrograms.h"
#include "SessionRecord.h"
#include "SessionWindows.h"

namespace {

using namespace session;

// Control ids of the main window, its pages and the index window.
constexpr int kTabs = 2350;
constexpr int kFlowIndex = 2695;
constexpr int kFlowPrescan = 2694;
constexpr int kFlowScan = 2696;
constexpr int kGallery = 2160;
constexpr int kGrainReduction = 2123;
constexpr int kAutoEnhance = 9403;
constexpr int kFadedColour = 2271;
constexpr int kShadowHighlight = 2658;
constexpr int kDefectRemoval = 2093;
constexpr int kCropImage = 2356;
constexpr int kTurnRight = 2253;
constexpr int kFilmType = 2113;
constexpr int kMirrorLeftRight = 2250;
constexpr int kOutputWidth = 2224;
constexpr int kOutputHeight = 2226;
constexpr int kOutputResolution = 2098;
constexpr int kUnit = 2281;
constexpr int kImageSize = 2151;
constexpr UINT kSelectWholeImage = 32807;  // Ctrl+E
constexpr int kCloseAfterScanningWord = 17;
constexpr int kColourDepthWord = 19;  // 0 8 bits, 1 16 bits, 2 16 bits linear

constexpr const char* kMainCaption = "QS_Varo88_2";
// The frames scanned (1-based): the test chart and, with set-up's
// photographs, the first photograph with detail all over (frame 2 shows a
// deep-sky field, nearly black). QS_SESSION_FRAMES chooses others: a frame
// scanned alone keeps what its scans leave for it (another frame's scan
// would take its place in the scanner library's work files).
std::vector<int> g_frames = {1, 3};
// The older figures, printed beside the acceptance check's: the saved
// picture follows from the film's clean picture by the scan's tone curve
// and colour matching, a smooth function of its three colours fitted over
// 24 x 16 blocks per channel (a fit that forgives any cast, so never the
// pass rule). The chart's saturated patches and its finest bars keep its
// R squared near 0.96 and its residual near 2 % of the full scale; a
// picture of another frame scores about 0.5 and 11 %.
constexpr double kFitNeeded = 0.9;
constexpr double kResidualAllowed = 4.0;  // percent of the full scale
// How far the saved area may lie from the crop drawn, as a fraction of the
// frame: the preview shows a little of the film around the frame.
constexpr double kAreaTolerance = 0.04;
constexpr const char* kTabNames[] = {"prescan", "exposure", "restoration", "enhancement", "correction"};

std::string g_out;  // the session folder, ending with a backslash
int g_frameCount = 6;  // frames in the holder: six on a strip, four slides

// ---- The record: steps log, screenshots, message boxes ----

SessionRecord* g_log = nullptr;

void Shot(HWND window, const std::string& name) { g_log->Shot(window, name); }

// ---- The program ----

struct Program {
  PROCESS_INFORMATION process = {};
  bool started = false;
  HWND main = nullptr;
  DWORD Id() const { return process.dwProcessId; }
  bool Ended(DWORD waitMs = 0) const {
    return started && WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0;
  }
};

// Waits for the condition while the program's message boxes are answered:
// the record watches its process and answers them within a tenth of a
// second (each look at the windows is a round of calls to the Wine server,
// so the wait's own looks leave them to it).
bool WaitAnswering(const Program&, const std::function<bool()>& condition, DWORD timeoutMs) {
  return ui::WaitFor(condition, timeoutMs);
}

// A dialog of a procedure in front: a message box, a file dialog or a
// progress dialog (a modal dialog also disables the main window). The
// index window and the correction palettes are modeless and do not count.
// The program's windows are listed once and each looked at once.
bool DialogOpen(const Program& program) {
  for (HWND window : WindowsOf(program.Id())) {
    if (IsMessageBox(window) || IsFileDialog(window)) return true;
    const std::string caption = ui::WindowText(window);
    for (const char* procedure : {"Index scan", "Prescan", "Scan", "Rewind", "Save index"})
      if (caption == procedure) return true;
  }
  return false;
}

// The main window idle: shown, enabled, no dialog in front, for a while
// (a batch has short gaps between its dialogs).
bool WaitIdle(const Program& program, DWORD timeoutMs, DWORD stableMs = 300) {
  DWORD idleSince = 0;
  bool gone = false;
  const bool waited = WaitAnswering(program, [&] {
    // A main window that closed never becomes idle again.
    if (program.Ended() || !IsWindow(program.main)) return gone = true;
    const bool idle = IsWindowVisible(program.main) && IsWindowEnabled(program.main) && !DialogOpen(program);
    if (!idle) {
      idleSince = 0;
      return false;
    }
    if (!idleSince) idleSince = GetTickCount();
    return GetTickCount() - idleSince >= stableMs;  // and it stays so a moment
  }, timeoutMs);
  return waited && !gone;
}

// Clicks a flow button, then waits for the progress dialog of the caption
// (taking its picture while it runs) and for the main window to be idle
// again.
std::string RunProcedure(const Program& program, int button, const std::string& caption, const std::string& shot,
                         DWORD runMs) {
  HWND control = ui::FindControl(program.main, button);
  if (!control) return "no button " + std::to_string(button);
  if (!ClickMiddle(control)) return "button " + std::to_string(button) + " is disabled";
  HWND dialog = nullptr;
  if (!WaitAnswering(program, [&] { return (dialog = FindWindowOf(program.Id(), caption)) != nullptr; }, 30000))
    return "no \"" + caption + "\" dialog";
  Shot(dialog, shot);
  if (!WaitAnswering(program, [&] { return !FindWindowOf(program.Id(), caption); }, runMs))
    return "the \"" + caption + "\" dialog did not end";
  if (!WaitIdle(program, 60000)) return "the main window is not idle after the \"" + caption + "\" dialog";
  return "";
}

// ---- Sizes ----

struct OutputSize {
  bool present = false;  // the size panel's fields are there
  std::string width, height, unit, resolution, summary;
  bool operator==(const OutputSize& o) const {
    return width == o.width && height == o.height && summary == o.summary;
  }
  std::string Text() const {
    return width + " x " + height + " " + unit + " at " + resolution + " dpi (\"" + summary + "\")";
  }
  // The size in pixels; false when the texts are not numbers in a known unit.
  bool Pixels(long* w, long* h) const {
    const double wv = std::atof(width.c_str()), hv = std::atof(height.c_str());
    const double dpi = std::atof(resolution.c_str());
    std::string u = unit;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    double perInch = 0;
    if (u.find("pix") == 0) perInch = -1;
    else if (u == "mm") perInch = 25.4;
    else if (u == "cm") perInch = 2.54;
    else if (u.find("inch") == 0 || u == "in") perInch = 1;
    else if (u.find("pica") == 0) perInch = 6;
    else if (u.find("point") == 0 || u == "pt") perInch = 72;
    if (perInch == 0 || wv <= 0 || hv <= 0) return false;
    if (perInch < 0) {
      *w = long(wv);
      *h = long(hv);
      return true;
    }
    if (dpi <= 0) return false;
    *w = long(wv / perInch * dpi);
    *h = long(hv / perInch * dpi);
    return true;
  }
};

OutputSize ReadOutputSize(HWND main) {
  OutputSize size;
  size.present = ui::FindControl(main, kOutputWidth) && ui::FindControl(main, kOutputHeight);
  size.width = TextOf(ui::FindControl(main, kOutputWidth));
  size.height = TextOf(ui::FindControl(main, kOutputHeight));
  size.unit = TextOf(ui::FindControl(main, kUnit));
  size.resolution = TextOf(ui::FindControl(main, kOutputResolution));
  size.summary = TextOf(ui::FindControl(main, kImageSize));
  return size;
}

int32_t PreferenceWord(const std::string& home, int word) {
  std::ifstream file(home + "\\prefs\\standard\\preference.dat", std::ios::binary);
  file.seekg(std::streamoff(4) * (word - 1));
  unsigned char bytes[4] = {};
  if (!file.read(reinterpret_cast<char*>(bytes), 4)) return -1;
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// A cache bitmap the program keeps of a frame (1-based): "PRE" its
// prescan, "IDX_S_" its index thumbnail, in the film format the session scans;
// empty when there is none. A folder standing in its place (a damaged data
// folder) sets `blocked`: the program keeps that bitmap in memory only.
std::string CacheFile(const std::string& home, const char* kind, int frame, bool* blocked) {
  *blocked = false;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%s%02d_", kind, frame);
  std::error_code ignored;
  // Where a file stands in the cache folder's place the program keeps its
  // caches in the temporary folder for the run.
  std::string folder = home + "\\Prefs\\Standard\\Cache";
  if (std::filesystem::exists(folder, ignored) && !std::filesystem::is_directory(folder, ignored)) {
    char temporary[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length > 0 && length < sizeof temporary) folder = std::string(temporary) + "QS_Varo88_2 Cache";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".bmp") continue;
    if (!entry.is_directory(ignored)) return entry.path().string();
    *blocked = true;
  }
  return "";
}

// Lets the program's windows catch up (paint, run a timer tick).
void Pause(DWORD milliseconds) { Sleep(milliseconds); }

void SetDefaultEnvironment(const char* name, const char* value) {
  char present[64];
  if (!GetEnvironmentVariableA(name, present, sizeof present)) SetEnvironmentVariableA(name, value);
}

// Clicks the scan button and saves the final scans of the selected frames
// as TIFFs named from `base` through the Save dialog; empty when done.
std::string FinalScanAndSave(Program& program, const std::string& home, const std::string& base) {
  HWND button = ui::FindControl(program.main, kFlowScan);
  if (!button || !ClickMiddle(button)) return "the scan button cannot be clicked";
  HWND files = nullptr;
  if (!WaitAnswering(program, [&] { return (files = FindFileDialogOf(program.Id())) != nullptr; }, 30000))
    return "no Save dialog";
  Pause(300);  // the dialog paints
  // The TIFF item, chosen as the user chooses it: each item in turn until
  // the list shows the TIFF one (an item's text is read from the list's
  // own text, which another process can ask for).
  HWND types = ui::FileDialogTypeList(files);
  int tiff = -1;
  const int count = types ? int(SendMessageA(types, CB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count && tiff < 0; ++i) {
    ui::ChooseFileDialogType(files, i);
    if (TextOf(types).find("TIF") != std::string::npos) tiff = i;
  }
  g_log->Line("           Save dialog: %d types, TIFF item %d", count, tiff);
  if (tiff < 0) {
    SendMessageA(files, WM_COMMAND, IDCANCEL, 0);
    return "the Save dialog offers no TIFF item";
  }
  ui::ChooseFileDialogType(files, tiff);
  ui::SetFileDialogName(files, g_out + base);
  const std::string tag = base == "session" ? "" : base + "-";  // the first scan's pictures keep their names
  Pause(200);
  Shot(files, tag + "save-dialog");
  ui::ConfirmFileDialog(files);
  if (!WaitAnswering(program, [&] { return !IsWindow(files) || !IsWindowVisible(files); }, 20000))
    return "the Save dialog did not close";
  // The final scans and the exports, each in a "Scan" dialog.
  HWND progress = nullptr;
  if (!WaitAnswering(program, [&] { return (progress = FindWindowOf(program.Id(), "Scan")) != nullptr; }, 60000))
    return "no final-scan dialog";
  Shot(progress, tag + "final-scan-progress");
  // With "Close utility after scanning" in the preferences the main
  // window closes by itself after the batch.
  auto closed = [&] { return program.Ended() || !IsWindow(program.main); };
  if (!WaitAnswering(program, [&] { return closed() || !FindWindowOf(program.Id(), "Scan"); }, 600000))
    return "the final scans and exports did not end";
  const bool idle = WaitIdle(program, 600000, 2000);
  if (closed()) {
    if (PreferenceWord(home, kCloseAfterScanningWord) != 1) return "the main window closed after scanning";
    g_log->Line("           the main window closed itself after scanning, as the preferences say");
    return "";
  }
  if (!idle) return "the final scans and exports did not end";
  Shot(program.main, tag + "main-window-after-scan");
  return "";
}

// A correction the session switches on with its box on the main window.
struct Correction {
  const char* word;  // as QS_SESSION_CORRECTIONS names it
  int box;
  const char* name;
};
constexpr Correction kCorrections[] = {
    {"pyx", kGrainReduction, "grain reduction"},
    {"kap", kFadedColour, "faded-colour restoration"},
    {"vex", kDefectRemoval, "defect removal"},
    {"auto", kAutoEnhance, "automatic enhancement"},
    {"zel", kShadowHighlight, "shadow/highlight"},
};

// Whether the corrections hold the one of that box.
bool Holds(const std::vector<Correction>& corrections, int box) {
  return std::any_of(corrections.begin(), corrections.end(), [box](const Correction& c) { return c.box == box; });
}

// The corrections a comma list in the environment variable names (such as
// QS_SESSION_CORRECTIONS), in the table's order; an unknown word is left
// out (the step that switches them says so).
std::vector<Correction> CorrectionsAsked(const char* variable) {
  char list[128] = "";
  GetEnvironmentVariableA(variable, list, sizeof list);
  std::string words = std::string(",") + list + ",";
  std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::vector<Correction> asked;
  for (const Correction& c : kCorrections)
    if (words.find(std::string(",") + c.word + ",") != std::string::npos) asked.push_back(c);
  return asked;
}

// The list's words joined by `joint` ("kap+zel").
std::string CorrectionsName(const std::vector<Correction>& corrections, const char* joint) {
  std::string name;
  for (const Correction& c : corrections) name += std::string(name.empty() ? "" : joint) + c.word;
  return name;
}

// Ticks (or unticks) the corrections' boxes on the main window as a user
// does, each waited for; empty when done.
std::string SetBoxes(const Program& program, const std::vector<Correction>& corrections, bool on) {
  const LRESULT wanted = on ? BST_CHECKED : BST_UNCHECKED;
  for (const Correction& c : corrections) {
    HWND box = ui::FindControl(program.main, c.box);
    if (!box) return std::string("no ") + c.name + " box";
    if (!IsWindowEnabled(box)) return std::string("the ") + c.name + " box is disabled for this film";
    if (SendMessageA(box, BM_GETCHECK, 0, 0) != wanted) ui::Click(box);
    if (!ui::WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == wanted; }, 5000))
      return std::string("the ") + c.name + " box does not stay " + (on ? "ticked" : "unticked");
    WaitIdle(program, 30000);
    g_log->Line("           %s %s", c.name, on ? "on" : "off");
  }
  Pause(300);
  return "";
}

// The mean colour (8-bit levels) of the middle half of a picture in each
// direction: where the photograph's subject sits.
std::string MiddleColour(const SavedImage& image) {
  if (image.width < 4 || image.height < 4 || image.samples.size() != size_t(image.width) * image.height * 3) return "-";
  const double scale = image.bits == 16 ? 257.0 : 1.0;
  double sum[3] = {};
  size_t count = 0;
  for (int y = image.height / 4; y < image.height * 3 / 4; ++y)
    for (int x = image.width / 4; x < image.width * 3 / 4; ++x, ++count)
      for (int c = 0; c < 3; ++c) sum[c] += image.samples[(size_t(y) * image.width + x) * 3 + c];
  char text[64];
  std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f", sum[0] / count / scale, sum[1] / count / scale,
                sum[2] / count / scale);
  return text;
}

// "frames 1 and 3", "frame 4".
std::string FramesNamed() {
  std::string text = g_frames.size() == 1 ? "frame " : "frames ";
  for (size_t k = 0; k < g_frames.size(); ++k)
    text += (k == 0 ? "" : k + 1 == g_frames.size() ? " and " : ", ") + std::to_string(g_frames[k]);
  return text;
}

// The frames QS_SESSION_FRAMES names, when it names any (1-based, each once,
// at most the holder's); "-frame1", "-frames3+4" for the row's folders.
std::string FramesAsked() {
  char list[64] = "";
  if (!GetEnvironmentVariableA("QS_SESSION_FRAMES", list, sizeof list) || !list[0]) return "";
  std::vector<int> frames;
  for (const char* at = list; *at;) {
    char* end = nullptr;
    const long frame = std::strtol(at, &end, 10);
    if (end == at) break;
    if (frame >= 1 && frame <= g_frameCount && std::find(frames.begin(), frames.end(), int(frame)) == frames.end())
      frames.push_back(int(frame));
    at = *end == ',' ? end + 1 : end;
  }
  if (frames.empty()) return "";
  // In the gallery's order, as the program saves them.
  std::sort(frames.begin(), frames.end());
  std::string name;
  for (int frame : frames) name += (name.empty() ? "" : "+") + std::to_string(frame);
  g_frames = frames;
  return (frames.size() == 1 ? "-frame" : "-frames") + name;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = RunningProgramFolder();
  const std::string build = bin.substr(0, bin.find_last_of('\\', bin.size() - 2) + 1);
  const std::string suite = SuiteFolderOf(bin);
  std::string home = suite;
  g_out = build + "session\\";

  // The simulated scanner with the 35 mm strip holder and slide film, as
  // the program starts with the slide film type.
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetDefaultEnvironment("QS_SIMULATED_HOLDER", "strip");
  SetDefaultEnvironment("QS_SIMULATED_FILM", "positive");
  // Another film or holder than the README's (the table of film kinds and
  // holders the e2e tests run) keeps its pictures and its data in folders
  // of its own, and the main window is given the film's type first.
  char film[32] = "", holder[32] = "";
  GetEnvironmentVariableA("QS_SIMULATED_FILM", film, sizeof film);
  GetEnvironmentVariableA("QS_SIMULATED_HOLDER", holder, sizeof holder);
  const std::string filmKind = film, holderKind = holder;
  if (holderKind == "slides") g_frameCount = 4;
  const std::vector<Correction> corrections = CorrectionsAsked("QS_SESSION_CORRECTIONS");
  // The corrections of a prescan before the row's own (its boxes ticked
  // after the crop and unticked again once it has run).
  const std::vector<Correction> prescannedWith = CorrectionsAsked("QS_SESSION_PRESCAN_WITH");
  std::string correctionsName = CorrectionsName(corrections, "+");
  if (!prescannedWith.empty()) correctionsName += "-after-" + CorrectionsName(prescannedWith, "+");
  const std::string framesName = FramesAsked();
  if (filmKind != "positive" || holderKind != "strip" || !corrections.empty() || !prescannedWith.empty() ||
      !framesName.empty()) {
    // The table's rows may run side by side, each on a machine of its own:
    // each has its own data folder too.
    const std::string row =
        filmKind + "-" + holderKind + (correctionsName.empty() ? "" : "-" + correctionsName) + framesName;
    g_out = build + "session-" + row + "\\";
    home = build + "demo-data-" + row;
  }
  // A row of its own name (a device fault's) keeps its pictures and its
  // data in folders of its own.
  char rowName[64] = "";
  if (GetEnvironmentVariableA("QS_SESSION_ROW", rowName, sizeof rowName) && rowName[0]) {
    g_out = build + "session-" + rowName + "\\";
    home = build + "demo-data-" + rowName;
  }
  // The damaged-files table runs the session on data folders of its own.
  char otherHome[MAX_PATH] = "";
  if (GetEnvironmentVariableA("QS_SESSION_HOME", otherHome, sizeof otherHome) && otherHome[0]) {
    home = otherHome;
    g_out = build + "session-damaged\\";
    char otherOut[MAX_PATH] = "";
    if (GetEnvironmentVariableA("QS_SESSION_OUT", otherOut, sizeof otherOut) && otherOut[0])
      g_out = std::string(otherOut) + "\\";
  }
  const char* filmType = filmKind == "negative" ? "CNeg" : filmKind == "mono" ? "MNeg" : "CPos";
  // A first start (FirstStartPlace.h) keeps its pictures and log apart.
  FirstStart firstStart;
  if (firstStart.Active()) g_out = build + "session-first-start-" + firstStart.Mode() + "\\";

  if (argc > 1 && std::string(argv[1]) == "--prepare-only") {
    std::string folder = argc > 2 ? argv[2] : suite;
    folder = folder.substr(0, folder.find_last_not_of("\\/") + 1);
    const std::string missing = MissingFromSuite(folder);
    if (!missing.empty()) {
      std::printf("%s is no installed suite: it lacks %s\n", folder.c_str(), missing.c_str());
      return 1;
    }
    HomePathSetting homePath(folder, false);
    if (!homePath.IsSet()) {
      std::printf("HomePath cannot be set to %s\n", folder.c_str());
      return 1;
    }
    const std::string registered = RegisterSuite(folder);
    if (!registered.empty()) {
      std::printf("%s: %s\n", folder.c_str(), registered.c_str());
      return 1;
    }
    std::printf("HomePath: %s\nlauncher registered as: %s\n", folder.c_str(), RegisteredLauncherCommand().c_str());
    return 0;
  }

  if (argc > 3 && std::string(argv[1]) == "--check") {
    const SavedImage image = ReadSavedPicture(argv[2]);
    if (!image.error.empty()) {
      std::printf("%s: %s\n", argv[2], image.error.c_str());
      return 1;
    }
    const Acceptance accepted = CheckSavedPicture(image, std::atoi(argv[3]));
    std::printf("%s: %s\n", argv[2], accepted.Summary().c_str());
    for (const std::string& failure : accepted.failures) std::printf("  %s\n", failure.c_str());
    const FilmMatch match = MatchWithFilm(image, std::atoi(argv[3]));
    std::printf("%s: %d x %d, %d bits; colour fit R2 %.4f, residual %.2f %%, rank correlation %.4f (area at %.3f, "
                "%.3f, %.3f x %.3f of the frame)%s%s\n",
                argv[2], image.width, image.height, image.bits, match.r2, match.residualPercent, match.correlation,
                match.left, match.top, match.width, match.height, match.error.empty() ? "" : ": ", match.error.c_str());
    return accepted.Passed() ? 0 : 1;
  }

  // The easy-mode program's and the launcher's sessions, on the installed
  // suite; their pictures and logs in session\easy and session\launcher.
  // With --own-folder (the end-to-end tests, which run beside the main
  // program's on machines of their own) on a data folder of their own made
  // from the suite, <build>\demo-data-easy or <build>\demo-data-launcher.
  const std::string word = argc > 1 ? argv[1] : "";
  if (word == "easy" || word == "launcher") {
    SessionPlace place{bin, suite, build + "session\\" + word + "\\", filmKind, holderKind};
    if (firstStart.Active()) {
      place.out = build + "session-first-start-" + firstStart.Mode() + "\\" + word + "\\";
      const std::string failed =
          firstStart.Prepare(suite, build, word, &place.programs, &place.home, &place.startedIn);
      if (!failed.empty()) {
        std::printf("first start: %s\n", failed.c_str());
        return 1;
      }
      place.firstStart = &firstStart;
      if (firstStart.EndsAtStart()) {
        SessionRecord log(place.out);
        RunRefusedStart(log, place.programs + (word == "easy" ? "\\QS_Varo88_2Easy.exe" : "\\" + std::string(kLauncherFile)),
                        place.startedIn, firstStart.RefusalText());
        return log.Verdict(word + " first start");
      }
      return word == "easy" ? RunEasySession(place) : RunLauncherSession(place);
    }
    if (argc > 2 && std::string(argv[2]) == "--own-folder") {
      place.home = build + "demo-data-" + word;
      const std::string placed = PlaceSuite(suite, place.home);
      if (!placed.empty()) {
        std::printf("%s: %s\n", place.home.c_str(), placed.c_str());
        return 1;
      }
    }
    const std::string missing = MissingFromSuite(place.home);
    if (!missing.empty()) {
      std::printf("%s is no installed suite: it lacks %s (build the target tvx_suite)\n", place.home.c_str(),
                  missing.c_str());
      return 1;
    }
    HomePathSetting homePath(place.home, false);
    if (!homePath.IsSet()) {
      std::printf("HomePath cannot be set to %s\n", place.home.c_str());
      return 1;
    }
    place.programs = place.home;
    return word == "easy" ? RunEasySession(place) : RunLauncherSession(place);
  }

  std::error_code ignored;
  SessionRecord log(g_out);
  g_log = &log;
  // A row that damages a settings file expects one notice naming it (the
  // damaged-files table's told rows).
  char expectBox[MAX_PATH] = "";
  GetEnvironmentVariableA("QS_SESSION_EXPECT_BOX", expectBox, sizeof expectBox);
  log.ExpectBox(expectBox);
  // A device fault whose box the row expects ends the scans at that box.
  char fault[64] = "";
  const bool faultRow = expectBox[0] && GetEnvironmentVariableA("QS_SIMULATED_FAULT", fault, sizeof fault) && fault[0];
  bool faultMet = false;
  // A scan step's outcome: once the fault's box came, the scans end there
  // (the main window was idle again after it, or the step failed on that).
  const auto untilFault = [&](const std::string& outcome) -> std::string {
    if (!faultRow || log.ExpectedBoxCount() == 0) return outcome;
    if (outcome.find("not idle") != std::string::npos || outcome.find("did not end") != std::string::npos)
      return outcome;
    faultMet = true;
    return std::string("skipped: the device fault (") + fault + ") ended the scans" +
           (outcome.empty() ? "" : ": " + outcome);
  };
  Program program;
  OutputSize cropped;
  bool cropDone = false;
  double cropArea[4] = {0, 0, 1, 1};  // left, top, right, bottom: fractions of the preview
  std::vector<std::string> saved;

  // A first start runs the program from a folder of its own (programs), on
  // a data folder not made yet or, without HomePath, on its own folder,
  // started in a third folder.
  std::string programs, startedIn;
  log.Run("data folder", [&]() -> std::string {
    if (firstStart.Active()) {
      const std::string failed = firstStart.Prepare(suite, build, "main", &programs, &home, &startedIn);
      if (!failed.empty()) return failed;
      log.Line("           first start (%s): the program in %s, its data folder %s", firstStart.Mode().c_str(),
               programs.c_str(), home.c_str());
      return "";
    }
    programs = home;
    if (home != suite) {
      const std::string placed = PlaceSuite(suite, home);
      if (!placed.empty()) return placed;
    }
    const std::string missing = MissingFromSuite(home);
    if (!missing.empty()) return "the data folder " + home + " lacks " + missing + " (build the target tvx_suite)";
    HomePathSetting homePath(home, false);
    if (!homePath.IsSet()) return "HomePath cannot be set";
    log.Line("           %s", home.c_str());
    return "";
  });

  if (firstStart.EndsAtStart()) {
    RunRefusedStart(log, programs + "\\QS_Varo88_2.exe", startedIn, firstStart.RefusalText());
    return log.Verdict("session");
  }

  const bool started = log.Run("start", [&]() -> std::string {
    const std::string path = programs + "\\QS_Varo88_2.exe";
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    program.started = CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                     startedIn.empty() ? nullptr : startedIn.c_str(), &start,
                                     &program.process) != FALSE;
    if (!program.started) return "cannot start " + path;
    log.WatchBoxesOf(program.Id());
    if (!WaitAnswering(program, [&] {
          return (program.main = FindWindowOf(program.Id(), kMainCaption, kTabs)) != nullptr || program.Ended();
        }, 120000) || !program.main)
      return "the main window did not open";
    if (!WaitIdle(program, 180000)) return "the start-up did not end";
    Shot(program.main, "main-window");
    if (HWND index = FindWindowOf(program.Id(), "Index", kGallery)) Shot(index, "index-window-at-start");
    return "";
  });

  if (started) {
    log.Run("film type", [&]() -> std::string {
      HWND types = ui::FindControl(program.main, kFilmType);
      if (!types) return "no film type list";
      const int count = int(SendMessageA(types, CB_GETCOUNT, 0, 0));
      if (TextOf(types) == filmType) return "";
      for (int i = 0; i < count; ++i) {
        ui::ChooseComboItem(types, i);
        WaitIdle(program, 30000);
        if (TextOf(types) == filmType) {
          log.Line("           %s chosen", filmType);
          Shot(program.main, std::string("main-window-") + filmType);
          return "";
        }
      }
      return std::string("the film type list has no ") + filmType;
    });

    log.Run("tab pages", [&]() -> std::string {
      HWND tabs = ui::FindControl(program.main, kTabs);
      // The restoration and enhancement tabs open only while one of their
      // features is on: grain reduction and automatic enhancement go on
      // for the visit and off again after it.
      // A feature the film type or colour depth rules out (automatic
      // enhancement in 16 bits) leaves its tab closed.
      std::vector<HWND> switched;
      int closedTabs = 0;
      for (int id : {kGrainReduction, kAutoEnhance}) {
        HWND box = ui::FindControl(program.main, id);
        if (!box || !IsWindowEnabled(box)) {
          ++closedTabs;
          log.Line("           the %s tab stays closed: its feature is not available", id == kAutoEnhance ? "enhancement" : "restoration");
        } else if (SendMessageA(box, BM_GETCHECK, 0, 0) != BST_CHECKED && ui::Click(box)) {
          switched.push_back(box);
        }
      }
      // Faded-colour restoration or shadow/highlight on (a data folder whose
      // settings have them on) closes the exposure tab: its exposure is
      // the restoration's.
      for (int id : {kFadedColour, kShadowHighlight}) {
        HWND box = ui::FindControl(program.main, id);
        if (box && SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED) {
          ++closedTabs;
          log.Line("           the exposure tab stays closed: %s is on", id == kFadedColour ? "faded-colour restoration" : "shadow/highlight");
          break;
        }
      }
      Pause(600);  // the window's timer enables the tabs
      const int visited = VisitTabs(tabs, [&](int index) {
        Pause(300);  // the page paints
        Shot(program.main, std::string("tab-") + std::to_string(index) + "-" + (index < 5 ? kTabNames[index] : "page"));
      });
      const int count = int(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
      // Back to the crop page.
      for (int x = 4; x < 200 && SendMessageA(tabs, TCM_GETCURSEL, 0, 0) != 0; x += 8) ClickTab(tabs, x);
      for (HWND box : switched) ui::Click(box);
      if (!ui::WaitFor([&] {
            return std::all_of(switched.begin(), switched.end(),
                               [](HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) != BST_CHECKED; });
          }, 5000))
        return "grain reduction or automatic enhancement stays on";
      if (visited != count - closedTabs) return "visited " + std::to_string(visited) + " of " + std::to_string(count) + " tabs";
      if (SendMessageA(tabs, TCM_GETCURSEL, 0, 0) != 0) return "the crop page's tab cannot be chosen again";
      return WaitIdle(program, 30000) ? "" : "the main window is not idle";
    });

    // The row's corrections, switched on with their boxes as a user does
    // (the program's own settings then carry them to every scan); after the
    // earlier prescan's when the row has one.
    const auto switchCorrections = [&]() -> std::string {
      const std::string failed = SetBoxes(program, corrections, true);
      if (!failed.empty()) return failed;
      Shot(program.main, "main-window-corrections");
      return WaitIdle(program, 30000) ? "" : "the main window is not idle";
    };
    if (!corrections.empty() && prescannedWith.empty()) log.Run("corrections", switchCorrections);

    HWND index = nullptr;
    HWND gallery = nullptr;
    std::vector<GalleryCell> cells;
    const bool indexed = log.Run("index scan", [&]() -> std::string {
      const std::string failed = RunProcedure(program, kFlowIndex, "Index scan", "index-scan-progress", 180000);
      if (!failed.empty() || (faultRow && log.ExpectedBoxCount())) return untilFault(failed);
      if (!WaitAnswering(program, [&] { return (index = FindWindowOf(program.Id(), "Index", kGallery)) != nullptr; },
                         10000))
        return "no index window";
      gallery = ui::FindControl(index, kGallery);
      // Below the main window and wholly on the screen (its pixels are read
      // from there), with room for the six cells in a row, as the user
      // would place it.
      RECT main, rect;
      GetWindowRect(program.main, &main);
      GetWindowRect(index, &rect);
      const LONG width = std::max<LONG>(780, rect.right - rect.left), height = 220;
      const LONG left = std::clamp<LONG>(main.left, 0, std::max<LONG>(0, GetSystemMetrics(SM_CXSCREEN) - width));
      const LONG top = std::clamp<LONG>(main.bottom, 0, std::max<LONG>(0, GetSystemMetrics(SM_CYSCREEN) - height));
      SetWindowPos(index, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      int items = 0, scanned = 0;
      ui::WaitFor([&] {
        cells = ReadGallery(gallery);
        items = scanned = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
          if (!cells[i].item) continue;
          ++items;
          if (cells[i].picture) ++scanned;
        }
        return items == g_frameCount && scanned == g_frameCount;
      }, 60000);  // the table's rows run side by side: the last thumbnails may take a while
      Shot(index, "index-window");
      log.Line("           %d gallery items, %d with a thumbnail", items, scanned);
      if (items != g_frameCount || scanned != g_frameCount) return "the gallery shows " + std::to_string(items) + " items, " +
                                              std::to_string(scanned) + " with a thumbnail";
      return "";
    });

    const std::string framesNamed = FramesNamed();
    const bool selected =
        indexed && !faultMet && log.Run(g_frames.size() == 2 ? "select two frames" : "select " + framesNamed, [&]() -> std::string {
      auto middle = [&](int i) { return POINT{(cells[i].rect.left + cells[i].rect.right) / 2,
                                              (cells[i].rect.top + cells[i].rect.bottom) / 2}; };
      // The first with a plain click, the others added with Ctrl.
      std::vector<int> wanted;
      for (size_t k = 0; k < g_frames.size(); ++k) {
        const int cell = g_frames[k] - 1;
        if (cell < 0 || size_t(cell) >= cells.size()) return "there is no frame " + std::to_string(g_frames[k]);
        const POINT at = middle(cell);
        if (k) Pause(200);
        ClickWithKeys(gallery, at.x, at.y, k ? MK_CONTROL : 0);
        wanted.push_back(cell);
      }
      std::vector<int> chosen;
      ui::WaitFor([&] {
        chosen.clear();
        cells = ReadGallery(gallery);
        for (size_t i = 0; i < cells.size(); ++i)
          if (cells[i].selected) chosen.push_back(int(i));
        return chosen == wanted;
      }, 10000);
      Shot(index, g_frames.size() == 2 ? "index-window-two-selected" : "index-window-selected");
      if (chosen != wanted) return "the selection is not " + framesNamed;
      return WaitIdle(program, 60000) ? "" : "the main window is not idle";
    });

    const bool prescanned = selected && !faultMet && log.Run("prescan", [&]() -> std::string {
      const std::string failed = RunProcedure(program, kFlowPrescan, "Prescan", "prescan-progress", 180000);
      if (!failed.empty() || (faultRow && log.ExpectedBoxCount())) return untilFault(failed);
      Shot(program.main, "main-window-prescanned");
      return "";
    });

    const bool cropStepOk = prescanned && !faultMet && log.Run("crop", [&]() -> std::string {
      HWND image = ui::FindControl(program.main, kCropImage);
      HWND width = ui::FindControl(program.main, kOutputWidth);
      if (!image || !IsWindowVisible(image) || !width) return "skipped: crop page not available";
      // The whole image as the crop first (Ctrl+E, the command its
      // accelerator sends), whatever crop the frame kept from an earlier
      // run; then its top-left and bottom-right corners dragged inwards.
      DWORD_PTR ignoredResult = 0;
      SendMessageTimeoutA(program.main, WM_COMMAND, kSelectWholeImage, 0, SMTO_NORMAL, 10000, &ignoredResult);
      WaitIdle(program, 10000);
      const OutputSize before = ReadOutputSize(program.main);
      log.Line("           output size of the whole image: %s", before.Text().c_str());
      RECT client;
      GetClientRect(image, &client);
      // The crop keeps the chart's mark (an "F" beyond the grey wedge, to
      // the right and near the top): without it the middle of the chart
      // looks much the same mirrored, and the check could not tell.
      const POINT corners[2][2] = {{{2, 2}, {client.right * 40 / 100, client.bottom * 6 / 100}},
                                   {{client.right - 3, client.bottom - 3}, {client.right * 97 / 100, client.bottom * 70 / 100}}};
      cropArea[0] = double(corners[0][1].x) / client.right;
      cropArea[1] = double(corners[0][1].y) / client.bottom;
      cropArea[2] = double(corners[1][1].x) / client.right;
      cropArea[3] = double(corners[1][1].y) / client.bottom;
      OutputSize after = ReadOutputSize(program.main);
      for (const auto& corner : corners) {
        const OutputSize last = after;
        ui::DragInClient(image, corner[0], corner[1], 12);
        WaitAnswering(program, [&] { return !((after = ReadOutputSize(program.main)) == last); }, 10000);
        WaitIdle(program, 10000);
        after = ReadOutputSize(program.main);
      }
      Shot(program.main, "main-window-cropped");
      log.Line("           output size of the crop:        %s", after.Text().c_str());
      if (after == before) return "the size panel's output size did not change";
      cropped = after;
      cropDone = true;
      return WaitIdle(program, 30000) ? "" : "the main window is not idle";
    });
    if (prescanned && !faultMet && !cropDone) cropped = ReadOutputSize(program.main);

    // The earlier prescan: its corrections ticked, the frames prescanned,
    // the boxes unticked; then the row's own corrections ticked and the
    // frames prescanned again, which the final scan is judged against.
    bool prescannedAgain = true;
    if (!prescannedWith.empty() && prescanned && cropStepOk) {
      const std::string name = CorrectionsName(prescannedWith, "+");
      prescannedAgain =
          log.Run("prescan with " + name, [&]() -> std::string {
            std::string failed = SetBoxes(program, prescannedWith, true);
            if (failed.empty()) failed = RunProcedure(program, kFlowPrescan, "Prescan", "prescan-" + name + "-progress", 180000);
            if (!failed.empty()) return failed;
            Shot(program.main, "main-window-prescanned-" + name);
            return SetBoxes(program, prescannedWith, false);
          }) &&
          (corrections.empty() || log.Run("corrections", switchCorrections)) &&
          log.Run("prescan again", [&]() -> std::string {
            const std::string failed = RunProcedure(program, kFlowPrescan, "Prescan", "prescan-again-progress", 180000);
            if (!failed.empty()) return failed;
            Shot(program.main, "main-window-prescanned-again");
            return "";
          });
    }

    const bool scanned = prescanned && !faultMet && cropStepOk && prescannedAgain &&
                         log.Run("final scan and save", [&]() -> std::string { return FinalScanAndSave(program, home, "session"); });

    // The crop page's turn and mirror buttons, as their pictures say: turn
    // right turns the selected frames a quarter clockwise as seen, and a
    // left-right mirror then mirrors that picture left to right (the
    // photograph with its rows and columns exchanged). Each is saved and
    // checked against the photograph.
    char turns[4] = "";
    const bool turnsLeftOut = GetEnvironmentVariableA("QS_SESSION_TURNS", turns, sizeof turns) && turns[0] == '0';
    if (scanned && !turnsLeftOut && !program.Ended() && IsWindow(program.main))
      log.Run("turn right and mirror", [&]() -> std::string {
        struct Command {
          int button;
          const char* base;
          int layout;  // what the saved pictures must show
        };
        for (const Command& c : {Command{kTurnRight, "turned", 1}, Command{kMirrorLeftRight, "mirrored", 7}}) {
          HWND button = ui::FindControl(program.main, c.button);
          if (!button || !IsWindowVisible(button)) return "no button " + std::to_string(c.button) + " on the crop page";
          if (!ClickMiddle(button)) return "button " + std::to_string(c.button) + " is disabled";
          WaitIdle(program, 30000);
          Pause(300);
          Shot(program.main, std::string("main-window-") + c.base);
          const std::string failed = FinalScanAndSave(program, home, c.base);
          if (!failed.empty()) return failed;
          if (program.Ended() || !IsWindow(program.main)) return "";
          std::vector<std::string> files;
          std::error_code none;
          for (const auto& entry : std::filesystem::directory_iterator(g_out, none)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(c.base, 0) == 0 && (entry.path().extension() == ".tif" || entry.path().extension() == ".TIF"))
              files.push_back(entry.path().string());
          }
          std::sort(files.begin(), files.end());
          if (files.size() != g_frames.size())
            return std::to_string(files.size()) + " " + c.base + " TIFFs saved, not " + std::to_string(g_frames.size());
          std::string problems;
          for (size_t i = 0; i < files.size(); ++i) {
            const Acceptance a = CheckSavedPicture(ReadSavedTiff(files[i]), g_frames[i]);
            const std::string name = std::filesystem::path(files[i]).filename().string();
            // The summary's verdict is the one for a picture saved as taken;
            // these must show the layout the button gave instead.
            std::string summary = a.Summary();
            summary = summary.substr(0, summary.rfind("; "));
            const bool shown = a.done && a.best == c.layout && a.margin >= 0.2;
            g_log->Line("           %s: %s; %s", name.c_str(), summary.c_str(),
                        shown ? "shows what the button says" : "FAILS");
            if (!a.done) problems += name + ": " + a.error + "; ";
            else if (!shown)
              problems += name + " shows the " + a.scene + " " + LayoutName(a.best) + ", not " + LayoutName(c.layout) + "; ";
          }
          if (!problems.empty()) return problems;
        }
        return "";
      });
  }

  log.Run("close", [&]() -> std::string {
    if (!program.started) return "the program never started";
    const bool closedItself = program.Ended() || !IsWindow(program.main);
    if (closedItself && PreferenceWord(home, kCloseAfterScanningWord) != 1)
      return "the program's main window closed by itself";
    if (!closedItself) PostMessageA(program.main, WM_CLOSE, 0, 0);
    const size_t toldBefore = log.ExpectedBoxCount();
    if (!WaitAnswering(program, [&] { return program.Ended(); }, 120000)) {
      TerminateProcess(program.process.hProcess, 99);
      return "the program did not end after its main window closed";
    }
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    if (code != 0) return "the program ended with status " + std::to_string(code);
    // After a device fault the close asks nothing more of the scanner.
    if (faultRow && log.ExpectedBoxCount() != toldBefore) return "the close showed the fault's box again";
    return "";
  });

  if (!faultMet) log.Run("saved files", [&]() -> std::string {
    for (const auto& entry : std::filesystem::directory_iterator(g_out, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("session", 0) == 0 && (entry.path().extension() == ".tif" || entry.path().extension() == ".TIF"))
        saved.push_back(entry.path().string());
    }
    std::sort(saved.begin(), saved.end());
    if (saved.size() != g_frames.size())
      return std::to_string(saved.size()) + " TIFF files saved, not " + std::to_string(g_frames.size());
    // The program reads a colour depth outside its three choices, or no
    // readable file (a folder in its place), as the default: 8 bits.
    const int32_t depth = PreferenceWord(home, kColourDepthWord);
    const int bits = depth == 1 || depth == 2 ? 16 : 8;
    long wantW = 0, wantH = 0;
    const bool sized = cropped.Pixels(&wantW, &wantH);
    if (cropped.present)
      log.Line("           colour depth word %d: %d bits; output size %s = %ld x %ld pixels", depth, bits,
               cropped.Text().c_str(), wantW, wantH);
    else
      log.Line("           colour depth word %d: %d bits; no size panel: the size is not compared", depth, bits);
    if (cropDone)
      log.Line("           crop drawn over %.3f, %.3f to %.3f, %.3f of the preview", cropArea[0], cropArea[1],
               cropArea[2], cropArea[3]);
    std::string problems;
    // Faded-colour restoration levels each colour by the frame's own
    // colours: it restores a faded frame's balance, and on a frame that has
    // not faded it moves the balance as well, steered by the picture (the
    // chart's coloured shapes leave its wedge up to some 18 levels apart on
    // a strip, where the same chart in grey stays neutral). With it on, the
    // wedge's channels may lie up to kRestoredSpreadAllowed apart; every
    // other part of the check stands, the wedge's rise and its white, and
    // the final scan against its prescan, which is restored the same way.
    constexpr double kRestoredSpreadAllowed = 24;
    const double spreadAllowed = Holds(corrections, kFadedColour) ? kRestoredSpreadAllowed : 0;
    for (size_t i = 0; i < saved.size(); ++i) {
      const SavedImage image = ReadSavedTiff(saved[i]);
      const std::string name = std::filesystem::path(saved[i]).filename().string();
      if (!image.error.empty()) {
        problems += name + ": " + image.error + "; ";
        continue;
      }
      // The pass rule: the acceptance check against the photograph, of the
      // saved picture and of the frame's prescan as the program keeps it,
      // and the final scan's wedge against the prescan's.
      Acceptance accepted = CheckSavedPicture(image, g_frames[i], spreadAllowed);
      // A scan not cropped by hand shows the whole frame: the chart's mark
      // lies whole inside it.
      if (!cropDone) RequireMarkWhole(&accepted);
      log.Line("           %s: %s", name.c_str(), accepted.Summary().c_str());
      SavedImage prescanImage;
      bool blocked = false;
      const std::string prescanFile = CacheFile(home, "PRE", g_frames[i], &blocked);
      if (prescanFile.empty() && blocked) {
        log.Line("           its prescan: a folder stands in its file's place; not compared");
      } else if (prescanFile.empty()) {
        problems += name + ": the program kept no prescan of frame " + std::to_string(g_frames[i]) + "; ";
      } else {
        prescanImage = ReadSavedPicture(prescanFile);
        Acceptance prescan = CheckSavedPicture(prescanImage, g_frames[i], spreadAllowed);
        RequireMarkWhole(&prescan);
        log.Line("           its prescan %s: %s", std::filesystem::path(prescanFile).filename().string().c_str(),
                 prescan.Summary().c_str());
        if (!PassesForRow(prescan, "main")) {
          for (const std::string& failure : prescan.failures) problems += "the prescan of " + name + ": " + failure + "; ";
          if (!prescan.done) problems += "the prescan of " + name + ": " + prescan.error + "; ";
        }
        // With automatic enhancement the program keeps its prescan as read
        // and enhances it only on the screen, while the saved picture is
        // enhanced: the two are not the same picture, and the figure is
        // printed, not judged (the saved picture is still judged against
        // the photograph).
        const bool enhanced = Holds(corrections, kAutoEnhance);
        Acceptance judged = accepted;
        const double apart = CompareWithPrescan(&judged, prescan);
        if (!enhanced) accepted = judged;
        if (apart >= 0)
          log.Line("           wedge against the prescan's: up to %.1f levels apart%s", apart,
                   enhanced ? " (enhanced picture against the prescan as kept: printed only)" : "");
      }
      log.Line("           %s: middle of the picture %s, of its prescan %s", name.c_str(), MiddleColour(image).c_str(),
               MiddleColour(prescanImage).c_str());
      if (!PassesForRow(accepted, "main")) {
        for (const std::string& failure : accepted.failures) problems += name + ": " + failure + "; ";
        if (!accepted.done) problems += name + ": " + accepted.error + "; ";
      } else if (!accepted.failures.empty()) {
        log.Line("           %s: tone faults expected for this film (listed in kExpectedToneFaults)", name.c_str());
      }
      // Where the picture was cropped by hand, the area it shows, from the
      // older figure (the saved colours fitted from the film's per channel,
      // printed): it must be the area cropped.
      const FilmMatch match = cropDone ? MatchWithFilm(image, g_frames[i]) : FilmMatch{};
      if (cropDone)
        log.Line("           %s: %d x %d, %d bits; film frame %d over 24 x 16 blocks: colour fit R2 %.4f, residual "
                 "%.2f %% of full scale (%s the old bounds), rank correlation %.4f (area at %.3f, %.3f, %.3f x %.3f "
                 "of the frame)",
                 name.c_str(), image.width, image.height, image.bits, g_frames[i], match.r2, match.residualPercent,
                 match.r2 >= kFitNeeded && match.residualPercent <= kResidualAllowed ? "within" : "outside",
                 match.correlation, match.left, match.top, match.width, match.height);
      if (image.bits != bits) problems += name + " has " + std::to_string(image.bits) + " bits; ";
      if (sized && (std::labs(image.width - wantW) > 1 || std::labs(image.height - wantH) > 1))
        problems += name + " is not the size panel's output size; ";
      if (!sized && cropped.present) problems += "the size panel's output size is not a size in a known unit; ";
      if (cropDone && match.done &&
          (std::abs(match.left - cropArea[0]) > kAreaTolerance || std::abs(match.top - cropArea[1]) > kAreaTolerance ||
           std::abs(match.left + match.width - cropArea[2]) > kAreaTolerance ||
           std::abs(match.top + match.height - cropArea[3]) > kAreaTolerance))
        problems += name + " does not show the area cropped; ";
    }
    // The index window's thumbnails as the program keeps them: every
    // frame's picture upright and unmirrored, and on colour negative film
    // the chart's wedge as neutral as in a prescan.
    for (int frame = 1; frame <= g_frameCount; ++frame) {
      bool blocked = false;
      const std::string file = CacheFile(home, "IDX_S_", frame, &blocked);
      if (file.empty() && blocked) {
        log.Line("           thumbnail of frame %d: a folder stands in its file's place; not checked", frame);
        continue;
      }
      if (file.empty()) {
        problems += "no index thumbnail of frame " + std::to_string(frame) + "; ";
        continue;
      }
      const Acceptance thumbnail = CheckSavedPicture(ReadSavedPicture(file), frame);
      log.Line("           thumbnail %s: %s", std::filesystem::path(file).filename().string().c_str(),
               thumbnail.Summary().c_str());
      if (!thumbnail.upright)
        problems += "the index thumbnail of frame " + std::to_string(frame) + " is not upright (" +
                    (thumbnail.done ? LayoutName(thumbnail.best) : thumbnail.error) + "); ";
      if (!ThumbnailTonesPass(thumbnail, "main"))
        for (const std::string& failure : thumbnail.toneFailures)
          problems += "the index thumbnail of frame " + std::to_string(frame) + ": " + failure + "; ";
    }
    return problems;
  });

  if (expectBox[0])
    log.Run("notice", [&]() -> std::string {
      char count[16] = "1";
      GetEnvironmentVariableA("QS_SESSION_EXPECT_COUNT", count, sizeof count);
      const size_t told = log.ExpectedBoxCount(), wanted = size_t(std::max(1, std::atoi(count)));
      // A device fault's box comes for each scan asked of the scanner after
      // it (the pages ask for previews): at least once.
      if (told == wanted || (faultRow && told >= 1)) return "";
      return "a box with \"" + std::string(expectBox) + "\" came " + std::to_string(told) + " times, not " +
             std::to_string(wanted);
    });

  if (firstStart.Active())
    log.Run("first start's folders", [&]() -> std::string {
      return firstStart.CheckFolders({"prefs\\standard\\preference.dat", "Prefs\\QS_Varo88_2.dat",
                                      "Prefs\\QS_Varo88_2_Base.dat", "Profile\\QNTV88_2N.icc",
                                      "Exporter\\TIFF.gex"});
    });

  if (program.started) {
    CloseHandle(program.process.hThread);
    CloseHandle(program.process.hProcess);
  }
  return log.Verdict("session");
}
