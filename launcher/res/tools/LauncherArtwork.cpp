// The launcher's pictures: the panel its window shows, the bitmap buttons
// in their up, down, focused and disabled states, the set-up picture and
// the program icon. Flat shapes and the generator's capital font.
#include <string>

#include "Artwork.h"

namespace {

using art::Opaque;
using art::Picture;

constexpr uint32_t kPanelTop = Opaque(0x22384F);
constexpr uint32_t kPanelBottom = Opaque(0x0E1A26);
constexpr uint32_t kBlue = Opaque(0x2F74C8);
constexpr uint32_t kSky = Opaque(0xBFD8F2);
constexpr uint32_t kOrange = Opaque(0xE8862A);
constexpr uint32_t kWhite = Opaque(0xFFFFFF);
constexpr uint32_t kInk = Opaque(0x2B3645);
constexpr uint32_t kGrey = Opaque(0x8A929C);
constexpr uint32_t kDarkGrey = Opaque(0x4A525C);

enum class State { Up, Down, Focus, Disabled };

// A button face: a rounded plate with its label centred; down is darker and
// shifted by a pixel, focus has an orange ring, disabled is grey.
Picture Button(int width, int height, const std::string& label, uint32_t face, State state) {
  Picture picture(width, height, kPanelBottom);
  uint32_t plate = face;
  uint32_t text = kWhite;
  if (state == State::Down) plate = art::Mix(face, Opaque(0x000000), 0.35);
  if (state == State::Disabled) {
    plate = kDarkGrey;
    text = kGrey;
  }
  const int shift = state == State::Down ? 1 : 0;
  const double radius = height < 32 ? 5 : 10;
  picture.FillRoundRect(0, 0, width - 1, height - 1, radius, kInk);
  picture.FillRoundRect(1 + shift, 1 + shift, width - 2, height - 2, radius - 1, plate);
  if (state == State::Up || state == State::Focus)
    picture.VerticalGradient(int(radius), 2, width - 1 - int(radius), height / 3, art::Mix(plate, kWhite, 0.35), plate);
  if (state == State::Focus) {
    picture.FrameRect(3, 3, width - 4, height - 4, kOrange);
    picture.FrameRect(4, 4, width - 5, height - 5, kOrange);
  }
  const int scale = height >= 60 ? 3 : 2;
  int textWidth = Picture::TextWidth(label, scale);
  int s = scale;
  if (textWidth > width - 12) {
    s = 1;
    textWidth = Picture::TextWidth(label, 1);
  }
  picture.Text((width - textWidth) / 2 + shift, (height - 7 * s) / 2 + shift, label, text, s);
  return picture;
}

bool WriteButtonSet(const std::string& folder, const std::string& stem, int width, int height,
                    const std::string& label, uint32_t face, bool disabled) {
  bool ok = art::WriteBitmap(folder + stem + "_up.bmp", Button(width, height, label, face, State::Up));
  ok = art::WriteBitmap(folder + stem + "_down.bmp", Button(width, height, label, face, State::Down)) && ok;
  ok = art::WriteBitmap(folder + stem + "_focus.bmp", Button(width, height, label, face, State::Focus)) && ok;
  if (disabled)
    ok = art::WriteBitmap(folder + stem + "_disabled.bmp", Button(width, height, label, face, State::Disabled)) && ok;
  return ok;
}

// The window's panel, 640 x 448: a dark ground, the product name, a film
// strip, the captions of the browse row and of the default-application list.
Picture Panel() {
  Picture panel(640, 448);
  panel.VerticalGradient(0, 0, 639, 447, kPanelTop, kPanelBottom);
  panel.Text(23, 24, "QS VARO88 2", kWhite, 4);
  panel.Text(23, 64, "LAUNCHER", kSky, 3);
  // A strip of film with four frames.
  panel.FillRect(23, 104, 310, 170, Opaque(0x1A1A1A));
  for (int x = 27; x < 306; x += 12) {
    panel.FillRect(x, 107, x + 5, 111, kGrey);
    panel.FillRect(x, 163, x + 5, 167, kGrey);
  }
  for (int i = 0; i < 4; ++i) {
    const int left = 29 + i * 70;
    panel.FillRect(left, 115, left + 62, 159, art::Mix(kBlue, kSky, 0.2 * i));
  }
  panel.Text(23, 253, "OTHER APPLICATION", kSky, 2);
  panel.Text(336, 352, "DEFAULT APPLICATION", kSky, 2);
  panel.FrameRect(10, 10, 629, 437, art::Mix(kPanelTop, kWhite, 0.2));
  return panel;
}

// The set-up window's picture, 609 x 340.
Picture SetupPicture() {
  Picture picture(609, 340);
  picture.VerticalGradient(0, 0, 608, 339, kPanelTop, kPanelBottom);
  picture.Text(40, 60, "QS VARO88 2", kWhite, 6);
  picture.Text(40, 120, "LAUNCHER", kSky, 4);
  picture.FillRect(40, 180, 568, 186, kBlue);
  // A light band under the set-up text, which is drawn in black.
  picture.FillRect(1, 290, 607, 330, kSky);
  picture.FrameRect(0, 0, 608, 339, kGrey);
  return picture;
}

// The batch settings' information toggle, 142 x 28: a flat bar with a
// chevron that points down while the panel is hidden (the first state) and
// up while it shows.
Picture InfoToggle(bool shown) {
  Picture picture(142, 28, kDarkGrey);
  picture.FrameRect(0, 0, 141, 27, kInk);
  picture.VerticalGradient(1, 1, 140, 9, art::Mix(kDarkGrey, kWhite, 0.3), kDarkGrey);
  if (shown)
    picture.FillPolygon({14, 18, 28, 18, 21, 10}, kWhite);
  else
    picture.FillPolygon({14, 10, 28, 10, 21, 18}, kWhite);
  picture.Text(38, 10, "INFORMATION", kWhite, 1);
  return picture;
}

// The batch settings' Job selection button: a list of Jobs with the chosen
// one marked.
Picture JobSelectionIcon() {
  Picture large(128, 128);
  large.FillRoundRect(16, 8, 111, 119, 10, kInk);
  large.FillRoundRect(22, 14, 105, 113, 6, kWhite);
  for (int row = 0; row < 4; ++row) {
    const int top = 26 + row * 22;
    large.FillRect(48, top + 4, 94, top + 9, row == 1 ? kBlue : kGrey);
    large.FillEllipse(36, top + 6.5, 6, 6, row == 1 ? kOrange : kSky);
  }
  return art::Downsample(large, 4);
}

Picture Icon() {
  Picture large(128, 128);
  large.FillRoundRect(8, 8, 119, 119, 20, kBlue);
  large.FillPolygon({44, 32, 44, 96, 96, 64}, kWhite);
  return art::Downsample(large, 4);
}

bool DrawLauncherArtwork(const std::string& folder) {
  bool ok = art::WriteBitmap(folder + "launcher_panel.bmp", Panel());
  ok = art::WriteBitmap(folder + "launcher_setup.bmp", SetupPicture()) && ok;
  ok = art::WriteIcon(folder + "launcher.ico", Icon()) && ok;
  ok = WriteButtonSet(folder, "main", 289, 67, "SCAN UTILITY", kBlue, false) && ok;
  ok = WriteButtonSet(folder, "easy", 289, 67, "EASY SCAN", Opaque(0x3A9B52), false) && ok;
  ok = WriteButtonSet(folder, "batch", 289, 67, "BATCH SCAN", Opaque(0x7A4FB5), false) && ok;
  ok = WriteButtonSet(folder, "other", 289, 67, "OTHER APPLICATION", Opaque(0x2A9A9A), true) && ok;
  ok = WriteButtonSet(folder, "settings", 287, 31, "BATCH SETTINGS", kDarkGrey, false) && ok;
  ok = WriteButtonSet(folder, "browse", 68, 29, "BROWSE", kDarkGrey, false) && ok;
  ok = WriteButtonSet(folder, "close", 142, 28, "CLOSE", Opaque(0xCC3B32), false) && ok;
  ok = art::WriteBitmap(folder + "spare_up.bmp", InfoToggle(false)) && ok;
  ok = art::WriteBitmap(folder + "spare_down.bmp", InfoToggle(true)) && ok;
  ok = art::WriteIcon(folder + "job_selection.ico", JobSelectionIcon()) && ok;
  return ok;
}

const art::Drawer kLauncherArtwork("launcher", DrawLauncherArtwork);

}  // namespace
