// The main scan program's pictures: the splash, the flow buttons, the main
// window's corner, the grey stand-ins for missing pictures, the program icon
// and the tool icons of the main window, index window, pages and dialogs.
// Flat shapes in a few colours; icons are drawn four times larger and
// reduced, so their round edges come out smooth.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Artwork.h"

namespace {

using art::Opaque;
using art::Picture;

// The palette.
constexpr uint32_t kInk = Opaque(0x2B3645);      // strokes of the glyphs
constexpr uint32_t kBlue = Opaque(0x2F74C8);     // film, frames, scanning
constexpr uint32_t kSky = Opaque(0xBFD8F2);      // inside of frames
constexpr uint32_t kOrange = Opaque(0xE8862A);   // attention, highlights
constexpr uint32_t kGreen = Opaque(0x3A9B52);    // done, up to date
constexpr uint32_t kRed = Opaque(0xCC3B32);      // reset, lock
constexpr uint32_t kPurple = Opaque(0x7A4FB5);   // restoration features
constexpr uint32_t kTeal = Opaque(0x2A9A9A);     // enhancement
constexpr uint32_t kWhite = Opaque(0xFFFFFF);
constexpr uint32_t kGrey = Opaque(0x8A929C);

// An icon drawn in 32-pixel coordinates on a picture four times larger.
class Icon {
 public:
  static constexpr int kSize = 32;
  // Glyphs use 32-pixel coordinates, but the canvas is 128 x 128. Quarter pixels such as 24.25
  // therefore land on whole canvas pixels, and Finish brings the result back to 32 x 32.
  static constexpr int kScale = 4;
  Icon() : large_(kSize * kScale, kSize * kScale) {}

  void Line(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    // Callers give the full stroke width and half of it is passed on: a width of 3 is 12 canvas
    // pixels, handed over as 6.
    large_.Line(S(x0), S(y0), S(x1), S(y1), S(width) / 2, colour);
  }
  void Box(double left, double top, double right, double bottom, uint32_t colour) {
    // Right and bottom are exclusive here, but FillRect takes the last pixel it paints, hence the
    // - 1. Box(1, 21, 31, 31) covers columns 4 to 123 and rows 84 to 123, so boxes that share an
    // edge do not overlap.
    large_.FillRect(int(S(left)), int(S(top)), int(S(right)) - 1, int(S(bottom)) - 1, colour);
  }
  void RoundBox(double left, double top, double right, double bottom, double radius, uint32_t colour) {
    large_.FillRoundRect(int(S(left)), int(S(top)), int(S(right)) - 1, int(S(bottom)) - 1, S(radius), colour);
  }
  // An outlined rectangle, the stroke inside the edges.
  void Frame(double left, double top, double right, double bottom, double width, uint32_t colour) {
    Box(left, top, right, top + width, colour);
    Box(left, bottom - width, right, bottom, colour);
    Box(left, top, left + width, bottom, colour);
    Box(right - width, top, right, bottom, colour);
  }
  void Disc(double cx, double cy, double radius, uint32_t colour) {
    large_.FillEllipse(S(cx), S(cy), S(radius), S(radius), colour);
  }
  void Arc(double cx, double cy, double radius, double from, double to, double width, uint32_t colour) {
    // The angles are degrees and are not scaled: 0 is right, 90 down, 180 left. Callers also use
    // negative angles and angles above 360 to sweep across the 0 direction.
    large_.Arc(S(cx), S(cy), S(radius), from, to, S(width) / 2, colour);
  }
  void Polygon(std::vector<double> xy, uint32_t colour) {
    // The list holds x, y pairs and is taken by value, so scaling it in place leaves the caller's
    // numbers alone.
    for (double& v : xy) v = S(v);
    large_.FillPolygon(xy, colour);
  }
  // An arrow head with its tip at (x, y) pointing in the direction in
  // degrees (0 right, 90 down).
  void ArrowHead(double x, double y, double degrees, double length, uint32_t colour) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    // The middle of the base lies one length behind the tip, and the corners 0.6 of a length to
    // either side. A tip at (30, 16) with 0 degrees and length 6 has its base at x = 24, from y =
    // 12.4 to 19.6.
    const double bx = x - length * std::cos(a), by = y - length * std::sin(a);
    const double nx = -std::sin(a) * length * 0.6, ny = std::cos(a) * length * 0.6;
    Polygon({x, y, bx + nx, by + ny, bx - nx, by - ny}, colour);
  }
  // A short capital label of the 5 x 7 font, one dot a pixel, centred on x.
  void Label(double cx, double top, const std::string& text, uint32_t colour) {
    const int width = Picture::TextWidth(text, kScale);
    // The text width is already in canvas pixels because it was measured at kScale. Only cx and
    // top go through S; scaling the width as well would push the label off centre.
    large_.Text(int(S(cx)) - width / 2, int(S(top)), text, colour, kScale);
  }
  Picture Finish() const { return art::Downsample(large_, kScale); }

