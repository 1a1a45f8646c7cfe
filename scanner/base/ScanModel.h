// The device model: the constants and small rules of one scanner model that
// the scanner object and the image read ask for. Only model 13 has one.
#pragma once

#include <cstdint>

#include "CalibrationPlanes.h"
#include "ReferenceLines.h"
#include "TVXBaseLib.h"

namespace tvx::base {

struct LineFormatRecord {
  uint8_t format;
  int32_t ccdPixels;
  int32_t reserved;
};

class CScanModel {
 public:
  virtual ~CScanModel() = default;
  virtual int32_t AvailableFilmFormats() = 0;
  virtual int32_t ImageAbility(int32_t formatBit, BaseImageAbility* ability) = 0;
  virtual void BufferSizes(uint32_t lineSizes[6], uint32_t* furtherSize) = 0;
  virtual uint16_t FrameTarget(uint16_t frame, int holderCode) = 0;
  virtual int32_t ModelName(char* text) = 0;  // copies the name, returns its length with the zero
  virtual int32_t ModelConstantA() = 0;
  virtual int32_t ChannelCount() = 0;
  virtual void LineFormat(LineFormatRecord* out) = 0;
  virtual int32_t ReverseLines(int32_t kind, int32_t directionState) = 0;
  virtual int32_t NextDirection(int32_t kind, int32_t previous) = 0;
  virtual int32_t InvertLineOrder() = 0;
  virtual int32_t ModelConstantB() = 0;
  virtual void ExtractInfraredPlane(const uint16_t* line, uint16_t* plane) = 0;
  virtual void SplitLines(const uint16_t* second, const uint16_t* first, uint16_t* secondPlanes,
                          uint16_t* firstPlanes) = 0;
  // The window's dark and white reference lines out of the calibration
  // planes (infrared-mode dark and shading gains), through the model's
  // CopyReferenceLines; `scratch` holds ReferenceScratchSamples samples.
  virtual bool PrepareReference(const ReferenceWindow& window, const CalibrationPlanes& planes, uint16_t* darkOut,
                                uint16_t* whiteOut, uint16_t* scratch) = 0;
  virtual void FillExtInfo(const uint8_t* exposureStore, ScannerExtInfo* ext) = 0;
  virtual int32_t ModelConstantC() = 0;
  virtual void ExposureAdjustments(int32_t six[6]) = 0;
  virtual int16_t WindowUnit() = 0;
  virtual int16_t ModelConstantD() = 0;
  virtual int32_t HasIndexRead() = 0;
  virtual int32_t RepositionBeforeFinalRead() = 0;
  virtual int32_t PositionHolder() = 0;
  virtual void DefaultTriple(int16_t three[3]) = 0;
  virtual double ModelFactor() = 0;
};

// The scanner of model 13: a 5,400-pixel CCD line, red, green, blue and
// infrared, a largest frame of 5,328 x 7,920 pixels at 5,400 dpi.
class CScanModel13 : public CScanModel {
 public:
  static constexpr int kCcdPixels = 5400;
  static constexpr uint32_t kCcdResolution = 5400;  // dpi
  static constexpr const char* kName = "QS_Varo88_2";

  int32_t AvailableFilmFormats() override { return 1; }
  int32_t ImageAbility(int32_t formatBit, BaseImageAbility* ability) override;
  void BufferSizes(uint32_t lineSizes[6], uint32_t* furtherSize) override;
  uint16_t FrameTarget(uint16_t frame, int) override { return frame; }
  int32_t ModelName(char* text) override;
  int32_t ModelConstantA() override { return 1; }
  int32_t ChannelCount() override { return 4; }
  void LineFormat(LineFormatRecord* out) override { *out = LineFormatRecord{2, kCcdPixels, 0}; }
  int32_t ReverseLines(int32_t kind, int32_t directionState) override;
  int32_t NextDirection(int32_t kind, int32_t previous) override;
  int32_t InvertLineOrder() override { return 0; }
  int32_t ModelConstantB() override { return 1; }
  void ExtractInfraredPlane(const uint16_t* line, uint16_t* plane) override;
  void SplitLines(const uint16_t* second, const uint16_t* first, uint16_t* secondPlanes,
                  uint16_t* firstPlanes) override;
  bool PrepareReference(const ReferenceWindow& window, const CalibrationPlanes& planes, uint16_t* darkOut,
                        uint16_t* whiteOut, uint16_t* scratch) override;
  void FillExtInfo(const uint8_t* exposureStore, ScannerExtInfo* ext) override;
  int32_t ModelConstantC() override { return 1; }
  void ExposureAdjustments(int32_t six[6]) override;
  int16_t WindowUnit() override { return 0; }
  int16_t ModelConstantD() override { return 0; }
  int32_t HasIndexRead() override { return 1; }
  int32_t RepositionBeforeFinalRead() override { return 1; }
  int32_t PositionHolder() override { return 1; }
  void DefaultTriple(int16_t three[3]) override;
  double ModelFactor() override { return 3.03; }
  // The CCD this model's reference lines come from.
  static ReferenceSensor Sensor();
  virtual bool CopyReferenceLines(const ReferenceWindow& window, const ReferenceStore& store, uint16_t* darkOut,
                                  uint16_t* whiteOut, uint16_t* scratch);
};

}  // namespace tvx::base
