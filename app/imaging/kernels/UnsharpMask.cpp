#include "UnsharpMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "ExactDivision.h"
#include "PolarColor.h"

int32_t GaussianKernel::Sum() const {
  int32_t s = 0;
  for (int i = 0; i < taps; ++i) s += weight[i];
  return s;
}

GaussianKernel BuildGaussianKernel(int32_t radius, int32_t scale) {
  const double sigma = std::max(radius, 0) * 0.1 * 0.7 + 0.34;
  int32_t all[GaussianKernel::kMaxTaps];
  for (int n = 5, i = 0; n >= -5; --n, ++i)
    all[i] = int32_t(std::trunc(scale * std::exp(-double(n * n) / (2.0 * sigma * sigma))));
  int first = 0;
  while (first < 5 && all[first] == 0) ++first;
  GaussianKernel k{};
  k.taps = GaussianKernel::kMaxTaps - 2 * first;
  for (int i = 0; i < k.taps; ++i) k.weight[i] = all[first + i];
  return k;
}

namespace {

// Rows read from one store and written to another (or the same), a band
// of rows per access so that a windowed store moves its window twice a
// band rather than twice a row.
struct RowStores {
  CPixelStorage& source;
  CPixelStorage& destination;
  size_t stride;    // bytes from one stored row to the next
  size_t rowBytes;  // pixel bytes of a row, without padding

  size_t Span(int32_t count) const { return (size_t(count) - 1) * stride + rowBytes; }
  const uint8_t* ReadBand(int32_t first, int32_t count) {
    return source.GetPointer(size_t(first) * stride, Span(count));
  }
  uint8_t* WriteBand(int32_t first, int32_t count) {
    return destination.GetPointer(size_t(first) * stride, Span(count));
  }
};

// One channel of a pixel row taken as the luminance; the other channels
// are carried through unchanged.
template <int Bytes>
struct PlaneCodec {
  int32_t channels;
  int32_t channel;

  static uint16_t Load1(const uint8_t* p) { return Bytes == 1 ? *p : tvx::LoadLE16(p); }
  static void Store1(uint8_t* p, uint16_t v) {
    if (Bytes == 1) *p = uint8_t(v);
    else tvx::StoreLE16(p, v);
  }
  void Load(const uint8_t* raw, uint8_t* work, uint16_t* lum, int32_t width) const {
    const size_t pixel = size_t(channels) * Bytes;
    std::memcpy(work, raw, size_t(width) * pixel);
    const uint8_t* p = raw + size_t(channel) * Bytes;
    for (int32_t x = 0; x < width; ++x, p += pixel) lum[x] = Load1(p);
  }
  void Store(const uint8_t* work, const uint16_t* lum, uint8_t* out, int32_t width) const {
    const size_t pixel = size_t(channels) * Bytes;
    std::memcpy(out, work, size_t(width) * pixel);
    uint8_t* p = out + size_t(channel) * Bytes;
    for (int32_t x = 0; x < width; ++x, p += pixel) Store1(p, lum[x]);
  }
};

// Colour pixels (blue first) through the 8-bit polar form: the work row
// keeps angle and radius, the luminance is sharpened.
struct Polar8Codec {
  const PolarTables& tables = BuildPolarTables();