 private:
  static double S(double v) { return v * kScale; }
  Picture large_;
};

// ---- Parts the glyphs share ----

// A film frame: a rounded blue frame with a light inside.
void FilmFrame(Icon& icon, double left, double top, double right, double bottom) {
  icon.RoundBox(left, top, right, bottom, 2, kBlue);
  // The border takes 2 pixels on each side, so a frame must be more than 4 wide and high to show
  // its inside. The smallest ones drawn here, 8 x 7, keep a light area of 4 x 3.
  icon.Box(left + 2, top + 2, right - 2, bottom - 2, kSky);
}

// A labelled round badge of an option button.
void Badge(Icon& icon, uint32_t colour, const std::string& label) {
  // The discs go from large to small, each covering the middle of the one before: what remains is
  // a coloured ring from 10.5 to 8, a white ring down to 6.5 and a coloured core.
  icon.Disc(16, 12, 10.5, colour);
  icon.Disc(16, 12, 8, Opaque(0xFFFFFF));
  icon.Disc(16, 12, 6.5, colour);
  // Seven font rows starting at 24.5 end at 31.5, just inside the icon. Other labelled icons use
  // the same top, so their labels line up.
  icon.Label(16, 24.5, label, kInk);
}

void Padlock(Icon& icon, double cx, double top, double scale, uint32_t colour, bool open) {
  const double w = 7 * scale, h = 7 * scale;
  if (open) {
    icon.Arc(cx + 2 * scale, top + 4 * scale, 3.5 * scale, 180, 360, 1.8 * scale, kInk);
  } else {
    icon.Arc(cx, top + 4 * scale, 3.5 * scale, 180, 360, 1.8 * scale, kInk);
    icon.Line(cx + 3.5 * scale, top + 4 * scale, cx + 3.5 * scale, top + 6 * scale, 1.8 * scale, kInk);
  }
  icon.Line(cx - 3.5 * scale, top + 4 * scale, cx - 3.5 * scale, top + 6 * scale, 1.8 * scale, kInk);
  // Painted after the shackle so that it covers the feet of the legs, which reach 6 * scale while
  // the body starts at 5.5 * scale. The body ends 12.5 * scale below top, which tells a caller how
  // much room the lock needs.
  icon.RoundBox(cx - w / 2 - 1, top + 5.5 * scale, cx + w / 2 + 1, top + 5.5 * scale + h, 1.2 * scale, colour);
  icon.Disc(cx, top + 5.5 * scale + h / 2 - 0.5, 1.1 * scale, kWhite);
}

// A round arrow around the centre, open at the top, its head at one end
// pointing on around the circle (counterclockwise or clockwise).
void RoundArrow(Icon& icon, double cx, double cy, double radius, bool clockwise, uint32_t colour) {
  const double pi = 3.14159265358979323846;
  // Both sweeps cover 260 degrees and leave a gap of 100 near the top, which is at 270: from 200
  // to 300 for the clockwise arrow, from 240 to 340 for the other.
  const double from = clockwise ? -60 : -20, to = clockwise ? 200 : 240;
  icon.Arc(cx, cy, radius, from, to, 3, colour);
  // The head sits at the end the arrow turns towards: angles grow clockwise.
  const double end = (clockwise ? to : from) * pi / 180;
  // The unit tangent of the circle at that end, in the direction of travel. For the clockwise
  // arrow, ending at 200 degrees, it is about (0.34, -0.94): up and slightly right, on the left
  // side of the circle.
  const double dx = clockwise ? -std::sin(end) : std::sin(end), dy = clockwise ? std::cos(end) : -std::cos(end);
  // The tip is moved 4 pixels on along the tangent. As the head is 8 long, its base lies 4 behind
  // the end of the arc and the stroke runs into the head without a gap.
  icon.ArrowHead(cx + radius * std::cos(end) + 4 * dx, cy + radius * std::sin(end) + 4 * dy,
                 std::atan2(dy, dx) * 180 / pi, 8, colour);
}

void Magnifier(Icon& icon, double cx, double cy, double radius) {
  icon.Disc(cx, cy, radius, kSky);
  icon.Arc(cx, cy, radius, 0, 360, 2.5, kInk);
  // The handle leaves at 45 degrees: 0.7 of the radius both right and down is almost exactly on
  // the rim. With the lens of the zoom icon, centre 13 and radius 9, it runs from 19.3 to 27.4.
  icon.Line(cx + radius * 0.7, cy + radius * 0.7, cx + radius * 1.6, cy + radius * 1.6, 4, kInk);
}

void CropMarks(Icon& icon, double left, double top, double right, double bottom, uint32_t colour) {
  // Each of the four lines runs 4 pixels past one corner, a different corner for each. Callers
  // must leave that room: a rectangle from 6 to 26 has lines reaching 2 and 30.
  icon.Line(left, top - 4, left, bottom, 2.5, colour);
  icon.Line(left - 4, bottom, right, bottom, 2.5, colour);
  icon.Line(left, top, right + 4, top, 2.5, colour);
  icon.Line(right, top, right, bottom + 4, 2.5, colour);
}

