// White and dark reference reads (READ(10) data types 0x62 and 0x66): lines
// of the simulated CCD from the sensor model, so that a calibration run has a
// believable per-pixel pattern to measure. A colour line holds 5400 pixels of
// red, green and blue samples (16 bits, least significant byte first). When
// the host asks for twice the exposure data's line count in bytes it reads in
// infrared mode: every line then comes as an infrared part (the infrared
// sample first of every three) followed by the colour part.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteOrder.h"
#include "SensorModel.h"
#include "SimCommands.h"

namespace tvx::usbscan::sim {
namespace {

constexpr uint32_t kColourLineBytes = film::kCcdPixels * 3 * 2;

const film::SensorModel& Sensor() {
  static const film::SensorModel model(kSensorSeed);
  return model;
}

// The last line made, kept because the host fetches a line in pieces.
struct LineCache {
  bool valid = false;
  bool white = false, infrared = false;
  uint32_t line = 0, pass = 0;
  std::vector<uint8_t> bytes;
};

void MakeLine(bool white, bool infrared, uint32_t line, uint32_t pass, LineCache& cache) {
  const uint32_t channels = infrared ? 4 : 3;
  std::vector<uint16_t> samples(size_t(film::kCcdPixels) * channels);
  Sensor().ReferenceLine(white, int(channels), line, pass, samples.data());
  cache.bytes.assign(infrared ? 2 * kColourLineBytes : kColourLineBytes, 0);
  uint8_t* colour = cache.bytes.data() + (infrared ? kColourLineBytes : 0);
  for (uint32_t p = 0; p < film::kCcdPixels; ++p) {
    const uint16_t* px = &samples[size_t(p) * channels];
    for (int c = 0; c < 3; ++c) StoreLE16(colour + (size_t(p) * 3 + c) * 2, px[c]);
    if (infrared) StoreLE16(cache.bytes.data() + size_t(p) * 6, px[3]);
  }
  cache.valid = true;
  cache.white = white;
  cache.infrared = infrared;
  cache.line = line;
  cache.pass = pass;
}

}  // namespace

void ReferenceProduce(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                      uint32_t n) {
  static LineCache cache;
  const bool white = cdb[2] == kReadWhiteReference;
  const uint32_t normalBytes = uint32_t(kCalibrationLines / 3) * kColourLineBytes;
  const bool infrared = LoadBE24(cdb + 6) == 2 * normalBytes;
  const uint32_t lineBytes = infrared ? 2 * kColourLineBytes : kColourLineBytes;
  // Each read is a fresh pass: new noise for the same sensor pattern.
  if (offset == 0) ++device.referenceReads;
  while (n) {
    const uint32_t line = offset / lineBytes;
    const uint32_t at = offset % lineBytes;
    if (!cache.valid || cache.white != white || cache.infrared != infrared ||
        cache.line != line || cache.pass != device.referenceReads)
      MakeLine(white, infrared, line, device.referenceReads, cache);
    const uint32_t take = std::min(n, lineBytes - at);
    std::memcpy(out, cache.bytes.data() + at, take);
    out += take;
    offset += take;
    n -= take;
  }
}

}  // namespace tvx::usbscan::sim