  void Load(const uint8_t* raw, uint8_t* work, uint16_t* lum, int32_t width) const {
    for (int32_t x = 0; x < width; ++x, raw += 3, work += 2) {
      const Polar8 p = ToPolarPixel8(tables, raw[2], raw[1], raw[0]);
      work[0] = p.angle;
      work[1] = p.radius;
      lum[x] = p.luminance;
    }
  }
  void Store(const uint8_t* work, const uint16_t* lum, uint8_t* out, int32_t width) const {
    for (int32_t x = 0; x < width; ++x, work += 2, out += 3)
      FromPolarPixel8(tables, work[0], work[1], lum[x], out[2], out[1], out[0]);
  }
};

struct Polar16Codec {
  void Load(const uint8_t* raw, uint8_t* work, uint16_t* lum, int32_t width) const {
    for (int32_t x = 0; x < width; ++x, raw += 6, work += 4) {
      const Polar16 p = ToPolarPixel16(tvx::LoadLE16(raw + 4), tvx::LoadLE16(raw + 2), tvx::LoadLE16(raw));
      std::memcpy(work, &p.angle, 2);
      std::memcpy(work + 2, &p.radius, 2);
      lum[x] = p.luminance;
    }
  }
  void Store(const uint8_t* work, const uint16_t* lum, uint8_t* out, int32_t width) const {
    for (int32_t x = 0; x < width; ++x, work += 4, out += 6) {
      uint16_t angle, radius, r, g, b;
      std::memcpy(&angle, work, 2);
      std::memcpy(&radius, work + 2, 2);
      FromPolarPixel16(angle, radius, lum[x], r, g, b);
      tvx::StoreLE16(out, b);
      tvx::StoreLE16(out + 2, g);
      tvx::StoreLE16(out + 4, r);
    }
  }
};

constexpr int32_t kBandRows = 32;

// The sharpening proper. Rows are taken in stored order (the blur is
// symmetric, so the order does not change a byte): each input row is
// converted into the ring and blurred across at once (H); an output row
// is made m rows later from the 2m + 1 blurred rows around it (V) and its
// own luminance P, then converted back. No row is read after it was
// written, so source and destination may be one store.
template <class Codec>
int Sharpen(const UnsharpParams& params, const Codec& codec, RowStores& io, int32_t width,
            int32_t height, int32_t full, int32_t levelScale) {
  const GaussianKernel kernel = BuildGaussianKernel(params.radius);
  const int32_t taps = kernel.taps, m = taps / 2;
  // At most 11 x 255 weights times 65535: inside the divider's range.
  const ExactDivider divide(uint32_t(kernel.Sum()));
  const int64_t floor = int64_t(params.minimumLevel) * levelScale;
  // A detail lies within +-full; a threshold beyond 2^30 either way, or an
  // amount beyond 2^24 percent, gives the same pixels as those bounds (no
  // detail, or a full swing), and the bounds keep every product inside 64
  // bits.
  const int64_t threshold = std::min<int64_t>(std::max<int64_t>(int64_t(params.threshold) * levelScale, -(int64_t(1) << 30)),
                                              int64_t(1) << 30);
  const int64_t amount = std::min<int64_t>(params.amount, int64_t(1) << 24);
  const size_t w = size_t(width);

  // Work memory for the whole call: taps rows of each ring, one band of
  // output rows.
  std::vector<uint8_t> work(size_t(taps) * io.rowBytes);
  std::vector<uint16_t> lum(size_t(taps) * w), blur(size_t(taps) * w);
  std::vector<int32_t> acc(w);
  std::vector<uint8_t> band(size_t(kBandRows) * io.rowBytes);
  const auto workRow = [&](int32_t y) { return work.data() + size_t(y % taps) * io.rowBytes; };
  const auto lumRow = [&](int32_t y) { return lum.data() + size_t(y % taps) * w; };
  const auto blurRow = [&](int32_t y) { return blur.data() + size_t(y % taps) * w; };

  // H: the blur across of the inverted luminance; a neighbour outside the
  // row takes the pixel's own value.
  const auto across = [&](int32_t y) {
    const uint16_t* p = lumRow(y);
    uint16_t* h = blurRow(y);
    std::fill(acc.begin(), acc.end(), 0);
    for (int32_t j = 0; j < taps; ++j) {
      const int32_t wj = kernel.weight[j], off = j - m;
      const int32_t lo = std::max(0, -off), hi = std::min(width, width - off);
      for (int32_t x = 0; x < std::min(lo, width); ++x) acc[x] += wj * (full - p[x]);
      for (int32_t x = lo; x < hi; ++x) acc[x] += wj * (full - p[x + off]);
      for (int32_t x = std::max(hi, 0); x < width; ++x) acc[x] += wj * (full - p[x]);
    }
    for (size_t x = 0; x < w; ++x) h[x] = uint16_t(divide(uint32_t(acc[x])));
  };

  int32_t buffered = 0, firstBuffered = 0;
  // V and the combination for output row y into the next band slot.
  const auto produce = [&](int32_t y) {
    const uint16_t* rows[GaussianKernel::kMaxTaps];
    for (int32_t j = 0; j < taps; ++j) {
      const int32_t r = y + j - m;
      rows[j] = blurRow(r >= 0 && r < height ? r : y);
    }
    std::fill(acc.begin(), acc.end(), 0);
    for (int32_t j = 0; j < taps; ++j) {
      const int32_t wj = kernel.weight[j];
      const uint16_t* h = rows[j];
      for (size_t x = 0; x < w; ++x) acc[x] += wj * h[x];
    }
    uint16_t* p = lumRow(y);
    if (amount <= 16384 && threshold >= -65535 && threshold <= 65535) {
      // The settings the palettes make: every product fits in 32 bits.
      const int32_t floor32 = int32_t(std::min<int64_t>(std::max<int64_t>(floor, INT32_MIN), INT32_MAX));
      const int32_t th = int32_t(threshold);
      const int32_t amount32 = int32_t(amount);
      for (size_t x = 0; x < w; ++x) {
        const int32_t v = p[x];
        if (v <= floor32) continue;
        int32_t d = int32_t(divide(uint32_t(acc[x]))) + v - full;  // the detail: v minus the blur
        if (d > 0) d = d > th ? d - th : 0;
        else d = -d > th ? d + th : 0;
        p[x] = uint16_t(std::min(std::max(v + d * amount32 / 100, 0), full));
      }
    } else {
      for (size_t x = 0; x < w; ++x) {
        const int64_t v = p[x];
        if (v <= floor) continue;
        int64_t d = int64_t(divide(uint32_t(acc[x]))) + v - full;
        if (d > 0) d = d > threshold ? d - threshold : 0;
        else d = -d > threshold ? d + threshold : 0;
        p[x] = uint16_t(std::min<int64_t>(std::max<int64_t>(v + d * amount / 100, 0), full));
      }
    }
    codec.Store(workRow(y), p, band.data() + size_t(buffered) * io.rowBytes, width);
    ++buffered;
  };
  const auto flush = [&]() {
    if (!buffered) return true;
    uint8_t* out = io.WriteBand(firstBuffered, buffered);
    if (!out) return false;
    for (int32_t i = 0; i < buffered; ++i)
      std::memcpy(out + size_t(i) * io.stride, band.data() + size_t(i) * io.rowBytes, io.rowBytes);
    firstBuffered += buffered;
    buffered = 0;
    return true;
  };

  for (int32_t first = 0; first < height; first += kBandRows) {
    const int32_t count = std::min(kBandRows, height - first);
    const uint8_t* in = io.ReadBand(first, count);
    if (!in) return 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t y = first + i;
      codec.Load(in + size_t(i) * io.stride, workRow(y), lumRow(y), width);
      across(y);
      if (y >= m) produce(y - m);
    }
    if (!flush()) return 0;
  }
  for (int32_t y = std::max(0, height - m); y < height; ++y) produce(y);
  return flush() ? 1 : 0;
}

