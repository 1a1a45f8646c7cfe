/*
 * Resizes a rectangle of a source image into a destination by one of two methods. The bicubic one
 * checks its arguments, converts the rectangle to storage order and hands the work to the shared
 * resampling functions for 8 or 16 bits. The bilinear one does its own arithmetic, finding for
 * each output sample four source neighbours and exact integer remainders as their weights. Neither
 * keeps state between calls.
 */
#include "ImageResampler.h"

#include <cstring>

#include "BicubicResample.h"
#include "PixelBuffer.h"

namespace {

// Right and bottom are exclusive, so equal edges already mean an empty rectangle.
bool IsEmpty(const PixelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// 16-bit little-endian samples, read and written byte by byte so that any
// row length works.
int32_t Sample16(const uint8_t* p) { return p[0] | p[1] << 8; }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

// Returns 0 for bad arguments or a failed resample and 1 on success. destinationRect is only
// tested for being empty; the output size comes from destinationSize.
int CImageResampler::ResampleBicubic(const void* sourcePixels, void* destinationPixels, ResampleSize sourceSize,
                                     ResampleSize destinationSize, const PixelRect& sourceRect,
                                     const PixelRect& destinationRect, int32_t sourceRowBytes,
                                     int32_t destinationRowBytes, int32_t channels, int32_t bitsPerSample) const {
  if (!sourcePixels || !destinationPixels || IsEmpty(sourceRect) || IsEmpty(destinationRect)) return 0;
  if (bitsPerSample != 8 && bitsPerSample != 16) return 0;
  // Storage order: the rectangle's rows, counted from the source's first
  // storage row, are (height - bottom) to (height - top).
  const PixelBuffer source{static_cast<uint8_t*>(const_cast<void*>(sourcePixels)), sourceSize.width,
                           sourceSize.height, sourceRowBytes};
  const PixelBuffer destination{static_cast<uint8_t*>(destinationPixels), destinationSize.width,
                                destinationSize.height, destinationRowBytes};
  // Rows are flipped, columns are not: in a source 100 rows high, top 10 and bottom 30 become 70
  // and 90.
  const PixelRect stored{sourceRect.left, sourceSize.height - sourceRect.bottom, sourceRect.right,
                         sourceSize.height - sourceRect.top};
  // This program steps its positions over the whole source length.
  const BicubicOptions options{false};
  // The leading :: is needed because the member function of the same name hides the global one.
  const bool done = bitsPerSample == 8 ? ::ResampleBicubic(source, stored, destination, channels, options)
                                       : ResampleBicubic16(source, stored, destination, channels, options);
  return done ? 1 : 0;
}

int CImageResampler::ResampleBilinear(const void* sourcePixels, void* destinationPixels, bool sourceBottomUp,
                                      bool destinationBottomUp, ResampleSize sourceSize,
                                      ResampleSize destinationSize, const PixelRect& r, const PixelRect&,
                                      int32_t sourceRowBytes, int32_t destinationRowBytes, int32_t channels,
                                      int32_t bitsPerSample) const {
  const auto* in = static_cast<const uint8_t*>(sourcePixels);
  auto* out = static_cast<uint8_t*>(destinationPixels);
  if (sourceSize.width == destinationSize.width && sourceSize.height == destinationSize.height) {
    std::memcpy(out, in, size_t(sourceRowBytes) * size_t(destinationSize.height));
    return 1;
  }
  const int32_t W = r.right - r.left, H = r.bottom - r.top;
  const int32_t w = destinationSize.width, h = destinationSize.height;
  // An empty rectangle or size writes nothing and still returns 1, unlike the bicubic method.
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 1;
  const int32_t bytes = bitsPerSample / 8;
  const int32_t pixelStep = channels * bytes;
  // Image row 0 and the step to the next image row, from the row order.
  const uint8_t* sourceRow0 = sourceBottomUp ? in + ptrdiff_t(sourceSize.height - 1) * sourceRowBytes : in;
  // Widened before the sign changes, so that the row offsets below are computed in pointer width.
  const ptrdiff_t sourceStep = sourceBottomUp ? -ptrdiff_t(sourceRowBytes) : sourceRowBytes;
  uint8_t* destinationRow0 = destinationBottomUp ? out + ptrdiff_t(h - 1) * destinationRowBytes : out;
  const ptrdiff_t destinationStep = destinationBottomUp ? -ptrdiff_t(destinationRowBytes) : destinationRowBytes;
  const auto read = [&](const uint8_t* p) { return bytes == 2 ? Sample16(p) : int32_t(*p); };
  // At most three channels are written; a fourth sample in a pixel keeps what the destination
  // held.
  const int32_t passes = channels > 1 ? 3 : 1;
  for (int32_t channel = 0; channel < passes; ++channel) {
    const int32_t offset = channel * bitsPerSample / 8;
    for (int32_t i = 0; i < h; ++i) {
      // The quotient is the source row and the remainder over h its fraction: with i = 3, H = 10
      // and h = 4 the product 30 gives row 7 and m = 2, which is position 7.5. The 64-bit product
      // avoids overflow on large pictures.
      const int32_t o = r.top + int32_t(int64_t(i) * H / h);
      const int64_t m = int64_t(i) * H % h;
      // The rectangle's last row and column pair with themselves.
      const int32_t o1 = o + 1 < r.bottom ? o + 1 : o;
      const uint8_t* row0 = sourceRow0 + o * sourceStep + offset;
      const uint8_t* row1 = sourceRow0 + o1 * sourceStep + offset;
      uint8_t* target = destinationRow0 + i * destinationStep + offset;
      for (int32_t j = 0; j < w; ++j) {
        const int32_t c = r.left + int32_t(int64_t(j) * W / w);
        const int64_t rem = int64_t(j) * W % w;
        const int32_t c1 = c + 1 < r.right ? c + 1 : c;
        // The first digit is the column and the second the row, so s10 is the right-hand neighbour
        // and s01 the one in the next row.
        const long double s00 = read(row0 + c * pixelStep), s10 = read(row0 + c1 * pixelStep);
        const long double s01 = read(row1 + c * pixelStep), s11 = read(row1 + c1 * pixelStep);
        // Blends along both rows, then between them. With w = h = 4, rem = m = 2 and samples 10,
        // 20, 30 and 40, the rows contribute 30 and 70, and 100 / 4 gives 25.
        const long double value =
            (((w - rem) * s00 + rem * s10) * (h - m) / w + ((w - rem) * s01 + rem * s11) * m / w) / h;
        uint8_t* p = target + j * pixelStep;
        // The weights are not negative and add up to 1, so the value stays between the smallest
        // and largest of the four samples and needs no clamp; the fraction is cut off, not
        // rounded.
        if (bytes == 1) *p = uint8_t(int32_t(value));
        else if (bytes == 2) Store16(p, uint32_t(int32_t(value)));
      }
    }
  }
  return 1;
}
