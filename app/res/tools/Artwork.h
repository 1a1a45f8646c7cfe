// The program's artwork generator: every picture of the program (icons,
// bitmaps, cursors, splash) is drawn as flat shapes by small drawing
// functions, one file per folder that owns the pictures, and written into
// the build's artwork folder, which the resource scripts name on their
// include path. Built and run on the build host, so every build (the 32-bit
// one included) makes the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// A colour as 0xAARRGGBB; alpha 0 is see-through (icons and cursors only).
constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }
constexpr uint32_t kClear = 0;

// A picture in 32-bit colour, row 0 at the top.
class Picture {
 public:
  Picture(int width, int height, uint32_t fill = kClear);
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  void Set(int x, int y, uint32_t colour) {
    if (Inside(x, y)) pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
  }
  // Rectangles include both corners; parts outside the picture are dropped.
  void FillRect(int left, int top, int right, int bottom, uint32_t colour);
  void FrameRect(int left, int top, int right, int bottom, uint32_t colour);
  void Line(double x0, double y0, double x1, double y1, double halfWidth, uint32_t colour);
  void FillEllipse(double cx, double cy, double rx, double ry, uint32_t colour);
  // A circle's outline of the given half width, between two angles in
  // degrees (0 points right, angles grow clockwise on the screen); the whole
  // ring when they are 360 apart.
  void Arc(double cx, double cy, double radius, double fromDegrees, double toDegrees, double halfWidth,
           uint32_t colour);
  // A polygon filled by the even-odd rule, pixel centres inside it painted.
  void FillPolygon(const std::vector<double>& xy, uint32_t colour);
  // A rectangle with corners rounded by the radius (both corners included).
  void FillRoundRect(int left, int top, int right, int bottom, double radius, uint32_t colour);
  // Rows from `top` colour at the top row to `bottom` colour at the bottom row.
  void VerticalGradient(int left, int top, int right, int bottom, uint32_t topColour, uint32_t bottomColour);
  // Another picture copied in with its top-left corner at (x, y), blended by
  // its alpha over what is there.
  void Blend(const Picture& source, int x, int y);
  // A short label in a 5 x 7 capital font, `scale` pixels per dot.
  void Text(int x, int y, const std::string& text, uint32_t colour, int scale = 1);
  static int TextWidth(const std::string& text, int scale = 1) { return int(text.size()) * 6 * scale - scale; }

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

// The picture made `factor` times smaller, each pixel the alpha-weighted
// mean of its block: shapes drawn large come out with smooth edges.
Picture Downsample(const Picture& large, int factor);
// A colour between two colours (t = 0 the first, 1 the second), alpha too.
uint32_t Mix(uint32_t a, uint32_t b, double t);

// Little-endian writers and the file writer the picture formats share.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The header of an icon or cursor image (height doubled: image and mask).
void PutIconInfoHeader(std::vector<uint8_t>& out, int width, int height, int bitCount);
// The file header and its one directory entry before the image: type 1 for
// an icon, 2 for a cursor (whose two words after the colour count are the
// hot spot instead of planes and bits).
std::vector<uint8_t> OneImageFile(uint16_t type, int width, int height, uint8_t colours, uint16_t word1,
                                  uint16_t word2, const std::vector<uint8_t>& image);

// A 24-bit bitmap file (alpha ignored), bottom row first as the format keeps it.
bool WriteBitmap(const std::string& path, const Picture& picture);
// A 32-bit icon with its mask (see-through where alpha is 0).
bool WriteIcon(const std::string& path, const Picture& picture);

// A drawing function writes its pictures into the folder (ending in '/')
// and returns false when a file could not be written. Each drawer file
// registers itself with a static `Drawer` object.
using DrawFunction = bool (*)(const std::string& folder);
struct Drawer {
  Drawer(const char* name, DrawFunction draw);
};
struct RegisteredDrawer {
  const char* name;
  DrawFunction draw;
};
const std::vector<RegisteredDrawer>& Drawers();

}  // namespace art
