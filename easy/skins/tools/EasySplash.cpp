// The easy-mode program's start-up picture: 609 x 340 in 256 colours, as
// the splash window's template expects, drawn in flat shapes with the
// skins' colours (a gradient in a few steps keeps it within one palette);
// and its icon in the same colours.
#include "EasySplash.h"

#include <map>
#include <vector>

#include "Artwork.h"

namespace {

using art::Opaque;
using art::Picture;

// An 8-bit bitmap file of a picture with at most 256 colours (alpha
// ignored); false when it has more.
bool WriteBitmap8(const std::string& path, const Picture& picture) {
  std::map<uint32_t, int> index;
  std::vector<uint32_t> palette;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t rgb = picture.At(x, y) & 0xFFFFFFu;
      if (index.emplace(rgb, int(palette.size())).second) palette.push_back(rgb);
    }
  }
  if (palette.size() > 256) return false;
  const int stride = (picture.Width() + 3) / 4 * 4;
  const uint32_t pixelOffset = 14 + 40 + 256 * 4;
  const uint32_t imageBytes = uint32_t(stride) * uint32_t(picture.Height());
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  art::Put32(out, pixelOffset + imageBytes);
  art::Put32(out, 0);
  art::Put32(out, pixelOffset);
  art::Put32(out, 40);
  art::Put32(out, uint32_t(picture.Width()));
  art::Put32(out, uint32_t(picture.Height()));
  art::Put16(out, 1);
  art::Put16(out, 8);
  art::Put32(out, 0);
  art::Put32(out, imageBytes);
  art::Put32(out, 2835);
  art::Put32(out, 2835);
  art::Put32(out, 256);
  art::Put32(out, 0);
  for (int i = 0; i < 256; ++i) {
    const uint32_t rgb = i < int(palette.size()) ? palette[size_t(i)] : 0;
    out.push_back(uint8_t(rgb));
    out.push_back(uint8_t(rgb >> 8));
    out.push_back(uint8_t(rgb >> 16));
    out.push_back(0);
  }
  for (int y = picture.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < picture.Width(); ++x) out.push_back(uint8_t(index[picture.At(x, y) & 0xFFFFFFu]));
    for (int pad = picture.Width(); pad < stride; ++pad) out.push_back(0);
  }
  return art::WriteFile(path, out);
}

}  // namespace

bool WriteEasySplash(const std::string& path) {
  Picture p(609, 340, Opaque(0xE6EAEE));
  // The top band in twelve steps from the skins' dark teal to their accent.
  for (int step = 0; step < 12; ++step) {
    const int top = step * 15, bottom = top + 14;
    p.FillRect(0, top, 608, bottom, art::Mix(Opaque(0x23505E), Opaque(0x2C8C99), step / 11.0));
  }
  // A strip of film with six frames across the band.
  p.FillRect(0, 40, 608, 139, Opaque(0x1E1A16));
  for (int x = 6; x < 609; x += 16) {
    p.FillRect(x, 46, x + 7, 51, Opaque(0xE6EAEE));
    p.FillRect(x, 128, x + 7, 133, Opaque(0xE6EAEE));
  }
  const uint32_t tints[] = {Opaque(0xE8913A), Opaque(0x4F8FCB), Opaque(0x6AA84F),
                            Opaque(0xB05A7A), Opaque(0xD9B44A), Opaque(0x5FA3A8)};
  for (int frame = 0; frame < 6; ++frame) {
    const int left = 12 + frame * 100;
    p.FillRect(left, 58, left + 88, 121, tints[frame]);
    p.FillEllipse(left + 64, 74, 8, 8, Opaque(0xFFF1C4));
    p.FillPolygon({double(left), 121, double(left + 30), 92, double(left + 52), 108, double(left + 70), 96,
                   double(left + 88), 112, double(left + 88), 121},
                  Opaque(0x2B3A42));
  }
  p.FillRect(0, 180, 608, 183, Opaque(0xE8913A));
  p.Text(40, 204, "QS_VARO88_2 EASY", Opaque(0x23505E), 5);
  p.Text(42, 250, "FILM SCANNING IN FIVE STEPS", Opaque(0x2B3A42), 2);
  p.Text(42, 274, "LOAD  -  FILM TYPE  -  CHOOSE  -  ADJUST  -  PRINT OR SAVE", Opaque(0x6A767E), 1);
  p.Text(488, 324, "VERSION 1.0", Opaque(0x6A767E), 1);
  return WriteBitmap8(path, p);
}

bool WriteEasyIcon(const std::string& path) {
  // Drawn four times larger, then reduced for smooth edges.
  constexpr int kScale = 4;
  Picture large(32 * kScale, 32 * kScale, art::kClear);
  large.FillRoundRect(0, 0, 127, 127, 22, Opaque(0x23505E));
  large.FillRect(0, 40, 127, 87, Opaque(0x1E1A16));
  for (int x = 6; x < 128; x += 20) {
    large.FillRect(x, 44, x + 9, 51, Opaque(0xE6EAEE));
    large.FillRect(x, 76, x + 9, 83, Opaque(0xE6EAEE));
  }
  large.FillRect(14, 55, 113, 72, Opaque(0x2C8C99));
  large.FillEllipse(96, 98, 22, 22, Opaque(0xE8913A));
  large.FillPolygon({88, 86, 88, 110, 108, 98}, Opaque(0xFFFFFF));
  return art::WriteIcon(path, art::Downsample(large, kScale));
}
