// The simulated scanner's state. It lives in a named memory block of the
// process, not in this library's static storage: the transport DLL and a test
// executable each link their own copy of this library, and the fault hooks a
// test arms must reach the copy that answers the transport. Every field is
// plain data for that reason; the code that works on it is in each copy.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tvx::usbscan::sim {

constexpr int kDeviceFiles = 51;      // "\\.\UsbScan0" to "\\.\UsbScan50"
constexpr int kHandles = 16;          // open device files at one time
constexpr int kSenseSize = 22;
constexpr int kCommandBlockSize = 10;
constexpr int kRawAnswers = 8;        // queued malformed answers
constexpr int kRawAnswerData = 128;
constexpr int kHistory = 64;
constexpr int kDataOutKept = 80;
constexpr int kWindowsKept = 256;     // windows a device's log keeps

// What sits behind one device file number.
enum class DeviceKind : uint8_t {
  kNone = 0,        // no device file
  kPtz8,            // the scanner
  kForeign,         // another still-image device (other USB ids)
  kImpostor,        // the scanner's USB ids, but another INQUIRY product text
};

// Phase of the exchange on one open device file.
enum class Phase : uint8_t { kCommand = 0, kDataIn, kDataOut, kStatus };

struct DeviceState {
  DeviceKind kind;
  uint8_t vanished;            // unplugged: opens and transfers fail
  uint8_t reserved;            // RESERVE UNIT held
  uint8_t buttonPending;       // push-button state byte (0 = no press)
  uint8_t holderState;         // 1 holder in place, 2 and 3 other states, 0xFF none
  uint8_t holderType;          // bits 0-1 of device status byte 3
  uint8_t frameCount;          // frames of the holder
  uint8_t holderPosition;      // the frame the holder was last moved to
  uint8_t setupNeeded;         // device status byte 4
  uint8_t changeReport;        // a swapped holder: the next TEST UNIT READY reports it once
  uint64_t settingUpUntil;     // GetTickCount64() until which the device sets itself up (0: never)
  uint8_t deviceCondition;     // exposure data byte 4: the device's calibration condition
  uint32_t moveBusy;           // TEST UNIT READYs still answered BUSY while the film moves
  uint8_t lastPositionType;    // type of the last OBJECT POSITION (0xFF: none yet)
  uint8_t modeByte;            // last mode byte sent (data type 0x92)
  uint8_t focus[2];            // last focus data sent (data type 0x88), bytes 0-1
  uint32_t focusSends;         // focus sends taken
  int16_t focusPosition;       // where the lens stands (the last focus sent)
  int16_t bestFocus;           // the position that gives a sharp picture
  uint32_t referenceReads;     // white and dark reference reads begun
  uint8_t windowSet;           // a SET WINDOW was taken
  uint8_t scanning;            // a SCAN was started (until RELEASE UNIT)
  uint32_t scansStarted;       // SCAN commands taken, for tests
  // The window last taken by SET WINDOW, for image data reads.
  uint16_t windowXRes, windowYRes;   // dots per inch
  uint32_t windowX5400, windowY5400; // origin in CCD units (5400 per inch)
  uint32_t windowWidth, windowHeight;  // device pixels per line, device lines
  uint8_t windowInfrared;      // each line: an infrared part, then the colour part
  uint8_t windowBits;          // bits per sample: 8, else 16-bit samples
  // The window's exposure: red, green and blue percents of each channel's
  // saturation time (0xFFFF: no factor, the channel shares the exposure of
  // the one that has one; 0: none given) and the infrared percent.
  uint16_t windowPercent[3];
  uint8_t windowInfraredPercent;
  uint8_t windowIndex;         // an index read: the whole strip at the index pitch
  uint8_t windowStrip;         // a repeated strip: its lines come round for ever
  uint8_t windowSamples;       // successive deliveries of every line (multi-sampling)
  uint8_t windowStripCount;    // deliveries of every strip line in one pass
  uint64_t imageBytes;         // image data delivered since the last SCAN
  // Changes whenever what the image data shows may have changed (window,
  // scan, focus, holder, film), so that made lines are not reused.
  uint32_t imageGeneration;
  uint8_t sense[kSenseSize];   // sense data of the last CHECK CONDITION
  uint32_t commandCount;       // command blocks taken, for tests
  uint32_t lastCommandLength;  // bytes written for the last command block
  uint8_t lastCommand[kCommandBlockSize];
  uint8_t history[kHistory][kCommandBlockSize];  // ring of recent command blocks
  uint32_t lastDataOutLength;  // the last data-out phase: its length and first bytes
  uint8_t lastDataOut[kDataOutKept];
  uint8_t doorOpen;            // the front door stands open: the device is not ready
};

