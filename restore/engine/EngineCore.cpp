// Engine core: core modes, the parameter setters and the image geometry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "EngineState.h"
#include "FrequencyTables.h"
#include "KernelSetSelection.h"
#include "LogMessage.h"
#include "MorvCore.h"
#include "TileGrid.h"
#include "ByteOrder.h"
#include "phases/PhaseWiring.h"

namespace morv {

namespace {

// Value-initialisation zeroes the rest of the state, so the table, image and mask pointers start
// out null. The gray gains start at 1, the value InitMORVCore gives them again for every
// configuration.
CoreState g_core = [] {
  CoreState state{};
  state.params.grayGains[0] = state.params.grayGains[1] = state.params.grayGains[2] = 1.0f;
  return state;
}();

// Per-mode constants; a mode without an entry leaves them as they were.
struct ModeConstants {
  bool known;
  // False for mode 9 alone among the known modes: constant1 then keeps its former value, while
  // constant2 is still set to 0.
  bool setsConstant1;
  float constant1;
  float constant2;
};

// Modes 16, 17, 20 and everything outside 0 to 21 reach the default. InitMORVCore then raises the
// core error and leaves both constants alone.
ModeConstants ConstantsOfMode(int32_t mode) {
  switch (mode) {
    case 0: case 1:
      return {true, true, 0.707107f, 0.08f};
    case 4: case 5: case 11: case 12:
      return {true, true, 0.316228f, 0.04f};
    case 2: case 3: case 6: case 7: case 8: case 10: case 13: case 14: case 15: case 18:
    case 19: case 21:
      return {true, true, 0.316228f, 0.0f};
    case 9:
      return {true, false, 0.0f, 0.0f};
    default:
      return {false, false, 0.0f, 0.0f};
  }
}

// The frequency masks of the configured mode; a mode without a mask pair
// raises the core error and keeps the masks it had.
void BuildCoreFrequencyMasks() {
  CoreState& core = Core();
  // The statistics resolution picks the mask pair even during a processing pass, which stores its
  // own resolution in another field. Mode 5 with statistics at 3200 ppi thus keeps the same masks
  // whatever resolution is processed.
  if (!BuildFrequencyMasks(core.params.coreMode, core.image.statisticsResolution,
                           core.frequency)) {
    RaiseCoreError();
  }
}

// A multiple of 32 stays as it is, 33 becomes 64 and 0 stays 0. Sizes up to 65504 fit the 16-bit
// result.
uint16_t RoundUp32(uint32_t v) { return static_cast<uint16_t>((v + 31u) / 32u * 32u); }

// round(floor(size / 16) * 16 * factor), halves rounded up.
uint16_t DownsizedSize(uint16_t size, float factor) {
  // The integer division has to come first, since it drops the incomplete block of 16: 1000
  // becomes 62 * 16 = 992, and a factor of 0.25 gives 248. With 0.25 or 0.125 the product is
  // already whole.
  const float scaled = static_cast<float>(size / 16 * 16) * factor;
  return static_cast<uint16_t>(std::floor(scaled + 0.5f));
}

// Leaves the resolution to the caller, because the statistics and processing passes keep it in
// separate fields.
void TakeImageRecord(const MorvImageInfoRecord* info) {
  ImageBlock& image = Core().image;
  image.channels = info->channels;
  image.bitsPerSample = info->bitsPerSample;
  image.levelCount = info->levelCount;
  image.maxLevel = info->levelCount - 1;
  image.width = info->width;
  image.height = info->height;
}

}  // namespace

CoreState& Core() { return g_core; }

// Writes every field at a fixed offset instead of copying the struct, whose padding and pointer
// size depend on the platform. LoadParameterRecord repeats these offsets, so change both together.
// The buffer must hold kMorvParameterRecordSize bytes.
void StoreParameterRecord(const ParameterRecord& p, uint8_t* out) {
  using tvx::StoreLE16;
  using tvx::StoreLE32;
  // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000. memcpy avoids reading a float
  // through an integer pointer, which the aliasing rules forbid.
  auto f32 = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  // Clears the gaps no store below reaches, such as bytes 2 and 3 after the 16-bit mode, so that
  // equal records give equal bytes.
  std::memset(out, 0, kMorvParameterRecordSize);
  StoreLE16(out + 0, p.coreMode);
  StoreLE32(out + 4, f32(p.constant1));
  StoreLE32(out + 8, p.reserved8);
  StoreLE32(out + 12, static_cast<uint32_t>(p.tileCount));
  StoreLE32(out + 16, static_cast<uint32_t>(p.tileRows));
  StoreLE32(out + 20, static_cast<uint32_t>(p.tilesInRow));
  StoreLE32(out + 24, static_cast<uint32_t>(p.tileRow));
  StoreLE32(out + 28, static_cast<uint32_t>(p.tileIndex));
  StoreLE32(out + 32, f32(p.grainResidue));
  StoreLE32(out + 36, f32(p.kapAmount));
  StoreLE32(out + 40, static_cast<uint32_t>(p.negativeFilm));
  StoreLE32(out + 44, static_cast<uint32_t>(p.reservedArgument));
  StoreLE32(out + 48, f32(p.constant2));
  for (int i = 0; i < 3; ++i) StoreLE32(out + 52 + 4 * i, f32(p.grayGains[i]));
  StoreLE32(out + 64, static_cast<uint32_t>(p.zelPreview));
  // The shadow/highlight part takes bytes 68 to 119; its last four are the function slot that the
  // clearing above leaves at 0.
  uint8_t* u = out + 68;
  StoreLE32(u + 0, f32(p.ulw.thresholdBase));
  StoreLE32(u + 4, f32(p.ulw.levelParameter));
  StoreLE32(u + 8, f32(p.ulw.asymmetry));
  StoreLE32(u + 12, f32(p.ulw.dhGamma));
  StoreLE32(u + 16, f32(p.ulw.sbLumaGain));
  StoreLE32(u + 20, f32(p.ulw.chromaGain));
  StoreLE32(u + 24, f32(p.ulw.reserved24));
  StoreLE32(u + 28, f32(p.ulw.dhStrength));
  StoreLE32(u + 32, f32(p.ulw.gtValue));
  StoreLE16(u + 36, p.ulw.anchorBin);
  StoreLE32(u + 40, p.ulw.tableSize);
  StoreLE16(u + 44, p.ulw.maxLevel);
  // u + 48: the mask-value function, always stored as 0.
  std::memcpy(out + 120, p.reserved120, sizeof p.reserved120);
  StoreLE32(out + 132, f32(p.grainResidueSquared));
  StoreLE32(out + 136, f32(p.maskToImageStep));
  StoreLE32(out + 140, static_cast<uint32_t>(p.originX));
  StoreLE32(out + 144, static_cast<uint32_t>(p.originY));
  StoreLE32(out + 148, f32(p.grainControl1));
  StoreLE32(out + 152, f32(p.grainControl2));
}

// Replaces every field but ulw.maskValue, including coreMode, on which several setters branch.
// Values set before a load are lost, so session settings have to be applied after it.
void LoadParameterRecord(const uint8_t* in, ParameterRecord& p) {
  using tvx::LoadLE16;
  using tvx::LoadLE32;
  auto f32 = [](const uint8_t* at) {
    const uint32_t bits = LoadLE32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  };
  auto i32 = [](const uint8_t* at) { return static_cast<int32_t>(LoadLE32(at)); };
  p.coreMode = LoadLE16(in + 0);
  p.constant1 = f32(in + 4);
  p.reserved8 = LoadLE32(in + 8);
  p.tileCount = i32(in + 12);
  p.tileRows = i32(in + 16);
  p.tilesInRow = i32(in + 20);
  p.tileRow = i32(in + 24);
  p.tileIndex = i32(in + 28);
  p.grainResidue = f32(in + 32);
  p.kapAmount = f32(in + 36);
  p.negativeFilm = i32(in + 40);
  p.reservedArgument = i32(in + 44);
  p.constant2 = f32(in + 48);
  for (int i = 0; i < 3; ++i) p.grayGains[i] = f32(in + 52 + 4 * i);
  p.zelPreview = i32(in + 64);
  const uint8_t* u = in + 68;
  p.ulw.thresholdBase = f32(u + 0);
  p.ulw.levelParameter = f32(u + 4);
  p.ulw.asymmetry = f32(u + 8);
  p.ulw.dhGamma = f32(u + 12);
  p.ulw.sbLumaGain = f32(u + 16);
  p.ulw.chromaGain = f32(u + 20);
  p.ulw.reserved24 = f32(u + 24);
  p.ulw.dhStrength = f32(u + 28);
  p.ulw.gtValue = f32(u + 32);
  p.ulw.anchorBin = LoadLE16(u + 36);
  p.ulw.tableSize = LoadLE32(u + 40);
  p.ulw.maxLevel = LoadLE16(u + 44);
  // The stored mask-value function is ignored: a code address never comes
  // from data; the record keeps the function it has.
  std::memcpy(p.reserved120, in + 120, sizeof p.reserved120);
  p.grainResidueSquared = f32(in + 132);
  p.maskToImageStep = f32(in + 136);
  p.originX = i32(in + 140);
  p.originY = i32(in + 144);
  p.grainControl1 = f32(in + 148);
  p.grainControl2 = f32(in + 152);
}

}  // namespace morv

