/*
 * Holds the neutral values, limits, comparison and stored form of a correction, and the table
 * operations that prepare its tone tables. Construction goes through the reset methods, and
 * decoding ends in the clamp. Encoding, decoding and comparison share one field walk, so a field
 * added there takes part in all three and changes the stored layout. The enhancement flag
 * functions at the end stand apart and keep no state.
 */
#include "CorrectionSettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ByteOrder.h"
#include "IntegerClamp.h"

namespace {

// Read at each full reset; a later change of the default does not reach settings that already
// exist.
std::atomic<int32_t> g_defaultUnsharpThreshold{2};

constexpr LevelsChannel kNeutralLevels = {0, 255, 0, 255, 100};

}  // namespace

void SetDefaultUnsharpThreshold(int32_t threshold) { g_defaultUnsharpThreshold = threshold; }
int32_t DefaultUnsharpThreshold() { return g_defaultUnsharpThreshold; }

void ToneLut::SetIdentity() {
  for (int c = 0; c < 4; ++c) SetIdentity(c);
}

void ToneLut::SetIdentity(int channel) {
  for (int i = 0; i < 256; ++i) table[channel][i] = i;
}

void ToneLut::Clamp() {
  for (auto& t : table)
    for (int32_t& v : t) v = ClampTo(v, 0, 255);
}

// Markers must survive until the table is used: a later Clamp or FoldToGray would turn INT32_MIN
// into an ordinary 0.
void ToneLut::ComposeMaster(bool marking) {
  if (!marking) Clamp();
  // The outputs are read from the tables as they stood before.
  int32_t colour[3][256];
  // Copies the first three tables, which relies on red, green and blue standing before the master.
  // Without the copy, an entry already replaced could be read again through a later m.
  std::memcpy(colour, table, sizeof colour);
  for (int i = 0; i < 256; ++i) {
    const int32_t m = table[kToneMaster][i];
    if (m < 0 || m > 255) {  // only with marking: the others are clamped
      for (auto& t : table) t[i] = kClipMarker;
      continue;
    }
    // With master[100] = 120 and red[120] = 140, red[100] becomes 140.
    for (int c = 0; c < 3; ++c) {
      const int32_t v = colour[c][m];
      table[c][i] = v < 0 || v > 255 ? kClipMarker : v;
    }
    table[kToneMaster][i] = i;
  }
}

void ToneLut::FoldToGray() {
  int32_t gray[256];
  for (int i = 0; i < 256; ++i) {
    // Clamping each output keeps sum / 3 within 0..255 as an index: outputs 100, 110 and 120 give
    // 330 / 3, so the entry becomes master[110]. The separate gray array keeps the master intact
    // while it is still being read.
    const int32_t sum = ClampTo(table[kToneRed][i], 0, 255) + ClampTo(table[kToneGreen][i], 0, 255) +
                        ClampTo(table[kToneBlue][i], 0, 255);
    gray[i] = table[kToneMaster][sum / 3];
  }
  std::memcpy(table[kToneMaster], gray, sizeof gray);
  for (int c = 0; c < 3; ++c) SetIdentity(c);
}

void CorrectionLevels::Reset() {
  for (auto& c : channel) c = kNeutralLevels;
}

void CorrectionLevels::Reset(int c) { channel[c] = kNeutralLevels; }

void CurvePoints::Reset() {
  count = 2;
  // The unused points are cleared too because encoding and comparison take all 128, whatever the
  // count.
  std::memset(points, 0, sizeof points);
  points[0] = 0;
  points[1] = 0x00FF00FFu;
}

CorrectionSettings::CorrectionSettings() { Reset(); }

void CorrectionSettings::Reset() {
  ResetToneParts();
  m_unsharpAmount = 0;
  m_unsharpRadius = 10;
  m_unsharpThreshold = DefaultUnsharpThreshold();
  m_unsharpMinimumLevel = 16;
  m_previewReferenceWidth = 1800;
  m_outputReferenceWidth = 1800;
}

void CorrectionSettings::ResetToneParts() {
  m_levels.Reset();
  m_toneA.SetIdentity();
  m_toneB.SetIdentity();
  for (auto& c : m_curves) c.Reset();
  m_balanceRed = m_balanceGreen = m_balanceBlue = 0;
  m_contrast = m_brightness = 0;
  m_hue = m_saturation = m_lightness = 0;
  std::memset(m_selective, 0, sizeof m_selective);
}

void CorrectionSettings::ResetColorParts() {
  m_balanceRed = m_balanceGreen = m_balanceBlue = 0;
  // Stops before kToneMaster, so the master levels, tables and curve keep their values.
  for (int c = kToneRed; c <= kToneBlue; ++c) {
    m_levels.Reset(c);
    m_toneA.SetIdentity(c);
    m_toneB.SetIdentity(c);
    m_curves[c].Reset();
  }
  m_hue = m_saturation = m_lightness = 0;
}

