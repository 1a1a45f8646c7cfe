/*
 * Supplies model 13's fixed limits, buffer sizes and direction rules, and sorts its
 * pixel-interleaved lines into colour planes. The object keeps no state, so its methods need no
 * order among themselves, and results go into memory the caller owns. Reference lines take the
 * longest path: the calibration planes are described as a store, then passed with the sensor's
 * size to the free function that copies them.
 */
#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "ScanModel.h"

namespace tvx::base {
namespace {

constexpr uint32_t kLineBufferSizes[6] = {42624, 31681, 85248, 43200, 43200, 43200};
constexpr int kPlaneStride = CScanModel13::kCcdPixels;  // samples between planes (10,800 bytes)

}  // namespace

int32_t CScanModel13::ImageAbility(int32_t formatBit, BaseImageAbility* a) {
  // Cleared before the format check, so a refused format leaves zeros rather than old limits.
  // Prescan is the full frame divided by eight: 5328 / 8 = 666, 7920 / 8 = 990.
  std::memset(a, 0, sizeof *a);
  if (formatBit != 1) return -1;
  a->full = TVXAbilityTriple{5328, 7920, 5400, 0};
  a->prescan = TVXAbilityTriple{666, 990, 675, 0};
  a->index = TVXAbilityTriple{666, 660, 675, 0};
  a->focusPixelsPerLine = 5328;
  a->focusLines = 7920;
  a->focusResolution = 5400;
  a->indexGapOther = 387;
  a->indexGapSixFrame = 10;
  return 0;
}

void CScanModel13::BufferSizes(uint32_t lineSizes[6], uint32_t* furtherSize) {
  std::memcpy(lineSizes, kLineBufferSizes, sizeof kLineBufferSizes);
  *furtherSize = kLineBufferSizes[0];
}

int32_t CScanModel13::ModelName(char* text) {
  // The caller's array must hold 12 bytes here, 11 characters and the zero.
  const size_t length = std::strlen(kName) + 1;
  std::memcpy(text, kName, length);
  return int32_t(length);
}

int32_t CScanModel13::ReverseLines(int32_t kind, int32_t directionState) {
  return kind != 0 && kind != 3 && directionState == 2 ? 1 : 0;
}

// Kinds 0 to 2 alternate: a previous 0 or 1 gives 2, and 2 gives 1. A previous value outside 0 to
// 2 gives 4, which then stays 4.
int32_t CScanModel13::NextDirection(int32_t kind, int32_t previous) {
  if (kind < 0 || kind > 3) return 1;
  if (kind == 3) return 4;
  if (previous < 0) return 4;
  if (previous <= 1) return 2;
  if (previous == 2) return 1;
  return 4;
}

void CScanModel13::ExtractInfraredPlane(const uint16_t* line, uint16_t* plane) {
  for (int i = 0; i < kCcdPixels; ++i) plane[i] = line[4 * i + 3];
}

void CScanModel13::SplitLines(const uint16_t* second, const uint16_t* first, uint16_t* secondPlanes,
                              uint16_t* firstPlanes) {
  // Colour samples of the second line are raised to at least this: 0x3000 becomes 0x4000. The
  // first line is copied unchanged.
  constexpr uint16_t kFloor = 0x4000;
  for (int i = 0; i < kCcdPixels; ++i)
    for (int c = 0; c < 4; ++c) firstPlanes[c * kPlaneStride + i] = first[4 * i + c];
  // The second line is optional, the first is not. Its infrared plane is left unwritten.
  if (!second) return;
  for (int i = 0; i < kCcdPixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = second[4 * i + c];
      secondPlanes[c * kPlaneStride + i] = v < kFloor ? kFloor : v;
    }
}

ReferenceSensor CScanModel13::Sensor() {
  BaseImageAbility ability;
  CScanModel13().ImageAbility(1, &ability);
  return ReferenceSensor{kCcdResolution, uint32_t(ability.full.pixelsPerLine)};
}

bool CScanModel13::PrepareReference(const ReferenceWindow& window, const CalibrationPlanes& planes, uint16_t* darkOut,
                                    uint16_t* whiteOut, uint16_t* scratch) {
  // Refused before either output is touched.
  if (!planes.valid()) return false;
  // The infrared-mode references: red, green and blue planes one after the
  // other, infrared the plane after blue; the shading gains likewise.
  ReferenceStore store;
  store.darkColour = planes.plane(kPlaneIrDark);
  store.darkInfrared = planes.plane(kPlaneIrDark + 3);
  store.whiteColour = planes.plane(kPlaneIrGain);
  store.whiteInfrared = planes.plane(kPlaneIrGain + 3);
  store.lineSamples = kPlaneSamples;
  return CopyReferenceLines(window, store, darkOut, whiteOut, scratch);
}

bool CScanModel13::CopyReferenceLines(const ReferenceWindow& window, const ReferenceStore& store, uint16_t* darkOut,
                                      uint16_t* whiteOut, uint16_t* scratch) {
  // The qualified name is needed because the member of the same name hides the free function.
  return tvx::base::CopyReferenceLines(window, store, Sensor(), darkOut, whiteOut, scratch);
}

void CScanModel13::FillExtInfo(const uint8_t* store, ScannerExtInfo* ext) {
  ext->edgeRampFormats = 0;
  for (int i = 0; i < 4; ++i) {
    // The times are the store's first eight bytes, low byte first; without a store they read 0.
    ext->saturationTime[i] = store ? LoadLE16(store + 2 * i) : 0;
    ext->reserved12[i] = 0;
    ext->channelCodes[i] = uint8_t(i + 1);
    ext->reserved26[i] = uint8_t(i + 1);
    ext->referenceFactor[i] = 1.0;
  }
  ext->reserved24[0] = 5;
  ext->reserved24[1] = 6;
  ext->bottomUp = 0;
  ext->eightBitFinalScan = 1;
  ext->channelCount = 4;
  ext->focusSampleMode = 1;
  ext->reserved34 = 0;
  ext->postScanMove = 1;
  ext->bitsPerSampleCode = 4;
  ext->focusRange = 340;
}

void CScanModel13::ExposureAdjustments(int32_t six[6]) { std::memset(six, 0, 6 * sizeof(int32_t)); }

void CScanModel13::DefaultTriple(int16_t three[3]) { three[0] = three[1] = three[2] = 25; }

}  // namespace tvx::base