void Disk(Icon& icon, double left, double top, double size, uint32_t colour) {
  icon.RoundBox(left, top, left + size, top + size, 1.5, colour);
  icon.Box(left + size * 0.22, top + 1, left + size * 0.78, top + size * 0.38, kWhite);
  // Painted in the body colour on top of the white plate, so it looks like a slot cut into it; it
  // has to follow the plate.
  icon.Box(left + size * 0.6, top + 2, left + size * 0.72, top + size * 0.32, colour);
  icon.Box(left + size * 0.18, top + size * 0.55, left + size * 0.82, top + size - 1, kSky);
}

void Folder(Icon& icon, double left, double top, double right, double bottom) {
  icon.RoundBox(left, top, left + (right - left) * 0.45, top + 5, 1.5, Opaque(0xD99A2B));
  // The front starts 3 pixels down while the tab behind it reaches 5, so the front hides the tab's
  // lower rounded corners and only its upper part stands out.
  icon.RoundBox(left, top + 3, right, bottom, 1.5, Opaque(0xF0B846));
}

// A focusing cross-hair over a label.
void FocusMark(Icon& icon, uint32_t dot, const std::string& label) {
  icon.Arc(16, 14, 9, 0, 360, 2.5, kInk);
  // The four hair lines cross the ring and stop 5 pixels short of the centre, leaving clear space
  // around the dot. The lower one ends at 22.5, shorter than the others, to stay above the label.
  icon.Line(16, 2, 16, 9, 2, kInk);
  icon.Line(16, 19, 16, 22.5, 2, kInk);
  icon.Line(4, 14, 11, 14, 2, kInk);
  icon.Line(21, 14, 28, 14, 2, kInk);
  icon.Disc(16, 14, 2, dot);
  icon.Label(16, 24.5, label, kBlue);
}

// ---- The icons ----

struct IconDrawing {
  const char* file;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // comes through the Icon.
  void (*draw)(Icon&);
};

