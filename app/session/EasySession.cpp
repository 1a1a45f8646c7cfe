// The easy-mode program's scripted session: QS_Varo88_2Easy.exe from the
// installed folder, its wizard walked as a user walks it. The film type;
// the index page after its index scan; the chart with the adjust step
// (its prescan on the adjust page) saved at "640x480"; from the completion
// prompt's MORE a photograph saved at "2MegaPix"; and the same photograph
// in print mode at "Photo4x6", through the print preview to a PostScript
// printer that prints to a file, made in the Wine prefix for the session;
// it holds A4 and offers Letter too, so the page must come out on the
// size's own Letter paper. Every saved picture, the chart's prescan and the
// printed page pass the acceptance check against the film.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EasyScan_res.h"
#include "FilePrinter.h"
#include "FirstStartPlace.h"
#include "SavedImageCheck.h"
#include "SessionPrograms.h"
#include "SessionRecord.h"
#include "UiDriver.h"
#include "WizardWalk.h"

namespace session {

namespace {

using namespace easywalk;

// The frames: the chart, and the first photograph with detail all over
// (the second frame shows a deep-sky field, nearly black).
constexpr int kChart = 1;
constexpr int kPhotograph = 3;

// A saved picture and what it must show.
struct SavedCheck {
  std::string file;
  int frame;
  int width, height;  // 0: not compared
};

// The page the wizard shows after NEXT on the index page: the adjust page
// (the adjust switch is remembered) or the output page.
HWND WaitForAdjustOrOutput(HWND wizard, bool* adjust) {
  HWND page = nullptr;
  ui::WaitFor([&] {
    if ((page = ShownPageWith(wizard, IDC_EASY_BRIGHTNESS))) *adjust = true;
    else if ((page = ShownPageWith(wizard, IDC_EASY_SAVE_MODE))) *adjust = false;
    return page != nullptr;
  }, kWalkWaitMs);
  return page;
}

}  // namespace

int RunEasySession(const SessionPlace& place) {
  SessionRecord log(place.out);
  int filmButton = 0;
  for (const FilmChoice& choice : kFilmChoices)
    if (place.film == choice.film) filmButton = choice.button;
  const std::string cache = place.home + "\\Prefs\\EasyScan\\Cache";
  const std::string printed = place.out + "printed.ps";
  std::vector<SavedCheck> saved;

  // The wizard starts from its defaults each time: the same walk every run.
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
  std::unique_ptr<CFilePrinter> printer;
  log.Run("printer", [&]() -> std::string {
    FilePrinterModel model = CFilePrinter::StandardModel();
    model.defaultPaper = "A4";
    printer = std::make_unique<CFilePrinter>(place.out, printed, model);
    if (!printer->Ready()) return printer->Failure();
    log.Line("           \"%s\" prints to %s", CFilePrinter::kName, printed.c_str());
    return "";
  });

  std::unique_ptr<ui::StartedProgram> program;
  HWND wizard = nullptr;
  const bool started = filmButton && log.Run("start", [&]() -> std::string {
    const std::string path = place.programs + "\\QS_Varo88_2Easy.exe";
    program = std::make_unique<ui::StartedProgram>(path);
    if (!program->Started()) return "cannot start " + path;
    log.WatchBoxesOf(program->Id());
    ui::WindowQuery query;
    query.processId = program->Id();
    query.caption = kWizardCaption;
    wizard = ui::WaitForTopWindow(query, kWalkWaitMs);
    if (!wizard) return "the wizard did not open";
    return "";
  });
  if (!filmButton) log.Line("no film-type button for the film \"%s\"", place.film.c_str());

  HWND page = nullptr;
  bool walking = started && log.Run("film type", [&]() -> std::string {
    page = WaitForPage(wizard, filmButton);
    if (!page) return "the film-type page did not come";
    if (!ui::Click(ui::FindControl(page, filmButton))) return "the film button cannot be clicked";
    ui::WaitFor([] { return false; }, 300);
    log.Shot(wizard, "film-type-page");
    if (!ui::Click(ui::FindControl(page, IDC_EASY_NEXT))) return "NEXT cannot be clicked";
    return "";
  });

  walking = walking && log.Run("index", [&]() -> std::string {
    page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
    if (!page) return "the index page did not come";
    const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kWalkWaitMs)) return "the index scan did not end";
    const HWND gallery = ui::FindControl(page, IDC_EASY_GALLERY);
    if (!ui::WaitFor([&] { return ShowsPicture(gallery); }, 15000)) return "the gallery shows no thumbnails";
    log.Shot(wizard, "index-page");
    return "";
  });

  walking = walking && log.Run("adjust", [&]() -> std::string {
    if (!ClickFrame(ui::FindControl(page, IDC_EASY_GALLERY), kChart)) return "the chart's cell cannot be clicked";
    if (!ui::Click(ui::FindControl(page, IDC_EASY_ADJUST_SWITCH))) return "the adjust switch cannot be clicked";
    ui::WaitFor([] { return false; }, 300);
    log.Shot(wizard, "index-chart-with-adjust");
    if (!ui::Click(ui::FindControl(page, IDC_EASY_NEXT))) return "NEXT cannot be clicked";
    page = WaitForPage(wizard, IDC_EASY_BRIGHTNESS);
    if (!page) return "the adjust page did not come";
    if (!ui::WaitFor([&] { return !easywalk::PrescanCacheFile(cache, kChart).empty(); }, kWalkWaitMs))
      return "no prescan of the chart in " + cache;
    if (!ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_PREVIEW)); }, 15000))
      return "the adjust page's preview shows no picture";
    log.Shot(wizard, "adjust-page");
    if (!ui::Click(ui::FindControl(page, IDC_EASY_NEXT))) return "NEXT cannot be clicked";
    return "";
  });

  // An output run: the size of the mode chosen on the output page, the
  // picture saved under the name through the Save dialog; the completion
  // prompt, or null (the failure says why).
  HWND complete = nullptr;
  auto output = [&](bool print, int sizeButton, const std::string& name, std::string* failure) -> HWND {
    page = WaitForPage(wizard, print ? IDC_EASY_PRINT_MODE : IDC_EASY_SAVE_MODE);
    if (!page) return *failure = "the output page did not come", nullptr;
    if (!(print ? ChoosePrintSize(page, sizeButton) : ChooseSaveSize(page, sizeButton)))
      return *failure = "the size cannot be chosen", nullptr;
    ui::WaitFor([] { return false; }, 300);
    log.Shot(wizard, "output-page-" + name);
    const HWND next = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
    if (!ui::WaitFor([&] { return ui::Click(next); }, kWalkWaitMs)) return *failure = "NEXT cannot be clicked", nullptr;
    const HWND files = WaitForSaveDialog(program->Id());
    if (!files) return *failure = "no Save dialog", nullptr;
    ui::WaitFor([] { return false; }, 300);
    log.Shot(files, "save-dialog-" + name);
    if (!ui::SetFileDialogName(files, place.out + name + ".tif") || !ui::ConfirmFileDialog(files))
      return *failure = "the Save dialog did not take the name", nullptr;
    if (print) {
      ui::WindowQuery previewQuery;
      previewQuery.processId = program->Id();
      previewQuery.caption = "Print Preview";
      const HWND preview = ui::WaitForTopWindow(previewQuery, kWalkWaitMs);
      if (!preview) return *failure = "no print preview", nullptr;
      const HWND ok = ui::FindControl(preview, IDOK);
      if (!ui::WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; })) return *failure = "the printer is not ready", nullptr;
      const std::string printerName = ui::WindowText(ui::FindControl(preview, IDC_EASY_PREVIEW_PRINTER));
      log.Line("           print preview on \"%s\"", printerName.c_str());
      ui::WaitFor([] { return false; }, 500);
      log.Shot(preview, "print-preview");
      if (printerName != CFilePrinter::kName) return *failure = "the preview's printer is \"" + printerName + "\"", nullptr;
      if (!ui::Click(ok)) return *failure = "the preview's OK cannot be clicked", nullptr;
    }
    ui::WindowQuery prompt;
    prompt.processId = program->Id();
    prompt.controlId = kCompletionFilm;
    const HWND done = ui::WaitForTopWindow(prompt, kWalkWaitMs);
    if (!done) return *failure = "the run did not end with the completion prompt", nullptr;
    log.Shot(done, "complete-" + name);
    return done;
  };

  walking = walking && log.Run("save 640x480", [&]() -> std::string {
    std::string failure;
    complete = output(false, IDC_EASY_SIZE_19, "chart-640x480", &failure);
    if (!complete) return failure;
    saved.push_back({place.out + "chart-640x480.tif", kChart, 640, 480});
    return "";
  });

  // MORE, the photograph chosen on the index page; past the adjust page
  // when the remembered switch shows it.
  auto more = [&](const std::string& name) -> std::string {
    if (!ui::Click(ui::FindControl(complete, IDOK))) return "MORE cannot be clicked";
    page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
    if (!page) return "MORE did not lead to the index page";
    const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kWalkWaitMs)) return "the index page stays busy";
    if (!ClickFrame(ui::FindControl(page, IDC_EASY_GALLERY), kPhotograph)) return "the photograph's cell cannot be clicked";
    ui::WaitFor([] { return false; }, 300);
    log.Shot(wizard, "index-" + name);
    if (!ui::Click(next)) return "NEXT cannot be clicked";
    bool adjust = false;
    page = WaitForAdjustOrOutput(wizard, &adjust);
    if (!page) return "neither the adjust page nor the output page came";
    if (adjust) {
      if (!ui::WaitFor([&] { return !easywalk::PrescanCacheFile(cache, kPhotograph).empty(); }, kWalkWaitMs))
        return "no prescan of the photograph";
      ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_PREVIEW)); }, 15000);
      log.Shot(wizard, "adjust-" + name);
      if (!ui::Click(ui::FindControl(page, IDC_EASY_NEXT))) return "NEXT cannot be clicked on the adjust page";
    }
    return "";
  };

  walking = walking && log.Run("save 2MegaPix", [&]() -> std::string {
    const std::string failed = more("photo-2megapix");
    if (!failed.empty()) return failed;
    std::string failure;
    complete = output(false, IDC_EASY_SIZE_16, "photo-2megapix", &failure);
    if (!complete) return failure;
    saved.push_back({place.out + "photo-2megapix.tif", kPhotograph, 1728, 1152});
    return "";
  });

  walking = walking && log.Run("print Photo4x6", [&]() -> std::string {
    const std::string failed = more("print-photo4x6");
    if (!failed.empty()) return failed;
    std::string failure;
    complete = output(true, IDC_EASY_SIZE_9, "print-photo4x6", &failure);
    if (!complete) return failure;
    // 6 x 4 inches at 300 dpi, along the frame's length.
    saved.push_back({place.out + "print-photo4x6.tif", kPhotograph, 1800, 1200});
    return "";
  });

  log.Run("quit", [&]() -> std::string {
    if (!program || !program->Started()) return "the program never started";
    if (complete) ui::Click(ui::FindControl(complete, IDC_EASY_QUIT));
    else if (wizard) ::PostMessageA(wizard, WM_CLOSE, 0, 0);
    const long code = program->WaitForExit(60000);
    if (code < 0) return "the program did not end";
    return code == 0 ? "" : "the program ended with status " + std::to_string(code);
  });

  log.Run("saved pictures", [&]() -> std::string {
    if (!walking) return "skipped: the walk did not end";
    std::string problems;
    auto judge = [&](const std::string& name, const Acceptance& a) {
      log.Line("           %s: %s", name.c_str(), a.Summary().c_str());
      if (PassesForRow(a, "easy")) return;
      problems += name + ": " + (a.done ? (a.failures.empty() ? "fails" : a.failures.front()) : a.error) + "; ";
    };
    for (const SavedCheck& check : saved) {
      const std::string name = check.file.substr(place.out.size());
      const SavedImage image = ReadSavedTiff(check.file);
      if (!image.error.empty()) {
        problems += name + ": " + image.error + "; ";
        continue;
      }
      log.Line("           %s: %d x %d, %d bits", name.c_str(), image.width, image.height, image.bits);
      if (check.width && (image.width != check.width || image.height != check.height))
        problems += name + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", not " +
                    std::to_string(check.width) + " x " + std::to_string(check.height) + "; ";
      Acceptance accepted = CheckSavedPicture(image, check.frame);
      if (check.frame == kChart) {
        const std::string prescanFile = easywalk::PrescanCacheFile(cache, kChart);
        Acceptance prescan = CheckSavedPicture(ReadSavedPicture(prescanFile), kChart);
        // The preview shows the whole frame; the sizes' own proportions may
        // cut its ends (a 4:3 size keeps 8/9 of a 3:2 frame's length).
        RequireMarkWhole(&prescan);
        judge("the chart's prescan", prescan);
        const double apart = CompareWithPrescan(&accepted, prescan);
        if (apart >= 0) log.Line("           wedge against the prescan's: up to %.1f levels apart", apart);
      }
      judge(name, accepted);
    }
    // The printed page, read back from the printer's job.
    std::string job;
    ui::WaitFor([&] { return (job = ReadWholeFile(printed)).find("%%EOF") != std::string::npos; }, 60000);
    if (job.rfind("%!PS-Adobe", 0) != 0) return problems + "no PostScript job in " + printed;
    const SavedImage page = ReadPrintedPage(job);
    if (!page.error.empty()) return problems + "printed page: " + page.error;
    // The sheet in points, as the job sets up the printer.
    const size_t sheetAt = job.find("/PageSize[");
    const std::string sheet =
        sheetAt == std::string::npos ? "no" : job.substr(sheetAt + 10, job.find(']', sheetAt) - sheetAt - 10);
    log.Line("           printed page: %d x %d samples on a sheet of %s points", page.width, page.height, sheet.c_str());
    if (sheet != "612 792") problems += "printed page: on a sheet of " + sheet + " points, not Letter; ";
    judge("printed page", CheckSavedPicture(page, kPhotograph));
    return problems;
  });

  printer.reset();
  if (place.firstStart)
    log.Run("first start's folders", [&]() -> std::string {
      if (program && program->WaitForExit(60000) < 0) return "the wizard did not end";
      return place.firstStart->CheckFolders({"Prefs\\EasyScan\\ScanInfo135.cache", "Prefs\\QS_Varo88_2.dat",
                                             "Profile\\QNTV88_2P.icc", "EasyScan\\Page0", "Job\\EasyScan"});
    });
  return log.Verdict("easy-mode session");
}

}  // namespace session