struct HandleState {
  uint8_t inUse;
  int64_t phaseStart;          // performance counter when the data phase began (pacing)
  uint8_t device;              // device file number
  uint8_t exclusive;           // opened without sharing
  Phase phase;
  uint8_t cdb[kCommandBlockSize];
  uint8_t status;
  uint8_t hasStatus;           // 0: the device sends no status byte
  uint8_t rawAnswer;           // the data phase comes from a queued raw answer
  uint8_t rawData[kRawAnswerData];
  uint32_t dataLength;         // bytes of the data phase
  uint32_t dataDone;           // bytes of it moved so far
};

// One malformed answer, queued by a test: replaces the device's whole answer
// to the next command block.
struct RawAnswer {
  uint32_t dataLength;         // data-in bytes the device delivers (at most kRawAnswerData)
  uint8_t data[kRawAnswerData];
  uint8_t hasStatus;
  uint8_t status;
};

// Faults armed by tests; each applies to the next command block(s) taken by
// any device.
struct FaultPlan {
  uint8_t senseArmed;          // next command: CHECK CONDITION with this sense
  uint8_t senseKey, senseCode, senseQualifier;
  uint32_t busyCount;          // next N commands: BUSY
  uint8_t statusArmed;         // next command: this status byte
  uint8_t status;
  uint8_t shortArmed;          // next data-in phase: only shortLength bytes
  uint32_t shortLength;
  uint8_t shortWriteArmed;     // next write: only shortWriteLength bytes taken
  uint32_t shortWriteLength;
  uint8_t vanishArmed;         // next command: the device vanishes at vanishPhase
  Phase vanishPhase;
  uint8_t refuseSendArmed;     // next SEND(10) of refuseSendType: CHECK CONDITION
  uint8_t refuseSendType;
  uint32_t rawCount;           // queued raw answers
  RawAnswer raw[kRawAnswers];
};

// A fault the environment arms for the whole run (QS_SIMULATED_FAULT), so
// that a program in a process of its own meets it: the image READ(10) of
// that number, counted from the simulator's configuration, gets it.
enum class ReadFault : uint8_t { kNone = 0, kVanish, kMediumError, kShortData, kBusyForEver };
struct ReadFaultPlan {
  ReadFault kind;
  uint32_t atRead;             // 1-based
  uint32_t readsTaken;         // image READs taken so far
};

constexpr uint32_t kFirmwareMax = 524288;

// A firmware download in progress: the pieces taken since the last trailer.
struct FirmwareState {
  uint8_t downloadSwitch;      // firmware information byte 0 (0: no download)
  uint32_t received;           // bytes of the image taken so far
  uint32_t sum;                // their 32-bit sum
  uint32_t pieces;             // SEND(10) pieces taken
  uint32_t installed;          // images installed (a good trailer)
  uint32_t refused;            // trailers refused
  uint8_t image[kFirmwareMax];
};

// The film the simulated holders carry.
enum class FilmKind : uint8_t { kColourNegative = 0, kPositive, kMonochrome };

// What the frames show: frame 1 the test chart and the later frames
// photographs, the chart in every frame, or photographs in every frame.
enum class Scenes : uint8_t { kMixed = 0, kChart, kPhotos };

struct FilmSettings {
  FilmKind kind;
  uint8_t defects;             // dust and hairs on the film
  uint8_t fadingPercent;       // 0 fresh dyes, 100 badly faded
  Scenes scenes;
  uint64_t seed;
  // Exposure of frames 1 to 6 (later frames repeat them) in EV against the
  // nominal, a colour cast in EV per channel (R, G, B) on top, and density
  // added to the film base; all 0 by default.
  float exposureEv[6];
  float castEv[6][3];
  float baseDensity;
};

constexpr uint64_t kDefaultFilmSeed = 0x7F11A5;

