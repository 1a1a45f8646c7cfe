#include "ImageDataReader.h"

#include <algorithm>
#include <cstring>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "LineResampler.h"
#include "ScanWindow.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

// deviceFlags bits the reader looks at.
constexpr uint32_t kLineSequentialColour = 0x10;
constexpr uint32_t kBlueLeads = 0x800;
constexpr uint32_t kRepeatedStrip = 0x1000;

// The transfer work buffer is split in two work lines: one for the merged
// (or grey) device line, one for the horizontally resampled line, so that
// no step writes over the line it reads. A device line that does not fit is
// refused, whatever the window claims.
constexpr uint32_t kWorkLineBytes = kWorkBufferSize / 2;

// 16-bit samples arrive least significant byte first, which is the order of
// every host this library runs on, so the reader works on them in place.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are handled in device order");

// What one read looks like, derived once from the scan state and checked
// before anything is fetched.
struct Geometry {
  uint32_t bytesPerSample = 1;
  uint32_t colourLineBytes = 0;     // L: the colour part of a device line
  uint32_t fetchedLineBytes = 0;    // a device line as fetched (2L with infrared)
  uint32_t devicePixels = 0;
  uint32_t requestedPixels = 0;
  int samplesPerPixel = 3;          // of a processed line: 3, 4 with infrared, 1 grey
  uint32_t lineBytes = 0;           // one processed requested line
  uint8_t horizontalMode = kHorizontalCopy;
  uint32_t ccdFactor = 1;
  bool infrared = false;
  bool grey = false;
  bool scaleSamples = false;        // 12-bit samples of older models, moved up 4 bits
  bool vertical = false;
  bool lineSequential = false;
  int leadingColour = 0;            // 0 red, 2 blue
  uint32_t lineOffset = 0;          // in lines
  uint32_t deliveriesPerLine = 1;   // each line comes this many times in a row
  uint32_t ringEntries = 0;
  // The lagging colour's offset in deliveries.
  uint32_t DeliveryOffset() const { return lineOffset * deliveriesPerLine; }
};

struct ReaderState {
  bool prepared = false;
  bool buffersChecked = false;
  Geometry g;
  // Processed requested lines of the last chunk not yet handed out.
  const uint8_t* leftover = nullptr;
  uint32_t leftoverBytes = 0;
  // A failed READ: the rest of the data is 0xFF, the code reported with
  // the request that ends the data.
  bool endOfData = false;
  int32_t readFailure = 0;
  // A failure that ends the read for good (code 103, or any failure of a
  // repeated strip): every further request fails with it.
  int32_t finalFailure = 0;
  // Line-sequential ring: device lines taken in so far.
  uint32_t linesTaken = 0;
  // Lines the ring takes in all: the device's line deliveries and, after
  // them, one line offset of fill (in deliveries) that completes the last
  // entries' lagging colours.
  uint64_t sequentialLines = 0;
  VerticalResampler vertical;
};

ReaderState& Reader() {
  static ReaderState state;
  return state;
}

int Fail(int32_t code) {
  SetLastDeviceCode(code);
  return 0;
}

bool RepeatedStrip() { return (Description().deviceFlags & kRepeatedStrip) != 0; }

