// Contact sheets of the simulated strip as the scanner library delivers it:
// index scans (8-bit, 666 x 990 per frame) of the six-frame 35 mm strip for
// each film the simulated scanner holds (colour negative, colour positive,
// monochrome negative), one bitmap per film, written by the programs' own
// BMP writer (Exporter\BMP.gex beside this program). Each sheet has the
// strip's frames side by side in two rows:
//  - top: the library's plain conversion, as the programs ask for a
//    prescan or index scan: the tone-table option with no tables of the
//    program's own, so the film's tone curve alone turns the scanner's
//    linear samples into a picture (a negative inverted);
//  - bottom: every option off: the linear samples, reduced to 8 bits and
//    nothing else (a negative stays a negative, a positive looks dark).
//
//   scan_sheet PREFIX [--scenes mixed|chart|photos] [--films negative,positive,mono]
//
// writes PREFIX_negative.bmp, PREFIX_positive.bmp and PREFIX_mono.bmp. The
// library is loaded by file name as the programs load it, against the real
// base library and the simulated scanner. Its data folder is HomePath's (or
// the current folder when HomePath is unset); the index scans leave the
// frames' thumbnails in its raw-data store there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ExportPlugin.h"
#include "ProcAddress.h"
#include "ScanRecorder.h"
#include "ScannerLibraryDll.h"
#include "SimHooks.h"
#include "TestHost.h"
#include "TVXLib.h"

namespace {

using namespace tvx::scanlib::testing;

// The simulator's film setting (also the sheet's file suffix) and the kind
// the program asks the library for.
struct Film {
  const char* name;
  int32_t kind;
};
constexpr Film kFilms[] = {
    {"negative", TVX_FILM_COLOUR_NEGATIVE},
    {"positive", TVX_FILM_COLOUR_POSITIVE},
    {"mono", TVX_FILM_MONO_NEGATIVE},
};

constexpr int kFrames = 6;
constexpr int32_t kGap = 8;         // between frames and around them
constexpr uint8_t kGround = 24;     // the sheet's dark ground

// The two conversions, one row of the sheet each.
constexpr uint32_t kRowOptions[] = {TVX_OPTION_TONE_TABLES, 0};
constexpr int kRows = 2;

// The strip's frames side by side as the index scans deliver them: each
// frame one block, rows top first, samples of a pixel together.
struct Sheet {
  int32_t frameWidth = 0, frameHeight = 0, channels = 0;
  std::vector<uint8_t> pixels;
  int frames = 0;  // frames placed, over both rows

  int32_t Width() const { return kFrames * frameWidth + (kFrames + 1) * kGap; }
  int32_t Height() const { return kRows * frameHeight + (kRows + 1) * kGap; }
  void Place(const TVXStatusRecord& s, int row) {
    if (s.bytesPerSample != 1 || s.currentCount < 1 || s.currentCount > kFrames) return;
    if (pixels.empty()) {
      frameWidth = s.pixelsPerLine;
      frameHeight = s.lineCount;
      channels = s.channels;
      pixels.assign(size_t(Width()) * Height() * channels, kGround);
    }
    if (s.pixelsPerLine != frameWidth || s.channels != channels || s.firstLine < 0 ||
        s.firstLine + s.lineCount > frameHeight)
      return;
    const size_t rowBytes = size_t(frameWidth) * channels;
    const int32_t left = kGap + (s.currentCount - 1) * (frameWidth + kGap);
    const int32_t top = kGap + row * (frameHeight + kGap) + s.firstLine;
    for (int32_t y = 0; y < s.lineCount; ++y)
      std::memcpy(&pixels[(size_t(top + y) * Width() + left) * channels],
                  static_cast<const uint8_t*>(s.pixels) + y * rowBytes, rowBytes);
    if (s.lastBlock) ++frames;
  }
};

// The programs' BMP writer, bound as the export hosts bind it.
struct BmpWriter {
  tvx::Module module;
  tvx::exporters::ImageExportWithDataProcFn write = nullptr;

