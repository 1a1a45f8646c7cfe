// The controls' cursors, level-slider markers and panel pictures, drawn as
// flat shapes for the program's artwork generator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Artwork.h"

namespace {

enum Pixel : uint8_t { kClear = 0, kBlack = 1, kWhite = 2, kGrey = 3 };

struct Canvas {
  int size;
  std::vector<uint8_t> pixels;
  explicit Canvas(int s) : size(s), pixels(size_t(s * s), kClear) {}
  uint8_t& At(int x, int y) { return pixels[size_t(y * size + x)]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size; }
};

// A shape: which pixels it covers.
using Shape = std::function<bool(int x, int y)>;

// Paints the shape in the colour with a one-pixel white rim around it, so a
// cursor shows on dark and light pictures alike.
void PaintOutlined(Canvas& canvas, const Shape& shape, uint8_t colour) {
  for (int y = 0; y < canvas.size; ++y) {
    for (int x = 0; x < canvas.size; ++x) {
      if (shape(x, y) || canvas.At(x, y) != kClear) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (canvas.Inside(x + dx, y + dy) && shape(x + dx, y + dy)) canvas.At(x, y) = kWhite;
        }
      }
    }
  }
  for (int y = 0; y < canvas.size; ++y) {
    for (int x = 0; x < canvas.size; ++x) {
      if (shape(x, y)) canvas.At(x, y) = colour;
    }
  }
}

Shape Segment(double x0, double y0, double x1, double y1, double halfWidth) {
  return [=](int x, int y) {
    double dx = x1 - x0, dy = y1 - y0;
    double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return std::sqrt(px * px + py * py) <= halfWidth;
  };
}

Shape Ring(double cx, double cy, double radius, double halfWidth) {
  return [=](int x, int y) {
    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return std::fabs(d - radius) <= halfWidth;
  };
}

