// Rows of synthetic film as the film tests look at them.
#pragma once

#include <cstdint>
#include <vector>

#include "FilmFrame.h"
#include "SyntheticFilm.h"

namespace tvx::film {

// Noiseless transmittance without dust or hairs: the film's clean picture.
inline RowOptions Clean() {
  RowOptions o;
  o.defects = false;
  o.sensor = false;
  return o;
}

// Noiseless transmittance with the dust and hairs.
inline RowOptions Transmittance() {
  RowOptions o;
  o.sensor = false;
  return o;
}

// Every row of a frame, `channels` (3 or 4) samples per pixel.
inline std::vector<uint16_t> Frame(const SyntheticFilm& film, uint32_t dpi, int frame,
                                   const RowOptions& o, int channels = 4) {
  return FrameRows(film, dpi, frame, o, channels);
}

}  // namespace tvx::film
