// Fuzzing target: the restoration library's set-up as a host hands it over
// (the settings record's fields and rectangles) and the statistics blob it
// reads back from the host's statistics image in the processing pass.
//
// Input: a header of settings fields and rectangle offsets (read in order,
// little-endian; a short input leaves the rest zero), then bytes laid over
// a valid statistics image by exclusive or: an input with no such bytes
// hands over the blob of a real statistics pass unchanged, and every byte
// after the header changes the blob where it lies.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "MORVLib.h"
#include "MorvClock.h"
#include "MorvTestHost.h"

using morvtest::HostImage;

namespace {

// A slice of work per MORVProcess call on the host's counting clock, and a
// bound on the calls: a run ends in bounded time whatever the settings.
constexpr int32_t kBudget = 40;
constexpr int kMaximumCalls = 400;

// The statistics image of a real statistics pass over a 512 x 512 frame,
// made once per process.
const HostImage& ValidStatistics() {
  static const HostImage image = [] {
    morvtest::ResetHost();
    HostImage input(512, 512, 3);
    morvtest::FillPattern(input, 5);
    HostImage statistics;
    MORVHandle h = MORVNew(MORV_TYPE_PTZ8);
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.lastAvailableInputRow = input.height - 1;
    s.statisticsInput = input.Whole();
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    if (MORVInit(h, &s, &info, &word) == 0) {
      statistics = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
      MORVImageDesc desc = statistics.Whole();
      if (MORVSetStatisticsImageInfo(h, &desc) == 0 && MORVBegin(h, &word) == 0) {
        uint32_t percent = 0;
        for (int i = 0; i < 100000 && !MORVComplete(h); ++i)
          if (MORVProcess(h, INT_MAX, &percent, &word) != 0) break;
      }
      MORVEnd(h, &word);
    }
    MORVDelete(h);
    return statistics;
  }();
  return image;
}

// Moves a descriptor's fields by the input's offsets, wrapping in 32 bits
// as a host's arithmetic would.
void Offset(MORVImageDesc& d, tvx::ByteReader& r) {
  for (int32_t* field : {&d.left, &d.top, &d.right, &d.bottom, &d.width, &d.height})
    *field = int32_t(uint32_t(*field) + r.LE32());
}

// Runs a pass to its end, an error, or the call bound.
void Run(MORVHandle h) {
  int32_t word = 0;
  if (MORVBegin(h, &word) != 0) return;
  uint32_t percent = 0;
  for (int i = 0; i < kMaximumCalls && !MORVComplete(h); ++i)
    if (MORVProcess(h, kBudget, &percent, &word) != 0) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const HostImage& valid = ValidStatistics();
  morvtest::ResetHost();
  tvx::ByteReader r(data, size);
  const uint8_t choice = r.U8();
  const bool processing = (choice & 1) != 0;
  static const int32_t kTypes[] = {MORV_TYPE_MODEL8, MORV_TYPE_MODEL9, MORV_TYPE_PTZ8};
  const int32_t type = kTypes[(choice >> 1) % 3];
  // Frames of 16 to 271 columns and rows keep each run short.
  const int32_t width = 16 + r.U8();
  const int32_t height = 16 + r.U8();

  MORVSettings s =
      morvtest::BaseSettings(processing ? MORV_PASS_PROCESSING : MORV_PASS_STATISTICS);
  s.length = uint16_t(s.length ^ r.LE16());
  s.colourLayout ^= r.LE32s();
  s.mustBeOne ^= r.LE32s();
  s.bitsPerSample ^= r.LE32s();
  s.resolution ^= r.LE32s();
  s.negativeFilm = r.LE32s();
  s.invertOutput = r.LE32s();
  s.statisticsVariant = r.LE32s();
  s.kapOn = r.LE32s();
  s.kapAmount = r.LE32();
  s.pyxOn = r.LE32s();
  s.pyxLevel = r.U8();
  s.grainControl1 = r.U8();
  s.grainControl2 = r.U8();
  s.zelOn = r.LE32s();
  s.zelSB = r.U8();
  s.zelGT = r.U8();
  s.zelDH = r.U8();
  s.levellingOn = r.LE32s();
  s.zelPreview = r.LE32s();
  const int32_t availableOffset = r.LE32s();

  HostImage input(width, height, 3);
  morvtest::FillPattern(input, uint32_t(width * 7919 + height), 65535);
  HostImage margin(width + 48, height + 48, 3);
  HostImage output(width, height, 3);
  HostImage statistics = valid;
  s.lastAvailableInputRow = int32_t(uint32_t(height - 1) + uint32_t(availableOffset));

  MORVHandle h = MORVNew(type);
  if (!h) return 0;
  MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
  int32_t word = 0;
  if (processing) {
    s.processingInput = input.Whole();
    s.processingMargin = margin.Rect(24, 24, width + 24, height + 24);
    s.processingStatistics = statistics.Whole();
    s.processingOutput = output.Whole();
    Offset(s.processingInput, r);
    Offset(s.processingMargin, r);
    Offset(s.processingStatistics, r);
    Offset(s.processingOutput, r);
    // The rest of the input changes the blob where it lies.
    uint8_t* blob = reinterpret_cast<uint8_t*>(statistics.samples.data());
    const size_t blobBytes = statistics.samples.size() * sizeof(uint16_t);
    for (size_t i = 0; i < blobBytes && r.remaining() > 0; ++i) blob[i] ^= r.U8();
    if (MORVInit(h, &s, &info, &word) == 0) Run(h);
  } else {
    s.statisticsInput = input.Whole();
    Offset(s.statisticsInput, r);
    if (MORVInit(h, &s, &info, &word) == 0) {
      // The statistics image the library asks for, within reason.
      const int32_t w = std::clamp(info.statisticsWidth, 1, 4096);
      const int32_t hgt = std::clamp(info.statisticsHeight, 1, 4096);
      statistics = HostImage(w, hgt, 1);
      MORVImageDesc desc = statistics.Whole();
      if (MORVSetStatisticsImageInfo(h, &desc) == 0) Run(h);
    }
  }
  MORVEnd(h, &word);
  MORVDelete(h);
  return 0;
}