using morv::Core;

extern "C" {

// Has to run before the parameter setters: the residue, GT and DH setters branch on the mode
// stored here, and the gray gains are reset to 1. The result is 0 even for an unknown mode, which
// shows only through the core error. Fields not assigned here keep the values of the last
// configuration.
int32_t TVX_CDECL InitMORVCore(int32_t mode, int32_t negativeFilm, int32_t reserved) {
  morv::CoreState& core = Core();
  SetVerbosity(0);
  core.params.coreMode = static_cast<uint16_t>(mode);
  // A new configuration: tables and images of the last one are not ours.
  morv::ForgetStatisticsData();
  core.sseAvailable = ProbeSSE();
  SelectKernelSet(core.sseAvailable ? 2 : 0);
  core.params.negativeFilm = negativeFilm;
  core.params.reservedArgument = reserved;
  core.params.grayGains[0] = core.params.grayGains[1] = core.params.grayGains[2] = 1.0f;
  const morv::ModeConstants constants = morv::ConstantsOfMode(mode);
  if (!constants.known) {
    morv::RaiseCoreError();
  } else {
    if (constants.setsConstant1) core.params.constant1 = constants.constant1;
    core.params.constant2 = constants.constant2;
  }
  return 0;
}

// Nothing to release: the state is a static object, and its values outlive this call.
void TVX_CDECL FreeMORVCore(void) {}

// Only the low byte is kept and returned, so 256 gives 0 and -1 gives 255.
int32_t TVX_CDECL SetVerbosity(int32_t value) {
  morv::StoreVerbosity(static_cast<uint8_t>(value));
  return static_cast<uint8_t>(value);
}

int32_t TVX_CDECL GetVerbosity(void) { return morv::StoredVerbosity(); }

void TVX_CDECL SetKAPAdjustment(float amount) { Core().params.kapAmount = amount; }

void TVX_CDECL SetGrainResidue(uint8_t residue) {
  morv::ParameterRecord& p = Core().params;
  if (morv::InModes(p.coreMode, {13, 14, 15, 19, 20})) {
    // The listed modes store ten times the square of the removed share: residue 40 gives 0.6 * 0.6
    // * 10 = 3.6. Treating 100 as 99 keeps the result at about 0.001 instead of 0. Each branch
    // writes its own field and leaves the other as it was.
    const int r = residue == 100 ? 99 : residue;
    const float f = static_cast<float>(100 - r) * 0.01f;
    p.grainResidueSquared = f * f * 10.0f;
  } else {
    p.grainResidue = static_cast<float>(residue) * 0.01f;
  }
}

void TVX_CDECL SetGrainControls(uint8_t control1, uint8_t control2) {
  Core().params.grainControl1 = static_cast<float>(control1) * 0.01f;
  Core().params.grainControl2 = static_cast<float>(control2) * 0.01f;
}

void TVX_CDECL SetGrayLevelAdjustment(const float* gains) {
  for (int i = 0; i < 3; ++i) Core().params.grayGains[i] = gains[i];
}

void TVX_CDECL SetULW_SB_Adjustment(uint8_t sb) {
  const float v = static_cast<float>(sb) / 255.0f;
  // A cubic below 0.85 and a straight line above: 128 gives about 0.764. The line passes 1 from
  // 238 on, where the upper limit takes over; at 255 it would be 1.08.
  float y = v < 0.85f ? 0.1f * v * v * v - 1.5f * v * v + 2.25f * v : 1.18f * v - 0.1f;
  if (y >= 1.0f) y = 1.0f;
  if (y <= 0.0f) y = 0.0f;
  Core().params.ulw.sbLumaGain = y;
}

void TVX_CDECL SetULW_GT_Adjustment(uint8_t gt) {
  morv::ParameterRecord& p = Core().params;
  // Mode 20 ignores the argument. In the other modes 51 gives about 0.2.
  p.ulw.gtValue = p.coreMode == 20 ? 0.5f : static_cast<float>(gt) * (1.0f / 255.0f);
}

void TVX_CDECL SetULW_DH_Adjustment(uint8_t dh) {
  morv::ParameterRecord& p = Core().params;
  const float x = static_cast<float>(dh) / 255.0f;
  // Modes 12 to 15 vary the strength from 1 to 8 (51 gives 2.4) with gamma 0; modes 16 and 17 fix
  // the strength at 4 and vary gamma from 0 to 1. A mode outside these branches keeps both former
  // values.
  if (p.coreMode >= 12 && p.coreMode <= 15) {
    p.ulw.dhGamma = 0.0f;
    p.ulw.dhStrength = 1.0f + 7.0f * x;
  } else if (p.coreMode == 16 || p.coreMode == 17) {
    p.ulw.dhStrength = 4.0f;
    p.ulw.dhGamma = x;
  } else if (p.coreMode == 20) {
    p.ulw.dhStrength = 0.0f;
    p.ulw.dhGamma = 0.0f;
  }
}

void TVX_CDECL SetULWPreview(int32_t flag) { Core().params.zelPreview = flag; }

// Needs InitMORVCore first, because the mask choice reads the core mode. The resolution is stored
// before the masks are built for the same reason.
void TVX_CDECL InitMORVImageNormalize(const MorvImageInfoRecord* info, int32_t kind) {
  morv::ImageBlock& image = Core().image;
  morv::TakeImageRecord(info);
  image.statisticsResolution = info->resolution;
  if (kind == 3) {
    image.downWidth = image.interiorWidth = static_cast<uint16_t>(image.width / 2);
    image.downHeight = image.interiorHeight = static_cast<uint16_t>(image.height / 2);
  } else {
    // At 4000 ppi a width of 6000 shrinks to 750, at 2000 ppi to 1500. The interior is 12 smaller,
    // 738 or 1488, so a downsized side must be at least 12 for the unsigned result to hold.
    const float factor = info->resolution >= 4000 ? 0.125f : 0.25f;
    image.downWidth = morv::DownsizedSize(image.width, factor);
    image.downHeight = morv::DownsizedSize(image.height, factor);
    image.interiorWidth = static_cast<uint16_t>(image.downWidth - 12);
    image.interiorHeight = static_cast<uint16_t>(image.downHeight - 12);
  }
  // Other kinds skip the grain set-up and keep the frequency tables they find. A failed set-up
  // raises the core error, but the tables are still built.
  if (kind == 0 || kind == 1 || kind == 10) {
    if (!morv::SetUpGrainImage()) morv::RaiseCoreError();
    morv::BuildRadiusTable(Core().frequency.radius);
    morv::BuildCoreFrequencyMasks();
  }
}

// Leaves the statistics resolution and the downsized and interior sizes untouched.
void TVX_CDECL InitMORVImageProcess(const MorvImageInfoRecord* info) {
  morv::ImageBlock& image = Core().image;
  morv::TakeImageRecord(info);
  image.processingResolution = info->resolution;
  if (!morv::SetUpGrainImage()) morv::RaiseCoreError();
  morv::BuildRadiusTable(Core().frequency.radius);
  morv::BuildCoreFrequencyMasks();
  image.planeStride = morv::RoundUp32(image.width);
  image.planeHeight = morv::RoundUp32(image.height);
}

void TVX_CDECL InitMORVPhase(int32_t tileRows, uint32_t tileCount, int32_t originX,
                             int32_t originY, MORVPhaseEntry* entry) {
  morv::ParameterRecord& p = Core().params;
  p.tileRows = tileRows;
  p.tileCount = static_cast<int32_t>(tileCount);
  p.originX = originX;
  p.originY = originY;
  // The entry's id must be filled in beforehand. A factor of 0 clears all three subsampling
  // fields; a factor of 4 would give flag 1 and mask 3, and for a power of two, x & mask equals x
  // % factor.
  const int32_t factor = morv::SubsamplingFactor(entry->id, tileCount);
  entry->subsampling = factor ? 1 : 0;
  entry->subsamplingFactor = static_cast<uint8_t>(factor);
  entry->subsamplingMask = static_cast<uint8_t>(factor ? factor - 1 : 0);
}

// The phase, row and block calls write separate fields and reset none of the others', so a new
// phase still sees the last row and tile index until this and InitMORVBlock are called.
void TVX_CDECL InitMORVRow(int32_t tilesInRow, int32_t rowIndex) {
  Core().params.tilesInRow = tilesInRow;
  Core().params.tileRow = rowIndex;
}

void TVX_CDECL InitMORVBlock(int32_t tileIndex) { Core().params.tileIndex = tileIndex; }

}  // extern "C"
