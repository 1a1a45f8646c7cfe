/*
 * Draws flat shapes into an in-memory 32-bit picture and encodes finished pictures as bitmap and
 * icon files. The shape methods test which pixels are covered and store them through Set, which
 * drops whatever lies outside, so they do no clipping of their own. They overwrite what is there;
 * Blend is the one that mixes with it. A picture drawn large can go through Downsample for smooth
 * edges, then to WriteBitmap or WriteIcon, which build the whole file in memory before WriteFile
 * opens it. Separately, Drawer objects add drawing functions to one shared registry, which Drawers
 * exposes for reading.
 */
#include "Artwork.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace art {

Picture::Picture(int width, int height, uint32_t fill)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), fill) {}

// An inverted rectangle (right < left or bottom < top) paints nothing, because the loops do not
// start.
void Picture::FillRect(int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) Set(x, y, colour);
  }
}

// The four corner pixels are painted twice, which is harmless because Set replaces the colour and
// does not blend.
void Picture::FrameRect(int left, int top, int right, int bottom, uint32_t colour) {
  FillRect(left, top, right, top, colour);
  FillRect(left, bottom, right, bottom, colour);
  FillRect(left, top, left, bottom, colour);
  FillRect(right, top, right, bottom, colour);
}

// Paints each pixel whose distance to the nearest point of the segment is at most halfWidth, which
// gives round ends. For a line from (2,2) to (6,2) with half width 1, pixel (7,2) gets t = 1.25,
// clamped to 1, so its distance is 1 and it is painted; (7,3) is about 1.41 away and is not.
void Picture::Line(double x0, double y0, double x1, double y1, double halfWidth, uint32_t colour) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const int left = int(std::floor(std::fmin(x0, x1) - halfWidth)), right = int(std::ceil(std::fmax(x0, x1) + halfWidth));
  const int top = int(std::floor(std::fmin(y0, y1) - halfWidth)), bottom = int(std::ceil(std::fmax(y0, y1) + halfWidth));
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // A segment of zero length would divide by zero here; t = 0 makes it a disc around the start
      // point.
      double t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 0;
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      const double px = x0 + t * dx - x, py = y0 + t * dy - y;
      if (px * px + py * py <= halfWidth * halfWidth) Set(x, y, colour);
    }
  }
}

void Picture::FillEllipse(double cx, double cy, double rx, double ry, uint32_t colour) {
  for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y) {
    for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
      const double u = (x - cx) / rx, v = (y - cy) / ry;
      if (u * u + v * v <= 1.0) Set(x, y, colour);
    }
  }
}

void Picture::Arc(double cx, double cy, double radius, double fromDegrees, double toDegrees, double halfWidth,
                  uint32_t colour) {
  const double pi = 3.14159265358979323846;
  // Has to be settled before angles are compared: a full ring skips the angle test altogether.
  const bool whole = std::fabs(toDegrees - fromDegrees) >= 360.0;
  const double reach = radius + halfWidth;
  for (int y = int(std::floor(cy - reach)); y <= int(std::ceil(cy + reach)); ++y) {
    for (int x = int(std::floor(cx - reach)); x <= int(std::ceil(cx + reach)); ++x) {
      const double dx = x - cx, dy = y - cy;
      if (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) > halfWidth) continue;
      if (!whole) {
        // atan2 gives -180 to 180, so the angle is moved by full turns into the 360 degrees that
        // begin at fromDegrees. For an arc from 270 to 450, a pixel straight right goes from 0 to
        // 360 and is painted, while one straight left goes from 180 to 540 and is skipped.
        double angle = std::atan2(dy, dx) * 180.0 / pi;
        while (angle < fromDegrees) angle += 360.0;
        while (angle >= fromDegrees + 360.0) angle -= 360.0;
        if (angle > toDegrees) continue;
      }
      Set(x, y, colour);
    }
  }
}

