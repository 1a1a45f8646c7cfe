// Draws the easy-mode program's skins from layout.txt: one folder of part
// bitmaps per skinned window, each file named after the control, place,
// kind and state it shows; and the program's two pictures that the skins
// go with, the hand cursor over buttons and the hint caption's banner; and
// the program's start-up picture and icon.
// Flat shapes, our own colours and the artwork's 5 x 7 font; no clock, no
// randomness, so every run writes the same bytes.
//
//   MakeEasySkins LAYOUT SKIN_ROOT ARTWORK_FOLDER
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Artwork.h"
#include "EasyPrintArtwork.h"
#include "EasySplash.h"

namespace {

using art::Opaque;
using art::Picture;

// The colours of the skins.
constexpr uint32_t kPage = Opaque(0xE6EAEE);
constexpr uint32_t kBand = Opaque(0x23505E);
constexpr uint32_t kBandText = Opaque(0xFFFFFF);
constexpr uint32_t kPanel = Opaque(0xF6F8FA);
constexpr uint32_t kPanelEdge = Opaque(0xC3CCD4);
constexpr uint32_t kInk = Opaque(0x2B3A42);
constexpr uint32_t kAccent = Opaque(0x2C8C99);
constexpr uint32_t kAccentDark = Opaque(0x1B6470);
constexpr uint32_t kAccentLight = Opaque(0xBFE3E8);
constexpr uint32_t kOrange = Opaque(0xE8913A);
constexpr uint32_t kMuted = Opaque(0xB9C1C8);
constexpr uint32_t kMutedText = Opaque(0xDDE2E6);
constexpr uint32_t kWhite = Opaque(0xFFFFFF);
constexpr uint32_t kGalleryBack = Opaque(0x3A4A52);

// Right and bottom are excluded, so widths are plain differences. The drawing calls take the last
// pixel included, which is why callers pass right - 1 and bottom - 1.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// One layout line split at white space. words[0] is the kind of line, and number is its place in
// the file, counted from 1 with comments and blank lines included, for error messages.
struct Line {
  int number = 0;
  std::vector<std::string> words;
  // The words from `first` on, joined by single spaces.
  std::string Rest(size_t first) const {
    // Runs of spaces in the layout collapse to one here, and a `first` past the end gives an empty
    // text.
    std::string text;
    for (size_t i = first; i < words.size(); ++i) text += (i > first ? " " : "") + words[i];
    return text;
  }
};

// The lines stay in file order. DrawSkin paints and numbers them in that order, so moving a line
// can change both what overlaps what and the file names.
struct Skin {
  std::string folder;
  int width = 0, height = 0;
  std::vector<Line> lines;
};

// Returns false in every case, so a caller can report and give up in one return statement.
bool Fail(const Line& line, const char* what) {
  std::fprintf(stderr, "MakeEasySkins: layout line %d: %s\n", line.number, what);
  return false;
}

// Accepts whole numbers from 0 to 4000 and leaves *value alone otherwise.
bool ReadInt(const std::string& word, int* value) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  // The end check refuses trailing characters, as in "12px". An empty word needs its own test
  // because strtol stops at once on the terminating zero, which would look like a complete number.
  if (word.empty() || *end != '\0' || v < 0 || v > 4000) return false;
  *value = int(v);
  return true;
}

// Reads four words from `first` on and ignores what follows, so a label or group may come after.
// An empty or reversed rectangle is refused. On failure *rect may be partly filled.
bool ReadRect(const Line& line, size_t first, Rect* rect) {
  if (line.words.size() < first + 4) return false;
  return ReadInt(line.words[first], &rect->left) && ReadInt(line.words[first + 1], &rect->top) &&
         ReadInt(line.words[first + 2], &rect->right) && ReadInt(line.words[first + 3], &rect->bottom) &&
         rect->right > rect->left && rect->bottom > rect->top;
}