// The geometry of the read the last window set up; false when the scan
// state describes lines the reader cannot process safely.
bool DeriveGeometry(Geometry* out) {
  const ScanState& s = CurrentScanState();
  const DescriptionState& d = Description();
  Geometry g;
  g.bytesPerSample = s.sixteenBit ? 2 : 1;
  g.colourLineBytes = s.deviceBytesPerLine;
  g.devicePixels = s.devicePixels;
  g.requestedPixels = s.requestedPixels;
  g.infrared = Transfer().irTwoBufferMode;
  g.grey = s.greyFromColour;
  g.scaleSamples = s.sixteenBit && d.lineFormat != 2 && d.lineFormat != 3;
  g.vertical = s.resample != 0;
  g.horizontalMode = s.horizontalMode;
  g.ccdFactor = s.ccdFactor;
  g.fetchedLineBytes = g.colourLineBytes * (g.infrared ? 2 : 1);
  const int merged = g.infrared ? 4 : 3;
  g.samplesPerPixel = g.grey ? 1 : merged;
  const uint64_t bps = g.bytesPerSample;

  // The device line must be whole colour pixels, and the requested line no
  // wider than what the horizontal step can take from it.
  if (!g.colourLineBytes || !g.devicePixels || !g.requestedPixels) return false;
  if (uint64_t(g.devicePixels) * 3 * bps != g.colourLineBytes) return false;
  if (uint64_t(g.requestedPixels) * 3 * bps != s.requestedBytesPerLine) return false;
  if (uint64_t(g.devicePixels) * merged * bps > kWorkLineBytes) return false;
  g.lineBytes = uint32_t(uint64_t(g.requestedPixels) * g.samplesPerPixel * bps);
  switch (g.horizontalMode) {
    case kHorizontalCopy:
    case kHorizontalCrop:
      if (g.requestedPixels > g.devicePixels) return false;
      break;
    case kHorizontalResample: {
      // The 8-bit resampler reads no more than the CCD's usable pixels.
      const uint32_t usable = bps == 1 ? UsableSourcePixels8(g.devicePixels, g.ccdFactor) : g.devicePixels;
      if (g.requestedPixels > usable) return false;
      break;
    }
    default:
      return false;
  }

  // Line-sequential colour: the ring must hold every line between the
  // leading and the lagging colour; its size and the offset come from the
  // device's description.
  g.lineSequential = (d.deviceFlags & kLineSequentialColour) != 0 && !g.infrared;
  if (g.lineSequential) {
    g.lineOffset = s.lineOffset;
    g.deliveriesPerLine = std::max<uint32_t>(1, s.deliveriesPerLine);
    g.ringEntries = s.lineRingEntries;
    g.leadingColour = d.deviceClass == 5 && (d.deviceFlags & kBlueLeads) ? 2 : 0;
    if (g.colourLineBytes % 3 || g.ringEntries < uint64_t(g.DeliveryOffset()) + 1) return false;
  }
  *out = g;
  return true;
}

// The transfer buffers must be the ones StartScan made for this window.
bool BuffersFit(const Geometry& g) {
  const TransferBufferSet& b = TransferBuffers();
  if (!b.read || !b.work || !b.readSize || !b.readLines) return false;
  if (b.readSize % g.colourLineBytes || b.readSize / b.readLines != g.colourLineBytes) return false;
  if (g.infrared && !b.secondRead) return false;
  if (g.lineSequential) {
    if (!b.slots || uint32_t(b.slotCount) < g.ringEntries) return false;
    for (int i = 0; i < b.slotCount; ++i)
      if (!b.slots[i].line) return false;
  }
  return true;
}

// Infrared merge: the infrared part of a device line carries the infrared
// sample first of every three; each colour pixel gets its own.
template <typename T>
void MergeInfrared(T* out, const T* infrared, const T* colour, uint32_t pixels) {
  for (uint32_t p = 0; p < pixels; ++p) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = infrared[0];
    out += 4;
    colour += 3;
    infrared += 3;
  }
}

// Keeps the green sample of every pixel. Safe in place: the write position
// never runs ahead of the read position.
template <typename T>
void TakeGreen(T* out, const T* in, uint32_t pixels, int samplesPerPixel) {
  in += 1;
  for (uint32_t p = 0; p < pixels; ++p, in += samplesPerPixel) out[p] = *in;
}

void ScaleSamples(uint8_t* data, uint32_t bytes) {
  auto* s = reinterpret_cast<uint16_t*>(data);
  for (uint32_t i = 0, n = bytes / 2; i < n; ++i) s[i] = uint16_t(s[i] << 4);
}