// How closely the device follows a real one where that moves the image
// data. Both are on by default, as on a real scanner: without them the lamp's
// unequal channel whites and the exposure the host asked for never reach the
// image (greys come out warm, and a final scan at its own exposure differs
// from the prescan). Tests that compare image data with the film's raw
// sensor data turn them off.
struct DeviceModel {
  // The shading correction tables the host sends are applied to image data
  // (QS_SIMULATED_SHADING=0 turns it off).
  uint8_t shading;
  // The window's exposure percents set the light each channel gathers
  // (QS_SIMULATED_EXPOSURE_TIME=0 turns it off: every channel is then
  // exposed at its saturation time, as for the reference reads).
  uint8_t exposureTime;
  // The device sends line-sequential colour (QS_SIMULATED_LINE_SEQUENTIAL):
  // each colour window line as a red, a green and a blue line one after the
  // other, the colours seen a few lines apart on the film, as the older
  // three-line CCDs of the family do. 0 off (pixel-interleaved colour), 1
  // red leads (device class 3), 2 blue leads (device class 5).
  uint8_t lineSequential;
};

// The shading correction the host sends with every window (SEND(10) data
// type 0x82): qualifiers 0-2 are the red, green and blue white tables
// (gains, 16384 meaning 1.0), 3-5 the dark tables (levels the device
// subtracts), one value per device pixel of the window, or two with the
// infrared channel (the infrared part's values, then the colour part's).
// The device corrects every image line with the tables it holds.
constexpr int kCorrectionTables = 6;
constexpr uint32_t kCorrectionValues = 2 * 5400;
struct CorrectionTables {
  uint8_t taken;               // bit q: the table of qualifier q was sent
  uint32_t values[kCorrectionTables];
  uint16_t table[kCorrectionTables][kCorrectionValues];
};

// The tone tables the host sends for an 8-bit window (SEND(10) data type
// 0x81, qualifier 0-2: red, green, blue): 260 16-bit entries each, entry i
// the output of input levels i x 256 .. i x 256 + 255. The device puts each
// colour sample of an 8-bit window through its channel's table (the high
// byte of the entry) in place of keeping the sample's high byte; a new
// window starts without tables.
constexpr uint32_t kToneEntries = 260;
struct ToneTables {
  uint8_t taken;  // bit c: the table of channel c was sent for this window
  uint16_t table[3][kToneEntries];
};

// A window as SET WINDOW gave it to a device (the fields of DeviceState's
// window), and the SCANs started while it was the device's window.
struct WindowRecord {
  uint16_t xRes, yRes;
  uint32_t x5400, y5400;
  uint32_t width, height;
  uint8_t bits;
  uint8_t infrared;
  uint8_t infraredPercent;
  uint8_t index;
  uint8_t strip;
  uint8_t samples;
  uint16_t percent[3];
  uint32_t scans;
};

// Every window each device took, for tests: what the device was asked to
// read during an action is read here afterwards, rather than sampled from
// the device's state while the action runs (which a busy machine may not
// schedule in time to see a short read). The counts sit together, so that
// clearing them touches one page.
struct WindowLog {
  uint32_t taken[kDeviceFiles];  // windows taken since the state was configured
  WindowRecord windows[kDeviceFiles][kWindowsKept];  // window n at n % kWindowsKept
};

// USB 2.0 bulk transfers of a real scanner, for demonstrations.
constexpr uint32_t kUsbPaceBytesPerSecond = 38000000;

constexpr uint32_t kStateMagic = 0x51535332;  // "QSS2"

struct SimState {
  uint32_t magic;
  uint32_t size;               // sizeof(SimState) of the copy that made it
  volatile LONG lock;          // spin lock over everything below
  uint32_t pacingMs;           // pause after each command block
  uint32_t paceBytesPerSecond; // data phases move no faster than this (0: at once)
  uint32_t generations;        // source of DeviceState::imageGeneration; never reset
  FilmSettings film;
  DeviceModel deviceModel;
  char revision[4];            // INQUIRY revision
  DeviceState devices[kDeviceFiles];
  HandleState handles[kHandles];
  FaultPlan faults;
  ReadFaultPlan readFault;
  FirmwareState firmware;
  // Kept apart from DeviceState: a test's Snapshot copies a device's state,
  // and these are some 130 KB a device.
  CorrectionTables correction[kDeviceFiles];
  ToneTables tone[kDeviceFiles];
  WindowLog windowLog;
};

// The process's state block, made and configured from the environment on
// first use; null when it cannot be mapped.
SimState* State();

// Holds the state's spin lock for a scope.
class StateLock {
 public:
  explicit StateLock(SimState* s);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  SimState* state_;
};

// Reads the simulator's environment settings into a state block (devices,
// revision, pacing, button, holder, film) and clears all open handles and
// faults.
void Configure(SimState& state);

// Marks a device's image data as changed (see imageGeneration).
void NewImageGeneration(SimState& state, DeviceState& device);

}  // namespace tvx::usbscan::sim