// Scans row by row: finds where the edges cross the row's centre line, sorts the crossings and
// fills between pairs. The list holds x, y in turn, and the last point joins back to the first;
// fewer than three points paint nothing.
void Picture::FillPolygon(const std::vector<double>& xy, uint32_t colour) {
  const size_t n = xy.size() / 2;
  if (n < 3) return;
  double top = xy[1], bottom = xy[1];
  for (size_t i = 1; i < n; ++i) {
    top = std::fmin(top, xy[2 * i + 1]);
    bottom = std::fmax(bottom, xy[2 * i + 1]);
  }
  std::vector<double> crossings;
  for (int y = int(std::floor(top)); y <= int(std::ceil(bottom)); ++y) {
    const double py = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < n; ++i) {
      const double x0 = xy[2 * i], y0 = xy[2 * i + 1];
      const double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
      // Counting an end on the line as one side only makes a corner lying exactly on it, where the
      // outline passes through, count once, so crossings stay paired. It also leaves out
      // horizontal edges, for which y1 - y0 would be zero.
      if ((y0 <= py) != (y1 <= py)) crossings.push_back(x0 + (py - y0) * (x1 - x0) / (y1 - y0));
    }
    // Crossings arrive in edge order; the pairing below is right only from left to right.
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Starts at the first pixel whose centre is not left of the crossing. Crossings at 1.2 and
      // 4.5 paint x = 1 to 4.
      for (int x = int(std::ceil(crossings[i] - 0.5)); x + 0.5 <= crossings[i + 1]; ++x) Set(x, y, colour);
    }
  }
}

void Picture::FillRoundRect(int left, int top, int right, int bottom, double radius, uint32_t colour) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // (cx, cy) is the nearest point of the rectangle shrunk by the radius. Away from the corners
      // it differs from the pixel along one axis at most, so only corner pixels can fall outside.
      // With left = top = 0 and radius 2, pixel (0,0) measures 8 against 4.25 and is left out,
      // while (1,1) measures 2 and is painted.
      const double cx = x < left + radius ? left + radius : (x > right - radius ? right - radius : x);
      const double cy = y < top + radius ? top + radius : (y > bottom - radius ? bottom - radius : y);
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius + 0.25) Set(x, y, colour);
    }
  }
}

void Picture::VerticalGradient(int left, int top, int right, int bottom, uint32_t topColour,
                               uint32_t bottomColour) {
  for (int y = top; y <= bottom; ++y) {
    // A single row would divide by zero, so it takes the top colour.
    const double t = bottom > top ? double(y - top) / double(bottom - top) : 0.0;
    FillRect(left, y, right, y, Mix(topColour, bottomColour, t));
  }
}

void Picture::Blend(const Picture& source, int x, int y) {
  for (int sy = 0; sy < source.Height(); ++sy) {
    for (int sx = 0; sx < source.Width(); ++sx) {
      // At does no bounds check, so this test must come before the read below.
      if (!Inside(x + sx, y + sy)) continue;
      const uint32_t over = source.At(sx, sy);
      const double alpha = double(over >> 24) / 255.0;
      if (alpha <= 0.0) continue;
      const uint32_t under = At(x + sx, y + sy);
      const uint32_t mixed = Mix(under, over | 0xFF000000u, alpha);
      // The source covers its share and the old alpha shows through the rest: 128 over 128 gives
      // 128 + 128 * 127 / 255, rounded to 192. Only the colour bytes of the mix are used, so alpha
      // is worked out here.
      const uint32_t outAlpha = uint32_t(std::lround(255.0 * (alpha + double(under >> 24) / 255.0 * (1.0 - alpha))));
      Set(x + sx, y + sy, (mixed & 0xFFFFFFu) | (outAlpha << 24));
    }
  }
}

// Mixes each byte on its own, in double because vb - va may be negative. t must stay within 0 to
// 1, or a result could leave the byte's range and spoil its neighbours.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double va = double((a >> shift) & 0xFF), vb = double((b >> shift) & 0xFF);
    out |= uint32_t(std::lround(va + (vb - va) * t)) << shift;
  }
  return out;
}

Picture Downsample(const Picture& large, int factor) {
  // Integer division drops the remainder: 50 pixels at factor 4 give 12, and the last two are not
  // read. factor must be at least 1.
  Picture small(large.Width() / factor, large.Height() / factor);
  const double count = double(factor * factor);
  for (int y = 0; y < small.Height(); ++y) {
    for (int x = 0; x < small.Width(); ++x) {
      double alpha = 0, red = 0, green = 0, blue = 0;
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const uint32_t p = large.At(x * factor + dx, y * factor + dy);
          const double a = double(p >> 24);
          alpha += a;
          red += a * double((p >> 16) & 0xFF);
          green += a * double((p >> 8) & 0xFF);
          blue += a * double(p & 0xFF);
        }
      }
      // A wholly clear block keeps the kClear fill, and the divisions by alpha below are avoided.
      if (alpha <= 0) continue;
      // Colour is divided by the summed alpha, but alpha by the pixel count. At factor 2, two
      // opaque red pixels and two clear ones give red 255 and alpha 127.5, rounded to 128: half
      // see-through, not darkened.
      const uint32_t r = uint32_t(std::lround(red / alpha)), g = uint32_t(std::lround(green / alpha)),
                     b = uint32_t(std::lround(blue / alpha)), a = uint32_t(std::lround(alpha / count));
      small.Set(x, y, (a << 24) | (r << 16) | (g << 8) | b);
    }
  }
  return small;
}

