// Image data reads (READ(10) data type 0x00): the rows of the synthetic film
// that the window last set by SET WINDOW covers, in the holder's current
// frame, as raw CCD data. Every line holds the window's width of pixels,
// red, green and blue samples interleaved (16 bits, least significant byte
// first; one byte, the high one, for 8-bit windows). With the infrared
// channel on, every line comes as an infrared part (the infrared sample
// first of every three) followed by the colour part, as the host's infrared
// merge expects. The data of one scan is one stream: a READ continues where
// the previous READ after SCAN stopped.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteOrder.h"
#include "SimCommands.h"

namespace tvx::usbscan::sim {
namespace {

// Seed of the film in the simulated holder.
constexpr uint64_t kFilmSeed = 0x7F11A5;

// The window's rows are made in small batches; the last batch is kept
// because the host fetches the stream in pieces of any size.
constexpr uint32_t kBatchRows = 16;

struct ImageCache {
  std::unique_ptr<film::FilmWindow> window;
  film::WindowSpec spec{};
  int frame = 0;
  uint8_t bits = 0, infrared = 0;
  uint32_t y0 = 0;        // film row of the window's first line
  uint32_t firstRow = 0;  // window row of the batch's first line
  uint32_t rows = 0;      // lines in the batch
  uint32_t lineBytes = 0;
  std::vector<uint16_t> samples;
  std::vector<uint8_t> bytes;
};

bool SameSpec(const film::WindowSpec& a, const film::WindowSpec& b) {
  return a.resolution == b.resolution && a.x0 == b.x0 && a.width == b.width &&
         a.channels == b.channels;
}

uint32_t LineBytes(const DeviceState& device) {
  const uint32_t sampleBytes = device.windowBits == 8 ? 1 : 2;
  const uint32_t colour = device.windowWidth * 3 * sampleBytes;
  return device.windowInfrared ? 2 * colour : colour;
}

uint32_t FirstRow(const DeviceState& device) {
  return uint32_t(uint64_t(device.windowY5400) * device.windowYRes / 5400);
}

void MakeBatch(const DeviceState& device, uint32_t firstRow, ImageCache& cache) {
  const film::WindowSpec spec = ImageWindow(device);
  if (!cache.window || !SameSpec(cache.spec, spec)) {
    cache.window = std::make_unique<film::FilmWindow>(HolderFilm(), spec);
    cache.spec = spec;
  }
  const int channels = spec.channels;
  const uint32_t width = device.windowWidth;
  const uint32_t y0 = FirstRow(device);
  cache.y0 = y0;
  cache.frame = ImageFrame(device);
  cache.bits = device.windowBits;
  cache.infrared = device.windowInfrared;
  cache.firstRow = firstRow;
  cache.rows = kBatchRows;
  cache.lineBytes = LineBytes(device);
  cache.samples.resize(size_t(width) * channels * kBatchRows);
  cache.window->Rows(cache.frame, y0 + firstRow, y0 + firstRow + kBatchRows, film::RowOptions{},
                     cache.samples.data());
  cache.bytes.assign(size_t(cache.lineBytes) * kBatchRows, 0);
  const bool eight = device.windowBits == 8;
  const uint32_t sampleBytes = eight ? 1 : 2;
  const uint32_t colourBytes = width * 3 * sampleBytes;
  for (uint32_t r = 0; r < kBatchRows; ++r) {
    const uint16_t* row = &cache.samples[size_t(r) * width * channels];
    uint8_t* line = cache.bytes.data() + size_t(r) * cache.lineBytes;
    uint8_t* colour = line + (device.windowInfrared ? colourBytes : 0);
    auto put = [&](uint8_t* at, uint16_t v) {
      if (eight) *at = uint8_t(v >> 8);
      else StoreLE16(at, v);
    };
    for (uint32_t p = 0; p < width; ++p) {
      const uint16_t* px = row + size_t(p) * channels;
      for (int c = 0; c < 3; ++c) put(colour + (size_t(p) * 3 + c) * sampleBytes, px[c]);
      if (device.windowInfrared) put(line + size_t(p) * 3 * sampleBytes, px[3]);
    }
  }
}

}  // namespace

const film::SyntheticFilm& HolderFilm() {
  static const film::SyntheticFilm film([] {
    film::FilmSpec spec;
    spec.seed = kFilmSeed;
    return spec;
  }());
  return film;
}

film::WindowSpec ImageWindow(const DeviceState& device) {
  film::WindowSpec spec;
  spec.resolution = device.windowXRes;
  spec.x0 = uint32_t(uint64_t(device.windowX5400) * device.windowXRes / 5400);
  spec.width = device.windowWidth;
  spec.channels = device.windowInfrared ? 4 : 3;
  return spec;
}

int ImageFrame(const DeviceState& device) {
  return device.holderPosition ? int(device.holderPosition) : 1;
}

void ImageProduce(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                  uint32_t n) {
  static ImageCache cache;
  const uint32_t length = LoadBE24(cdb + 6);
  const uint32_t lineBytes = LineBytes(device);
  if (!device.scanning || !lineBytes) {
    std::memset(out, 0, n);
    return;
  }
  uint64_t at = device.imageBytes + offset;
  const bool done = offset + n >= length;
  while (n) {
    const uint32_t line = uint32_t(at / lineBytes);
    const uint32_t within = uint32_t(at % lineBytes);
    const uint32_t batch = line - line % kBatchRows;
    if (!cache.window || cache.firstRow != batch || cache.lineBytes != lineBytes ||
        cache.y0 != FirstRow(device) ||
        cache.frame != ImageFrame(device) || cache.bits != device.windowBits ||
        cache.infrared != device.windowInfrared || !SameSpec(cache.spec, ImageWindow(device)))
      MakeBatch(device, batch, cache);
    const size_t from = size_t(line - batch) * lineBytes + within;
    const uint32_t take = uint32_t(std::min<size_t>(n, cache.bytes.size() - from));
    std::memcpy(out, cache.bytes.data() + from, take);
    out += take;
    at += take;
    n -= take;
  }
  if (done) device.imageBytes += length;
}

}  // namespace tvx::usbscan::sim