// Only the skin lines are checked here. The others are stored under the latest skin, and DrawSkin
// checks them when it uses them.
bool ReadLayout(const std::string& path, std::vector<Skin>* skins) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "MakeEasySkins: cannot read %s\n", path.c_str());
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    // A comment needs its # in the very first column.
    if (text.empty() || text[0] == '#') continue;
    Line line;
    line.number = number;
    std::istringstream words(text);
    for (std::string word; words >> word;) line.words.push_back(word);
    // A line of nothing but spaces passes the test above yet has no words, and words[0] is read
    // next.
    if (line.words.empty()) continue;
    if (line.words[0] == "skin") {
      Skin skin;
      // Exactly four words, so a folder name cannot contain a space.
      if (line.words.size() != 4 || !ReadInt(line.words[2], &skin.width) || !ReadInt(line.words[3], &skin.height))
        return Fail(line, "skin FOLDER WIDTH HEIGHT");
      skin.folder = line.words[1];
      skins->push_back(skin);
    } else if (skins->empty()) {
      return Fail(line, "a line before the first skin");
    } else {
      skins->back().lines.push_back(line);
    }
  }
  return true;
}

// ---- Pictures ----

// The largest scale (3, 2 or 1) at which the text fits the box with a
// margin; 1 when none does.
int FittingScale(const std::string& text, int width, int height) {
  // Keeps 12 pixels free across and 8 down. A 30 pixel high box leaves 22, enough for scale 3 (21
  // pixels); a 28 pixel one leaves 20, so scale 2 (14 pixels) is tried next. Scale 1 is returned
  // without a test, so a very long label may still overrun.
  for (int scale = 3; scale > 1; --scale) {
    if (Picture::TextWidth(text, scale) <= width - 12 && 7 * scale <= height - 8) return scale;
  }
  return 1;
}

// Arrows the font has no characters for: "^" and "v" one triangle, "^^"
// and "vv" two.
bool Arrows(Picture& p, const Rect& box, const std::string& text, uint32_t colour, int dx, int dy) {
  // False tells the caller that nothing was drawn and the text should go through the font.
  if (text != "^" && text != "^^" && text != "v" && text != "vv") return false;
  const bool up = text[0] == '^';
  const int count = int(text.size());
  // The triangles scale with the box's width only. A 50 x 40 box gives half 10 and height 11; for
  // "^^" the gap is 6.05, so the two tops lie at 11.475 and 17.525 and the pair overlaps while
  // staying centred on 20.
  const double cx = (box.left + box.right) / 2.0 + dx, half = box.Width() / 5.0;
  const double height = half * 1.1, gap = count == 2 ? height * 0.55 : 0;
  for (int k = 0; k < count; ++k) {
    const double top = (box.top + box.bottom) / 2.0 - height / 2 - gap / 2 + k * gap + dy;
    const double tip = up ? top : top + height, foot = up ? top + height : top;
    p.FillPolygon({cx, tip, cx + half, foot, cx - half, foot}, colour);
  }
  return true;
}

void CentredText(Picture& p, const Rect& box, const std::string& text, uint32_t colour, int dx = 0, int dy = 0) {
  // "-" stands for no label. Arrows is called last because it draws as a side effect: when it
  // returns true the label is already done.
  if (text.empty() || text == "-" || Arrows(p, box, text, colour, dx, dy)) return;
  const int scale = FittingScale(text, box.Width(), box.Height());
  const int x = box.left + (box.Width() - Picture::TextWidth(text, scale)) / 2 + dx;
  const int y = box.top + (box.Height() - 7 * scale) / 2 + dy;
  p.Text(x, y, text, colour, scale);
}

// The part of the background under a control: its pictures start from it,
// so rounded corners show the page around them.
Picture Crop(const Picture& base, const Rect& r) {
  // Pixels of the rectangle that fall outside the base keep the page colour, so a control may
  // reach over the window's edge.
  Picture part(r.Width(), r.Height(), kPage);
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x)
      if (base.Inside(r.left + x, r.top + y)) part.Set(x, y, base.At(r.left + x, r.top + y));
  return part;
}


// A rounded box (right and bottom excluded) with an edge of another colour.
void Box(Picture& p, const Rect& r, uint32_t fill, uint32_t edge, double radius) {
  // The edge is a full shape in the edge colour with a second one, a pixel smaller on each side,
  // laid over it. Taking one from the inner radius too keeps the edge even around the corners.
  p.FillRoundRect(r.left, r.top, r.right - 1, r.bottom - 1, radius, edge);
  p.FillRoundRect(r.left + 1, r.top + 1, r.right - 2, r.bottom - 2, radius > 1 ? radius - 1 : 0, fill);
}

double Radius(const Rect& r) {
  // The shorter side decides, so a long but flat control also gets the small corners.
  const int shorter = r.Width() < r.Height() ? r.Width() : r.Height();
  return shorter < 24 ? 4.0 : 7.0;
}