// One row makes one file, and each row starts on a fresh Icon. Within a row the order of the calls
// matters, as later shapes cover earlier ones.
const IconDrawing kIcons[] = {
    // The program: a film strip in front of a blue lens.
    {"app.ico",
     [](Icon& i) {
       i.Disc(16, 16, 15, kBlue);
       i.Disc(16, 16, 10, Opaque(0x1E4F8C));
       i.Disc(16, 16, 6, Opaque(0x7FB2E8));
       i.Disc(13.5, 13.5, 2, kWhite);
       i.Box(1, 21, 31, 31, kInk);
       // Seven holes, 4.2 pixels apart: the first starts at 2.5 and the last runs from 27.7 to
       // 29.7, inside the strip's end at 31.
       for (int k = 0; k < 7; ++k) i.Box(2.5 + k * 4.2, 22, 4.5 + k * 4.2, 23.5, kWhite);
       for (int k = 0; k < 7; ++k) i.Box(2.5 + k * 4.2, 28.5, 4.5 + k * 4.2, 30, kWhite);
       i.Box(4, 24.5, 14.5, 27.5, Opaque(0xE8A94A));
       i.Box(17.5, 24.5, 28, 27.5, Opaque(0x6FB0E0));
     }},
    // Option buttons of the main window.
    {"defect_removal.ico", [](Icon& i) { Badge(i, kBlue, "VEX"); }},
    {"faded_colour.ico", [](Icon& i) { Badge(i, kOrange, "KAP"); }},
    {"grain.ico", [](Icon& i) { Badge(i, kGreen, "PYX"); }},
    {"shadow_highlight.ico", [](Icon& i) { Badge(i, kPurple, "ZEL"); }},
    {"auto_enhance.ico",
     [](Icon& i) {
       // Five tips alternate with five notches, starting at the top. The lower tips reach 25, half
       // a pixel below the label's top, so the label is drawn afterwards.
       i.Polygon({16, 2, 19, 11, 28, 11, 21, 16.5, 23.5, 25, 16, 19.5, 8.5, 25, 11, 16.5, 4, 11, 13, 11}, kTeal);
       i.Label(16, 24.5, "AUTO", kInk);
     }},
    {"exposure_lock.ico",
     [](Icon& i) {
       // At scale 1.6 the lock ends at 1 + 12.5 * 1.6 = 21, which leaves the label below it free.
       Padlock(i, 16, 1, 1.6, kRed, false);
       i.Label(16, 24.5, "AE", kInk);
     }},
    {"eject.ico",
     [](Icon& i) {
       i.Polygon({16, 5, 27, 17, 5, 17}, kInk);
       i.RoundBox(5, 21, 27, 26, 1, kInk);
     }},
    {"help.ico",
     [](Icon& i) {
       i.Disc(16, 16, 13, kBlue);
       // The hook sweeps 225 degrees, from the left over the top to the lower right. It ends near
       // (19.2, 15.7), where the next stroke starts close enough for the wide lines to join.
       i.Arc(16, 12.5, 4.5, 180, 405, 3, kWhite);
       i.Line(18.5, 16, 16, 18.5, 3, kWhite);
       i.Line(16, 18.5, 16, 20, 3, kWhite);
       i.Disc(16, 24.5, 1.9, kWhite);
     }},
    {"preferences.ico",
     [](Icon& i) {
       for (int k = 0; k < 8; ++k) {
         const double a = k * 3.14159265358979323846 / 4;
         // The eight teeth start at radius 8, under the disc of radius 10 drawn next, so that no
         // gap shows where they meet it.
         i.Line(16 + 8 * std::cos(a), 16 + 8 * std::sin(a), 16 + 13 * std::cos(a), 16 + 13 * std::sin(a), 4.5, kGrey);
       }
       i.Disc(16, 16, 10, kGrey);
       i.Disc(16, 16, 4.5, kWhite);
     }},
    {"option_1.ico", [](Icon& i) { Badge(i, kGrey, "1"); }},
    {"option_2.ico", [](Icon& i) { Badge(i, kGrey, "2"); }},
    {"option_3.ico", [](Icon& i) { Badge(i, kGrey, "3"); }},
    {"button_1.ico", [](Icon& i) { i.RoundBox(6, 6, 26, 26, 4, kGrey); }},
    {"button_2.ico", [](Icon& i) { i.Disc(16, 16, 10, kGrey); }},
    {"prescan_current.ico",
     [](Icon& i) {
       FilmFrame(i, 2, 5, 30, 27);
       i.Line(9, 16, 14, 21, 3.5, kGreen);
       i.Line(14, 21, 24, 10, 3.5, kGreen);
     }},
    {"prescan_needed.ico",
     [](Icon& i) {
       FilmFrame(i, 2, 5, 30, 27);
       i.Line(16, 9, 16, 18, 4, kOrange);
       i.Disc(16, 22.5, 2.2, kOrange);
     }},
    // Tools of the crop page and the index window.
    {"rotate_left.ico",
     [](Icon& i) {
       FilmFrame(i, 9, 11, 23, 25);
       RoundArrow(i, 16, 16, 12, false, kInk);
     }},
    {"rotate_right.ico",
     [](Icon& i) {
       FilmFrame(i, 9, 11, 23, 25);
       RoundArrow(i, 16, 16, 12, true, kInk);
     }},
    {"flip_horizontal.ico",
     [](Icon& i) {
       i.Polygon({14, 6, 14, 26, 3, 26}, kBlue);
       // The mirror image of the first triangle about x = 16: 14 becomes 18 and 3 becomes 29.
       // flip_vertical.ico uses the same numbers with x and y exchanged.
       i.Polygon({18, 6, 18, 26, 29, 26}, kSky);
       i.Line(18, 6, 29, 26, 1.5, kBlue);
       for (int k = 0; k < 4; ++k) i.Line(16, 3 + k * 7.5, 16, 7 + k * 7.5, 1.5, kInk);
     }},
    {"flip_vertical.ico",
     [](Icon& i) {
       i.Polygon({6, 14, 26, 14, 26, 3}, kBlue);
       i.Polygon({6, 18, 26, 18, 26, 29}, kSky);
       i.Line(6, 18, 26, 29, 1.5, kBlue);
       for (int k = 0; k < 4; ++k) i.Line(3 + k * 7.5, 16, 7 + k * 7.5, 16, 1.5, kInk);
     }},
    {"exposure_area.ico",
     [](Icon& i) {
       // Six dashes along the top and bottom, the last from 26 to 28.5, and five down each side
       // below make up a dashed border.
       for (int k = 0; k < 6; ++k) {
         i.Box(3 + k * 4.6, 4, 5.5 + k * 4.6, 5.5, kInk);
         i.Box(3 + k * 4.6, 26.5, 5.5 + k * 4.6, 28, kInk);
       }
       for (int k = 0; k < 5; ++k) {
         i.Box(3, 4 + k * 4.8, 4.5, 6.5 + k * 4.8, kInk);
         i.Box(27.5, 4 + k * 4.8, 29, 6.5 + k * 4.8, kInk);
       }
       i.Disc(16, 16, 7, kOrange);
       // The seven rows from 12.5 to 19.5 are centred on 16, the centre of the disc.
       i.Label(16, 12.5, "AE", kWhite);
     }},
    {"point_focus.ico", [](Icon& i) { FocusMark(i, kRed, "AF"); }},
    {"manual_focus.ico", [](Icon& i) { FocusMark(i, kGreen, "MF"); }},
    {"focus_dial.ico",
     [](Icon& i) {
       i.Disc(16, 13, 11, kGrey);
       for (int k = 0; k < 12; ++k) {
         const double a = k * 3.14159265358979323846 / 6;
         i.Line(16 + 8 * std::cos(a), 13 + 8 * std::sin(a), 16 + 11 * std::cos(a), 13 + 11 * std::sin(a), 1.5, kInk);
       }
       // The hand is 8 long, so it just meets the inner end of the tick at the top.
       i.Line(16, 13, 16, 5, 2.5, kWhite);
       i.Label(16, 24.5, "MF", kBlue);
     }},
    {"auto_crop.ico",
     [](Icon& i) {
       FilmFrame(i, 8, 8, 24, 24);
       CropMarks(i, 7, 7, 25, 25, kInk);
       // A four-pointed star around (24, 7): tips 5 pixels out, notches 1.5 away in x and y. It
       // comes last because it lies over the corner of the crop marks.
       i.Polygon({24, 2, 25.5, 5.5, 29, 7, 25.5, 8.5, 24, 12, 22.5, 8.5, 19, 7, 22.5, 5.5}, kOrange);
     }},
    {"crop_prescan.ico",
     [](Icon& i) {
       CropMarks(i, 6, 6, 26, 26, kInk);
       FilmFrame(i, 10, 10, 22, 22);
       i.Line(8, 16, 24, 16, 1.5, kRed);
     }},
    {"zoom.ico",
     [](Icon& i) {
       Magnifier(i, 13, 13, 9);
       i.Line(9, 13, 17, 13, 2.5, kInk);
       i.Line(13, 9, 13, 17, 2.5, kInk);
     }},
    {"scroll.ico",
     [](Icon& i) {
       i.Line(16, 6, 16, 26, 2.5, kInk);
       i.Line(6, 16, 26, 16, 2.5, kInk);
       // Each head is 6 long with its tip 2 from the icon's edge, so its base is at 8 while the
       // stroke ends at 6: the two overlap by 2.
       i.ArrowHead(16, 2, -90, 6, kInk);
       i.ArrowHead(16, 30, 90, 6, kInk);
       i.ArrowHead(2, 16, 180, 6, kInk);
       i.ArrowHead(30, 16, 0, 6, kInk);
       i.Disc(16, 16, 3.5, kBlue);
     }},
    {"aps_guides.ico",
     [](Icon& i) {
       i.Frame(3, 6, 29, 26, 1.5, kInk);
       i.Frame(7, 9, 25, 23, 1, kGrey);
       i.Label(16, 12.5, "CHP", kBlue);
     }},
    {"lock_mark.ico", [](Icon& i) { Padlock(i, 16, 3, 2.0, kRed, false); }},
    // Tools of the exposure, restoration and enhancement panels and the size panel.
    {"load_setting.ico",
     [](Icon& i) {
       Folder(i, 3, 9, 29, 28);
       i.Line(16, 24, 16, 9, 3, kInk);
       i.ArrowHead(16, 3, -90, 7, kInk);
     }},
    {"save_setting.ico", [](Icon& i) { Disk(i, 5, 5, 22, kBlue); }},
    {"reset.ico",
     [](Icon& i) {
       RoundArrow(i, 16, 16, 10, false, kRed);
       i.Disc(16, 16, 3, kRed);
     }},
    {"apply_preview.ico",
     [](Icon& i) {
       FilmFrame(i, 12, 7, 30, 25);
       i.Line(2, 16, 14, 16, 3, kInk);
       i.ArrowHead(20, 16, 0, 7, kInk);
     }},
    {"apply_preview_highlight.ico",
     [](Icon& i) {
       // The tinted ground fills the icon up to its rounded corners and must come first. The rest
       // repeats the shapes of apply_preview.ico, so a change to one needs the same change in the
       // other to keep the pair alike.
       i.RoundBox(0, 0, 32, 32, 5, Opaque(0xFFD9A8));
       FilmFrame(i, 12, 7, 30, 25);
       i.Line(2, 16, 14, 16, 3, kOrange);
       i.ArrowHead(20, 16, 0, 7, kOrange);
     }},
    {"sample_scan.ico",
     [](Icon& i) {
       FilmFrame(i, 3, 5, 29, 27);
       i.Frame(10, 10, 22, 22, 2, kOrange);
       i.Line(5, 16, 27, 16, 1.5, kRed);
     }},
    {"sample_scan_highlight.ico",
     [](Icon& i) {
       i.RoundBox(0, 0, 32, 32, 5, Opaque(0xFFD9A8));
       FilmFrame(i, 3, 5, 29, 27);
       i.Frame(10, 10, 22, 22, 2, kOrange);
       i.Line(5, 16, 27, 16, 1.5, kRed);
     }},
    {"apply_all.ico",
     [](Icon& i) {
       // Drawn from back to front, each frame 4 further left and 6 further down, so the last one
       // lies on top and carries the tick.
       FilmFrame(i, 10, 2, 30, 16);
       FilmFrame(i, 6, 8, 26, 22);
       FilmFrame(i, 2, 14, 22, 28);
       i.Line(7, 21, 10, 24, 2.5, kGreen);
       i.Line(10, 24, 17, 17, 2.5, kGreen);
     }},
    {"aspect_locked.ico",
     [](Icon& i) {
       i.Arc(11, 16, 6, 90, 270, 3, kInk);
       i.Arc(21, 16, 6, -90, 90, 3, kInk);
       i.Line(11, 10, 21, 10, 3, kInk);
       i.Line(11, 22, 21, 22, 3, kInk);
       i.Line(10, 16, 22, 16, 3, kBlue);
     }},
    {"aspect_free.ico",
     [](Icon& i) {
       // The closed link of aspect_locked.ico pulled apart: the halves sit 2 pixels further out
       // and their straight parts stop at 13 and 19, leaving a gap of 6 without a bar.
       i.Arc(9, 16, 6, 90, 270, 3, kGrey);
       i.Line(9, 10, 13, 10, 3, kGrey);
       i.Line(9, 22, 13, 22, 3, kGrey);
       i.Arc(23, 16, 6, -90, 90, 3, kGrey);
       i.Line(19, 10, 23, 10, 3, kGrey);
       i.Line(19, 22, 23, 22, 3, kGrey);
     }},
    {"save_index.ico",
     [](Icon& i) {
       for (int row = 0; row < 2; ++row) {
         for (int col = 0; col < 3; ++col) FilmFrame(i, 2 + col * 9, 2 + row * 8, 10 + col * 9, 9 + row * 8);
       }
       // The disk overlaps the second row of frames and therefore has to be drawn after them.
       Disk(i, 14, 15, 15, kBlue);
     }},
    {"reverse_order.ico",
     [](Icon& i) {
       i.Line(4, 11, 24, 11, 3, kInk);
       i.ArrowHead(30, 11, 0, 7, kInk);
       i.Line(8, 21, 28, 21, 3, kBlue);
       i.ArrowHead(2, 21, 180, 7, kBlue);
     }},
    {"index_hidden_1.ico",
     [](Icon& i) {
       FilmFrame(i, 4, 8, 28, 24);
       i.Label(16, 12.5, "0", kInk);
     }},
    {"index_hidden_2.ico",
     [](Icon& i) {
       FilmFrame(i, 4, 8, 28, 24);
       i.Line(9, 16, 23, 16, 2.5, kInk);
     }},
};

