// SSE forms of the square-window minimum and maximum filters. Four image rows
// are filtered at once, one per vector lane, and each result is written
// transposed into temp_mem; the column pass then filters temp_mem's rows the
// same way and transposes back into dest. All image accesses are aligned
// 16-byte vectors. Minimum and maximum are exact, so the results equal the
// scalar forms'.
#include "Image/MinMaxFilters.h"
#include "LumoChecks.h"
#include "LumoSse.h"

namespace {

struct MinOp {
  static __m128 Apply(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
};
struct MaxOp {
  static __m128 Apply(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
};

// Output positions per chunk; the chunk's working vectors stay on the stack.
constexpr int32_t kChunk = 512;

// Filters lines 4b .. 4b + 3 of in (rows of length values) along their length
// with the clipped window 2R + 1, and stores result i of the four lines as one
// vector at out + i x outStride + 4b.
//
// The window extreme is the van Herk / Gil-Werman scheme: the padded line is
// cut into blocks of the window length; a running extreme forward (g) and
// backward (h) within each block gives every window as op(h[i], g[i + 2R]),
// three operations per output whatever the window size.
template <int R, class Op>
void FilterBlock(const float* in, int32_t length, int32_t block, float* out, int32_t outStride) {
  constexpr int32_t kWindow = 2 * R + 1;
  // Line vectors of positions start - kLead .. start + kChunk + kLead - 1;
  // kLead keeps the first position a multiple of 4, like the tiles.
  constexpr int32_t kLead = 12;
  static_assert(kLead >= R, "the lead must cover the window");
  alignas(16) __m128 lines[kChunk + 2 * kLead];
  alignas(16) __m128 g[kChunk + 2 * R];
  const float* row0 = in + static_cast<size_t>(4 * block) * length;

  for (int32_t start = 0; start < length; start += kChunk) {
    const int32_t count = (length - start < kChunk) ? length - start : kChunk;
    const int32_t span = count + 2 * R;
    const int32_t base = start - kLead;
    // Transposed 4 x 4 tiles for the positions inside the line.
    const int32_t first = base < 0 ? 0 : base;
    const int32_t end = start + count + kLead > length ? length : start + count + kLead;
    for (int32_t x = first; x < end; x += 4) {
      __m128 r0 = _mm_load_ps(row0 + x);
      __m128 r1 = _mm_load_ps(row0 + length + x);
      __m128 r2 = _mm_load_ps(row0 + 2 * length + x);
      __m128 r3 = _mm_load_ps(row0 + 3 * length + x);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      __m128* at = lines + (x - base);
      at[0] = r0;
      at[1] = r1;
      at[2] = r2;
      at[3] = r3;
    }
    // Outside the line the edge value stands in: it is inside every clipped
    // window that reaches past the edge, so the extreme is unchanged.
    for (int32_t k = 0; k < first - base; ++k) lines[k] = lines[first - base];
    for (int32_t k = end - base; k < count + 2 * kLead; ++k) lines[k] = lines[end - 1 - base];

    const __m128* padded = lines + (kLead - R);  // position start - R
    for (int32_t b = 0; b < span; b += kWindow) {
      const int32_t e = (b + kWindow < span) ? b + kWindow : span;
      // Forward running extreme within the block.
      __m128 run = padded[b];
      g[b] = run;
      for (int32_t j = b + 1; j < e; ++j) {
        run = Op::Apply(run, padded[j]);
        g[j] = run;
      }
    }
    for (int32_t b = 0; b < span; b += kWindow) {
      const int32_t e = (b + kWindow < span) ? b + kWindow : span;
      // Backward running extreme within the block, combined at once with the
      // forward extreme that closes each window.
      // Only windows starting before count are results.
      __m128 run = padded[e - 1];
      int32_t j = e - 1;
      for (; j >= count; --j) run = Op::Apply(run, padded[j]);
      float* at = out + static_cast<size_t>(start + j) * outStride + 4 * block;
      for (; j >= b; --j, at -= outStride) {
        run = Op::Apply(run, padded[j]);
        _mm_store_ps(at, Op::Apply(run, g[j + kWindow - 1]));
      }
    }
  }
}

template <int R, class Op>
void WindowFilter(const float* src, int32_t width, int32_t height, float* dest, float* temp_mem,
                  uint32_t temp_bytes, const char* source) {
  // Always checked: this form never hands a call to the scalar form.
  lumo::CheckWindowFilter(src, width, height, dest, temp_mem, temp_bytes, source);
  for (int32_t block = 0; block < height / 4; ++block) {
    FilterBlock<R, Op>(src, width, block, temp_mem, height);
  }
  for (int32_t block = 0; block < width / 4; ++block) {
    FilterBlock<R, Op>(temp_mem, height, block, dest, width);
  }
}

}  // namespace

LUMO_SSE_ENTRY void Lumo2DMin17x17SSE(const float* src, int32_t width, int32_t height,
                                      float* dest, float* temp_mem, uint32_t temp_bytes,
                                      uint32_t) {
  WindowFilter<8, MinOp>(src, width, height, dest, temp_mem, temp_bytes,
                         LUMO_SOURCE(Image, 2DMin17x17));
}

LUMO_SSE_ENTRY void Lumo2DMax19x19SSE(const float* src, int32_t width, int32_t height,
                                      float* dest, float* temp_mem, uint32_t temp_bytes,
                                      uint32_t) {
  WindowFilter<9, MaxOp>(src, width, height, dest, temp_mem, temp_bytes,
                         LUMO_SOURCE(Image, 2DMax19x19));
}

LUMO_SSE_ENTRY void Lumo2DMax17x17SSE(const float* src, int32_t width, int32_t height,
                                      float* dest, float* temp_mem, uint32_t temp_bytes,
                                      uint32_t) {
  WindowFilter<8, MaxOp>(src, width, height, dest, temp_mem, temp_bytes,
                         LUMO_SOURCE(Image, 2DMax17x17));
}

LUMO_SSE_ENTRY void Lumo2DMin19x19SSE(const float* src, int32_t width, int32_t height,
                                      float* dest, float* temp_mem, uint32_t temp_bytes,
                                      uint32_t) {
  WindowFilter<9, MinOp>(src, width, height, dest, temp_mem, temp_bytes,
                         LUMO_SOURCE(Image, 2DMin19x19));
}
