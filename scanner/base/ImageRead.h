// The image-read action (base action 0x1000): checks the holder, prepares
// the device (positioning, exposure, dark level), sets the read window,
// sends the tone tables, starts the scan and hands the scanner library one
// line per callback, multi-sampled and with the digital gains applied. The
// same action hands out one calibration reference line and serves the strip
// reads of focus runs. The state that lasts from one read to the next (scan
// direction, focus-read state, normal-order byte, gains) stays in the scanner
// object; one ImageRead lives for one call of the action.
#pragma once

#include <cstdint>
#include <string>

#include "CommandLayer.h"
#include "ScanWindow.h"
#include "TVXBaseLib.h"

namespace tvx::base {

class CFilmScanDevice;

// Samples per pixel by channel mode: what the callback gets, and what the
// data reader is asked for. Grey with infrared is scanned as colour with
// infrared and handed on as green and infrared.
struct ChannelLayout {
  int delivered;
  int read;
};
ChannelLayout LayoutOfChannelMode(int32_t channelMode);

// The index read's schedule by holder code: output lines, lines read from
// the window, and the period of the dropped and doubled lines.
struct IndexSchedule {
  uint32_t totalLines;
  uint32_t readLimit;
  uint32_t period;
};
IndexSchedule IndexScheduleFor(int holderCode);

// The read window of an image read (kinds 0 to 2, and the base of the focus
// windows): channel mode, area by kind, multi-sampling, exposure percents,
// kind flags and the index-strip position bits. `holderCode` and
// `frameCount` come from the preparation.
ScanWindow BuildReadWindow(const TVXImageReadParams& read, const BaseImageAbility& ability,
                           int holderCode, int frameCount);

// The holder check of the preparation: 0 when the holder suits the read,
// else 5 (no holder), 6 (cartridge without film), 9 (holder and film format
// differ) or 10 (frame beyond the frames present).
int32_t HolderCheckResult(const DeviceStatus& status, const TVXImageReadParams& read);

// The tone tables a read sends: for 8-bit reads, one per colour whose table
// is set (qualifier 0, 1, 2 for red, green, blue); monochrome film sends the
// red table for all three. Returns how many.
struct ToneTableSend {
  uint16_t qualifier;
  const uint8_t* table;
  int32_t sizeCode;  // 4: 65,536 entries, otherwise 256
};
int ToneTablesToSend(const TVXImageReadParams& read, ToneTableSend out[3]);
// Sends them as 260 entries each, SEND(10) data type 0x81. 1, or 0 with the
// device code set.
int SendToneTables(int index, const TVXImageReadParams& read);

// Where a read takes its device lines from: the image data reader, or a
// stand-in a test installs. Returns the source it replaced.
using DeviceLineSource = int (*)(int index, uint8_t* destination, uint32_t bytes);
DeviceLineSource SetDeviceLineSource(DeviceLineSource source);

// What the last read did, for tests: lines taken from the device (a
// multi-sampled line counts once) and deliveries asked of the data reader.
struct ImageReadCounters {
  uint32_t lineReads;
  uint32_t deliveries;
};
ImageReadCounters LastImageReadCounters();

// Diagnostics switched by keys of the ini file's section "TVXBaseLib"; no
// data folder, no diagnostics.
bool DiagnosticSwitch(const char* key);
// Writes (or appends) a text file in the current directory; a file that
// cannot be opened is skipped.
void WriteDiagnosticText(const char* name, const std::string& text, bool append);

class ImageRead {
 public:
  ImageRead(CFilmScanDevice& device, const TVXActionRecord& action);
  ImageRead(const ImageRead&) = delete;
  ImageRead& operator=(const ImageRead&) = delete;

  int32_t Run();

 private:
  // A positioning result that must end the action at once (a failed
  // PrepareDevice) or that waits for the rest of the preparation.
  struct Outcome {
    int32_t result;
    bool final;
  };

  int32_t ReferenceLine();
  bool ValidBlock() const;
  int32_t Prepare();
  void TakeHolderCode();
  void ResetGains();
  Outcome Position(const DeviceStatus& status);
  void Exposure();
  int32_t MeasureDark(bool greyFactors);
  int32_t ReadWindowFor(ScanWindow* window);
  int32_t SetUpRead(const ScanWindow& window);
  int32_t UseLine(uint32_t pixels, uint32_t lines);
  int32_t ReadImage();
  int32_t ReadIndex();
  int32_t ReadFocusStrip();
  int32_t ReadFocusLines();

  bool ReadLine();
  bool Deliver(uint32_t bytes);
  void ApplyReadGains();
  void WriteTextOut() const;
  int32_t Report(int32_t state);
  int32_t Hand(uint8_t* pixels, int32_t firstLine, bool last);
  int32_t Map();
  int32_t FailAndEnd();
  int32_t EndAfterCancel();

  CFilmScanDevice& device_;
  TVXImageReadParams& read_;
  TVXActionCallback callback_;
  intptr_t user_;
  int index_;
  ChannelLayout layout_;
  uint8_t sampleBytes_;
  uint32_t samples_ = 1;        // deliveries per line
  bool prepared_ = false;
  int holderCode_ = 0;
  int frameCount_ = 6;
  // The line of the read: its pixels, the bytes handed on and the bytes
  // asked of the data reader (more for grey with infrared).
  uint32_t pixels_ = 0;
  uint32_t lineBytes_ = 0;
  uint32_t readBytes_ = 0;
  uint8_t* line_ = nullptr;
  uint32_t* sums_ = nullptr;
};

}  // namespace tvx::base
