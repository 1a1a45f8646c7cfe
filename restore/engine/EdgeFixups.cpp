// Border repairs of the downsized planes: mirroring a border of given width,
// and the fixed gain on the top row and left column of the mask plane.
#include "MorvCore.h"

namespace {

// Column B - 1 - i takes column B + i and column W - B + i takes column
// W - B - 1 - i (the edge sample is not repeated); then whole rows likewise,
// so the corners are mirrored too. Planes of twice the border or less in a
// direction are left as they are.
template <typename Sample>
void MirrorBorder(Sample* planes, int32_t width, int32_t height, int32_t border, int32_t count) {
  if (border <= 0 || width <= 2 * border || height <= 2 * border) return;
  const size_t planeSize = static_cast<size_t>(width) * height;
  for (int32_t p = 0; p < count; ++p) {
    Sample* plane = planes + p * planeSize;
    for (int32_t y = border; y < height - border; ++y) {
      Sample* row = plane + static_cast<size_t>(y) * width;
      for (int32_t i = 0; i < border; ++i) {
        row[border - 1 - i] = row[border + i];
        row[width - border + i] = row[width - border - 1 - i];
      }
    }
    for (int32_t i = 0; i < border; ++i) {
      Sample* top = plane + static_cast<size_t>(border - 1 - i) * width;
      const Sample* topSource = plane + static_cast<size_t>(border + i) * width;
      Sample* bottom = plane + static_cast<size_t>(height - border + i) * width;
      const Sample* bottomSource = plane + static_cast<size_t>(height - border - 1 - i) * width;
      for (int32_t x = 0; x < width; ++x) {
        top[x] = topSource[x];
        bottom[x] = bottomSource[x];
      }
    }
  }
}

}  // namespace

extern "C" {

void TVX_CDECL FixupEdgeBuffers(float* planes, int32_t width, int32_t height, uint16_t border,
                                uint8_t planeCount) {
  MirrorBorder(planes, width, height, border, planeCount);
}

void TVX_CDECL FixupEdgeBuffers_int(uint16_t* planes, int32_t width, int32_t height,
                                    uint16_t border, uint8_t planeCount) {
  MirrorBorder(planes, width, height, border, planeCount);
}

void TVX_CDECL FixupTopAndLeftEdges(float* plane, int32_t width, int32_t height) {
  // 3/4 of the filter kernel lies inside the plane at its top and left
  // edges; the top-left sample is scaled twice.
  const double gain = 1.3333;
  for (int32_t x = 0; x < width; ++x) plane[x] = static_cast<float>(plane[x] * gain);
  for (int32_t y = 0; y < height; ++y) {
    float& s = plane[static_cast<size_t>(y) * width];
    s = static_cast<float>(s * gain);
  }
}

}  // extern "C"