// A check mark in the square box of a switch.
void CheckMark(Picture& p, const Rect& r, uint32_t colour) {
  // All points are fractions of the box, and the stroke grows with it: a 28 pixel box gives 2.6.
  // Both strokes share the point at 0.43 and 0.70, which closes the corner of the mark.
  const double w = r.Width(), h = r.Height();
  const double half = (w < h ? w : h) / 14.0 + 0.6;
  p.Line(r.left + w * 0.25, r.top + h * 0.52, r.left + w * 0.43, r.top + h * 0.70, half, colour);
  p.Line(r.left + w * 0.43, r.top + h * 0.70, r.left + w * 0.76, r.top + h * 0.30, half, colour);
}

using Parts = std::vector<std::pair<std::string, Picture>>;

// Each state starts from a fresh crop of the base, so no state carries traces of another.
Parts ButtonParts(const Picture& base, const Rect& r, const std::string& label) {
  const Rect all = {0, 0, r.Width(), r.Height()};
  const double radius = Radius(r);
  Parts parts;
  Picture off = Crop(base, r);
  Box(off, all, kAccent, kAccentDark, radius);
  CentredText(off, all, label, kWhite);
  parts.push_back({"OFF", off});
  Picture on = Crop(base, r);
  Box(on, all, kAccentDark, kInk, radius);
  // The label moves one pixel right and down, which makes the button look pressed in.
  CentredText(on, all, label, kAccentLight, 1, 1);
  parts.push_back({"ON_", on});
  Picture dis = Crop(base, r);
  Box(dis, all, kMuted, kMuted, radius);
  CentredText(dis, all, label, kMutedText);
  parts.push_back({"DIS", dis});
  return parts;
}

// A switch: a square box (the whole control when it is square, else at its
// left) and its label beside it.
Parts ToggleParts(const Picture& base, const Rect& r, const std::string& label) {
  // The box is as wide as the control is high. A square control leaves a text area of width 0, and
  // its label is then not drawn at all.
  const int side = r.Height();
  const Rect square = {0, 0, side, side};
  const Rect text = {side, 0, r.Width(), r.Height()};
  struct Look {
    const char* state;
    uint32_t fill, edge, mark, ink;
    bool checked;
  };
  // The looks with mark 0 are all unchecked, so that colour is never painted. A look that becomes
  // checked needs a real mark colour as well.
  const Look looks[] = {
      {"OFF", kWhite, kAccentDark, 0, kInk, false},
      {"ON_", kAccent, kAccentDark, kWhite, kInk, true},
      {"TRK-OFF", kAccentLight, kAccentDark, 0, kInk, false},
      {"TRK-ON", kAccentLight, kAccentDark, kAccentDark, kInk, true},
      {"DIS", kMutedText, kMuted, 0, kMuted, false},
      {"OND", kMuted, kMuted, kMutedText, kMuted, true},
  };
  Parts parts;
  for (const Look& look : looks) {
    Picture p = Crop(base, r);
    Box(p, {2, 2, side - 2, side - 2}, look.fill, look.edge, 4);
    if (look.checked) CheckMark(p, square, look.mark);
    if (text.Width() > 8) {
      const int scale = FittingScale(label, text.Width() + 8, text.Height());
      p.Text(side + 6, (r.Height() - 7 * scale) / 2, label == "-" ? "" : label, look.ink, scale);
    }
    parts.push_back({look.state, p});
  }
  return parts;
}

// A label that is lit when enabled and greyed when disabled; checked looks
// like unchecked.
Parts LabelParts(const Picture& base, const Rect& r, const std::string& label) {
  const Rect all = {0, 0, r.Width(), r.Height()};
  Picture lit = Crop(base, r);
  Box(lit, all, kAccentLight, kAccent, Radius(r));
  CentredText(lit, all, label, kAccentDark);
  Picture dim = Crop(base, r);
  Box(dim, all, kPanel, kMutedText, Radius(r));
  CentredText(dim, all, label, kMuted);
  // The same picture goes out under two states, so each state still has its own file.
  return {{"OFF", lit}, {"ON_", lit}, {"DIS", dim}, {"OND", dim}};
}

