// The simulated scanner's command set, as tables: one row per command
// opcode, and for READ(10) and SEND(10) one row per data type code. A new
// command or data type is a new row and its handler; the device-file code in
// SimulatedScanner.cpp never changes for it.
#pragma once

#include <cstdint>

#include "SimState.h"
#include "SyntheticFilm.h"

namespace tvx::usbscan::sim {

// SCSI status bytes the device sends.
enum : uint8_t { kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08 };

// Sense keys and additional sense codes the device reports. The scanner
// reports its own not-ready conditions (its vendor codes 0x80 and 0x81, and
// "becoming ready") under sense key 3, where the host looks for them.
enum : uint8_t {
  kSenseNone = 0x0,
  kSenseNotReady = 0x3,
  kSenseHardware = 0x4,
  kSenseIllegalRequest = 0x5,
  kSenseUnitAttention = 0x6,
  kAscInvalidOpcode = 0x20,
  kAscInvalidField = 0x24,
  kAscInvalidParameterList = 0x26,
  kAscBecomingReady = 0x04,       // qualifier 1: in process of becoming ready
  kAscVendorHolder = 0x80,        // qualifier 2 front door open, 3 no holder, 5 film or holder changed
  kAscVendorFilm = 0x81,          // qualifier 4 no such frame
};

// Saturation times of red, green, blue and infrared and the maximum exposure
// time the device reports in its exposure data.
constexpr uint16_t kSaturationTimes[4] = {1200, 1100, 1000, 1500};
constexpr uint16_t kMaxExposureTime = 4000;

// Calibration lines the exposure data announces: three per colour line, so
// seven colour lines per reference read.
constexpr uint8_t kCalibrationLines = 21;
// READ(10) data types of the white and dark references.
constexpr uint8_t kReadWhiteReference = 0x62;
constexpr uint8_t kReadDarkReference = 0x66;
// Seed of the simulated CCD's sensor pattern (film::SensorModel).
constexpr uint64_t kSensorSeed = 0x5CA77E5;

// The firmware image's trailer: its 32-bit byte sum (little-endian), then
// the guard word the device expects after every image. The download tool
// of the base library sends the same word.
constexpr char kFirmwareGuardWord[8] = "qsvaroe";
constexpr uint32_t kFirmwareTrailerSize = 11;
// The model token of a firmware image; the image's revision bytes sit 8,
// 10 and 11 bytes after its start.
constexpr char kFirmwareModelToken[6] = "PTZ-8";

// The device's decision on a command block.
struct Answer {
  uint8_t status;           // sent after the data phase
  uint32_t dataIn;          // bytes the device sends (status GOOD or not)
  uint32_t dataOut;         // bytes the device takes before its status
};

struct CommandRow {
  uint8_t opcode;
  const char* name;
  Answer (*begin)(DeviceState& device, const uint8_t* cdb);
  // Fills bytes [offset, offset + n) of the data-in phase.
  void (*produce)(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                  uint32_t n);
  // Takes the data-out phase; returns the status byte.
  uint8_t (*consume)(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n);
};

struct DataTypeRow {
  uint8_t type;
  const char* name;
  uint32_t length;          // fixed length of the data; 0: any
  void (*produce)(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                  uint32_t n);
  uint8_t (*consume)(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n);
};

// The row for an opcode, null when the device does not know it.
const CommandRow* FindCommand(uint8_t opcode);
// The rows for READ(10) and SEND(10) data types, null when unknown.
const DataTypeRow* FindReadType(uint8_t type);
const DataTypeRow* FindSendType(uint8_t type);

// Produces a white or dark reference read (SimReference.cpp).
void ReferenceProduce(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                      uint32_t n);

// READ(10) and its data type of image data.
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kReadImageData = 0x00;

// Image data (data type 0x00) for the window last set (SimImage.cpp), made in
// two steps so that the state lock is not held while the film is made:
// TakeImagePiece, under the lock, copies what bytes [offset, offset + n) of
// a READ depend on and moves the image stream on at the READ's end (false
// for a command that is no image data read); MakeImagePiece, after the lock
// is let go, writes the bytes.
struct ImagePiece {
  DeviceState device;     // as the READ found it
  int deviceIndex;
  FilmSettings film;
  DeviceModel model;
  uint64_t at;            // the piece's first byte in the stream since SCAN
  uint32_t n;
};
bool TakeImagePiece(SimState& state, int deviceIndex, const uint8_t* cdb, uint32_t offset,
                    uint32_t n, ImagePiece* piece);
void MakeImagePiece(const ImagePiece& piece, uint8_t* out);

// The film in a device's holder: its shape follows the holder state (1 the
// APS adapter, 3 the slide holder, otherwise a 35 mm strip), its kind,
// fading, defects, scenes and seed the film settings; the CCD is the one
// whose references the device reads.
film::FilmSpec HolderFilmSpec(const FilmSettings& settings, const DeviceState& device);
// One film object per spec, made on first use and kept while the spec stays.
const film::SyntheticFilm& FilmOf(const film::FilmSpec& spec);
// The film in a device's holder now (takes the state lock: not for use by
// command handlers, which hold it).
const film::SyntheticFilm& HolderFilm(int device = 0);

// Where the image data's n-th line delivery since SCAN comes from.
struct Delivery {
  int frame;          // film frame, 1-based
  uint32_t row;       // window row (index reads: the row along the strip)
  float v;            // the row's centre in CCD units below the frame's top
  bool atPitch;       // an index read: v is set by the index pitch, not by row
  uint32_t sample;    // sensor-noise sample: each repeat gets fresh noise
};
Delivery LocateDelivery(const DeviceState& device, const film::SyntheticFilm& film,
                        uint64_t delivery);
// The window of the film that SET WINDOW chose: pixels at the x resolution,
// rows at the y resolution, the first pixel over CCD pixel x5400 (+552 on
// the APS adapter), as the host's per-pixel calibration assumes. A 35 mm
// holder lays each frame in the middle of the area the scanner scans for it.
film::WindowSpec ImageWindow(const DeviceState& device, const film::SyntheticFilm& film);
// Bytes of one line delivery of the window (with infrared: the infrared part
// and the colour part).
uint32_t DeliveryBytes(const DeviceState& device);
// Defocus blur of the image data (CCD pixels) at the lens's position.
float FocusBlur(const DeviceState& device);
// The frame the image data shows: the holder's position, the first frame
// before any move.
int ImageFrame(const DeviceState& device);

// Records a CHECK CONDITION's sense data on the device and returns the status.
uint8_t CheckCondition(DeviceState& device, uint8_t key, uint8_t code, uint8_t qualifier);

// The 96 bytes of INQUIRY data for a device kind and firmware revision.
// `lineSequential` as DeviceModel has it: the description then names a
// line-sequential colour device, its line delay and its leading colour.
void InquiryData(DeviceKind kind, const char revision[4], uint8_t out[96], uint8_t lineSequential = 0);
// Lines between the leading and the lagging colour of a line-sequential
// device at a resolution (the host derives the same from the INQUIRY data).
uint32_t LineSequentialOffset(uint32_t yResolution);

}  // namespace tvx::usbscan::sim