  bool Load() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    path.resize(path.find_last_of('\\') + 1);
    path += "Exporter\\BMP.gex";
    if (!module.Load(path.c_str())) return false;
    write = tvx::ProcAddress<tvx::exporters::ImageExportWithDataProcFn>(
        module.get(), tvx::exporters::kImageExportWithDataProcName);
    return write != nullptr;
  }
  bool Write(const std::string& path, const Sheet& sheet) const {
    const int32_t type = sheet.channels == 3 ? tvx::exporters::kImageRgb8 : tvx::exporters::kImageGrey8;
    const float dpi = 675;
    return write(path.c_str(), type, sheet.pixels.data(), 0, nullptr, sheet.Width(), sheet.Height(), dpi, dpi,
                 sheet.Width() * sheet.channels, sheet.channels, 8, 100, 0, 0, nullptr, 0, 0, 0, 0, nullptr,
                 0) == 0;
  }
};

// One film: a fresh simulator holding it in the strip holder, the library
// started and scanner 0 opened, an index scan for each row, and the library
// ended.
bool ScanFilm(const Film& film, const char* scenes, Sheet* sheet) {
  UseSimulatedDevices();
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  SetEnvironmentVariableA("QS_SIMULATED_FILM", film.name);
  SetEnvironmentVariableA("QS_SIMULATED_SCENES", scenes);
  tvx::usbscan::sim::Reset();
  ScannerLibraryDll lib;
  if (!lib.Load()) {
    std::printf("TVXLib6813.dll or its exports not found\n");
    return false;
  }
  const int32_t started = lib.libInit();
  const int32_t opened =
      started == 0 && lib.totalScanner() > 0 ? lib.newScanner(0, &TestHost::Callbacks()) : -1;
  int32_t scanned = opened == 0 ? 0 : -1;
  for (int row = 0; row < kRows && scanned == 0; ++row) {
    TVXScanParams p = ScanParams(TVX_ACTION_INDEX_SCAN, 1);
    p.filmKind = film.kind;
    p.optionFlags = kRowOptions[row];
    ScanRecorder program;
    program.onData = [sheet, row](const TVXStatusRecord& s) { sheet->Place(s, row); };
    const TVXActionRecord action = program.Action(TVX_ACTION_INDEX_SCAN, &p);
    scanned = lib.action(0, &action);
  }
  if (opened == 0) lib.deleteScanner(0);
  lib.libEnd();
  std::printf("%s: start %d, open %d, index scans %d, %d frames of %d x %d, %d channel(s)\n", film.name,
              int(started), int(opened), int(scanned), sheet->frames, int(sheet->frameWidth),
              int(sheet->frameHeight), int(sheet->channels));
  return scanned == 0 && sheet->frames == kRows * kFrames;
}

}  // namespace

int main(int argc, char** argv) {
  const char* scenes = "mixed";
  std::string films = "negative,positive,mono";
  bool usage = argc < 2;
  for (int i = 2; i < argc && !usage; i += 2) {
    if (i + 1 >= argc) usage = true;
    else if (!std::strcmp(argv[i], "--scenes")) scenes = argv[i + 1];
    else if (!std::strcmp(argv[i], "--films")) films = argv[i + 1];
    else usage = true;
  }
  if (usage) {
    std::fprintf(stderr, "usage: scan_sheet PREFIX [--scenes mixed|chart|photos] [--films negative,positive,mono]\n");
    return 2;
  }
  BmpWriter bmp;
  if (!bmp.Load()) {
    std::printf("Exporter\\BMP.gex not found beside the program\n");
    return 1;
  }
  int failed = 0;
  for (const Film& film : kFilms) {
    if (("," + films + ",").find(std::string(",") + film.name + ",") == std::string::npos) continue;
    Sheet sheet;
    const std::string path = std::string(argv[1]) + "_" + film.name + ".bmp";
    const bool ok = ScanFilm(film, scenes, &sheet) && bmp.Write(path, sheet);
    std::printf("  %s %s\n", path.c_str(), ok ? "written" : "failed");
    failed += ok ? 0 : 1;
  }
  return failed ? 1 : 0;
}