// Turns one device line (pixel-interleaved colour, with its infrared part
// before it when `infraredPart` is set) into one requested line at `out`.
// Returns the bytes written: a whole requested line, or 0 when the vertical
// step kept the line for the next one. `out` never lies past the end of
// the device line in the chunk, and every step reads a sample before it
// writes over it.
uint32_t ProcessLine(const Geometry& g, const uint8_t* line, const uint8_t* infraredPart,
                     uint8_t* out) {
  ReaderState& r = Reader();
  uint8_t* work = TransferBuffers().work;
  uint8_t* resampled = work + kWorkLineBytes;
  const bool wide = g.bytesPerSample == 2;
  int spp = 3;
  if (infraredPart) {
    if (wide)
      MergeInfrared(reinterpret_cast<uint16_t*>(work), reinterpret_cast<const uint16_t*>(infraredPart),
                    reinterpret_cast<const uint16_t*>(line), g.devicePixels);
    else
      MergeInfrared(work, infraredPart, line, g.devicePixels);
    line = work;
    spp = 4;
  }
  if (g.grey) {
    if (wide)
      TakeGreen(reinterpret_cast<uint16_t*>(work), reinterpret_cast<const uint16_t*>(line),
                g.devicePixels, spp);
    else
      TakeGreen(work, line, g.devicePixels, spp);
    line = work;
    spp = 1;
  }

  const uint8_t* horizontal = line;
  if (g.horizontalMode == kHorizontalResample) {
    // Into the second work line, so that the source is never written over.
    if (wide)
      ResampleLine16(reinterpret_cast<uint16_t*>(resampled), reinterpret_cast<const uint16_t*>(line), spp,
                     1, g.requestedPixels, g.devicePixels);
    else
      ResampleLine8(resampled, line, spp, 1, g.requestedPixels, g.devicePixels, g.ccdFactor);
    horizontal = resampled;
  }
  // Copy and crop both take the first requested bytes of the line.

  if (g.vertical) {
    const bool emitted =
        wide ? r.vertical.Step16(reinterpret_cast<const uint16_t*>(horizontal), reinterpret_cast<uint16_t*>(out))
             : r.vertical.Step8(horizontal, out);
    return emitted ? g.lineBytes : 0;
  }
  if (horizontal != out) std::memmove(out, horizontal, g.lineBytes);
  return g.lineBytes;
}

// Line-sequential colour: the device line holds the red, green and blue
// lines one after another, each colour seen a few lines apart on the film.
// The leading colour goes into the ring at once, green half the line
// offset later and the lagging colour a whole offset later; an entry is
// complete when its lagging colour is in. The offsets count lines, and a
// line that comes several times in a row (multi-sampling, a repeated
// strip) comes with its own copies of the other colours: each entry is one
// delivery, and the colours lag by as many deliveries as lie between.
// Returns the complete entry or null.
const uint8_t* TakeSequentialLine(const Geometry& g, const uint8_t* line) {
  ReaderState& r = Reader();
  const TransferBufferSet& b = TransferBuffers();
  const uint32_t k = r.linesTaken++;
  const uint32_t channelBytes = g.colourLineBytes / 3;
  const uint32_t bps = g.bytesPerSample;
  const int lagging = 2 - g.leadingColour;
  const uint32_t lines[3] = {g.leadingColour == 0 ? 0 : g.lineOffset, g.lineOffset / 2,
                             g.leadingColour == 0 ? g.lineOffset : 0};
  uint32_t delay[3];
  for (int c = 0; c < 3; ++c) delay[c] = lines[c] * g.deliveriesPerLine;
  const uint8_t* complete = nullptr;
  for (int c = 0; c < 3; ++c) {
    if (k < delay[c]) continue;
    uint8_t* slot = b.slots[(k - delay[c]) % g.ringEntries].line;
    const uint8_t* plane = line + c * channelBytes;
    if (bps == 2) {
      auto* dst = reinterpret_cast<uint16_t*>(slot) + c;
      const auto* src = reinterpret_cast<const uint16_t*>(plane);
      for (uint32_t p = 0; p < g.devicePixels; ++p) dst[p * 3] = src[p];
    } else {
      for (uint32_t p = 0; p < g.devicePixels; ++p) slot[p * 3 + c] = plane[p];
    }
    if (c == lagging) complete = slot;
  }
  return complete;
}

