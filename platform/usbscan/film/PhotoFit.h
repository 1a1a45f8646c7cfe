// A photograph fitted to the picture area of a frame and resampled to the
// pixels of one window. A camera lays a landscape picture along the film:
// the photograph's rows run across the film and its columns along it, its
// top row at the frame's first pixel across (the window's left edge) and
// its left column at the frame's top edge along the film, so that the
// scanner's lines (across) are the photograph's columns and the picture the
// programs make by exchanging the two axes is the photograph itself. It is
// cropped about its centre to the picture's aspect and scaled with a
// three-lobe Lanczos filter; where a window pixel
// or line covers more than one photograph pixel the filter widens with it,
// so that small scans do not alias.
//
// A whole 5,400 dpi frame is some 40 million pixels made from a photograph
// of under a million, so the work is split: a photograph row is filtered
// across the window once, the first time a window row needs it, and kept in
// a small ring of such rows; a window row then only combines the few kept
// rows under it. (A row of the photograph here is a row as it lies on the
// film: one of its columns.)
#pragma once

#include <cstdint>
#include <vector>

#include "ScenePhotos.h"

namespace tvx::film {

// The picture area of a frame in CCD units (5400 per inch).
struct PictureArea {
  float u0, u1;  // across the film
  float v0, v1;  // along it
};

class PhotoFit {
 public:
  // `columnU` holds the centres of the window's pixels in CCD units, of
  // which pixels [a, b) lie in the picture; `scale` and `yScale` are the
  // CCD units per pixel across and per line along the film.
  PhotoFit(const Photo& photo, const PictureArea& area, const std::vector<float>& columnU,
           uint32_t a, uint32_t b, float scale, float yScale);

  // Linear radiance (0..1) of the window row whose centre lies at v, for
  // pixels [a, b): three values per pixel into rgb, indexed by window pixel.
  void Row(float v, float* rgb);

 private:
  const float* FilteredRow(int32_t sourceRow);

  const Photo& photo_;
  uint32_t a_, b_;
  float cropY0_;       // first photograph row of the crop (fractional)
  float v0_;           // picture's top edge
  float perUnit_;      // photograph pixels per CCD unit
  float stretchY_;     // vertical filter width, in photograph pixels per lobe
  int tapsX_, tapsY_;
  std::vector<int32_t> firstX_;  // first photograph column of each pixel's taps
  std::vector<float> weightsX_;  // tapsX_ per pixel, with the 1/65535 folded in
  std::vector<float> source_;  // the photograph row being filtered, as floats
  // Photograph rows filtered across, in a ring of tapsY_ rows.
  std::vector<float> ring_;
  std::vector<int32_t> ringRow_;
  std::vector<float> weightsY_;        // tapsY_ of the row being made
  std::vector<const float*> rows_;     // and the kept rows they weigh
};

// Taps of the Lanczos filter centred on `centre` (in photograph pixels,
// pixel i covering [i, i + 1)), widened by `stretch` (>= 1), over a side of
// `size` pixels: `count` weights that sum to one from photograph pixel
// *first on. Taps past the edges fall on the edge pixel.
void LanczosTaps(double centre, double stretch, int32_t size, int count, int32_t* first,
                 float* weights);
// Taps needed for a stretch.
int LanczosTapCount(double stretch, int32_t size);

}  // namespace tvx::film