// A mode switch: the chosen mode is shown by its disabled pictures.
Parts ModeParts(const Picture& base, const Rect& r, const std::string& label, bool print) {
  const Rect all = {0, 0, r.Width(), r.Height()};
  // Paints one look from three colours. Box, icon and label all come from this one place, so both
  // looks line up pixel for pixel.
  auto draw = [&](uint32_t fill, uint32_t edge, uint32_t ink) {
    Picture p = Crop(base, r);
    Box(p, all, fill, edge, 9);
    // Only the icon's starting row follows the control's height; the icon itself has a fixed size
    // of about 50 rows. At height 150 it covers rows 27 to 77, and the label's box starts at row
    // 100.
    const double cx = r.Width() / 2.0, top = r.Height() * 0.18;
    if (print) {
      // A printer: body, paper in, paper out.
      p.FillRect(int(cx - 22), int(top), int(cx + 22), int(top + 14), kWhite);
      p.FrameRect(int(cx - 22), int(top), int(cx + 22), int(top + 14), ink);
      p.FillRoundRect(int(cx - 36), int(top + 14), int(cx + 36), int(top + 42), 5, ink);
      // Drawn after the body, because the outgoing sheet covers the body's lower rows.
      p.FillRect(int(cx - 24), int(top + 34), int(cx + 24), int(top + 50), kWhite);
      p.FrameRect(int(cx - 24), int(top + 34), int(cx + 24), int(top + 50), ink);
    } else {
      // A disk.
      p.FillRoundRect(int(cx - 28), int(top), int(cx + 28), int(top + 50), 4, ink);
      p.FillRect(int(cx - 16), int(top), int(cx + 14), int(top + 16), kWhite);
      p.FillRect(int(cx + 4), int(top + 3), int(cx + 10), int(top + 13), ink);
      p.FillRect(int(cx - 20), int(top + 26), int(cx + 20), int(top + 48), kWhite);
    }
    // The label is centred in the lowest third, which also bounds the scale it can get.
    CentredText(p, {0, r.Height() * 2 / 3, r.Width(), r.Height()}, label, ink);
    return p;
  };
  Picture chosen = draw(kAccentLight, kAccent, kAccentDark);
  Picture other = draw(kPanel, kMutedText, kMuted);
  return {{"OFF", other}, {"ON_", other}, {"DIS", chosen}, {"OND", chosen}};
}

Parts RadioParts(const Picture& base, const Rect& r, const std::string& label) {
  const Rect all = {0, 0, r.Width(), r.Height()};
  const double radius = Radius(r);
  // Film-type buttons are large: a strip of film above the label.
  const bool large = r.Height() > 80;
  Rect text = all;
  // With a film strip above, the label is centred in the lower half only.
  if (large) text.top = r.Height() / 2;
  auto draw = [&](uint32_t fill, uint32_t edge, uint32_t ink, uint32_t film) {
    Picture p = Crop(base, r);
    Box(p, all, fill, edge, radius);
    if (large) {
      // The strip is 120 pixels wide whatever the control's size, centred across and around the
      // upper quarter. A 200 x 120 control puts it at x 40, y 14.
      const int fx = r.Width() / 2 - 60, fy = r.Height() / 4 - 16;
      p.FillRect(fx, fy, fx + 120, fy + 40, film);
      // Holes repeat every 12 pixels, the last one ending at 117, inside the strip. They take the
      // button's fill colour so that they look punched through.
      for (int k = 0; k < 10; ++k) {
        p.FillRect(fx + 4 + k * 12, fy + 3, fx + 9 + k * 12, fy + 6, fill);
        p.FillRect(fx + 4 + k * 12, fy + 34, fx + 9 + k * 12, fy + 37, fill);
      }
      for (int k = 0; k < 3; ++k) p.FillRect(fx + 6 + k * 38, fy + 10, fx + 36 + k * 38, fy + 30, ink);
    }
    CentredText(p, text, label, ink);
    return p;
  };
  // Three states only: unlike the CHK kinds, a radio button has no OND picture here.
  return {{"OFF", draw(kPanel, kPanelEdge, kInk, kMuted)},
          {"ON_", draw(kAccent, kAccentDark, kWhite, kInk)},
          {"DIS", draw(kMutedText, kMutedText, kMuted, kMutedText)}};
}

Parts CaptionParts(const Picture& base, const Rect& r) {
  Picture p = Crop(base, r);
  Box(p, {0, 0, r.Width(), r.Height()}, kPanel, kPanelEdge, 5);
  return {{"BAS", p}};
}

