// Throughput of a whole final scan through the scanner library: a full
// 35 mm frame at 5400 dpi (5328 x 7920, 16-bit RGB) with every option off,
// through TVXAction (action 0x2000), against the base library's own rate on
// the same frame through its image-read action 0x1000 (timed as
// base_read_bench times it: from the first line's callback to the last).
// Run without pacing and at the USB 2.0 bulk rate of the simulated scanner
// (QS_SIMULATED_USB_PACE=1). Prints delivered MB/s, the ratio of the two,
// and the peak working set.
//
//   scanlib_bench [--runs N] [--frame N] [--paced 0|1|2] [--restore 0|1]
//                 (paced 2: both, the default)
//
// --restore 1 turns faded-colour restoration (amount 60) and grain
// reduction (level 80) on. Every scan then reads the frame anew (the
// restoration's work files are removed before it, so that kept ones never
// serve it), and the whole action's time is the figure to compare with the
// same scan without restoration. The restoration library works on as many threads as
// TVX_RESTORE_THREADS says (1 to 64), else on one per processor; the count
// is printed.
// The data folder is the current folder (HomePath unset) or HomePath's.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ProcAddress.h"
#include "ReadPlan.h"
#include "RowConversions.h"
#include "BenchHost.h"
#include "ScannerLibraryDll.h"
#include "SimHooks.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"
#include "TileWorkers.h"

namespace {

using namespace tvx::scanlib::bench;

constexpr int32_t kWidth = 5328;
constexpr int32_t kHeight = 7920;
constexpr double kRowBytes = kWidth * 3 * 2;

// Times the blocks (or lines) a callback sees: rows after the first
// callback's, between the first callback and the last.
struct Timing {
  double first = 0, last = 0;
  uint64_t rows = 0, firstRows = 0;
  uint64_t checksum = 0;
  double Rate() const {
    return last > first ? double(rows - firstRows) * kRowBytes / 1e6 / (last - first) : 0.0;
  }
  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    auto* t = reinterpret_cast<Timing*>(user);
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (!s->hasData) return 0;
    const double now = Now();
    if (!t->rows) {
      t->first = now;
      t->firstRows = uint64_t(s->lineCount);
    }
    t->last = now;
    t->rows += uint64_t(s->lineCount);
    t->checksum += static_cast<const uint8_t*>(s->pixels)[t->rows % 97];
    return 0;
  }
};

// The library as the programs bind it, and the base library's action
// beside it.
struct Library : tvx::scanlib::testing::ScannerLibraryDll {
  PFN_TVXBaseAction baseAction = nullptr;
  bool LoadBoth() {
    if (!Load()) return false;
    baseAction = tvx::ProcAddress<PFN_TVXBaseAction>(GetModuleHandleA("TVXBaseLib6813.dll"), "TVXBaseAction");
    return baseAction != nullptr;
  }
};

bool g_restore = false;

// The whole frame of a colour negative, every option off (or with the
// restoration on).
TVXScanParams WholeFrame(int16_t frame) {
  TVXScanParams p{};
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.width = kWidth;
  p.height = kHeight;
  p.resolution = 5400;
  p.bytesPerSample = 2;
  p.sampleCount = 1;
  if (g_restore) {
    p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_TONE_TABLES;
    p.fadedColourAmount = 60;
    p.grainLevel = 80;
  }
  return p;
}

// The restoration's work files of the data folder (HomePath's, else the
// current folder), removed before each restored scan so that it reads the
// frame and runs both passes as the first scan of a frame does.
void RemoveRestorationWorkFiles() {
  char home[MAX_PATH] = ".";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD size = sizeof home - 1;
    if (RegQueryValueExA(key, "HomePath", nullptr, nullptr, reinterpret_cast<BYTE*>(home), &size) != ERROR_SUCCESS)
      std::strcpy(home, ".");
    RegCloseKey(key);
  }
  const std::string folder = std::string(home) + "\\Prefs\\MORV\\";
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "*.raw").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!DeleteFileA((folder + found.cFileName).c_str()))
      std::printf("  (work file %s kept: error %lu)\n", found.cFileName, GetLastError());
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// The read the library makes of that scan: the default exposure values
// with the unadjusted exposure gains, the same values for the whole frame.
TVXImageReadParams BaseRead(TVXScanParams& scan) {
  using namespace tvx::scanlib;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &scan, nullptr, 0};
  ReadParamsInputs in;
  in.channels = 3;
  in.focusPosition = 0;
  const ScannerExtInfo ext{};
  double values[3], gains[3];
  DefaultExposureValues(scan.filmFormatBit, scan.filmKind, ext, values);
  ExposureGains(scan.filmKind, scan.exposureAdjust, scan.exposureAdjust[3], false, gains);
  for (int c = 0; c < 3; ++c) {
    in.factorsA[c] = values[c] * gains[c];
    in.factorsB[c] = values[c];
  }
  in.factorsA[3] = in.factorsB[3] = 0.9;
  in.window = ScanWindowRecord{0, 0, uint32_t(kWidth), uint32_t(kHeight), 5400, TVX_READ_FINAL};
  TVXImageReadParams read;
  FillImageReadParams(action, in, &read);
  return read;
}