void CorrectionSettings::Clamp() {
  // Keeps a count read from a stored block from running past the points array.
  for (auto& c : m_curves) c.count = ClampTo(c.count, 0, CurvePoints::kMaxPoints);
  m_balanceRed = ClampTo(m_balanceRed, -100, 100);
  m_balanceGreen = ClampTo(m_balanceGreen, -100, 100);
  m_balanceBlue = ClampTo(m_balanceBlue, -100, 100);
  m_contrast = ClampTo(m_contrast, -100, 100);
  m_brightness = ClampTo(m_brightness, -100, 100);
  m_hue = ClampTo(m_hue, -180, 180);
  m_saturation = ClampTo(m_saturation, -100, 100);
  m_lightness = ClampTo(m_lightness, -100, 100);
}

namespace {

// Walks the stored block field by field in its fixed order; the same walk
// writes and reads it, so the two can never disagree on an offset.
template <typename Settings, typename Field>
void WalkBlock(Settings& s, Field&& field) {
  // The walk visits 5 balance and tone words, 20 for levels, 2048 for tables, 516 for curves, 7
  // for hue to unsharp and 24 for selective colour: 2620 words of 4 bytes, which is kBlockBytes.
  // Reordering or resizing a field makes blocks already stored unreadable.
  field(s.m_balanceRed);
  field(s.m_balanceGreen);
  field(s.m_balanceBlue);
  field(s.m_contrast);
  field(s.m_brightness);
  for (auto& c : s.m_levels.channel) {
    field(c.inputBlack);
    field(c.inputWhite);
    field(c.outputBlack);
    field(c.outputWhite);
    field(c.gamma);
  }
  for (auto* lut : {&s.m_toneA, &s.m_toneB})
    for (auto& t : lut->table)
      for (auto& v : t) field(v);
  for (auto& c : s.m_curves) {
    field(c.count);
    for (auto& p : c.points) field(p);
  }
  field(s.m_hue);
  field(s.m_saturation);
  field(s.m_lightness);
  field(s.m_unsharpAmount);
  field(s.m_unsharpRadius);
  field(s.m_unsharpThreshold);
  field(s.m_unsharpMinimumLevel);
  for (auto& g : s.m_selective) {
    field(g.cyan);
    field(g.magenta);
    field(g.yellow);
    field(g.black);
  }
}

}  // namespace

// The caller provides kBlockBytes of room; negative values are stored in two's complement.
void CorrectionSettings::Encode(uint8_t* block) const {
  uint8_t* p = block;
  WalkBlock(*this, [&p](const auto& v) {
    tvx::StoreLE32(p, uint32_t(v));
    p += 4;
  });
}

void CorrectionSettings::Decode(const uint8_t* block) {
  const uint8_t* p = block;
  WalkBlock(*this, [&p](auto& v) {
    // The cast returns each word to its field's own type, signed for most and unsigned for curve
    // points.
    v = static_cast<std::remove_reference_t<decltype(v)>>(tvx::LoadLE32(p));
    p += 4;
  });
  Clamp();
}

bool CorrectionSettings::operator==(const CorrectionSettings& o) const {
  // Comparing encoded blocks means that even m_toneB and unused curve points count; the two widths
  // are compared separately because the block lacks them.
  std::vector<uint8_t> a(kBlockBytes), b(kBlockBytes);
  Encode(a.data());
  o.Encode(b.data());
  return a == b && m_previewReferenceWidth == o.m_previewReferenceWidth &&
         m_outputReferenceWidth == o.m_outputReferenceWidth;
}

bool CorrectionSettings::AllSelectiveColorZero() const {
  for (const auto& g : m_selective)
    if (g.cyan || g.magenta || g.yellow || g.black) return false;
  return true;
}

uint32_t EncodeEnhanceFlags(int32_t custom, int32_t color, int32_t brightnessContrast, int32_t scene) {
  if (!custom) return kEnhanceAutomatic;
  uint32_t word = 0;
  // The range checks keep a choice inside its own group: colour 3 would otherwise set 0x8, the
  // first brightness bit. Colour 1 with brightness 2 and no scene gives 0x2 | 0x20 = 0x22.
  if (color >= 0 && color < 3) word |= 0x1u << color;
  if (brightnessContrast >= 0 && brightnessContrast < 4) word |= 0x8u << brightnessContrast;
  if (scene >= 0 && scene < 6) word |= 0x80u << scene;
  return word;
}

EnhanceChoices DecodeEnhanceFlags(uint32_t word) {
  if (word & 0x80000000u) return {0, -1, -1, -1};
  const auto lowest = [word](uint32_t firstBit, int count) {
    for (int i = 0; i < count; ++i)
      if (word & (firstBit << i)) return int32_t(i);
    return int32_t(-1);
  };
  // 0x22 decodes to {1, 1, 2, -1}, and a word of 0 to {1, -1, -1, -1}.
  return {1, lowest(0x1u, 3), lowest(0x8u, 4), lowest(0x80u, 6)};
}