// Returns the track and the thumb, and puts the thumb's rectangle at the track's left end into
// *thumbPlace. The order of the two parts matters to DrawSkin, which passes their places in the
// same order.
Parts SliderParts(const Picture& base, const Rect& r, int thumbWidth, Rect* thumbPlace) {
  Picture track = Crop(base, r);
  const int mid = r.Height() / 2;
  // The groove leaves one thumb width free at each end. With a width of 200 and a thumb of 12 it
  // runs from x 12 to 187.
  track.FillRoundRect(thumbWidth, mid - 3, r.Width() - thumbWidth - 1, mid + 2, 2.5, kMuted);
  // Tick marks at both ends and in the centre, where the slider snaps.
  for (int x : {thumbWidth, r.Width() / 2, r.Width() - thumbWidth - 1})
    track.FillRect(x - 1, 2, x, mid - 6, kInk);
  // The loop below replaces every pixel of this colour with the track's left end, so the thumb's
  // rounded corners show the track and not a plain page colour.
  Picture thumb(thumbWidth, r.Height(), kPage);
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < thumbWidth; ++x) thumb.Set(x, y, track.At(x, y));
  thumb.FillRoundRect(0, 0, thumbWidth - 1, r.Height() - 1, 4, kAccentDark);
  thumb.FillRoundRect(2, 2, thumbWidth - 3, r.Height() - 3, 3, kAccent);
  // A light grip line two pixels wide down the middle.
  thumb.FillRect(thumbWidth / 2 - 1, 6, thumbWidth / 2, r.Height() - 7, kAccentLight);
  *thumbPlace = {r.left, r.top, r.left + thumbWidth, r.bottom};
  return {{"BAS", track}, {"THM", thumb}};
}

Parts ProgressParts(const Picture& base, const Rect& r) {
  const Rect all = {0, 0, r.Width(), r.Height()};
  Picture trough = Crop(base, r);
  Box(trough, all, kWhite, kPanelEdge, 5);
  // The bar's ends (10 pixels each) are rounded; its middle repeats.
  Picture bar = Crop(base, r);
  // The bar is drawn at the trough's full size, with the same box and radius, so a completely
  // filled bar covers the trough exactly.
  Box(bar, all, kAccent, kAccentDark, 5);
  bar.FillRect(3, 3, r.Width() - 4, 5, kAccentLight);
  return {{"BAS", trough}, {"BAR", bar}};
}

// Takes no base: the frame has a size but no place in the layout, so its corners get the gallery's
// flat colour. Insets of 1 and 5 leave a 4 pixel border, the same in both pictures, so selecting a
// cell does not move its inside.
Parts CellFrameParts(int width, int height) {
  Picture selected(width, height, kGalleryBack);
  selected.FillRoundRect(1, 1, width - 2, height - 2, 8, kOrange);
  selected.FillRoundRect(5, 5, width - 6, height - 6, 5, Opaque(0xFFF3E2));
  Picture normal(width, height, kGalleryBack);
  normal.FillRoundRect(1, 1, width - 2, height - 2, 8, Opaque(0x56666E));
  normal.FillRoundRect(5, 5, width - 6, height - 6, 5, kPanel);
  return {{"ON_", selected}, {"OFF", normal}};
}

// The start page's drawing: a scanner with a film holder going into it.
void DrawScanner(Picture& p, const Rect& r) {
  Box(p, r, kPanel, kPanelEdge, 10);
  // Everything below is placed in fixed pixels around this point, from 150 to its left to 220 to
  // its right. The drawing does not shrink with the rectangle.
  const int cx = (r.left + r.right) / 2, cy = r.top + r.Height() * 2 / 5;
  p.FillRoundRect(cx - 150, cy - 40, cx + 110, cy + 60, 12, kInk);
  p.FillRoundRect(cx - 142, cy - 32, cx + 102, cy + 52, 8, Opaque(0x3E525C));
  p.FillRect(cx - 60, cy - 4, cx + 90, cy + 8, kGalleryBack);
  p.FillEllipse(cx - 110, cy + 30, 6, 6, Opaque(0x6CD17A));
  // The holder with frames, half in the slot.
  p.FillRect(cx + 40, cy - 2, cx + 220, cy + 6, kOrange);
  for (int k = 0; k < 4; ++k) p.FillRect(cx + 120 + k * 24, cy - 1, cx + 136 + k * 24, cy + 5, Opaque(0x6B4A2A));
  // An arrow into the slot.
  p.FillPolygon({double(cx + 170), double(cy - 30), double(cx + 120), double(cy - 30), double(cx + 145),
                 double(cy - 14)},
                kAccent);
}