// A line-sequential read (not a repeated strip) runs on past the device's
// data until the ring has taken its lines of fill.
bool SequentialTail(const Geometry& g) {
  const ReaderState& r = Reader();
  return g.lineSequential && !RepeatedStrip() && r.linesTaken < r.sequentialLines;
}

// Bytes of the next chunk and the part of it the device sends. A
// line-sequential read is limited to the lines the ring still needs; what
// the device no longer sends of them is fill.
struct ChunkPlan {
  uint64_t bytes = 0;
  uint64_t fromDevice = 0;
  bool prefill = false;  // the chunk holds the device's last lines or fill
};
ChunkPlan PlanChunk(const Geometry& g) {
  const ReaderState& r = Reader();
  const ScanState& s = CurrentScanState();
  const TransferBufferSet& b = TransferBuffers();
  const uint64_t toRead = s.bytesToRead > 0 ? uint64_t(s.bytesToRead) : 0;
  ChunkPlan plan;
  if (g.lineSequential && !RepeatedStrip()) {
    const uint64_t needed = r.sequentialLines > r.linesTaken ? r.sequentialLines - r.linesTaken : 0;
    plan.bytes = std::min<uint64_t>(b.readSize / g.colourLineBytes, needed) * g.colourLineBytes;
    plan.fromDevice = std::min(plan.bytes, toRead - toRead % g.colourLineBytes);
    plan.prefill = plan.fromDevice < plan.bytes || plan.fromDevice == toRead;
    return plan;
  }
  plan.bytes = std::min<uint64_t>(b.readSize, toRead);
  plan.bytes -= plan.bytes % g.colourLineBytes;
  plan.fromDevice = plan.bytes;
  return plan;
}

// Fetches the next chunk with one READ and processes it in place; the
// processed lines become the leftover. 1 on success, 0 when the READ
// failed (its device code set).
int FetchChunk(int index) {
  ReaderState& r = Reader();
  ScanState& s = CurrentScanState();
  const Geometry& g = r.g;
  const TransferBufferSet& b = TransferBuffers();
  const ChunkPlan plan = PlanChunk(g);
  if (!plan.bytes) {
    // Less than a line left: the device has nothing more to give.
    s.bytesToRead = 0;
    return 1;
  }
  const uint64_t chunk = plan.bytes;
  uint8_t* buffer = g.infrared ? b.secondRead : b.read;
  if (plan.prefill) {
    // The end of a line-sequential read: the lines past the device's data
    // are 0xFF.
    std::memset(buffer, 0xFF, size_t(chunk));
    if (plan.fromDevice == 0) s.bytesToRead = 0;
  }
  if (plan.fromDevice) {
    if (!RepeatedStrip()) s.bytesToRead -= int64_t(plan.fromDevice);
    const uint64_t fetch = plan.fromDevice * (g.infrared ? 2 : 1);
    if (!Read10(index, kTypeImage, int(fetch), buffer)) return 0;
    if (g.scaleSamples) ScaleSamples(buffer, uint32_t(fetch));
  }

  const uint32_t lines = uint32_t(chunk / g.colourLineBytes);
  uint32_t produced = 0;
  for (uint32_t i = 0; i < lines; ++i) {
    const uint8_t* line = buffer + size_t(i) * g.fetchedLineBytes;
    if (g.infrared) {
      produced += ProcessLine(g, line + g.colourLineBytes, line, buffer + produced);
    } else if (g.lineSequential) {
      if (const uint8_t* entry = TakeSequentialLine(g, line))
        produced += ProcessLine(g, entry, nullptr, buffer + produced);
    } else {
      produced += ProcessLine(g, line, nullptr, buffer + produced);
    }
  }
  r.leftover = buffer;
  r.leftoverBytes = produced;
  return 1;
}