bool DrawIcons(const std::string& folder) {
  bool ok = true;
  for (const IconDrawing& drawing : kIcons) {
    Icon icon;
    drawing.draw(icon);
    // The write stands on the right of &=, which does not short-circuit: after one failure the
    // remaining icons are still written, and only the result stays false.
    ok &= art::WriteIcon(folder + drawing.file, icon.Finish());
  }
  return ok;
}

// ---- Bitmaps ----

// A strip of film with sprocket holes across the picture, its frames
// filled with soft landscapes in the given tints.
void FilmStrip(Picture& p, int left, int top, int right, int height, const std::vector<uint32_t>& tints) {
  const uint32_t base = Opaque(0x24201C);
  p.FillRect(left, top, right, top + height - 1, base);
  // The holes scale with the strip: a height of 120 gives holes of 12 every 24 pixels. The height
  // must be at least 10, as a pitch of 0 would keep the loop below from ending.
  const int hole = height / 10, pitch = hole * 2;
  for (int x = left + hole / 2; x + hole < right; x += pitch) {
    p.FillRoundRect(x, top + hole / 2, x + hole, top + hole / 2 + hole - 1, 1.5, Opaque(0xE8E2D6));
    p.FillRoundRect(x, top + height - hole / 2 - hole, x + hole, top + height - hole / 2 - 1, 1.5,
                    Opaque(0xE8E2D6));
  }
  const int frameTop = top + hole * 2, frameBottom = top + height - hole * 2 - 1;
  // Frames are three wide to two high. For the splash strip they run from row 60 to 131, which
  // gives a width of 71 * 3 / 2 = 106.
  const int frameWidth = (frameBottom - frameTop) * 3 / 2;
  int x = left + hole;
  // Only whole frames are drawn. On the splash, x takes the values 12, 130, 248, 366 and 484; a
  // sixth frame would pass the right edge at 608.
  for (size_t k = 0; x + frameWidth <= right; ++k, x += frameWidth + hole) {
    // The tints repeat when there are more frames than colours, so the fifth frame of the splash
    // has the first tint again. The list must not be empty.
    const uint32_t tint = tints[k % tints.size()];
    p.VerticalGradient(x, frameTop, x + frameWidth - 1, frameBottom, art::Mix(tint, Opaque(0xFFFFFF), 0.55), tint);
    // A horizon of hills and a sun.
    const int horizon = frameTop + (frameBottom - frameTop) * 3 / 5;
    p.FillEllipse(x + frameWidth * 0.72, frameTop + (frameBottom - frameTop) * 0.3, (frameBottom - frameTop) * 0.12,
                  (frameBottom - frameTop) * 0.12, Opaque(0xFFF1C4));
    for (int hx = x; hx < x + frameWidth; ++hx) {
      const double t = double(hx - x) / frameWidth;
      // The sine covers a little less than one wave across the frame, and adding k shifts it so
      // that neighbouring frames show different hills. In the splash strip the line moves at most
      // 8 pixels from row 102.
      const int h = horizon - int((frameBottom - frameTop) * 0.12 * std::sin(t * 6.0 + k));
      p.FillRect(hx, h, hx, frameBottom, art::Mix(tint, Opaque(0x1C2A22), 0.55));
    }
  }
}