// The page's heading band.
void DrawTitle(Picture& p, const std::string& title) {
  // Windows at least 300 high get the tall band with scale 3, lower ones the short band with scale
  // 2.
  const int band = p.Height() >= 300 ? 56 : 34;
  p.FillRect(0, 0, p.Width() - 1, band - 1, kBand);
  p.FillRect(0, band - 3, p.Width() - 1, band - 1, kAccent);
  const int scale = band >= 56 ? 3 : 2;
  // The three accent rows are left out of the centring: the tall band gives (56 - 3 - 21) / 2 =
  // 16, the short one (34 - 3 - 14) / 2 = 8.
  p.Text(20, (band - 3 - 7 * scale) / 2, title, kBandText, scale);
}

// ---- Files ----

bool MakeFolder(const std::string& path) {
  // mkdir also fails when the folder is already there, so a failure counts only if the path is not
  // a directory. Just the last level is created; its parent has to exist.
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes the part files an earlier layout left in a skin folder, so that
// a moved control does not keep its old pictures as well.
bool RemoveOldParts(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  // Names are collected first and deleted after closedir, because what readdir returns is
  // unspecified for entries removed during the scan.
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Matches the names PartName makes, so other files in the folder stay. The length test keeps
    // the offset size - 4 from wrapping around.
    if (name.size() > 4 && name[0] == 'L' && name.compare(name.size() - 4, 4, ".bmp") == 0) old.push_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const std::string& name : old) ok &= ::unlink((folder + "/" + name).c_str()) == 0;
  return ok;
}

// L<n>.<left>.<top>.<right>.<bottom>.<NAME>.<KIND>.<STATE>[.<GROUP>].bmp
std::string PartName(int tag, const Rect& r, const std::string& name, const std::string& kind,
                     const std::string& state, const std::string& group) {
  char place[64];
  // With tag 3, a button SCAN at 12, 56, 154, 89 becomes L03.12.56.154.89.SCAN.BTN.OFF.bmp. The
  // fields are joined by dots without escaping, so a dot in a name would add a field.
  std::snprintf(place, sizeof place, "L%02d.%d.%d.%d.%d.", tag, r.left, r.top, r.right, r.bottom);
  return place + name + "." + kind + "." + state + (group.empty() ? "" : "." + group) + ".bmp";
}

// Numbers and writes the parts of one skin. Each call to Write takes the next number and gives it
// to all parts of that control, so every skin needs its own writer.
class SkinWriter {
 public:
  explicit SkinWriter(std::string folder) : folder_(std::move(folder)) {}
  bool Write(const Rect& r, const std::string& name, const std::string& kind, const Parts& parts,
             const std::string& group = "", const Rect* const* placeOf = nullptr) {
    // Raised before use, so the first call, the background, gets L01.
    ++tag_;
    bool ok = true;
    for (size_t i = 0; i < parts.size(); ++i) {
      // placeOf, when given, needs an entry for each part; a null entry means the control's own
      // rectangle.
      const Rect& place = placeOf && placeOf[i] ? *placeOf[i] : r;
      ok &= art::WriteBitmap(folder_ + "/" + PartName(tag_, place, name, kind, parts[i].first, group),
                             parts[i].second);
    }
    return ok;
  }

 private:
  std::string folder_;
  int tag_ = 0;
};