// The ratio of the scan's rate to the base library's (0 when unknown).
double RunOnce(Library& lib, int16_t frame, const char* pace) {
  std::printf("%s\n", pace);
  // The base library's own rate.
  int16_t position = frame;
  const TVXActionRecord move{TVX_ACTION_MOVE_TO_FRAME, &position, nullptr, 0};
  lib.action(0, &move);
  TVXScanParams p = WholeFrame(frame);
  TVXImageReadParams read = BaseRead(p);
  Timing base;
  const TVXActionRecord readAction{TVX_ACTION_IMAGE_READ, &read, Timing::Callback, reinterpret_cast<intptr_t>(&base)};
  const double baseStart = Now();
  const int32_t baseResult = lib.baseAction(0, &readAction);
  const double baseTotal = Now() - baseStart;
  const TVXActionRecord release{TVX_ACTION_RELEASE, nullptr, nullptr, 0};
  lib.action(0, &release);

  // The whole final scan through the scanner library.
  if (g_restore) RemoveRestorationWorkFiles();
  Timing scan;
  const TVXActionRecord scanAction{TVX_ACTION_FINAL_SCAN, &p, Timing::Callback, reinterpret_cast<intptr_t>(&scan)};
  const double scanStart = Now();
  const int32_t scanResult = lib.action(0, &scanAction);
  const double scanTotal = Now() - scanStart;

  const double megabytes = kHeight * kRowBytes / 1e6;
  std::printf("  base library, action 0x1000 (result %d): %llu lines, %.1f MB/s line loop; whole action %.2f s\n",
              int(baseResult), static_cast<unsigned long long>(base.rows), base.Rate(), baseTotal);
  std::printf("  scanner library, final scan (result %d): %llu lines, %.1f MB/s first block to last; "
              "whole action %.2f s (%.1f MB/s)\n",
              int(scanResult), static_cast<unsigned long long>(scan.rows), scan.Rate(), scanTotal,
              megabytes / scanTotal);
  const double ratio = base.Rate() > 0 ? scan.Rate() / base.Rate() : 0.0;
  std::printf("  ratio to the base library: %.3f\n", ratio);
  return ratio;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1, frame = 2, paced = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = v;
    else if (!std::strcmp(argv[i], "--frame")) frame = v;
    else if (!std::strcmp(argv[i], "--paced")) paced = v;
    else if (!std::strcmp(argv[i], "--restore")) g_restore = v != 0;
  }
  UseBenchScanner();
  Library lib;
  const TVXHostCallbacks& host = HostCallbacks();
  if (!lib.LoadBoth()) {
    std::printf("TVXLib6813.dll or its exports not found\n");
    return 1;
  }
  const int32_t started = lib.libInit();
  // The scanners are counted (and so found) before one is opened.
  const int32_t opened = started == 0 && lib.totalScanner() > 0 ? lib.newScanner(0, &host) : -1;
  if (opened != 0) {
    std::printf("the scanner library did not start (%d) or open the scanner (%d)\n", int(started), int(opened));
    return 1;
  }
  if (g_restore) {
    std::printf("whole 35 mm frame %d at 5400 dpi, %d x %d, 16-bit RGB, faded colour and grain reduction, "
                "4 MB strip budget; restoration on %d threads\n",
                frame, kWidth, kHeight, int(morv::RestoreWorkerCount()));
  } else {
    std::printf("whole 35 mm frame %d at 5400 dpi, %d x %d, 16-bit RGB, every option off, 4 MB strip budget\n",
                frame, kWidth, kHeight);
  }
  std::vector<double> unpaced, pacedRatios;
  for (int run = 0; run < runs; ++run) {
    if (paced != 1) {
      tvx::usbscan::sim::SetUsbPace(0);
      unpaced.push_back(RunOnce(lib, int16_t(frame), "without pacing"));
    }
    if (paced != 0) {
      tvx::usbscan::sim::SetUsbPace(tvx::usbscan::sim::kUsbPaceBytesPerSecond);
      pacedRatios.push_back(RunOnce(lib, int16_t(frame), "paced at the USB 2.0 bulk rate (38 MB/s)"));
    }
  }
  // A shared machine's load moves single runs; the median of the pairs
  // holds.
  if (!unpaced.empty()) std::printf("median ratio without pacing over %zu runs: %.3f\n", unpaced.size(), Median(unpaced));
  if (!pacedRatios.empty())
    std::printf("median ratio paced over %zu runs: %.3f\n", pacedRatios.size(), Median(pacedRatios));
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    std::printf("peak working set %.1f MB\n", double(memory.PeakWorkingSetSize) / 1e6);
  lib.deleteScanner(0);
  lib.libEnd();
  return 0;
}