bool DrawSplash(const std::string& folder) {
  Picture p(609, 340, Opaque(0xFFFFFF));
  p.VerticalGradient(0, 0, 608, 339, Opaque(0x173A66), Opaque(0x2F74C8));
  FilmStrip(p, 0, 36, 608, 120, {Opaque(0xD98C3A), Opaque(0x4F8FCB), Opaque(0x6AA84F), Opaque(0xB05A7A)});
  // The strip ends at row 155, so 20 rows of the blue gradient stay visible before this panel
  // covers the rest. The orange line then takes the panel's first four rows.
  p.FillRect(0, 176, 608, 339, Opaque(0xF5F6F8));
  p.FillRect(0, 176, 608, 179, Opaque(0xE8862A));
  p.Text(40, 200, "QS_VARO88_2", Opaque(0x173A66), 5);
  p.Text(42, 246, "FILM SCANNER UTILITY", Opaque(0x5A6470), 2);
  p.Text(42, 270, "35MM  APS  SLIDES  -  RGB + INFRARED", Opaque(0x8A929C), 1);
  p.Text(488, 324, "VERSION 1.0", Opaque(0x8A929C), 1);
  return art::WriteBitmap(folder + "splash.bmp", p);
}

// A flow button, 96 x 40: a rounded face with a glyph and a label; the
// pressed look is darker and one pixel lower, the highlighted look orange.
enum class Look { kUp, kDown, kHighlight };

