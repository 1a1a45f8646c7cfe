// Exposure control: the one exposure the scanner gets for all channels, and
// the per-channel digital gains (or rescaled tone tables) that make up the
// difference to the factors the program asked for. Also the saturation times
// kept in the exposure store and the diagnostics text they feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx::base {

constexpr size_t kExposureStoreBytes = 226818;
constexpr size_t kExposureBlockBytes = 42;

// Read kinds of an image read.
enum ReadKind : int32_t { kReadFinal = 0, kReadPrescan = 1, kReadIndex = 2, kReadFocus = 3 };

// Record 0 is refreshed from the device; record 1 (saturation times of reads
// that feed defect removal) is only ever what the state file held, and
// when it holds none the reads that feed defect removal use record 0.
struct SaturationTimes {
  uint16_t record0[4] = {};  // red, green, blue, infrared
  uint16_t record1[4] = {};
  uint16_t maxExposure = 0;
};

// The exposure store's byte layout: record 0 at byte 0, record 1 at byte 8,
// the maximum exposure time in the last two bytes; 16-bit fields,
// least significant byte first. size must be kExposureStoreBytes.
bool LoadSaturationTimes(const uint8_t* store, size_t size, SaturationTimes* out);
// Copies the saturation times (bytes 21-28) and the maximum exposure time
// (bytes 29-30) of a 42-byte exposure data block into the store.
bool KeepExposureData(const uint8_t* block, size_t blockSize, uint8_t* store,
                      size_t storeSize);

// A tone table entry of the read's parameter block.
struct ToneTableRef {
  void* table = nullptr;
  int32_t sizeCode = 0;    // 0..4: 256 << (2 × code) entries
  int32_t sixteenBit = 0;  // non-zero: 16-bit entries, else 8-bit
};

struct ExposureRequest {
  int32_t readKind = kReadFinal;
  int32_t filmKind = 0;
  bool feedsDefectRemoval = false;
  double factors[4] = {1.0, 1.0, 1.0, 1.0};  // changed in place
  double limits[4] = {0, 0, 0, 0};
  ToneTableRef toneTables[3];
};

// What the computation decided, for the diagnostics file and the tests.
struct ExposureOutcome {
  double requestedFactors[4] = {};
  double gains[3] = {1.0, 1.0, 1.0};  // g per channel, 1.0 where none
  int referenceChannel = 0;
  uint32_t best = 0;
  bool colourFilm = false;
};

bool IsColourFilm(int32_t filmKind);
bool IsNegativeFilm(int32_t filmKind);

// Turns the requested factors into the window's factor and the per-channel
// digital gains (4 doubles, in and out). A best exposure of 0 (a maximum
// exposure time of exactly 5000, a saturation time or a factor of 0) applies
// no gains rather than dividing by it. The exposure result passed on to the
// dark measurement is always 0.
ExposureOutcome ComputeExposure(ExposureRequest& request, const SaturationTimes& times,
                                uint32_t scanDirectionState, double gains[4]);

// The ceiling of reads that feed defect removal and of focus reads after the
// first; index reads take the maximum exposure time.
uint32_t InfraredCeiling(const ExposureRequest& request, const SaturationTimes& times);

// Rescales a tone table in place: entry i = entry min(trunc(i × g + 0.5),
// entries − 1), in ascending i. Size codes above 4 are left alone.
void RescaleToneTable(const ToneTableRef& table, double g);

// "SatTime.txt" and the lines one read appends to "ExpTime.txt".
std::string SatTimeText(const SaturationTimes& times);
std::string ExpTimeText(const SaturationTimes& times, const ExposureOutcome& outcome,
                        const double finalFactors[4]);

}  // namespace tvx::base
