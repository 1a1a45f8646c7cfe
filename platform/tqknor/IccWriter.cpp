#include "IccWriter.h"

#include <array>
#include <cmath>

#include "ByteOrder.h"

namespace tqknor {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The PCS illuminant as the ICC header and LittleCMS give it.
constexpr Vec3 kPcsWhiteD50 = {0.9642, 1.0, 0.8249};

// Fixed header date: profiles must be byte-identical on every call.
constexpr uint16_t kHeaderDate[6] = {2002, 1, 1, 0, 0, 0};

constexpr uint32_t Sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

Vec3 XyzOf(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

Vec3 Mul(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Mat3 Inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

// Bradford chromatic adaptation from one white to another.
Mat3 Bradford(const Vec3& from, const Vec3& to) {
  const Mat3 b = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
  const Vec3 s = Mul(b, from);
  const Vec3 d = Mul(b, to);
  Mat3 scale{};
  for (int i = 0; i < 3; ++i) scale[i][i] = d[i] / s[i];
  return Mul(Inverse(b), Mul(scale, b));
}

int32_t ToS15Fixed16(double v) { return int32_t(std::lround(v * 65536.0)); }

void WriteXyzType(tvx::ByteWriter& w, const int32_t xyz[3]) {
  w.BE32(Sig("XYZ "));
  w.BE32(0);
  for (int i = 0; i < 3; ++i) w.BE32(uint32_t(xyz[i]));
}

void WriteXyzType(tvx::ByteWriter& w, const Vec3& v) {
  const int32_t f[3] = {ToS15Fixed16(v[0]), ToS15Fixed16(v[1]), ToS15Fixed16(v[2])};
  WriteXyzType(w, f);
}

// textDescriptionType: ASCII part only; the Unicode and ScriptCode parts empty.
void WriteDescType(tvx::ByteWriter& w, const std::string& text) {
  w.BE32(Sig("desc"));
  w.BE32(0);
  w.BE32(uint32_t(text.size() + 1));
  w.Bytes(text.data(), text.size());
  w.U8(0);
  w.BE32(0);   // Unicode language code
  w.BE32(0);   // Unicode character count
  w.BE16(0);   // ScriptCode code
  w.U8(0);     // ScriptCode count
  w.Zeros(67);
}

void WriteTextType(tvx::ByteWriter& w, const std::string& text) {
  w.BE32(Sig("text"));
  w.BE32(0);
  w.Bytes(text.data(), text.size());
  w.U8(0);
}

void WriteCurveType(tvx::ByteWriter& w, const ToneResponse& tone) {
  w.BE32(Sig("curv"));
  w.BE32(0);
  if (tone.table.empty()) {
    w.BE32(1);
    w.BE16(uint16_t(std::lround(tone.gamma * 256.0)));  // u8Fixed8
  } else {
    w.BE32(uint32_t(tone.table.size()));
    for (uint16_t v : tone.table) w.BE16(v);
  }
}

void Align4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

double SrgbDecode(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::vector<uint16_t> SrgbToneTable(int entries) {
  std::vector<uint16_t> table(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    table[size_t(i)] = uint16_t(std::lround(SrgbDecode(double(i) / (entries - 1)) * 65535.0));
  return table;
}

FixedColorants ComputeColorants(const RgbProfileParams& params) {
  const Vec3 r = XyzOf(params.red), g = XyzOf(params.green), b = XyzOf(params.blue);
  const Vec3 white = XyzOf(params.white);
  const Mat3 primaries = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  const Vec3 s = Mul(Inverse(primaries), white);
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = primaries[i][j] * s[j];
  const Mat3 adapted = Mul(Bradford(white, kPcsWhiteD50), m);

  FixedColorants out{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) out.column[c][k] = ToS15Fixed16(adapted[k][c]);
  // Rounding may leave the sum a step off D50; green, the largest column in
  // Y, takes the difference so that R = G = B maps onto the PCS white axis.
  for (int k = 0; k < 3; ++k) {
    const int32_t target = ToS15Fixed16(kPcsWhiteD50[size_t(k)]);
    out.column[1][k] = target - out.column[0][k] - out.column[2][k];
  }
  return out;
}

std::vector<uint8_t> BuildRgbProfile(const RgbProfileParams& params) {
  const FixedColorants colorants = ComputeColorants(params);
  const Vec3 whiteXyz = XyzOf(params.white);

  struct Tag {
    uint32_t sig;
    uint32_t offset;
    uint32_t size;
  };
  constexpr size_t kTagCount = 9;
  std::vector<uint8_t> out(128 + 4 + 12 * kTagCount, 0);
  Tag tags[kTagCount];
  size_t n = 0;
  // Each tag's data is appended at the next 4-byte boundary.
  auto add = [&](uint32_t sig, auto write) {
    Align4(out);
    const size_t start = out.size();
    tvx::ByteWriter w(out);
    write(w);
    tags[n++] = {sig, uint32_t(start), uint32_t(out.size() - start)};
  };
  add(Sig("desc"), [&](tvx::ByteWriter& w) { WriteDescType(w, params.description); });
  add(Sig("cprt"), [&](tvx::ByteWriter& w) { WriteTextType(w, "No copyright, use freely"); });
  // Display profiles carry the space's own white; input profiles take the
  // PCS white as their media white.
  add(Sig("wtpt"), [&](tvx::ByteWriter& w) {
    WriteXyzType(w, params.deviceClass == kClassDisplay ? whiteXyz : kPcsWhiteD50);
  });
  add(Sig("rXYZ"), [&](tvx::ByteWriter& w) { WriteXyzType(w, colorants.column[0]); });
  add(Sig("gXYZ"), [&](tvx::ByteWriter& w) { WriteXyzType(w, colorants.column[1]); });
  add(Sig("bXYZ"), [&](tvx::ByteWriter& w) { WriteXyzType(w, colorants.column[2]); });
  add(Sig("rTRC"), [&](tvx::ByteWriter& w) { WriteCurveType(w, params.tone); });
  // The three channels share one curve.
  const Tag trc = tags[n - 1];
  tags[n++] = {Sig("gTRC"), trc.offset, trc.size};
  tags[n++] = {Sig("bTRC"), trc.offset, trc.size};
  Align4(out);

  uint8_t* h = out.data();
  tvx::StoreBE32(h + 0, uint32_t(out.size()));
  tvx::StoreBE32(h + 4, 0);              // preferred CMM: none
  tvx::StoreBE32(h + 8, 0x02100000);     // version 2.1.0
  tvx::StoreBE32(h + 12, params.deviceClass);
  tvx::StoreBE32(h + 16, Sig("RGB "));
  tvx::StoreBE32(h + 20, Sig("XYZ "));
  for (int i = 0; i < 6; ++i) tvx::StoreBE16(h + 24 + 2 * i, kHeaderDate[i]);
  tvx::StoreBE32(h + 36, Sig("acsp"));
  tvx::StoreBE32(h + 40, Sig("MSFT"));
  // Flags, manufacturer, model, attributes and intent stay 0.
  for (int i = 0; i < 3; ++i)
    tvx::StoreBE32(h + 68 + 4 * i, uint32_t(ToS15Fixed16(kPcsWhiteD50[size_t(i)])));
  // Creator and profile ID stay 0 (ID 0: not computed).
  tvx::StoreBE32(h + 128, uint32_t(kTagCount));
  for (size_t i = 0; i < kTagCount; ++i) {
    uint8_t* e = h + 132 + 12 * i;
    tvx::StoreBE32(e, tags[i].sig);
    tvx::StoreBE32(e + 4, tags[i].offset);
    tvx::StoreBE32(e + 8, tags[i].size);
  }
  return out;
}

}  // namespace tqknor