bool DrawFlowButton(const std::string& path, const std::string& label, void (*glyph)(Icon&), Look look) {
  Picture p(96, 40, Opaque(0xD4D0C8));
  uint32_t top = Opaque(0xFDFDFD), bottom = Opaque(0xC9D3DF), edge = Opaque(0x7C8896);
  if (look == Look::kDown) top = Opaque(0xAFBBC9), bottom = Opaque(0xD5DCE5), edge = Opaque(0x3F4C5C);
  if (look == Look::kHighlight) top = Opaque(0xFFE3C2), bottom = Opaque(0xF4A55A), edge = Opaque(0xB8601C);
  const int shift = look == Look::kDown ? 1 : 0;
  p.FillRoundRect(1, 1, 94, 38, 6, edge);
  // Serves only as a mask: the rounded shape marks which pixels belong to the face, and the loop
  // colours just those. The shape is one pixel smaller all round than the edge below it, which
  // leaves the outline.
  Picture face(96, 40);
  face.FillRoundRect(2, 2, 93, 37, 5, Opaque(0xFFFFFF));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 96; ++x) {
      // The face covers rows 2 to 37, so the weight runs from exactly 0 to 1.
      if (face.At(x, y)) p.Set(x, y, art::Mix(top, bottom, (y - 2) / 35.0));
    }
  }
  Icon icon;
  glyph(icon);
  // The 32-pixel glyph at 4 leaves 4 rows above and below it in the 40-pixel button; the pressed
  // look moves it by one pixel right and down.
  p.Blend(icon.Finish(), 4 + shift, 4 + shift);
  // The label in bold: the font twice, one pixel apart.
  const int textLeft = 38 + shift + (54 - Picture::TextWidth(label)) / 2;
  // The text is centred in the 54 columns from 38 on, right of the glyph. Its seven rows, 17 to
  // 23, lie at the middle of the button's height.
  p.Text(textLeft, 17 + shift, label, Opaque(0x1F2A38));
  p.Text(textLeft + 1, 17 + shift, label, Opaque(0x1F2A38));
  return art::WriteBitmap(path, p);
}

void IndexGlyph(Icon& i) {
  for (int row = 0; row < 3; ++row) {
    // Frames of 8 x 7 with gaps of 2 fill the glyph; the last one spans 22 to 30 across and 21 to
    // 28 down.
    for (int col = 0; col < 3; ++col) FilmFrame(i, 2 + col * 10, 3 + row * 9, 10 + col * 10, 10 + row * 9);
  }
}
void PrescanGlyph(Icon& i) {
  FilmFrame(i, 2, 5, 30, 27);
  Magnifier(i, 14, 14, 6);
}
void ScanGlyph(Icon& i) {
  FilmFrame(i, 2, 5, 30, 27);
  i.Line(4, 16, 28, 16, 2.5, kRed);
  // Drawn after the red line, so the hills hide part of it.
  i.Polygon({9, 22, 15, 12, 20, 19, 23, 15, 28, 22}, Opaque(0x3A7A4A));
}