// Goes over the lines twice: first to paint the background, then to cut each control's pictures
// from it. A bad line ends the skin at once, while a file that cannot be written only makes the
// result false.
bool DrawSkin(const Skin& skin, const std::string& root) {
  const std::string folder = root + "/" + skin.folder;
  // Old parts go before the layout lines are checked, so after a bad line the folder holds only
  // what this run had written by then.
  if (!MakeFolder(folder) || !RemoveOldParts(folder)) {
    std::fprintf(stderr, "MakeEasySkins: cannot make %s\n", folder.c_str());
    return false;
  }
  // The background first, so that each control's pictures start from what
  // lies under it.
  Picture base(skin.width, skin.height, kPage);
  // Kinds not named in this pass are passed over in silence; the second pass draws them or reports
  // them as unknown.
  for (const Line& line : skin.lines) {
    const std::string& what = line.words[0];
    Rect r;
    if (what == "title") {
      DrawTitle(base, line.Rest(1));
    } else if (what == "panel" || what == "scanner" || what == "gallery") {
      // A gallery is also a control and has a name in word 1, so its rectangle starts a word later
      // than that of a panel or scanner.
      if (!ReadRect(line, what == "gallery" ? 2 : 1, &r)) return Fail(line, "a rectangle");
      if (what == "panel") Box(base, r, kPanel, kPanelEdge, 8);
      if (what == "scanner") DrawScanner(base, r);
      // Painted into the base so that the gallery's own picture, cropped in the second pass, has
      // this colour.
      if (what == "gallery") base.FillRect(r.left, r.top, r.right - 1, r.bottom - 1, kGalleryBack);
    } else if (what == "text") {
      int x = 0, y = 0, scale = 0;
      if (line.words.size() < 5 || !ReadInt(line.words[1], &x) || !ReadInt(line.words[2], &y) ||
          !ReadInt(line.words[3], &scale) || scale < 1 || scale > 4)
        return Fail(line, "text X Y SCALE TEXT");
      base.Text(x, y, line.Rest(4), kInk, scale);
    }
  }

  SkinWriter out(folder);
  bool ok = out.Write({0, 0, skin.width, skin.height}, "BASE", "BAS", {{"DEF", base}});
  // From here on the base is only read, so no control shows up in another one's pictures.
  for (const Line& line : skin.lines) {
    const std::string& what = line.words[0];
    if (what == "title" || what == "panel" || what == "scanner" || what == "text") continue;
    if (line.words.size() < 2) return Fail(line, "a control without a name");
    const std::string& name = line.words[1];
    Rect r;
    // Handled before the rectangle is read, since its line gives only a size. Its file name
    // therefore carries the place 0, 0, width, height.
    if (what == "cellframe") {
      int w = 0, h = 0;
      if (line.words.size() != 4 || !ReadInt(line.words[2], &w) || !ReadInt(line.words[3], &h))
        return Fail(line, "cellframe NAME WIDTH HEIGHT");
      ok &= out.Write({0, 0, w, h}, name, "BAS", CellFrameParts(w, h));
      continue;
    }
    // The rectangle takes words 2 to 5, so a label starts at word 6.
    if (!ReadRect(line, 2, &r)) return Fail(line, "NAME LEFT TOP RIGHT BOTTOM");
    if (what == "button") {
      ok &= out.Write(r, name, "BTN", ButtonParts(base, r, line.Rest(6)));
    } else if (what == "toggle") {
      ok &= out.Write(r, name, "CHK", ToggleParts(base, r, line.Rest(6)));
    } else if (what == "label") {
      ok &= out.Write(r, name, "CHK", LabelParts(base, r, line.Rest(6)));
    } else if (what == "mode") {
      // The label picks the icon: exactly PRINT gives the printer, anything else the disk.
      ok &= out.Write(r, name, "CHK", ModeParts(base, r, line.Rest(6), line.Rest(6) == "PRINT"));
    } else if (what == "radio") {
      if (line.words.size() < 8) return Fail(line, "radio NAME L T R B GROUP LABEL");
      // Word 6 is the group, which ends up in the file name, and the label starts at word 7.
      ok &= out.Write(r, name, "RAD", RadioParts(base, r, line.Rest(7)), line.words[6]);
    } else if (what == "caption") {
      ok &= out.Write(r, name, "CPT", CaptionParts(base, r));
    } else if (what == "slider") {
      int thumbWidth = 0;
      // A thumb of at most a third of the width leaves a groove between the two free ends: a 60
      // pixel slider takes a thumb of up to 20.
      if (line.words.size() != 7 || !ReadInt(line.words[6], &thumbWidth) || thumbWidth < 4 ||
          thumbWidth * 3 > r.Width())
        return Fail(line, "slider NAME L T R B THUMBWIDTH");
      Rect thumb;
      const Parts parts = SliderParts(base, r, thumbWidth, &thumb);
      // In the order of SliderParts: the track keeps the control's place, the thumb gets its own.
      const Rect* places[] = {&r, &thumb};
      ok &= out.Write(r, name, "SLD", parts, "", places);
    } else if (what == "progress") {
      ok &= out.Write(r, name, "PGS", ProgressParts(base, r));
    } else if (what == "gallery") {
      ok &= out.Write(r, name, "GAL", {{"DEF", Crop(base, r)}});
    } else if (what == "image") {
      Picture frame = Crop(base, r);
      Box(frame, {0, 0, r.Width(), r.Height()}, Opaque(0xDFE2E5), kPanelEdge, 3);
      ok &= out.Write(r, name, "IMG", {{"BAS", frame}});
    } else {
      return Fail(line, "an unknown kind of line");
    }
  }
  return ok;
}

