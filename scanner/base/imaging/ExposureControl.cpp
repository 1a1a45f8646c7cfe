/*
 * Reduces the factors requested per channel to a single exposure and expresses what each channel
 * still lacks as a digital gain. Saturation times read from the store turn factors into exposure
 * times; the shortest time, held under a ceiling, becomes the common exposure. The request is
 * changed in place, so the original factors are saved first and the gains are measured against
 * them. A gain goes either into the channel's tone table or into the caller's gain array. The text
 * functions only format these results.
 */
#include "ExposureControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ByteOrder.h"

namespace tvx::base {
namespace {

constexpr size_t kRecord1Offset = 8;
constexpr uint32_t kCeilingMargin = 5000;
constexpr uint32_t kFocusIrLevel = 25000;

// Hundredths kept in 16 bits, as the device's percent fields are; the
// conversion wraps like a 16-bit store instead of overflowing.
double RoundFactor(double f) {
  // Clamping first keeps the integer conversion in range. 1.239 becomes 1.23, while 656.0 gives
  // 65600 hundredths, which wraps to 64 and returns 0.64.
  const double hundredths = std::trunc(std::clamp(f * 100.0, -1e9, 1e9));
  return uint16_t(int64_t(hundredths)) * 0.01;
}

// Channels a read exposes: red, green and blue on colour film; on other film
// only the first factor, with the green saturation time.
struct Channels {
  int count;
  int satIndex(int c) const { return count == 1 ? 1 : c; }
};

}  // namespace

bool IsColourFilm(int32_t filmKind) {
  return (filmKind & 4) != 0 || filmKind == 256 || filmKind == 1024;
}
bool IsNegativeFilm(int32_t filmKind) { return (filmKind & 2) != 0; }

bool LoadSaturationTimes(const uint8_t* store, size_t size, SaturationTimes* out) {
  if (store == nullptr || size != kExposureStoreBytes) return false;
  for (int c = 0; c < 4; ++c) {
    out->record0[c] = LoadLE16(store + 2 * c);
    out->record1[c] = LoadLE16(store + kRecord1Offset + 2 * c);
  }
  out->maxExposure = LoadLE16(store + size - 2);
  return true;
}

bool KeepExposureData(const uint8_t* block, size_t blockSize, uint8_t* store,
                      size_t storeSize) {
  if (block == nullptr || store == nullptr || blockSize < kExposureBlockBytes ||
      storeSize != kExposureStoreBytes)
    return false;
  // Record 1 is left untouched, so times held there survive each refresh from the device.
  for (int c = 0; c < 4; ++c) StoreLE16(store + 2 * c, LoadLE16(block + 21 + 2 * c));
  StoreLE16(store + storeSize - 2, LoadLE16(block + 29));
  return true;
}

namespace {

// The result points into times and is valid only as long as that object.
const uint16_t* SaturationTimesFor(const ExposureRequest& r, const SaturationTimes& times) {
  if (!r.feedsDefectRemoval) return times.record0;
  // Record 1 is never measured by the device: a store that holds none there
  // takes the times of record 0, or reads that feed defect removal would
  // get no per-channel gains and a colour negative a strong cast.
  for (uint16_t t : times.record1)
    if (t != 0) return times.record1;
  return times.record0;
}

}  // namespace

// For colour film the ceiling is the largest of the three channel times after each is divided by
// its own x. Other film takes the maximum exposure time, except on final reads feeding defect
// removal, where the first factor with the green time decides.
uint32_t InfraredCeiling(const ExposureRequest& r, const SaturationTimes& times) {
  const uint32_t M = times.maxExposure;
  const bool finalForDefects = r.readKind == kReadFinal && r.feedsDefectRemoval;
  if (r.readKind == kReadIndex) return M;
  const uint16_t* s = SaturationTimesFor(r, times);
  uint32_t ceiling = M;
  if (IsColourFilm(r.filmKind)) {
    double L = M;
    if (finalForDefects) L = double(6u * M);
    else if (r.readKind == kReadFocus) L = kFocusIrLevel;
    ceiling = 0;
    for (int c = 0; c < 3; ++c) {
      double v = std::trunc(s[c] * r.factors[c]);
      double x = 1.0;
      if (r.readKind == kReadPrescan || r.readKind == kReadFocus) {
        // The time is at least halved, and divided further if it would still exceed L: with L =
        // 20000, 60000 is divided by 3 to give 20000, and 30000 by 2 to give 15000.
        x = L > 0 ? std::max(v / L, 2.0) : 2.0;
      } else if (IsNegativeFilm(r.filmKind) && v > L && L > 0) {
        x = v / L;
      }
      v = std::trunc(v / x);
      ceiling = std::max(ceiling, uint32_t(v));
    }
  } else if (finalForDefects) {
    ceiling = uint32_t(std::trunc(s[1] * r.factors[0]));
  }
  // Final reads for defect removal may reach six times the maximum exposure time; this also caps
  // positive film, whose times are not divided above.
  const uint32_t limit = finalForDefects ? 6u * M : M;
  return std::min(ceiling, limit);
}

ExposureOutcome ComputeExposure(ExposureRequest& r, const SaturationTimes& times,
                                uint32_t scanDirectionState, double gains[4]) {
  ExposureOutcome out;
  out.colourFilm = IsColourFilm(r.filmKind);
  const Channels ch{out.colourFilm ? 3 : 1};

  // A maximum below 5000 wraps to a ceiling no exposure reaches.
  uint32_t C = uint32_t(times.maxExposure) - kCeilingMargin;
  for (int c = 0; c < 4; ++c) out.requestedFactors[c] = r.factors[c];
  // Rounding comes after the copy, so the gains also make up for the hundredths lost here.
  for (int c = 0; c < ch.count; ++c) r.factors[c] = RoundFactor(r.factors[c]);
  if (r.feedsDefectRemoval || (r.readKind == kReadFocus && scanDirectionState != 0))
    C = InfraredCeiling(r, times);
  if (r.readKind == kReadFinal)
    for (int c = 0; c < ch.count; ++c)
      if (r.factors[c] > 7.0 * r.limits[c]) r.factors[c] = 7.0 * r.limits[c];

  const uint16_t* s = SaturationTimesFor(r, times);
  int ref = 0;
  uint32_t best = 0;
  for (int c = 0; c < ch.count; ++c) {
    const uint32_t t = uint32_t(std::trunc(s[ch.satIndex(c)] * r.factors[c]));
    // The strict comparison gives a tie to the lowest channel.
    if (c == 0 || t < best) {
      best = t;
      ref = c;
    }
  }
  // When even the shortest time exceeds the ceiling, channel 0 carries the exposure: a ceiling of
  // 15000 with a saturation time of 10000 gives a factor of 1.5.
  if (C < best) {
    best = C;
    ref = 0;
    const uint16_t sRef = s[ch.satIndex(0)];
    r.factors[0] = sRef != 0 ? double(C) / sRef : 0.0;
  }
  for (int c = 0; c < ch.count; ++c) {
    // For requested times of 20000, 12000 and 27000 with best at 12000, the gains are about 1.67,
    // none and 2.25.
    const uint32_t t = uint32_t(std::trunc(s[ch.satIndex(c)] * out.requestedFactors[c]));
    // With no exposure to compare against there is no gain to apply.
    if (t != best && best != 0) {
      const double g = double(t) / best;
      out.gains[c] = g;
      // The gain goes to one place only, so it is not applied twice. Entries of gains that get
      // none keep the caller's value.
      if (c < 3 && r.toneTables[c].table != nullptr) RescaleToneTable(r.toneTables[c], g);
      else gains[c] = g;
    }
    // Only the reference channel keeps a factor, which leaves one exposure for the window.
    if (c != ref) r.factors[c] = 0.0;
  }
  out.referenceChannel = ref;
  out.best = best;
  return out;
}

void RescaleToneTable(const ToneTableRef& t, double g) {
  if (t.table == nullptr || t.sizeCode < 0 || t.sizeCode > 4) return;
  // Codes 0 to 4 give 256, 1024, 4096, 16384 and 65536 entries.
  const size_t entries = size_t(256) << (2 * t.sizeCode);
  auto index = [&](size_t i) {
    const double j = std::trunc(double(i) * g + 0.5);
    // The range test precedes the conversion to size_t; j != j catches a not-a-number and sends it
    // to the last entry. With g = 1.5 and 256 entries, index 10 reads entry 15 and index 200 reads
    // entry 255.
    return j >= double(entries - 1) || j != j ? entries - 1 : size_t(std::max(0.0, j));
  };
  if (t.sixteenBit) {
    auto* e = static_cast<uint16_t*>(t.table);
    for (size_t i = 0; i < entries; ++i) e[i] = e[index(i)];
  } else {
    auto* e = static_cast<uint8_t*>(t.table);
    for (size_t i = 0; i < entries; ++i) e[i] = e[index(i)];
  }
}

std::string SatTimeText(const SaturationTimes& t) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "MaxExposure Time : %d\nR SatTime : %d\nG SatTime : %d\nB SatTime : %d\n"
                "IR SatTime : %d\n",
                t.maxExposure, t.record0[0], t.record0[1], t.record0[2], t.record0[3]);
  return buf;
}

std::string ExpTimeText(const SaturationTimes& t, const ExposureOutcome& o,
                        const double finalFactors[4]) {
  std::string text;
  char buf[128];
  std::snprintf(buf, sizeof buf, "Max Exposure Time : %d\n", t.maxExposure);
  text += buf;
  static const char* const kNames[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    std::snprintf(buf, sizeof buf, "%s Original Exposure Time : %.0f (%f)\n", kNames[c],
                  t.record0[c] * o.requestedFactors[c], o.requestedFactors[c]);
    text += buf;
  }
  for (int c = 0; c < 3; ++c) {
    // Channels with a zeroed factor have no exposure of their own and get no line.
    if (finalFactors[c] == 0.0) continue;
    std::snprintf(buf, sizeof buf, "Final Exposure Time : %.0f\n",
                  t.record0[c] * finalFactors[c]);
    text += buf;
  }
  for (int c = 0; c < 3; ++c) {
    // A gain that went into a tone table is listed here too, since the outcome records it in both
    // cases.
    std::snprintf(buf, sizeof buf, "%s Digital Gain : %f\n", kNames[c], o.gains[c]);
    text += buf;
  }
  text += "-----------------------------------\n";
  return text;
}

}  // namespace tvx::base