bool DrawFlowButtons(const std::string& folder) {
  bool ok = true;
  ok &= DrawFlowButton(folder + "flow_prescan_up.bmp", "PRESCAN", PrescanGlyph, Look::kUp);
  ok &= DrawFlowButton(folder + "flow_prescan_down.bmp", "PRESCAN", PrescanGlyph, Look::kDown);
  ok &= DrawFlowButton(folder + "flow_prescan_highlight.bmp", "PRESCAN", PrescanGlyph, Look::kHighlight);
  ok &= DrawFlowButton(folder + "flow_scan_up.bmp", "SCAN", ScanGlyph, Look::kUp);
  ok &= DrawFlowButton(folder + "flow_scan_down.bmp", "SCAN", ScanGlyph, Look::kDown);
  ok &= DrawFlowButton(folder + "flow_index_up.bmp", "INDEX", IndexGlyph, Look::kUp);
  ok &= DrawFlowButton(folder + "flow_index_down.bmp", "INDEX", IndexGlyph, Look::kDown);
  return ok;
}

// The main window's bottom-right corner: a small film-strip mark in the
// dialog colour.
bool DrawCorner(const std::string& folder) {
  Picture p(48, 16, Opaque(0xD4D0C8));
  p.FillRoundRect(2, 2, 45, 13, 2, Opaque(0x8A929C));
  // Seven holes, starting at 5 and ending with the one at 41 to 43. They have the ground's colour,
  // so they look punched through the strip.
  for (int x = 5; x < 44; x += 6) {
    p.FillRect(x, 3, x + 2, 4, Opaque(0xD4D0C8));
    p.FillRect(x, 11, x + 2, 12, Opaque(0xD4D0C8));
  }
  p.FillRect(6, 6, 22, 9, Opaque(0x2F74C8));
  p.FillRect(26, 6, 42, 9, Opaque(0xE8862A));
  return art::WriteBitmap(folder + "corner.bmp", p);
}

// Stand-ins for frames without an index image: a plain grey shading, lighter
// towards the middle.
bool DrawPlaceholder(const std::string& path, int width, int height) {
  Picture p(width, height);
  // The exact middle, which falls between two pixels for an even size: 105 x 70 gives (52, 34.5).
  // Both sizes must be at least 2, since the loop divides by these values.
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = (x - cx) / cx, v = (y - cy) / cy;
      // Dividing by the square root of 2 makes d 0 in the middle and 1 in the corners, so the grey
      // goes from 176 to 128. The limit of 1.0 catches rounding in the corners.
      const double d = std::fmin(1.0, std::sqrt(u * u + v * v) / std::sqrt(2.0));
      const uint32_t level = uint32_t(std::lround(176 - 48 * d));
      // The product copies the level into all three colour bytes: 176 is 0xB0 and becomes
      // 0xB0B0B0. This holds only for levels up to 255.
      p.Set(x, y, Opaque(level * 0x010101u));
    }
  }
  return art::WriteBitmap(path, p);
}

// The picture of the correction Jobs when there is no frame to show: a grey
// ramp from black at the top-left corner to white at the bottom-right one.
bool DrawGreyRamp(const std::string& path) {
  constexpr int kSide = 120;
  Picture p(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // x + y runs from 0 to 238, the divisor, so the corners get exactly 0 and 255; the diagonal
      // between the other two corners has 119 * 255 / 238 = 127.
      const uint32_t level = uint32_t((x + y) * 255 / (2 * (kSide - 1)));
      p.Set(x, y, Opaque(level * 0x010101u));
    }
  }
  return art::WriteBitmap(path, p);
}

bool DrawProgramArtwork(const std::string& folder) {
  // File names are appended to the folder as it stands, so it must end in a slash. Each step runs
  // even if an earlier one failed.
  bool ok = DrawIcons(folder);
  ok &= DrawSplash(folder);
  ok &= DrawFlowButtons(folder);
  ok &= DrawCorner(folder);
  ok &= DrawPlaceholder(folder + "placeholder_frame.bmp", 105, 70);
  ok &= DrawPlaceholder(folder + "placeholder_aps.bmp", 105, 60);
  ok &= DrawGreyRamp(folder + "grey_ramp.bmp");
  return ok;
}

// Nothing here calls DrawProgramArtwork directly: constructing this object hands it over under the
// name that main prints when the drawing fails.
const art::Drawer kProgramArtwork("program", DrawProgramArtwork);

}  // namespace
