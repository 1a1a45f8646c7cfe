// Reads whole 5400 dpi frames with infrared from the simulated scanner, the
// way the host's image reader does (SET WINDOW, SCAN, READs of 2 MB), and
// prints the time per frame and the rate, with a checksum of every byte
// read (FNV-1a) so that a change to the simulator can be shown to keep its
// output. A program, not a test:
//   sim_read_bench [frames] [samples]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ByteOrder.h"
#include "SimHooks.h"
#include "UsbScan.h"

using namespace tvx;
using namespace tvx::usbscan;

namespace {

// One command: block, data in or out, status byte; the status, or -1.
int Command(HANDLE h, const uint8_t (&block)[10], uint8_t* data, uint32_t in, uint32_t out) {
  DWORD n = 0;
  if (!WriteDevice(h, block, 10, &n)) return -1;
  if (in) {
    uint32_t done = 0;
    while (done < in) {
      if (!ReadDevice(h, data + done, in - done, &n) || !n) return -1;
      done += n;
    }
  }
  if (out && !WriteDevice(h, data, out, &n)) return -1;
  uint8_t status = 0xFF;
  if (!ReadDevice(h, &status, 1, &n)) return -1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 1;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  usbscan::sim::Reset();
  DeviceFile device(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ | GENERIC_WRITE, 0));
  if (!device.valid()) {
    std::fprintf(stderr, "no simulated scanner\n");
    return 1;
  }
  // The whole usable area at 5400 dpi, 16-bit colour with infrared.
  const uint32_t width = 5328, lines = 7920;
  uint8_t window[72] = {};
  StoreBE16(window + 6, 62);
  StoreBE16(window + 10, 5400);
  StoreBE16(window + 12, 5400);
  window[34] = 12;
  StoreBE16(window + 53, uint16_t(width * 6));
  StoreBE16(window + 55, uint16_t(lines));
  window[65] = uint8_t(0x11 | (samples > 1 ? 0x02 : 0));
  window[69] = uint8_t(samples > 1 ? samples : 0);
  const uint64_t total = uint64_t(lines) * width * 12 * uint32_t(samples > 1 ? samples : 1);
  const uint32_t chunk = 2097152 / (width * 12) * (width * 12);
  std::vector<uint8_t> buffer(chunk);
  uint64_t checksum = 0xCBF29CE484222325ull;
  for (int frame = 1; frame <= frames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t move[8] = {1, uint8_t(frame)};
    const uint8_t sendHolder[10] = {0x2A, 0, 0x87, 0, 0, 0, 0, 0, 8, 0};
    const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 72, 0};
    const uint8_t reserve[10] = {0x16};
    const uint8_t scan[10] = {0x1B, 0, 0, 0, 1, 0x80};
    const uint8_t ready[10] = {0};
    if (Command(device.get(), sendHolder, move, 0, 8) != 0) return 1;
    while (Command(device.get(), ready, nullptr, 0, 0) == 8) {}
    if (Command(device.get(), setWindow, window, 0, 72) != 0 ||
        Command(device.get(), reserve, nullptr, 0, 0) != 0 ||
        Command(device.get(), scan, nullptr, 0, 0) != 0)
      return 1;
    for (uint64_t done = 0; done < total;) {
      const uint32_t n = uint32_t(std::min<uint64_t>(chunk, total - done));
      const uint8_t read[10] = {0x28, 0, 0, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0};
      if (Command(device.get(), read, buffer.data(), n, 0) != 0) return 1;
      for (uint32_t i = 0; i < n; ++i) checksum = (checksum ^ buffer[i]) * 0x100000001B3ull;
      done += n;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frame %d: %u x %u RGBI 16-bit x %d samples, %.0f MB in %.2f s = %.0f MB/s, checksum %016llx\n",
                frame, width, lines, samples > 1 ? samples : 1, total / 1e6, s, total / 1e6 / s,
                static_cast<unsigned long long>(checksum));
  }
  return 0;
}
