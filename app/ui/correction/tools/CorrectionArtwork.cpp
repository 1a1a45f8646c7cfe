// The correction page's and palettes' pictures: the tool icons as flat
// shapes and short labels, the frame buttons, and the strips whose content
// the palettes rely on (level gradients, hue spectrum, grey ramps), which
// are exact: the palettes draw corrected copies of them and the tests read
// them.
#include <cmath>
#include <cstdint>
#include <string>

#include "Artwork.h"

namespace {

using art::Opaque;
using art::Picture;

constexpr uint32_t kInk = Opaque(0x202020);
constexpr uint32_t kPaper = Opaque(0xF4F4F4);
constexpr uint32_t kRim = Opaque(0x808080);

// A 32 x 32 tool icon: a light tile with a grey rim; the label, when there
// is one, centred in the lower half.
Picture Tile(const std::string& label) {
  Picture picture(32, 32);
  picture.FillRect(1, 1, 30, 30, kPaper);
  picture.FrameRect(1, 1, 30, 30, kRim);
  if (!label.empty()) {
    const int width = Picture::TextWidth(label);
    picture.Text((32 - width) / 2, 20, label, kInk);
  }
  return picture;
}

// An eyedropper filled with the colour: the pickers' icons.
Picture Dropper(uint32_t fill) {
  Picture picture = Tile("");
  picture.Line(7, 25, 19, 13, 3.2, kInk);
  picture.Line(8, 24, 18, 14, 1.8, fill);
  picture.FillEllipse(22, 10, 5, 5, kInk);
  picture.Line(4, 28, 7, 25, 0.8, kInk);
  return picture;
}

Picture Arrow(bool left) {
  Picture picture = Tile("");
  const double tip = left ? 7 : 25, back = left ? 17 : 15;
  picture.Line(tip, 12, back, 5, 1.5, kInk);
  picture.Line(tip, 12, back, 19, 1.5, kInk);
  picture.Line(tip, 12, left ? 25 : 7, 12, 1.5, kInk);
  picture.Text(left ? 14 : 4, 22, left ? "UNDO" : "REDO", kInk);
  return picture;
}

// A frame button: a 16 x 16 bitmap with a triangle pointing left or right,
// darker when pressed.
Picture NavigationButton(bool left, bool pressed) {
  Picture picture(16, 16, Opaque(pressed ? 0xA0A0A0 : 0xD4D0C8));
  picture.FrameRect(0, 0, 15, 15, Opaque(pressed ? 0x404040 : 0x808080));
  for (int column = 0; column < 6; ++column) {
    const int x = left ? 5 + column : 10 - column;
    picture.FillRect(x, 8 - column, x, 7 + column, kInk);
  }
  return picture;
}

// Level gradients: black at the left to the full channel colour at the
// right, one column per level (x = level).
Picture Gradient(uint32_t rgb) {
  Picture picture(256, 8);
  for (int x = 0; x < 256; ++x) {
    const uint32_t r = ((rgb >> 16) & 0xFF) * uint32_t(x) / 255;
    const uint32_t g = ((rgb >> 8) & 0xFF) * uint32_t(x) / 255;
    const uint32_t b = (rgb & 0xFF) * uint32_t(x) / 255;
    picture.FillRect(x, 0, x, 7, Opaque((r << 16) | (g << 8) | b));
  }
  return picture;
}

// The hue spectrum, 320 x 7: cyan, blue, magenta, red, yellow, green and
// cyan again at equal distances; column x lies x * 6 / 320 of the way
// along the six steps, each channel interpolated and rounded.
Picture HueSpectrum() {
  static const uint32_t keys[7] = {0x00FFFF, 0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF};
  Picture picture(320, 7);
  for (int x = 0; x < 320; ++x) {
    const int step = x * 6 / 320;
    const double within = x * 6.0 / 320.0 - step;
    uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double from = (keys[step] >> shift) & 0xFF, to = (keys[step + 1] >> shift) & 0xFF;
      colour |= uint32_t(std::lround(from + (to - from) * within)) << shift;
    }
    picture.FillRect(x, 0, x, 6, Opaque(colour));
  }
  return picture;
}

