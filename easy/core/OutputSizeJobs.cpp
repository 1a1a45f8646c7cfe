#include "OutputSizeJobs.h"

#include <algorithm>

#include "CFile.h"
#include "ScanArea.h"
#include "ScanJobFile.h"
#include "ScanJobStore.h"
#include "TVXTypes.h"

namespace easy {

namespace {

// Prints above A4 at 240 dpi, so that the largest stay within the frame
// the scanner reads at its own resolution; smaller prints and the pixel
// sizes at 300 dpi; the screen sizes at 72.
constexpr OutputSizeJob kJobs[] = {
    {"SuperB", kUnitInch, 19.0, 13.0, 240},
    {"A3Full", kUnitMillimetre, 420.0, 297.0, 240},
    {"B4Full", kUnitMillimetre, 364.0, 257.0, 240},
    {"A4Full", kUnitMillimetre, 297.0, 210.0, 300},
    {"B5Full", kUnitMillimetre, 257.0, 182.0, 300},
    {"A5Full", kUnitMillimetre, 210.0, 148.0, 300},
    {"11x17", kUnitInch, 17.0, 11.0, 240},
    {"2L", kUnitMillimetre, 178.0, 127.0, 300},
    {"Photo4x6", kUnitInch, 6.0, 4.0, 300},
    {"LetterFull", kUnitInch, 11.0, 8.5, 300},
    {"MaxSize", kUnitPixel, 0.0, 0.0, 300},
    // Megapixel sizes in the frame's 3:2.
    {"8MegaPix", kUnitPixel, 3456.0, 2304.0, 300},
    {"6MegaPix", kUnitPixel, 3000.0, 2000.0, 300},
    {"5MegaPix", kUnitPixel, 2736.0, 1824.0, 300},
    {"3MegaPix", kUnitPixel, 2124.0, 1416.0, 300},
    {"2MegaPix", kUnitPixel, 1728.0, 1152.0, 300},
    {"1024x768", kUnitPixel, 1024.0, 768.0, 72},
    {"800x600", kUnitPixel, 800.0, 600.0, 72},
    {"640x480", kUnitPixel, 640.0, 480.0, 72},
    {"A4Quarter", kUnitMillimetre, 148.0, 105.0, 300},
};
static_assert(sizeof kJobs / sizeof kJobs[0] == 20, "one Job per output size");

constexpr uint32_t kScannerType = TVX_MODEL_CODE_PTZ8;
constexpr int32_t kFormatBit35mm = 1;
constexpr uint16_t kMagnification = 100;

// The APS cartridge's full frame, 30.2 x 16.7 mm, in preview pixels at the
// scanner's 675 dpi (truncated).
constexpr double kApsFrameLongMm = 30.2;
constexpr double kApsFrameShortMm = 16.7;

// As the scanner lays out its previews: index 1 is the device's x axis
// (across the strip, the frame's short side), index 0 the long side.
constexpr int kLong = 0;
constexpr int kShort = 1;

}  // namespace

const OutputSizeJob* GetOutputSizeJobs() { return kJobs; }

bool GetOutputSizeJobFrame(FilmFormatCode format, uint16_t* previewLong, uint16_t* previewShort) {
  NativeGeometry native;
  if (!GetNativeGeometry(kScannerType, kFormatBit35mm, false, &native)) return false;
  if (format == kFormat35mm) {
    *previewLong = native.previewY;
    *previewShort = native.previewX;
    return true;
  }
  if (format == kFormatAps) {
    const double perMm = PreviewResolutionValue(native.previewResolution) / 25.4;
    *previewLong = uint16_t(kApsFrameLongMm * perMm);
    *previewShort = uint16_t(kApsFrameShortMm * perMm);
    return true;
  }
  return false;
}

bool BuildOutputSizeJobArea(const OutputSizeJob& job, CScanArea& area, FilmFormatCode format) {
  NativeGeometry native;
  uint16_t frameLong = 0, frameShort = 0;
  if (!GetNativeGeometry(kScannerType, kFormatBit35mm, false, &native) ||
      !GetOutputSizeJobFrame(format, &frameLong, &frameShort))
    return false;
  GeometryRequest& g = area.Geometry();
  g = GeometryRequest{};
  g.scannerType = kScannerType;
  g.filmFormatBit = kFormatBit35mm;
  g.axisSwap = 1;
  // A preview smaller than the table's limits the arithmetic to the frame
  // it shows.
  g.previewExtent[kShort] = frameShort;
  g.previewExtent[kLong] = frameLong;
  g.previewResolution = native.previewResolution;
  g.unit = job.unit;
  g.outputResolution = job.outputResolution;
  g.magnification = kMagnification;

  if (job.width <= 0.0) {
    // The whole frame at the scanner's resolution.
    g.cropSize[kLong] = g.previewExtent[kLong];
    g.cropSize[kShort] = g.previewExtent[kShort];
    g.inputResolution = native.resolution;
    g.mode = kModeInputResolution;
    ComputeScanGeometry(g);
    // Its pixel counts locked as every other size's: the frame the wizard
    // finds on the preview cannot make the file smaller than the size
    // promised (the scanner has no finer resolution, so the frame's whole
    // area is read).
    g.outputLock = 1;
    return true;
  }

  // The largest crop of the size's proportions, centred on the preview.
  const double aspect = job.width / job.height;
  const double longExtent = g.previewExtent[kLong];
  const double shortExtent = g.previewExtent[kShort];
  double cropLong = longExtent;
  double cropShort = longExtent / aspect;
  if (cropShort > shortExtent) {
    cropShort = shortExtent;
    cropLong = shortExtent * aspect;
  }
  g.cropSize[kLong] = uint16_t(cropLong);
  g.cropSize[kShort] = uint16_t(cropShort);

  // The output size is locked; its pixel counts are fixed, and the long
  // crop sets the reduction that gives them.
  g.outputLock = 1;
  g.outputSize[kLong] = job.width;
  g.outputSize[kShort] = job.height;
  const double perUnit = job.unit == kUnitPixel ? 1.0 : job.outputResolution / UnitFactor(job.unit);
  g.pixelHeight = uint32_t(job.width * perUnit);   // along index 0
  g.pixelWidth = uint32_t(job.height * perUnit);   // the device's x axis
  if (job.unit == kUnitPixel) {
    g.outputSize[kLong] = g.inputSize[kLong] = g.pixelHeight + 0.001;
    g.outputSize[kShort] = g.inputSize[kShort] = g.pixelWidth + 0.001;
  }
  g.mode = kModeCrop0;
  ComputeScanGeometry(g);
  // Centred on the crop the arithmetic settled on.
  for (int i : {kLong, kShort}) g.cropOrigin[i] = uint16_t((g.previewExtent[i] - g.cropSize[i]) / 2);
  return true;
}

CString OutputSizeJobFileName(const OutputSizeJob& job, FilmFormatCode format) {
  return CString(job.name) + "." + GetJobFormatExtension(format);
}

bool WriteOutputSizeJobs(const char* folder) {
  for (FilmFormatCode format : kOutputSizeJobFormats) {
    for (const OutputSizeJob& job : kJobs) {
      CScanArea area;
      if (!BuildOutputSizeJobArea(job, area, format)) return false;
      CFile file;
      const CString path = CString(folder) + "\\" + OutputSizeJobFileName(job, format);
      if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
      if (!CJobFileWriter::WriteFile(area, file, job.name, FALSE)) return false;
    }
  }
  return true;
}

}  // namespace easy