namespace {

// 5 x 7 dots per character, one byte per row, bit 4 the leftmost dot.
struct Glyph {
  char c;
  uint8_t rows[7];
};
const Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};

// Small letters find their capitals. The cast matters because toupper is undefined for negative
// values other than EOF. The result points into the static table, so nobody frees it.
const Glyph* FindGlyph(char c) {
  c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& glyph : kFont) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;  // a space, or a character the font lacks: left blank
}

}  // namespace

void Picture::Text(int x, int y, const std::string& text, uint32_t colour, int scale) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = FindGlyph(text[i]);
    if (!glyph) continue;
    // Each character takes five dots and a gap of one, as TextWidth assumes. The position comes
    // from the index, so a character without a glyph still leaves its space.
    const int left = x + int(i) * 6 * scale;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (glyph->rows[row] & (0x10 >> col)) {
          FillRect(left + col * scale, y + row * scale, left + col * scale + scale - 1, y + row * scale + scale - 1,
                   colour);
        }
      }
    }
  }
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Low half first, so 22 is written as the bytes 16 00 00 00 in hex.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // too, since buffered data may fail only then.
  return std::fclose(file) == 0 && ok;
}

void PutIconInfoHeader(std::vector<uint8_t>& out, int width, int height, int bitCount) {
  Put32(out, 40);
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height * 2));  // colour image and mask
  Put16(out, 1);
  Put16(out, uint16_t(bitCount));
  for (int i = 0; i < 6; ++i) Put32(out, 0);
}

std::vector<uint8_t> OneImageFile(uint16_t type, int width, int height, uint8_t colours, uint16_t word1,
                                  uint16_t word2, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, type);
  Put16(file, 1);
  file.push_back(uint8_t(width));  // 256 is written as 0
  file.push_back(uint8_t(height));
  file.push_back(colours);
  file.push_back(0);
  Put16(file, word1);
  Put16(file, word2);
  Put32(file, uint32_t(image.size()));
  // Offset of the image: 6 bytes of file header plus the 16-byte entry.
  Put32(file, 22);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

bool WriteBitmap(const std::string& path, const Picture& picture) {
  const int width = picture.Width(), height = picture.Height();
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  Put32(file, uint32_t(14 + 40 + rowBytes * height));
  Put32(file, 0);
  Put32(file, 14 + 40);
  Put32(file, 40);
  Put32(file, uint32_t(width));
  Put32(file, uint32_t(height));
  Put16(file, 1);
  Put16(file, 24);
  for (int i = 0; i < 6; ++i) Put32(file, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t colour = picture.At(x, y);
      // The format keeps blue, green, red, which is the colour's low byte upwards.
      file.push_back(uint8_t(colour));
      file.push_back(uint8_t(colour >> 8));
      file.push_back(uint8_t(colour >> 16));
    }
    for (int pad = width * 3; pad < rowBytes; ++pad) file.push_back(0);
  }
  return WriteFile(path, file);
}

bool WriteIcon(const std::string& path, const Picture& picture) {
  const int width = picture.Width(), height = picture.Height();
  std::vector<uint8_t> image;
  PutIconInfoHeader(image, width, height, 32);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t colour = picture.At(x, y);
      // Where the mask is 1 the colour may be XORed onto the background, so it must be zero to
      // leave that unchanged.
      Put32(image, (colour >> 24) == 0 ? 0 : colour);
    }
  }
  // The AND mask, bottom row first, rows padded to 4 bytes: 1 = see-through.
  const int maskRow = (width + 31) / 32 * 4;
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(size_t(maskRow), 0);
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if ((picture.At(x, y) >> 24) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  return WriteFile(path, OneImageFile(1, width, height, 0, 1, 32, image));
}

namespace {
// A static inside a function is built on first use, so Drawer objects in other source files can
// register whatever order their initialisation runs in.
std::vector<RegisteredDrawer>& Registry() {
  static std::vector<RegisteredDrawer> drawers;
  return drawers;
}
}  // namespace

// Only the name's pointer is stored, so the string must outlive the registry's use; a literal
// does.
Drawer::Drawer(const char* name, DrawFunction draw) { Registry().push_back({name, draw}); }

const std::vector<RegisteredDrawer>& Drawers() { return Registry(); }

}  // namespace art
