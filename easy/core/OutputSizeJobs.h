// The scan Jobs of the twenty output sizes for 35 mm film, as the program's
// data folder holds them ("Job\EasyScan\<size>.135"). The files are data
// written once from the table here; the program only reads them
// (LoadOutputSizeJob). A test checks that the installed files are what the
// table makes.
#pragma once

#include <cstdint>

#include "CString.h"
#include "FilmGeometry.h"

class CScanArea;

namespace easy {

// One output size: the printed or pixel size (landscape: width along the
// frame's long side) and the resolution written into the image. MaxSize
// has no size: the whole frame at the scanner's own resolution.
struct OutputSizeJob {
  const char* name;
  GeometryUnit unit;
  double width;
  double height;
  uint16_t outputResolution;
};

// The twenty sizes in output-size order (the names of GetOutputSizeName
// with the country code "US").
const OutputSizeJob* GetOutputSizeJobs();

// The size's scan area for a 35 mm frame of the program's scanner (model
// 13): the largest centred crop of the size's proportions on the full-size
// preview, the output size locked, and the pixel counts, input resolution
// and magnification the size arithmetic gives. False when the geometry has
// no entry for the model.
bool BuildOutputSizeJobArea(const OutputSizeJob& job, CScanArea& area);

// The Job file's text ("<size>.135"); empty when the area cannot be made.
CString OutputSizeJobFileName(const OutputSizeJob& job);
// Writes every size's Job file into the folder (which must exist); false
// at the first that cannot be written.
bool WriteOutputSizeJobs(const char* folder);

}  // namespace easy
