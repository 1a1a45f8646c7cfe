// The restoration run of a whole frame as the scanner library drives it,
// with faded-colour restoration and grain reduction: pass 1 writes the
// frame (16-bit RGB, 5328 x 7920 by default) strip by strip into its work
// file while the statistics pass reads it; pass 2 cuts strips from the kept
// file and runs the processing pass over the whole frame. Run once with the
// work files mapped and once with positioned I/O. Prints the time of each
// pass (and of pass 2 the time inside MORVProcess; the rest is the margin
// image that MORVBegin builds and the strips fed and taken), the work-file
// MB/s of a plain write and read of the frame, the share of the run spent
// in work-file transfers, the peak working set, and a check figure of pass
// 2's output (the same for every thread count and for both modes).
//
//   scanlib_restoration_bench [--width W] [--height H] [--mode mapped|positioned|both]
//
// The restoration engine works on as many threads as TVX_RESTORE_THREADS
// says (1 to 64), else on one per processor; the count is printed.
//
// The work files go to a fresh data folder (HomePath is pointed at it for
// the run and put back afterwards).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "RestorationDriver.h"
#include "TileWorkers.h"
#include "WorkFiles.h"
#include "WorkImageStrips.h"

namespace {

using namespace tvx::scanlib;
using tvx::scanlib::bench::Allocate;
using tvx::scanlib::bench::Now;
using tvx::scanlib::bench::Release;

// The film: a smooth scene with grain. The scene's two waves are tables
// by column and by row, so that making the frame costs the bench little
// beside the passes it times (one sine a sample took longer than pass 1).
class Film {
 public:
  Film(uint32_t width, uint32_t height) : across_(width), down_(height) {
    for (uint32_t x = 0; x < width; ++x) across_[x] = 9000.0 * std::sin(x / 170.0);
    for (uint32_t y = 0; y < height; ++y) down_[y] = std::cos(y / 230.0);
  }
  uint16_t Sample(uint32_t x, uint32_t y, uint32_t c) const {
    uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
    h = (h ^ (h >> 13)) * 1274126177u;
    const double scene = 20000.0 + across_[x] * down_[y] + 3000.0 * c;
    return uint16_t(std::lround(scene * 0.6 + 12000.0 + double(h % 2001) - 1000.0));
  }

 private:
  std::vector<double> across_, down_;
};

struct Figures {
  double writeSeconds = 0, readSeconds = 0;   // plain transfers of the whole frame
  double pass1 = 0, pass2 = 0;
  double pass2Slices = 0;                     // inside MORVProcess in pass 2
  double transferSeconds = 0;                 // work-file transfers inside the run
  uint64_t outputCheck = 0xcbf29ce484222325ull;  // of pass 2's output, in order
};

// FNV-1a over 64-bit words (the output's rows are whole words): a change
// of the engine that moves any output sample shows as another figure.
void AddToCheck(uint64_t& check, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    check = (check ^ word) * 0x100000001b3ull;
  }
}

constexpr uint32_t kStrip = 64;