// Grey ramps of 259 steps: level = step x 255 / 258. The horizontal one
// runs from black at the left; the vertical one from white at the top, as
// the output axis of a curve does.
Picture GreyRamp(bool vertical) {
  Picture picture(vertical ? 11 : 259, vertical ? 259 : 11);
  for (int step = 0; step < 259; ++step) {
    const uint32_t level = uint32_t(step * 255 / 258);
    const uint32_t grey = Opaque(level * 0x010101u);
    if (vertical) {
      picture.FillRect(0, 258 - step, 10, 258 - step, grey);
    } else {
      picture.FillRect(step, 0, step, 10, grey);
    }
  }
  return picture;
}

bool DrawCorrectionArtwork(const std::string& folder) {
  bool ok = true;
  auto icon = [&](const char* name, const Picture& picture) { ok &= art::WriteIcon(folder + name, picture); };
  auto bitmap = [&](const char* name, const Picture& picture) { ok &= art::WriteBitmap(folder + name, picture); };

  // The palette toggles.
  {
    Picture curve = Tile("TC");
    for (int x = 5; x < 27; ++x) {
      const double t = (x - 5) / 21.0;
      curve.Line(x, 17 - 12 * std::pow(t, 0.6), x + 1, 17 - 12 * std::pow((x - 4) / 21.0, 0.6), 0.8, kInk);
    }
    icon("correct_tone_curve.ico", curve);
  }
  {
    Picture balance = Tile("BC");
    balance.FillEllipse(11, 10, 5, 5, Opaque(0xE03030));
    balance.FillEllipse(21, 10, 5, 5, Opaque(0x3060E0));
    icon("correct_brightness.ico", balance);
  }
  {
    Picture hue = Tile("HSL");
    for (int x = 4; x < 28; ++x) {
      const double a = (x - 4) / 24.0 * 6.283;
      const uint32_t r = uint32_t(127 + 127 * std::cos(a)), g = uint32_t(127 + 127 * std::cos(a - 2.094)),
                     b = uint32_t(127 + 127 * std::cos(a + 2.094));
      hue.FillRect(x, 6, x, 15, Opaque((r << 16) | (g << 8) | b));
    }
    icon("correct_hue.ico", hue);
  }
  {
    Picture grid = Tile("VAR");
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) {
        grid.FillRect(6 + column * 7, 4 + row * 7, 10 + column * 7, 8 + row * 7, Opaque(row ? 0x4080C0 : 0xC08040));
      }
    }
    icon("correct_variation.ico", grid);
  }
  {
    Picture selective = Tile("SC");
    selective.FillRect(6, 5, 11, 14, Opaque(0x00B0E0));
    selective.FillRect(13, 5, 18, 14, Opaque(0xE000B0));
    selective.FillRect(20, 5, 25, 14, Opaque(0xE0E000));
    icon("correct_selective.ico", selective);
  }
  {
    Picture sharpen = Tile("USM");
    sharpen.Line(6, 15, 16, 5, 1.2, kInk);
    sharpen.Line(16, 5, 26, 15, 1.2, kInk);
    icon("correct_unsharp.ico", sharpen);
  }
  // Page buttons.
  icon("correct_undo.ico", Arrow(true));
  icon("correct_redo.ico", Arrow(false));
  {
    Picture reset = Tile("RST");
    reset.Line(9, 6, 23, 16, 1.5, Opaque(0xC02020));
    reset.Line(9, 16, 23, 6, 1.5, Opaque(0xC02020));
    icon("correct_reset.ico", reset);
  }
  {
    Picture snapshot = Tile("SNAP");
    snapshot.FillRect(8, 6, 24, 16, kInk);
    snapshot.FillEllipse(16, 11, 4, 4, kPaper);
    icon("correct_snapshot.ico", snapshot);
  }
  {
    Picture save = Tile("REG");
    save.FillRect(9, 4, 23, 16, Opaque(0x3060A0));
    save.FillRect(12, 4, 20, 8, kPaper);
    icon("correct_job_register.ico", save);
  }
  {
    Picture open = Tile("JOB");
    open.FillRect(7, 7, 25, 16, Opaque(0xD0A030));
    open.FillRect(7, 5, 14, 7, Opaque(0xD0A030));
    icon("correct_job_select.ico", open);
  }
  {
    Picture compare = Tile("");
    compare.FrameRect(4, 7, 14, 24, kInk);
    compare.FillRect(5, 8, 13, 23, Opaque(0x909090));
    compare.FrameRect(17, 7, 27, 24, kInk);
    compare.FillRect(18, 8, 26, 23, Opaque(0xE0B060));
    icon("correct_compare.ico", compare);
  }
  {
    Picture entire = Tile("");
    entire.FrameRect(6, 6, 25, 25, kInk);
    entire.Line(6, 6, 11, 11, 1, kInk);
    entire.Line(25, 25, 20, 20, 1, kInk);
    entire.Line(25, 6, 20, 11, 1, kInk);
    entire.Line(6, 25, 11, 20, 1, kInk);
    icon("correct_entire.ico", entire);
  }
  // Tone-curve palette buttons.
  icon("picker_black.ico", Dropper(Opaque(0x000000)));
  icon("picker_grey.ico", Dropper(Opaque(0x808080)));
  icon("picker_white.ico", Dropper(Opaque(0xFFFFFF)));
  {
    Picture smooth = Tile("");
    for (int x = 5; x < 27; ++x) {
      smooth.Line(x, 16 + 9 * std::sin((x - 5) / 21.0 * 3.1416), x + 1,
                  16 + 9 * std::sin((x - 4) / 21.0 * 3.1416), 1, kInk);
    }
    icon("curve_points.ico", smooth);
  }
  {
    Picture pencil = Tile("");
    pencil.Line(7, 25, 23, 9, 3, Opaque(0xE0A020));
    pencil.Line(5, 27, 7, 25, 1, kInk);
    icon("curve_freehand.ico", pencil);
  }
  {
    Picture bars = Tile("");
    const int heights[6] = {6, 14, 20, 12, 17, 8};
    for (int i = 0; i < 6; ++i) bars.FillRect(5 + i * 4, 26 - heights[i], 7 + i * 4, 26, Opaque(0x3070C0));
    icon("histogram_colours.ico", bars);
  }
  {
    Picture hold = Tile("HOLD");
    hold.FillRect(8, 6, 23, 16, Opaque(0x60A060));
    icon("histogram_hold.ico", hold);
  }
  icon("point_values.ico", Tile("SP"));
  // Between the plain and the adjusted hue spectrum.
  {
    Picture down(16, 16);
    for (int row = 0; row < 7; ++row) down.FillRect(8 - (6 - row), 5 + row, 7 + (6 - row), 5 + row, kInk);
    down.FillRect(6, 0, 9, 4, kInk);
    icon("hue_arrow.ico", down);
  }
  // The variation palette's size grip (its 11 x 11 bottom-right corner).
  {
    Picture grip(16, 16);
    for (int i = 0; i < 3; ++i) {
      const int offset = 4 + i * 4;
      grip.Line(offset, 15, 15, offset, 0.6, Opaque(0x808080));
      grip.Line(offset + 1, 15, 15, offset + 1, 0.6, Opaque(0xFFFFFF));
    }
    icon("size_grip.ico", grip);
  }
  // Frame buttons.
  bitmap("frame_previous.bmp", NavigationButton(true, false));
  bitmap("frame_previous_down.bmp", NavigationButton(true, true));
  bitmap("frame_next.bmp", NavigationButton(false, false));
  bitmap("frame_next_down.bmp", NavigationButton(false, true));
  // Strips the palettes read.
  bitmap("levels_red.bmp", Gradient(0xFF0000));
  bitmap("levels_green.bmp", Gradient(0x00FF00));
  bitmap("levels_blue.bmp", Gradient(0x0000FF));
  bitmap("levels_grey.bmp", Gradient(0xFFFFFF));
  bitmap("hue_spectrum.bmp", HueSpectrum());
  bitmap("grey_ramp_horizontal.bmp", GreyRamp(false));
  bitmap("grey_ramp_vertical.bmp", GreyRamp(true));
  return ok;
}

const art::Drawer kCorrectionArtwork("correction page and palettes", DrawCorrectionArtwork);

}  // namespace
