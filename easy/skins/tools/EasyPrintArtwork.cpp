// The print preview's pictures: a 600 x 500 background with the panel the
// printer name, paper and copies sit on, and the flat buttons (up, down and
// disabled looks), the paging arrows and the include toggle.
#include "EasyPrintArtwork.h"

#include "Artwork.h"

namespace {

using art::Opaque;
using art::Picture;

constexpr uint32_t kWindow = Opaque(0xE6EAEE);
constexpr uint32_t kBand = Opaque(0x23505E);
constexpr uint32_t kPanel = Opaque(0xF6F8FA);
constexpr uint32_t kEdge = Opaque(0xC3CCD4);
constexpr uint32_t kInk = Opaque(0x2B3A42);
constexpr uint32_t kWhite = Opaque(0xFFFFFF);
constexpr uint32_t kAccent = Opaque(0x2C8C99);
constexpr uint32_t kAccentDark = Opaque(0x1B6470);
constexpr uint32_t kMuted = Opaque(0xB9C1C8);
constexpr uint32_t kMutedText = Opaque(0xEEF1F3);
constexpr uint32_t kGreen = Opaque(0x3C9A55);

// Centres on the whole picture, taking 7 pixels times the scale as the height of the letters.
// Integer division drops an odd half pixel: on a 33 pixel high button at scale 2, (33 - 14) / 2
// gives 9. The scale is not reduced for a long text, so the caller picks a label that fits.
void CentredText(Picture& picture, const std::string& text, uint32_t colour, int scale) {
  const int x = (picture.Width() - Picture::TextWidth(text, scale)) / 2;
  const int y = (picture.Height() - 7 * scale) / 2;
  picture.Text(x, y, text, colour, scale);
}

// The picture starts in the window colour, which stays visible outside the rounded corners. When
// down is true the face colour is ignored and the dark accent is used instead, so all pressed
// buttons share one face.
Picture Button(int width, int height, const std::string& label, uint32_t face, uint32_t text, bool down) {
  Picture picture(width, height, kWindow);
  picture.FillRoundRect(0, 0, width - 1, height - 1, 6, down ? kAccentDark : face);
  // Two darker rows near the bottom edge give the raised look, rows 29 and 30 on a 33 pixel
  // button. A pressed button goes without them.
  if (!down) picture.FillRect(4, height - 4, width - 5, height - 3, art::Mix(face, Opaque(0), 0.2));
  CentredText(picture, label, text, 2);
  return picture;
}

Picture Arrow(bool right, bool down) {
  Picture picture(50, 19, kWindow);
  picture.FillRoundRect(0, 0, 49, 18, 4, down ? kAccentDark : kAccent);
  // Centre of the 50 x 19 picture. The two triangles mirror each other about cx: the right one
  // spans x 20 to 31, the left one x 19 to 30.
  const double cx = 25, cy = 9.5;
  if (right) {
    picture.FillPolygon({cx - 5, cy - 6, cx + 6, cy, cx - 5, cy + 6}, kWhite);
  } else {
    picture.FillPolygon({cx + 5, cy - 6, cx - 6, cy, cx + 5, cy + 6}, kWhite);
  }
  return picture;
}

Picture Include(bool on) {
  // Starts from the panel colour, unlike the buttons and arrows, which start from the window
  // colour.
  Picture picture(44, 36, kPanel);
  picture.FrameRect(0, 0, 43, 35, kEdge);
  picture.FillRoundRect(8, 4, 35, 31, 4, on ? kGreen : kWhite);
  // The off look is white on a pale panel, so this frame is what sets the box apart. In the on
  // look it has the fill's own colour.
  picture.FrameRect(8, 4, 35, 31, on ? kGreen : kMuted);
  if (on) {
    picture.Line(14, 18, 20, 25, 1.8, kWhite);
    picture.Line(20, 25, 30, 10, 1.8, kWhite);
  }
  return picture;
}

Picture Background() {
  Picture picture(600, 500, kWindow);
  picture.FillRect(0, 0, 599, 15, kBand);
  // The page's place on the left, the settings panel on the right.
  picture.FillRect(12, 26, 358, 372, kEdge);
  // Fill first, then frame: both take the same corners, so the reverse order would paint over the
  // frame.
  picture.FillRect(372, 56, 588, 250, kPanel);
  picture.FrameRect(372, 56, 588, 250, kEdge);
  picture.Text(380, 66, "PRINTER", kInk, 2);
  picture.Text(380, 136, "PAPER", kInk, 2);
  picture.Text(380, 202, "COPIES", kInk, 2);
  picture.Text(404, 6, "PAGE", kMutedText, 1);
  picture.FillRect(360, 398, 588, 444, kPanel);
  picture.FrameRect(360, 398, 588, 444, kEdge);
  picture.Text(420, 414, "PRINT PAGE", kInk, 2);
  picture.FillRect(0, 446, 599, 447, kEdge);
  return picture;
}

}  // namespace

bool WriteEasyPrintArtwork(const std::string& folder) {
  // Each result is joined with &=, which does not short-circuit, so the remaining pictures are
  // still written after one fails. The file name is appended to the folder as it is.
  bool ok = art::WriteBitmap(folder + "preview_background.bmp", Background());
  ok &= art::WriteBitmap(folder + "preview_cancel_up.bmp", Button(142, 33, "CANCEL", kMuted, kInk, false));
  ok &= art::WriteBitmap(folder + "preview_cancel_down.bmp", Button(142, 33, "CANCEL", kMuted, kWhite, true));
  ok &= art::WriteBitmap(folder + "preview_setup_up.bmp", Button(142, 33, "SETUP", kMuted, kInk, false));
  ok &= art::WriteBitmap(folder + "preview_setup_down.bmp", Button(142, 33, "SETUP", kMuted, kWhite, true));
  ok &= art::WriteBitmap(folder + "preview_ok_up.bmp", Button(147, 38, "PRINT", kAccent, kWhite, false));
  ok &= art::WriteBitmap(folder + "preview_ok_down.bmp", Button(147, 38, "PRINT", kAccent, kWhite, true));
  ok &= art::WriteBitmap(folder + "preview_ok_disabled.bmp", Button(147, 38, "PRINT", kMuted, kMutedText, false));
  ok &= art::WriteBitmap(folder + "preview_prev_up.bmp", Arrow(false, false));
  ok &= art::WriteBitmap(folder + "preview_prev_down.bmp", Arrow(false, true));
  ok &= art::WriteBitmap(folder + "preview_next_up.bmp", Arrow(true, false));
  ok &= art::WriteBitmap(folder + "preview_next_down.bmp", Arrow(true, true));
  ok &= art::WriteBitmap(folder + "preview_include_on.bmp", Include(true));
  ok &= art::WriteBitmap(folder + "preview_include_off.bmp", Include(false));
  return ok;
}
