// The phase lists of the process types, with their names, grid flags and
// work-buffer sizes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "EngineState.h"
#include "MorvCore.h"

namespace morv {
namespace {

// The fixed part of a phase entry. Add copies the name, so the pointer need only be valid during
// that call.
struct PhaseSpec {
  uint8_t id;
  const char* name;
  int32_t writesOutput, overlapped, wholeImage;
};

// Work-buffer sizes, from the core state. Computed in 64 bits and saturated:
// a size the host cannot grant fails the allocation instead of wrapping to a
// small block.
struct Size {
  uint64_t v;
};
inline Size operator*(Size a, Size b) { return {a.v * b.v}; }
inline Size operator+(Size a, Size b) { return {a.v + b.v}; }
inline Size operator*(Size a, uint64_t b) { return {a.v * b}; }
inline Size operator+(Size a, uint64_t b) { return {a.v + b}; }
inline Size operator/(Size a, uint64_t b) { return {a.v / b}; }
// A size of 0x100000000 would become 0 in a plain cast; here it becomes 0xFFFFFFFF.
inline uint32_t Bytes(Size s) { return s.v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s.v); }

struct Sizes {
  Size ch, L, w, h, dw, dh, iw, ih, P;
};

// Reads the image block as it stands at the call, so the image's dimensions must be in the core
// state before a phase list is requested.
Sizes CurrentSizes() {
  const ImageBlock& image = Core().image;
  Sizes s{};
  s.ch = {image.channels};
  s.L = {image.levelCount};
  s.w = {image.width};
  s.h = {image.height};
  s.dw = {image.downWidth};
  s.dh = {image.downHeight};
  s.iw = {image.interiorWidth};
  s.ih = {image.interiorHeight};
  // Rounds up to a multiple of 64 and adds another 64: a stride of 1000 becomes 1024 + 64 = 1088.
  // The division is by 64.0 because an integer division would drop the fraction before ceil sees
  // it.
  const double stride = std::ceil(image.planeStride / 64.0) * 64.0 + 64.0;
  const double rows = std::ceil(image.planeHeight / 64.0) * 64.0 + 64.0;
  // Four bytes per element and 4128 bytes on top: 1088 by 1088 elements give 4,734,976 + 4128 =
  // 4,739,104 bytes.
  s.P = {static_cast<uint64_t>(stride * rows * 4.0 + 4128.0)};
  return s;
}

// Appends phases and their buffers to a record it does not own. The record has to outlive the
// builder.
class Builder {
 public:
  explicit Builder(MORVProcessInstructions& record) : record_(record) {
    // Add and Buffer use the counts in the record as the next free index, so these must start at
    // zero.
    std::memset(&record_, 0, sizeof record_);
  }
  // Returns the entry inside the record, so that the caller can attach buffers to it.
  MORVPhaseEntry& Add(const PhaseSpec& spec) {
    MORVPhaseEntry& e = record_.phases[record_.phaseCount++];
    e.id = spec.id;
    e.writesOutput = spec.writesOutput;
    e.overlapped = spec.overlapped;
    e.wholeImage = spec.wholeImage;
    // Longer names are cut to fit the field with its terminating NUL.
    size_t n = 0;
    while (n < sizeof e.name - 1 && spec.name[n] != '\0') ++n;
    std::memcpy(e.name, spec.name, n);
    e.name[n] = '\0';
    return e;
  }
  // Size and keep flag share one index, and buffers are numbered in the order of the calls.
  // Reordering calls for a phase therefore renumbers its buffers.
  static void Buffer(MORVPhaseEntry& e, Size size, bool keep) {
    e.hasBuffers = 1;
    e.bufferSizes[e.bufferCount] = Bytes(size);
    e.keep[e.bufferCount] = keep ? 1 : 0;
    ++e.bufferCount;
  }

