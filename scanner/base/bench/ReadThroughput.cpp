// Throughput of the image data reader: a large 16-bit RGB + infrared window
// read one requested line at a time against the simulated scanner, with no
// pacing. Prints the delivered data rate over the whole run and on the host
// side alone (the time spent inside the device's image READ commands taken
// out, measured around the transport call), and the peak working set.
//
//   base_read_bench [--lines N] [--width N] [--resolution DPI] [--runs N]
//                   [--action 1]
//
// Defaults: a whole 35 mm frame at 5400 dpi (5328 x 7920 pixels). With
// --action 1 the same frame is also read through the image-read action
// (base action 0x1000) as the scanner library asks for it; its line loop is
// timed from the first line's callback to the last one, so the preparation
// (calibration, exposure, dark level) stays out of the figures.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "ImageDataReader.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SharedDeviceLock.h"
#include "SimHooks.h"
#include "TVXBaseLib.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {

// The bench links the library's code without its shared section.
SharedDeviceLock& DeviceLock() {
  static SharedDeviceLock lock = {0, 0};
  return lock;
}

namespace {

struct Options {
  uint32_t lines = 7920;
  uint32_t width = 5328;
  uint16_t resolution = 5400;
  int runs = 1;
  bool action = false;
};

// Time spent inside image-data READs (READ(10) data type 0x00).
PFN_TVXScsiExecCommand g_exec = nullptr;
LONGLONG g_readTicks = 0;
uint32_t g_reads = 0;

int32_t TVX_CDECL TimedExec(int32_t index, const TVXScsiRequest* request) {
  const uint8_t* cdb = request ? request->commandBlock : nullptr;
  if (!cdb || cdb[0] != kRead10 || cdb[2] != kTypeImage) return g_exec(index, request);
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  const int32_t result = g_exec(index, request);
  QueryPerformanceCounter(&b);
  g_readTicks += b.QuadPart - a.QuadPart;
  ++g_reads;
  return result;
}

ScanWindow FinalWindow(const Options& o) {
  ScanWindow w{};
  w.width = w.pixels = uint16_t(o.width);
  w.height = w.lines = uint16_t(o.lines);
  w.composition = 4;
  w.bits = 48;
  w.halftone = 1;
  w.byteA = 255;
  w.flags = uint16_t(kImageWindowFlags | kWinResolutionsGiven | kWinNormalOrder | kWinInfrared);
  w.percent[0] = w.percent[1] = w.percent[2] = 0xFFFF;
  w.xResolution = w.yResolution = o.resolution;
  w.focusPosition = kNoFocusValue;
  w.final = 1;
  w.image = 1;
  w.infraredPercent = 100;
  return w;
}

bool Open() {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", "ptz8");
  SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
  // No pacing: the device answers as fast as it can make the data.
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "0");
  SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", "0");
  usbscan::sim::Reset();
  ResetCommandLayer();
  if (TVXBaseLibInit(TVX_BASE_CALLER_SCANNING_PROGRAM) != 0 || TVXBaseGetTotalScanner() < 1) return false;
  SetDeviceOpened();
  FillModelOps();
  g_exec = Commands().execCommand;
  Commands().execCommand = TimedExec;
  return true;
}

void Report(const Options& o, uint32_t lineBytes, double seconds, double device, uint32_t failures,
            uint32_t readBytes, uint64_t checksum) {
  const double host = seconds - device;
  const double megabytes = double(lineBytes) * o.lines / 1e6;
  std::printf("  window      %u x %u pixels at %u dpi, 16-bit RGBI, %u bytes per line\n", o.width, o.lines,
              unsigned(o.resolution), lineBytes);
  std::printf("  delivered   %.1f MB in %u lines (%u failed)", megabytes, o.lines, failures);
  if (readBytes) std::printf(", %u READs of %u bytes", g_reads, readBytes);
  std::printf("\n  total       %.3f s  %.1f MB/s\n", seconds, seconds > 0 ? megabytes / seconds : 0.0);
  std::printf("  device READ %.3f s\n", device);
  std::printf("  host side   %.3f s  %.1f MB/s\n", host, host > 0 ? megabytes / host : 0.0);
  std::printf("  checksum    %llu\n", static_cast<unsigned long long>(checksum));
}

int RunOnce(const Options& o) {
  const ScanWindow w = FinalWindow(o);
  if (SetUpWindow(0, w, nullptr) != 1 || StartScan(0) != 1) {
    std::printf("window set-up or scan start failed (device code %d)\n", int(TakeLastDeviceCode()));
    return 1;
  }
  const uint32_t lineBytes = o.width * 4 * 2;
  std::vector<uint8_t> line(lineBytes);
  const uint32_t readBytes = TransferBuffers().readSize * 2;  // twice a chunk with infrared
  g_readTicks = 0;
  g_reads = 0;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  uint32_t failures = 0;
  uint64_t checksum = 0;
  for (uint32_t l = 0; l < o.lines; ++l) {
    if (!ReadDeviceData(0, line.data(), lineBytes)) ++failures;
    checksum += line[l % lineBytes];
  }
  QueryPerformanceCounter(&end);
  EndReservation(0);

  std::printf("ReadDeviceData, one line per call\n");
  Report(o, lineBytes, double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart),
         double(g_readTicks) / double(frequency.QuadPart), failures, readBytes, checksum);
  return failures ? 1 : 0;
}