// The hand shown over buttons: a pointing hand, hot spot at the finger tip.
bool WriteHandCursor(const std::string& path) {
  // Four times the final 32 x 32, so that reducing it smooths the edges.
  Picture large(128, 128);
  const uint32_t outline = Opaque(0x000000), fill = Opaque(0xFFFFFF);
  // Draws the whole hand, with each shape widened by `grow` on its outer sides.
  auto hand = [&](double grow, uint32_t colour) {
    // Finger, three folded fingers, palm and wrist, in 4x units.
    large.FillRoundRect(int(36 - grow), int(4 - grow), int(52 + grow), int(72 + grow), 8 + grow, colour);
    for (int k = 0; k < 3; ++k)
      large.FillRoundRect(int(52 + k * 16 - grow), int(40 - grow), int(66 + k * 16 + grow), int(76 + grow),
                          7 + grow, colour);
    large.FillRoundRect(int(20 - grow), int(56 - grow), int(38 + grow), int(86 + grow), 8 + grow, colour);
    large.FillRoundRect(int(28 - grow), int(60 - grow), int(100 + grow), int(112 + grow), 14 + grow, colour);
    // The top edge does not grow; it lies inside the palm, which reaches down to 112.
    large.FillRect(int(40 - grow), int(104), int(92 + grow), int(124 + grow), colour);
  };
  // The black hand comes first, 4 units larger, and the white one covers its middle. After the
  // reduction a one pixel outline remains, and black also stays in the slits between the folded
  // fingers.
  hand(4, outline);
  hand(0, fill);
  const Picture cursor = art::Downsample(large, 4);
  // An icon file is a cursor file but for its type word and the two words
  // that hold the hot spot instead of planes and bit count.
  if (!art::WriteIcon(path, cursor)) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 6 byte header and the first 16 byte directory entry must be there, as bytes up to 13 are
  // changed below.
  if (bytes.size() < 22) return false;
  // The type word is 1 for an icon and 2 for a cursor; its high byte is already 0.
  bytes[2] = 2;
  // The finger spans x 36 to 52 and starts at y 4 in the large drawing, so its tip is at 44 / 4 =
  // 11 and 4 / 4 = 1.
  const int hotX = 11, hotY = 1;
  // Two little-endian words, x then y.
  bytes[10] = uint8_t(hotX), bytes[11] = 0, bytes[12] = uint8_t(hotY), bytes[13] = 0;
  return art::WriteFile(path, bytes);
}

// The hint caption's banner, cut by each caption to its own size: a soft
// band with a light edge.
bool WriteBanner(const std::string& path) {
  Picture banner(640, 48, kPanel);
  banner.VerticalGradient(0, 0, 639, 47, Opaque(0xFFF6DC), Opaque(0xFCE3A8));
  // Drawn over the gradient, which fills the same rectangle and would otherwise hide the frame.
  banner.FrameRect(0, 0, 639, 47, Opaque(0xE0B25C));
  return art::WriteBitmap(path, banner);
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when anything failed and 0 when every file was
// written.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: MakeEasySkins LAYOUT SKIN_ROOT ARTWORK_FOLDER\n");
    return 2;
  }
  std::vector<Skin> skins;
  // The layout is read before any folder is made, so an unreadable one leaves the disk untouched.
  if (!ReadLayout(argv[1], &skins)) return 1;
  if (!MakeFolder(argv[2]) || !MakeFolder(argv[3])) {
    std::fprintf(stderr, "MakeEasySkins: cannot make the output folders\n");
    return 1;
  }
  bool ok = true;
  // A failed skin does not stop the others, so one run reports the first bad line of each skin.
  for (const Skin& skin : skins) ok &= DrawSkin(skin, argv[2]);
  // The slash is added here because the file names are appended directly, in WriteEasyPrintArtwork
  // as well.
  const std::string artwork = std::string(argv[3]) + "/";
  ok &= WriteHandCursor(artwork + "hand.cur");
  ok &= WriteBanner(artwork + "hint_banner.bmp");
  ok &= WriteEasySplash(artwork + "easy_splash.bmp");
  ok &= WriteEasyIcon(artwork + "easy_app.ico");
  ok &= WriteEasyPrintArtwork(artwork);
  return ok ? 0 : 1;
}