 private:
  MORVProcessInstructions& record_;
};

const char* const kDownsizedName = "Create normalized, downsized, median filtered image";

// `phases` is 5 for the grain and frequency measurements alone, or 7 for all six listed phases
// plus the downsizing one, whose id the caller chooses.
void StatisticsPhases(Builder& b, const Sizes& s, int phases, uint8_t downsizeId) {
  const PhaseSpec specs[6] = {
      {0, "Measure Grain Strength vs Density", 0, 0, 1},
      {1, "Track Max 3x3 Freq vs. Mag weighted by Grain Strength", 0, 0, 1},
      {2, "Measure 3x3 Freq vs. Mag weighted by Grain Strength", 0, 0, 1},
      {3, "Track Max 3x3 Freq vs. Mag", 0, 0, 1},
      {4, "Measure 3x3 Freq vs. Mag", 0, 0, 1},
      {5, "Determine Fade Correction Color Leakage values", 0, 0, 1}};
  // The table has six rows, so a count of 7 stops here after six; the block below adds the
  // seventh.
  for (int i = 0; i < phases && i < 6; ++i) {
    MORVPhaseEntry& e = b.Add(specs[i]);
    if (i == 0) {
      // One table of 4-byte words per channel: 65,536 levels take 262,144 bytes.
      for (uint64_t c = 0; c < s.ch.v; ++c) Builder::Buffer(e, s.L * 4, true);
      // The + 1 gives a partly filled last block its own place: 100 rows make 100 / 16 + 1 = 7
      // blocks. An image of 100 by 100 with three channels takes 7 * 7 * 3 * 24 = 3528 bytes.
      Builder::Buffer(e, (s.h / 16 + 1) * (s.w / 16 + 1) * s.ch * 24, true);
    }
  }
  if (phases == 7) {
    MORVPhaseEntry& e = b.Add({downsizeId, kDownsizedName, 0, 0, 1});
    // Each side is 16 longer than the downsized image. At 200 by 100 with three channels this is
    // 216 * 116 * 3 * 4 = 300,672 bytes; the second buffer, a single plane, takes 100,224.
    Builder::Buffer(e, (s.dw + 16) * (s.dh + 16) * s.ch * 4, true);
    Builder::Buffer(e, (s.dw + 16) * (s.dh + 16) * 4, false);
  }
}

// Nine phases, three per channel: acquire, process, store.
void ChannelPhases(Builder& b, const Sizes& s, bool withKap) {
  static const char* const kColours[3] = {"RED", "GREEN", "BLUE"};
  // A local array is enough, since Add copies each name into the record before this function
  // returns.
  char names[9][60];
  for (int c = 0; c < 3; ++c) {
    std::snprintf(names[3 * c], 60, "Acquire %s channel", kColours[c]);
    // With KAP, only the red process phase carries the prefix, but all three store phases do.
    std::snprintf(names[3 * c + 1], 60, "%sNRA Process %s channel",
                  withKap && c == 0 ? "KAP+" : "", kColours[c]);
    std::snprintf(names[3 * c + 2], 60, "%sNRA Store %s channel", withKap ? "KAP+" : "",
                  kColours[c]);
  }
  // The ids run without a gap in list order: 16 to 24 without KAP, 25 to 33 with it.
  const uint8_t first = withKap ? 25 : 16;
  for (int i = 0; i < 9; ++i) {
    // Every third phase stores its channel, and only those are marked as writing output.
    const bool store = i % 3 == 2;
    MORVPhaseEntry& e = b.Add({static_cast<uint8_t>(first + i), names[i], store ? 1 : 0, 0, 0});
    // The first phase declares the buffers for the whole list; the other eight declare none.
    if (i == 0) {
      Builder::Buffer(e, s.P, true);
      Builder::Buffer(e, s.P, true);
      if (withKap) {
        for (int c = 0; c < 3; ++c) Builder::Buffer(e, s.L * 4, true);
        Builder::Buffer(e, s.iw * s.ih * s.ch * 4, false);
      }
    }
  }
}

// Per-channel tables, then the local-colour work area.
void LocalColourBuffers(MORVPhaseEntry& e, const Sizes& s) {
  // The tables are not marked to be kept here, unlike those of the nine-phase list with KAP.
  for (uint64_t c = 0; c < s.ch.v; ++c) Builder::Buffer(e, s.L * 4, false);
  Builder::Buffer(e, s.iw * s.ih * s.ch * 4, false);
}

// False when the mode has no list for the type; the record is then left as
// it was.
bool Build(uint32_t type, MORVProcessInstructions& out) {
  const int mode = Core().params.coreMode;
  const Sizes s = CurrentSizes();
  // In these modes types 4 and 6 get nine phases, three per channel, in place of one combined
  // phase.
  const bool channelModes = InModes(mode, {13, 14, 15, 19, 20});
  // The list is built in a local record and copied out only when complete, so an early false
  // leaves the caller's record untouched.
  MORVProcessInstructions record;
  Builder b(record);
  // Already in bytes, at 4 per element; the uses below multiply only by planes.
  const Size area = (s.dw + 16) * (s.dh + 16) * 4;
  switch (type) {
    case 0:
    case 10:
      // Types 0 and 10 share one list and differ only in the id of the downsizing phase.
      StatisticsPhases(b, s, 7, type == 0 ? 6 : 34);
      break;
    case 1:
      StatisticsPhases(b, s, 5, 0);
      break;
    case 2: {
      MORVPhaseEntry& e = b.Add({7, kDownsizedName, 0, 0, 1});
      Builder::Buffer(e, area * s.ch, true);
      Builder::Buffer(e, area, false);
      for (uint64_t c = 0; c < s.ch.v; ++c) Builder::Buffer(e, s.L * 4, true);
      break;
    }
    case 3:
      // The mode groups match those of type 8: where phase 8 creates the mask, phase 14 applies
      // it, and phase 9 pairs with phase 15. A mode added to one case belongs in the other too.
      if (InModes(mode, {12, 13, 14, 15, 20})) {
        MORVPhaseEntry& e = b.Add({8, "Create downsized sandblasted mask", 0, 0, 1});
        // Only the first of the four buffers is marked to be kept.
        for (int i = 0; i < 4; ++i) Builder::Buffer(e, area, i == 0);
      } else if (InModes(mode, {16, 17})) {
        MORVPhaseEntry& e = b.Add({9, "Create downsized sandblasted mask", 0, 0, 1});
        Builder::Buffer(e, area, true);
      } else {
        return false;
      }
      break;
    case 4:
      if (channelModes) {
        ChannelPhases(b, s, false);
      } else {
        b.Add({10, "Apply grain reduction only. Unnormalize the result.", 1, 1, 0});
      }
      break;
    case 5:
      LocalColourBuffers(
          b.Add({11, "Apply KAP then Build and Apply Localcolor and Hist leveling LUTs", 1, 0, 0}),
          s);
      break;
    case 6:
      if (channelModes) {
        ChannelPhases(b, s, true);
      } else {
        LocalColourBuffers(b.Add({12, "Apply grain reduction, KAP, Local Color", 1, 1, 0}), s);
      }
      break;
    case 7:
      LocalColourBuffers(b.Add({13, "Apply Localcolor and Hist leveling LUTs", 1, 0, 0}), s);
      break;
    case 8:
      if (InModes(mode, {12, 13, 14, 15, 20})) {
        MORVPhaseEntry& e = b.Add({14, "Apply Scanner Ulwandir Mask and LUT", 1, 0, 0});
        Builder::Buffer(e, area, false);
        Builder::Buffer(e, area, false);
        Builder::Buffer(e, Size{4096}, false);
      } else if (InModes(mode, {16, 17})) {
        MORVPhaseEntry& e = b.Add({15, "Apply DSC/UNK Ulwandir Mask and LUT", 1, 0, 0});
        Builder::Buffer(e, area, false);
        Builder::Buffer(e, area, false);
        Builder::Buffer(e, area * 2, false);
        for (int i = 0; i < 3; ++i) Builder::Buffer(e, Size{4096}, false);
      } else {
        return false;
      }
      break;
    case 9:
      b.Add({35, "Apply various corrections", 1, 1, 0});
      break;
    default:
      return false;
  }
  out = record;
  return true;
}

}  // namespace
}  // namespace morv

extern "C" int32_t TVX_CDECL GetMORVProcessInstructions(uint32_t processType,
                                                        MORVProcessInstructions* record) {
  if (processType > 10) {
    morv::RaiseCoreError();
    return 0;
  }
  // The call returns 0 on every path. A type with no list in the current mode shows only in the
  // record staying as it was.
  morv::Build(processType, *record);
  return 0;
}