Shape Box(int left, int top, int right, int bottom) {
  return [=](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

Shape Union(std::vector<Shape> parts) {
  return [parts](int x, int y) {
    for (const Shape& part : parts) {
      if (part(x, y)) return true;
    }
    return false;
  };
}

// The AND mask, bottom row first, rows padded to 4 bytes: 1 = see-through.
void PutMask(std::vector<uint8_t>& out, Canvas& canvas) {
  int rowBytes = ((canvas.size + 31) / 32) * 4;
  for (int y = canvas.size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int x = 0; x < canvas.size; ++x) {
      if (canvas.At(x, y) == kClear) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

// A monochrome 32 x 32 cursor: black, white or see-through pixels.
bool WriteCursor(const std::string& path, Canvas& canvas, int hotX, int hotY) {
  std::vector<uint8_t> image;
  art::PutIconInfoHeader(image, 32, 32, 1);
  art::Put32(image, 0x000000);
  art::Put32(image, 0xFFFFFF);
  for (int y = 31; y >= 0; --y) {
    uint8_t row[4] = {};
    for (int x = 0; x < 32; ++x) {
      uint8_t p = canvas.At(x, y);
      bool white = p == kWhite || (p == kGrey && (x + y) % 2 == 0);
      if (white) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    image.insert(image.end(), row, row + 4);
  }
  PutMask(image, canvas);
  return art::WriteFile(path, art::OneImageFile(2, 32, 32, 2, uint16_t(hotX), uint16_t(hotY), image));
}

// A 16 x 16 icon in 32-bit colour with its mask.
bool WriteIcon(const std::string& path, Canvas& canvas) {
  std::vector<uint8_t> image;
  art::PutIconInfoHeader(image, 16, 16, 32);
  for (int y = 15; y >= 0; --y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t p = canvas.At(x, y);
      uint32_t bgra = p == kClear ? 0 : (p == kBlack ? 0xFF000000u : (p == kWhite ? 0xFFFFFFFFu : 0xFF808080u));
      art::Put32(image, bgra);
    }
  }
  PutMask(image, canvas);
  return art::WriteFile(path, art::OneImageFile(1, 16, 16, 0, 1, 32, image));
}

// A flat 24-bit bitmap of one colour with a lighter top row, for the
// panels' header strips and information boxes.
bool WriteFlatBitmap(const std::string& path, int width, int height, uint32_t rgb, uint32_t topRgb) {
  art::Picture picture(width, height, art::Opaque(rgb));
  picture.FillRect(0, 0, width - 1, 0, art::Opaque(topRgb));
  return art::WriteBitmap(path, picture);
}

// A picker: a pipette whose bulb holds the tone it picks.
Canvas Picker(uint8_t tone) {
  Canvas c(32);
  PaintOutlined(c, Segment(1, 1, 12, 12, 1.2), kBlack);
  PaintOutlined(c, Box(12, 12, 21, 21), kBlack);
  for (int y = 14; y <= 19; ++y) {
    for (int x = 14; x <= 19; ++x) c.At(x, y) = tone;
  }
  return c;
}

// A magnifier with a sign in its glass: '+', '-' or none.
Canvas Magnifier(char sign) {
  Canvas c(32);
  std::vector<Shape> parts = {Ring(10, 10, 7, 1.0), Segment(15.5, 15.5, 24, 24, 1.8)};
  if (sign == '+' || sign == '-') parts.push_back(Box(7, 10, 13, 10));
  if (sign == '+') parts.push_back(Box(10, 7, 10, 13));
  PaintOutlined(c, Union(parts), kBlack);
  return c;
}

bool DrawControlArtwork(const std::string& folder) {
  bool ok = true;

  // Black-, grey- and white-point pickers.
  Canvas blackPicker = Picker(kBlack), greyPicker = Picker(kGrey), whitePicker = Picker(kWhite);
  ok &= WriteCursor(folder + "picker_black.cur", blackPicker, 0, 0);
  ok &= WriteCursor(folder + "picker_grey.cur", greyPicker, 0, 0);
  ok &= WriteCursor(folder + "picker_white.cur", whitePicker, 0, 0);

  // Freehand curve: a pencil.
  Canvas pencil(32);
  PaintOutlined(pencil, Union({Segment(2, 2, 20, 20, 1.8), Segment(0, 0, 2, 2, 0.6)}), kBlack);
  ok &= WriteCursor(folder + "curve_pencil.cur", pencil, 0, 0);

  // Crop: corner marks around the hot spot.
  Canvas crop(32);
  PaintOutlined(crop,
                Union({Box(15, 2, 15, 12), Box(15, 18, 15, 28), Box(2, 15, 12, 15), Box(18, 15, 28, 15),
                       Box(15, 15, 15, 15)}),
                kBlack);
  ok &= WriteCursor(folder + "crop.cur", crop, 15, 15);

  // Pan: four arrows.
  Canvas pan(32);
  PaintOutlined(pan,
                Union({Box(15, 3, 16, 28), Box(3, 15, 28, 16), Segment(15.5, 2, 11.5, 6, 0.8),
                       Segment(15.5, 2, 19.5, 6, 0.8), Segment(15.5, 29, 11.5, 25, 0.8),
                       Segment(15.5, 29, 19.5, 25, 0.8), Segment(2, 15.5, 6, 11.5, 0.8),
                       Segment(2, 15.5, 6, 19.5, 0.8), Segment(29, 15.5, 25, 11.5, 0.8),
                       Segment(29, 15.5, 25, 19.5, 0.8)}),
                kBlack);
  ok &= WriteCursor(folder + "pan.cur", pan, 15, 15);

  // Zoom, zoom the other way, and the limit reached.
  Canvas zoomIn = Magnifier('+'), zoomOut = Magnifier('-'), zoomLimit = Magnifier(' ');
  ok &= WriteCursor(folder + "zoom_in.cur", zoomIn, 10, 10);
  ok &= WriteCursor(folder + "zoom_out.cur", zoomOut, 10, 10);
  ok &= WriteCursor(folder + "zoom_limit.cur", zoomLimit, 10, 10);

  // Focus tools: a target on the point the scanner focuses on, and a ring
  // with a focusing dial's grip marks for the manual focus.
  Canvas pointFocus(32);
  PaintOutlined(pointFocus,
                Union({Ring(15, 15, 7, 1.0), Box(15, 2, 15, 10), Box(15, 20, 15, 28), Box(2, 15, 10, 15),
                       Box(20, 15, 28, 15)}),
                kBlack);
  ok &= WriteCursor(folder + "point_focus.cur", pointFocus, 15, 15);
  Canvas manualFocus(32);
  PaintOutlined(manualFocus,
                Union({Ring(15, 15, 10, 1.2), Box(15, 2, 15, 7), Box(15, 23, 15, 28), Box(2, 15, 7, 15),
                       Box(23, 15, 28, 15), Box(15, 15, 15, 15)}),
                kBlack);
  ok &= WriteCursor(folder + "manual_focus.cur", manualFocus, 15, 15);

  // Level-slider markers: triangles pointing up at the value (column 6).
  const uint8_t tones[3] = {kBlack, kGrey, kWhite};
  const char* names[3] = {"marker_black.ico", "marker_middle.ico", "marker_white.ico"};
  for (int i = 0; i < 3; ++i) {
    Canvas marker(16);
    for (int y = 0; y < 8; ++y) {
      for (int x = 6 - y * 6 / 7; x <= 6 + y * 6 / 7; ++x) {
        bool edge = y == 7 || x == 6 - y * 6 / 7 || x == 6 + y * 6 / 7;
        marker.At(x, y) = edge ? uint8_t(kBlack) : tones[i];
      }
    }
    ok &= WriteIcon(folder + names[i], marker);
  }
  // Panel pictures: the header strip (white text on it), its percent form,
  // and the information boxes' background (black text on it).
  ok &= WriteFlatBitmap(folder + "header_strip.bmp", 640, 48, 0x3A4A5C, 0x5A6A7C);
  ok &= WriteFlatBitmap(folder + "header_strip_percent.bmp", 640, 48, 0x4C3A5C, 0x6C5A7C);
  ok &= WriteFlatBitmap(folder + "info_back.bmp", 640, 240, 0xF4F0E4, 0xFFFFFF);
  return ok;
}

const art::Drawer kControlArtwork("controls", DrawControlArtwork);

}  // namespace