bool Prepare() {
  ReaderState& r = Reader();
  if (!DeriveGeometry(&r.g)) return false;
  const ScanState& s = CurrentScanState();
  if (r.g.vertical)
    r.vertical.Start(s.scale, s.requestedLines, s.deviceLines, size_t(r.g.requestedPixels) * r.g.samplesPerPixel);
  if (r.g.lineSequential) {
    const int64_t total = Transfer().totalBytes > 0 ? Transfer().totalBytes : 0;
    r.sequentialLines = uint64_t(total) / r.g.colourLineBytes + r.g.DeliveryOffset();
  }
  r.prepared = true;
  return true;
}

}  // namespace

int ReadDeviceData(int index, uint8_t* destination, uint32_t bytes) {
  ReaderState& r = Reader();
  ScanState& s = CurrentScanState();
  const bool repeated = RepeatedStrip();
  if (!repeated && s.bytesToDeliver <= 0) return 1;
  if (!r.prepared && !Prepare()) return Fail(kCodeBadParameters);
  const Geometry& g = r.g;

  // A line with infrared is asked for at its full size; anything but grey
  // must be whole requested lines.
  uint32_t request = bytes;
  if (g.infrared) {
    request -= request % g.lineBytes;
    if (!request && bytes) return Fail(kCodeBadParameters);
  } else if (!g.grey && request % g.lineBytes) {
    return Fail(kCodeBadParameters);
  }

  if (r.finalFailure) {
    std::memset(destination, 0xFF, request);
    return Fail(r.finalFailure);
  }

  uint32_t done = 0;
  int32_t failure = 0;
  while (!r.endOfData && done < request) {
    if (r.leftoverBytes) {
      const uint32_t take = std::min(r.leftoverBytes, request - done);
      std::memcpy(destination + done, r.leftover, take);
      r.leftover += take;
      r.leftoverBytes -= take;
      done += take;
      continue;
    }
    if (s.bytesToRead <= 0 && !SequentialTail(g)) break;  // the device has sent everything
    if (!r.buffersChecked) {
      if (!BuffersFit(g)) return Fail(kCodeBadParameters);
      r.buffersChecked = true;
    }
    if (!FetchChunk(index)) {
      failure = LastDeviceCode();
      if (!failure) failure = kCodeIoFailure;
      break;
    }
  }

  if (failure || r.endOfData) {
    std::memset(destination + done, 0xFF, request - done);
    if (failure == kCodeNoHolderPosition) {
      // The device lost the holder: nothing more will come.
      FreeTransferBuffers();
      r.buffersChecked = false;
      r.finalFailure = failure;
      return Fail(failure);
    }
    if (repeated) {
      // A focus run must not measure fill data as a strip.
      r.finalFailure = failure;
      return Fail(failure);
    }
    if (failure) {
      r.endOfData = true;
      r.readFailure = failure;
    }
  }

  if (repeated) return 1;
  s.bytesToDeliver -= request;
  if (r.endOfData && s.bytesToDeliver <= 0) {
    // The request that ends the data reports the READ's failure.
    r.endOfData = false;
    return Fail(r.readFailure);
  }
  return 1;
}

void ResetImageDataReader() {
  ReaderState& r = Reader();
  r.prepared = false;
  r.buffersChecked = false;
  r.leftover = nullptr;
  r.leftoverBytes = 0;
  r.endOfData = false;
  r.readFailure = 0;
  r.finalFailure = 0;
  r.linesTaken = 0;
  r.sequentialLines = 0;
}

}  // namespace tvx::base