// Chooses the conversion by channels and sample size.
int SharpenLuminance(const UnsharpParams& params, RowStores& io, int32_t width, int32_t height,
                     int32_t channels, int32_t bits, bool polar) {
  if (width <= 0 || height <= 0) return 1;
  if (bits == 8) {
    if (channels == 3 && polar) return Sharpen(params, Polar8Codec{}, io, width, height, 255, 1);
    if (channels == 1 || channels == 3)
      return Sharpen(params, PlaneCodec<1>{channels, channels - 1}, io, width, height, 255, 1);
  } else if (bits == 16) {
    if (channels == 3 && polar) return Sharpen(params, Polar16Codec{}, io, width, height, 65535, 256);
    if (channels == 1 || channels == 3)
      return Sharpen(params, PlaneCodec<2>{channels, channels - 1}, io, width, height, 65535, 256);
  }
  return 0;
}

}  // namespace

int UnsharpMaskBuffer(const UnsharpParams& params, uint8_t* pixels, int32_t width, int32_t height,
                      size_t stride, int32_t channels, int32_t bitsPerChannel) {
  if (params.amount < 1) return 1;
  if (!pixels || width <= 0 || height <= 0) return 0;
  const size_t rowBytes = size_t(width) * channels * (bitsPerChannel / 8);
  if (stride < rowBytes) return 0;
  CHeapBuffer store(size_t(height) * stride, pixels);
  RowStores io{store, store, stride, rowBytes};
  return SharpenLuminance(params, io, width, height, channels, bitsPerChannel, true);
}

int SharpenPlane8(const UnsharpParams& params, CPixelStorage& source, CPixelStorage& destination,
                  int32_t width, int32_t height, size_t stride, int32_t channels) {
  RowStores io{source, destination, stride, size_t(width) * channels};
  return SharpenLuminance(params, io, width, height, channels, 8, false);
}

int SharpenPlane16(const UnsharpParams& params, CPixelStorage& source, CPixelStorage& destination,
                   int32_t width, int32_t height, size_t stride, int32_t channels) {
  RowStores io{source, destination, stride, size_t(width) * channels * 2};
  return SharpenLuminance(params, io, width, height, channels, 16, false);
}

int UnsharpMaskImage(const UnsharpParams& params, const ImageRef& image) {
  if (params.amount < 1) return 1;
  if (!image.IsValid()) return 0;
  const ImageLayout& l = image.layout;
  RowStores io{*image.storage, *image.storage, l.rowLength, l.PixelBytes()};
  return SharpenLuminance(params, io, l.width, l.height, l.channels, l.bitsPerSample, true);
}