Figures Run(uint32_t width, uint32_t height, bool positioned, MorvBinding& morv) {
  Figures f;
  RefuseWorkFileMapping(positioned);
  ResetWorkFileSlots();
  ResetMemoryTable(Allocate, Release);
  const uint64_t frameBytes = uint64_t(width) * height * 6;
  std::vector<uint16_t> strip(size_t(width) * kStrip * 3);
  const Film film(width, height);
  const auto fill = [&](uint32_t first, uint32_t rows) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < width; ++x)
        for (uint32_t c = 0; c < 3; ++c) strip[(size_t(r) * width + x) * 3 + c] = film.Sample(x, first + r, c);
  };

  // A plain write and read of the whole frame.
  if (OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, frameBytes)) {
    std::printf("the work file cannot be opened\n");
    std::exit(1);
  }
  fill(0, kStrip);
  double t = Now();
  for (uint32_t y = 0; y < height; y += kStrip) {
    const uint32_t rows = std::min(kStrip, height - y);
    WriteWorkFile(kWorkEntire, strip.data(), uint32_t(rows) * width * 6, int64_t(y) * width * 6, kFromStart);
  }
  f.writeSeconds = Now() - t;
  t = Now();
  for (uint32_t y = 0; y < height; y += kStrip) {
    const uint32_t rows = std::min(kStrip, height - y);
    ReadWorkFile(kWorkEntire, strip.data(), uint32_t(rows) * width * 6, int64_t(y) * width * 6, kFromStart);
  }
  f.readSeconds = Now() - t;

  // Pass 1: strips into the file, the statistics pass reading behind.
  std::vector<uint8_t> rowBuffer(size_t(width) * 392 + 18816);
  StoredImageSize size{};
  MorvThreadArgs stats;
  stats.morv = &morv;
  stats.facts.actionCode = TVX_ACTION_FINAL_SCAN;
  stats.facts.frame = 1;
  stats.facts.negative = true;
  stats.facts.fadedColour = stats.facts.grainReduction = true;
  stats.facts.kapAmount = 60;
  stats.facts.grainAmount = 80;
  stats.facts.resolution = 2700;
  stats.facts.inputWidth = int32_t(width / 2);
  stats.facts.inputHeight = int32_t(height / 2);
  stats.facts.subsampling = 2;
  stats.facts.statisticsSize = &size;
  stats.rowBuffer = rowBuffer.data();
  stats.rowBufferSize = uint32_t(rowBuffer.size());
  stats.pollProgress = false;
  MorvItemQueue notes(height / kStrip + 2);
  stats.queues.items = &notes;
  t = Now();
  {
    CWorkerThread worker;
    worker.Start(StatisticsPassThread, &stats);
    worker.Resume();
    for (uint32_t y = 0; y < height; y += kStrip) {
      const uint32_t rows = std::min(kStrip, height - y);
      fill(y, rows);
      const double w = Now();
      WriteWorkFile(kWorkEntire, strip.data(), rows * width * 6, int64_t(y) * width * 6, kFromStart);
      f.transferSeconds += Now() - w;
      notes.Push(MorvRowItem{width, rows, y, nullptr, y + rows >= height});
    }
    worker.Wait();
  }
  f.pass1 = Now() - t;
  if (stats.result) std::printf("statistics pass: %d\n", stats.result);

  // Pass 2: strips cut from the kept frame through the processing pass.
  MorvThreadArgs proc = stats;
  proc.facts.resolution = 5400;
  proc.facts.frameWidth = int32_t(width);
  proc.facts.frameHeight = int32_t(height);
  const int32_t area[4] = {int32_t(width), 0, 0, int32_t(height)};
  std::copy(area, area + 4, proc.facts.area);
  const uint32_t blockRows = 32;
  std::vector<std::vector<uint8_t>> inputs(4, std::vector<uint8_t>(size_t(width) * kStrip * 6));
  std::vector<std::vector<uint8_t>> outputs(4, std::vector<uint8_t>(size_t(width) * blockRows * 6));
  StripBufferQueue freeInput(4), freeOutput(4);
  MorvOutputQueue filled(4);
  MorvItemQueue items(8);
  QueueBell bell;
  freeInput.SetBell(&bell);
  filled.SetBell(&bell);
  for (auto& b : inputs) freeInput.Push(b.data());
  for (auto& b : outputs) freeOutput.Push(b.data());
  proc.rowsPerBlock = blockRows;
  proc.queues = MorvQueues{&freeInput, &freeOutput, &filled, &items};
  WorkImageFacts cut;
  cut.actionCode = TVX_ACTION_FINAL_SCAN;
  cut.fullWidth = width;
  cut.fullHeight = height;
  cut.fullResolution = 5400;
  cut.resolution = 5400;
  std::vector<uint8_t> cutRows(size_t(width) * 24), map(size_t(std::max(width, height)) * 8);
  WorkImageStripRequest request;
  request.rowBuffer = cutRows.data();
  request.rowBufferSize = cutRows.size();
  request.map = map.data();
  request.mapSize = map.size();
  request.rowsPerStrip = kStrip;
  request.width = width;
  request.height = height;
  t = Now();
  {
    CWorkerThread worker;
    worker.Start(ProcessingPassThread, &proc);
    worker.Resume();
    uint32_t fed = 0, delivered = 0;
    while (delivered < height) {
      const unsigned long long seen = bell.Rings();
      bool moved = false;
      uint8_t* buffer = nullptr;
      if (fed < height && freeInput.Take(0, &buffer)) {
        request.output = buffer;
        request.firstRow = fed;
        const double r = Now();
        StripFromWorkImage(cut, request, 0);
        f.transferSeconds += Now() - r;
        const uint32_t rows = std::min(kStrip, height - fed);
        items.Push(MorvRowItem{width, rows, fed, buffer, fed + rows >= height});
        fed += rows;
        moved = true;
      }
      MorvOutputBlock block;
      if (filled.Take(0, &block)) {
        AddToCheck(f.outputCheck, block.buffer, size_t(block.rows) * block.pixels * 6);
        delivered += block.rows;
        freeOutput.Push(block.buffer);
        moved = true;
      }
      if (!moved) {
        if (proc.result) break;
        bell.Wait(seen, 50);
      }
    }
    worker.Wait();
  }
  f.pass2 = Now() - t;
  f.pass2Slices = MORVGetDuration(morv.instance) / 1000.0;
  if (proc.result) std::printf("processing pass: %d\n", proc.result);
  FreeMemoryTable();
  CloseWorkFileSlots();
  std::string folder;
  if (WorkFolder(&folder) == 0) {
    DeleteFileA((folder + "Entire.raw").c_str());
    DeleteFileA((folder + "Stat01.raw").c_str());
    DeleteFileA((folder + "WorkImage.raw").c_str());
  }
  return f;
}

