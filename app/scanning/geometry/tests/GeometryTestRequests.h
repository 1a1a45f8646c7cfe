// Requests as the preview geometry of a type-13 scanner leaves them: 35 mm
// colour positive film, the device's x axis at index 1, the whole 666 x 990
// preview at 675 dpi cropped.
#pragma once

#include "FilmGeometry.h"

inline GeometryRequest Type13Request(uint16_t unit, uint16_t inputResolution, uint16_t mode) {
  GeometryRequest r{};
  r.scannerType = 13;
  r.axisSwap = 1;
  r.filmFormatBit = 1;
  r.filmKind = 5;
  r.unit = unit;
  r.mode = mode;
  r.inputResolution = inputResolution;
  r.outputResolution = 300;
  r.magnification = uint16_t(inputResolution / 3);
  r.previewExtent[0] = 990;
  r.previewExtent[1] = 666;
  r.previewResolution = 675;
  r.cropSize[0] = 990;
  r.cropSize[1] = 666;
  r.pixelWidth = 5328;
  r.pixelHeight = 7920;
  for (int i = 0; i < 2; ++i) r.inputSize[i] = r.outputSize[i] = 1.0;
  return r;
}