// The line loop of the image-read action: what its callback sees.
struct ActionLoop {
  uint32_t lines = 0;
  uint32_t lineBytes = 0;
  LARGE_INTEGER first{}, last{};
  LONGLONG readTicksAtFirst = 0;
  uint64_t checksum = 0;
};

int32_t TVX_CDECL CountLine(int32_t, void* record, intptr_t user) {
  auto* loop = reinterpret_cast<ActionLoop*>(user);
  const auto* status = static_cast<const TVXStatusRecord*>(record);
  if (!status->hasData) return 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (loop->lines++ == 0) {
    loop->first = now;
    loop->readTicksAtFirst = g_readTicks;
    loop->lineBytes = uint32_t(status->pixelsPerLine) * status->channels * status->bytesPerSample;
  }
  loop->last = now;
  loop->checksum += static_cast<const uint8_t*>(status->pixels)[loop->lines % loop->lineBytes];
  return 0;
}

int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
  r->block = std::calloc(1, r->size);
  return r->block ? 0 : -1;
}
void TVX_CDECL Release(TVXMemoryRequest* r) { std::free(r->block); }
void* TVX_CDECL NoModule() { return nullptr; }

int RunAction(const Options& o) {
  static const TVXHostCallbacks host{Allocate, Release, NoModule};
  usbscan::sim::SetHolder(0, 2, 6);
  if (TVXBaseNewScanner(0, &host) != 0) {
    std::printf("scanner object not made\n");
    return 1;
  }
  ActionLoop none;
  const TVXActionRecord init{TVX_ACTION_INITIALISE, nullptr, CountLine, reinterpret_cast<intptr_t>(&none)};
  if (const int32_t r = TVXBaseAction(0, &init)) {
    std::printf("initialise action: result %d\n", int(r));
    return 1;
  }
  TVXImageReadParams p{};
  p.readKind = TVX_READ_FINAL;
  p.filmFormatBit = 1;
  p.filmKind = 1;
  p.frameNumber = 1;
  p.width = int32_t(o.width);
  p.height = int32_t(o.lines);
  p.resolution = o.resolution;
  p.bytesPerSample = 2;
  p.channelMode = TVX_CHANNELS_RGB_INFRARED;
  p.multiSampleCount = 1;
  for (int c = 0; c < 4; ++c) {
    p.exposureFactor[c] = 1.0;
    p.exposureLimit[c] = 10.0;
  }
  p.focusPosition = TVX_FOCUS_DEFAULT;
  ActionLoop loop;
  const TVXActionRecord read{TVX_ACTION_IMAGE_READ, &p, CountLine, reinterpret_cast<intptr_t>(&loop)};
  const int32_t result = TVXBaseAction(0, &read);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::printf("image-read action 0x1000 (result %d), line loop from the first callback to the last\n",
              int(result));
  if (loop.lines > 1) {
    // The first line's own fetch happened before its callback: count the
    // loop over the lines after it.
    const double seconds = double(loop.last.QuadPart - loop.first.QuadPart) / double(frequency.QuadPart);
    const double device = double(g_readTicks - loop.readTicksAtFirst) / double(frequency.QuadPart);
    Options after = o;
    after.lines = loop.lines - 1;
    Report(after, loop.lineBytes, seconds, device, loop.lines == o.lines ? 0 : 1, 0, loop.checksum);
  }
  TVXBaseDeleteScanner(0);
  return result == 0 && loop.lines == o.lines ? 0 : 1;
}

}  // namespace
}  // namespace tvx::base

int main(int argc, char** argv) {
  tvx::base::Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const unsigned long v = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--lines")) o.lines = uint32_t(v);
    else if (!std::strcmp(argv[i], "--width")) o.width = uint32_t(v);
    else if (!std::strcmp(argv[i], "--resolution")) o.resolution = uint16_t(v);
    else if (!std::strcmp(argv[i], "--runs")) o.runs = int(v);
    else if (!std::strcmp(argv[i], "--action")) o.action = v != 0;
  }
  if (!o.lines || o.lines > 65535 || !o.width || o.width > 65535 || !o.resolution) {
    std::printf("usage: base_read_bench [--lines N] [--width N] [--resolution DPI] [--runs N]\n");
    return 2;
  }
  if (!tvx::base::Open()) {
    std::printf("the simulated scanner did not start\n");
    return 1;
  }
  int result = 0;
  for (int run = 0; run < o.runs; ++run) result |= tvx::base::RunOnce(o);
  if (o.action)
    for (int run = 0; run < o.runs; ++run) result |= tvx::base::RunAction(o);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    std::printf("peak working set %.1f MB\n", double(memory.PeakWorkingSetSize) / 1e6);
  TVXBaseLibEnd();
  return result;
}