// HomePath pointed at a fresh folder for the run, put back afterwards.
class HomeOverride {
 public:
  HomeOverride() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "tvx-restoration-bench";
    CreateDirectoryA(folder_.c_str(), nullptr);
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
      return;
    DWORD size = sizeof saved_;
    had_ = RegQueryValueExA(key_, "HomePath", nullptr, nullptr, reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
    savedSize_ = size;
    RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()), DWORD(folder_.size() + 1));
  }
  ~HomeOverride() {
    if (!key_) return;
    if (had_) RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_), savedSize_);
    else RegDeleteValueA(key_, "HomePath");
    RegCloseKey(key_);
    RemoveDirectoryA((folder_ + "\\Prefs\\MORV").c_str());
    RemoveDirectoryA((folder_ + "\\Prefs").c_str());
    RemoveDirectoryA(folder_.c_str());
  }

 private:
  std::string folder_;
  HKEY key_ = nullptr;
  char saved_[300] = {};
  DWORD savedSize_ = 0;
  bool had_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  uint32_t width = 5328, height = 7920;
  std::string mode = "both";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--width")) width = uint32_t(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--height")) height = uint32_t(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--mode")) mode = argv[i + 1];
  }
  HomeOverride home;
  MorvBinding morv;
  morv.instance = MORVNew(MORV_TYPE_PTZ8);
  morv.init = MORVInit;
  morv.setStatisticsImageInfo = MORVSetStatisticsImageInfo;
  morv.begin = MORVBegin;
  morv.end = MORVEnd;
  morv.abort = MORVAbort;
  morv.process = MORVProcess;
  morv.complete = MORVComplete;
  const double mb = double(width) * height * 6 / 1e6;
  std::printf("frame %u x %u, 16-bit RGB: %.1f MB; restoration on %d threads\n", width, height, mb,
              int(morv::RestoreWorkerCount()));
  double total[2] = {0, 0};
  for (int positioned = 0; positioned < 2; ++positioned) {
    if ((positioned && mode == "mapped") || (!positioned && mode == "positioned")) continue;
    const Figures f = Run(width, height, positioned != 0, morv);
    total[positioned] = f.pass1 + f.pass2;
    std::printf("%-10s pass 1 %.2f s, pass 2 %.2f s (%.2f s of it in the processing pass's slices); "
                "work file write %.0f MB/s, read %.0f MB/s; transfers %.1f %% of the run\n",
                positioned ? "positioned" : "mapped", f.pass1, f.pass2, f.pass2Slices, mb / f.writeSeconds,
                mb / f.readSeconds, 100.0 * f.transferSeconds / (f.pass1 + f.pass2));
    std::printf("%-10s output check %016llx\n", positioned ? "positioned" : "mapped",
                static_cast<unsigned long long>(f.outputCheck));
  }
  if (total[0] > 0 && total[1] > 0) std::printf("positioned / mapped run time: %.2f\n", total[1] / total[0]);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    std::printf("peak working set %.0f MB\n", counters.PeakWorkingSetSize / 1e6);
  MORVDelete(morv.instance);
  return 0;
}
