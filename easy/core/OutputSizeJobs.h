// The scan Jobs of the twenty output sizes for 35 mm and APS film, as the
// program's data folder holds them ("Job\EasyScan\<size>.135" and
// "<size>.APS"). The files are data written once from the table here; the
// program only reads them (LoadOutputSizeJob). A test checks that the
// installed files are what the table makes.
#pragma once

#include <cstdint>

#include "CString.h"
#include "FilmCodes.h"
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

// The film formats that have output-size Jobs: '35mm' and 'APS '.
constexpr FilmFormatCode kOutputSizeJobFormats[] = {kFormat35mm, kFormatAps};

// The full-size preview of a frame of the format on the program's scanner
// (model 13), long side first: the 35 mm frame as the scanner's table
// has it, the APS cartridge's full (H) frame of 30.2 x 16.7 mm at the same
// 675 dpi. False for a format without Jobs.
bool GetOutputSizeJobFrame(FilmFormatCode format, uint16_t* previewLong, uint16_t* previewShort);

// The size's scan area for a frame of the format on the program's scanner:
// the largest centred crop of the size's proportions on the full-size
// preview, the output size locked, and the pixel counts, input resolution
// and magnification the size arithmetic gives. An APS frame is read
// through the scanner's 35 mm optics, so the arithmetic is the 35 mm one
// limited to the smaller frame. False when the geometry has no entry for
// the model or the format has no Jobs.
bool BuildOutputSizeJobArea(const OutputSizeJob& job, CScanArea& area, FilmFormatCode format = kFormat35mm);

// The Job's file name ("<size>.135", "<size>.APS").
CString OutputSizeJobFileName(const OutputSizeJob& job, FilmFormatCode format = kFormat35mm);
// Writes every size's Job file of both formats into the folder (which must
// exist); false at the first that cannot be written.
bool WriteOutputSizeJobs(const char* folder);

}  // namespace easy
