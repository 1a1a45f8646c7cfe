// The program's pictures: each loads at its size, the flow buttons share one
// size (the main window places them by the index button's), the grey
// stand-ins are grey and the ramp runs from black to white.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

HINSTANCE ProgramModule() { return ::GetModuleHandleW(nullptr); }

struct Bitmap {
  int width = 0, height = 0, bits = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool LoadBitmapPixels(int id, Bitmap* out) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      ::LoadImageW(ProgramModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return false;
  DIBSECTION section{};
  ::GetObjectW(bitmap, sizeof section, &section);
  out->width = section.dsBm.bmWidth;
  out->height = section.dsBm.bmHeight;
  out->bits = section.dsBm.bmBitsPixel;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = out->width;
  info.bmiHeader.biHeight = -out->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
  HDC screen = ::GetDC(nullptr);
  const int rows = ::GetDIBits(screen, bitmap, 0, UINT(out->height), out->pixels.data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(bitmap);
  for (uint32_t& p : out->pixels) p &= 0xFFFFFF;
  return rows == out->height;
}

bool IsGrey(uint32_t p) { return (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 16) & 0xFF); }

struct SizedBitmap {
  int id, width, height;
};

TEST(Pictures, BitmapsHaveTheirStatedSizes) {
  const SizedBitmap bitmaps[] = {
      {1000, 609, 340},  // the splash: the start-up and information window
      {1003, 105, 70},   // a frame without an index image
      {1004, 105, 60},   // the same for APS film
      {1010, 120, 120},  // the correction Jobs' picture when there is no frame
  };
  for (const SizedBitmap& b : bitmaps) {
    Bitmap loaded;
    ASSERT_TRUE(LoadBitmapPixels(b.id, &loaded)) << "bitmap " << b.id << " is missing";
    EXPECT_EQ(b.width, loaded.width) << b.id;
    EXPECT_EQ(b.height, loaded.height) << b.id;
    EXPECT_EQ(24, loaded.bits) << b.id;
  }
}

// The prescan and scan buttons are placed right after the index button with
// its width and height, so every look of the three has the index's size.
TEST(Pictures, FlowButtonsShareTheIndexButtonsSize) {
  Bitmap index;
  ASSERT_TRUE(LoadBitmapPixels(2470, &index));
  EXPECT_GT(index.width, 36);
  EXPECT_GT(index.height, 20);
  for (int id = 2466; id <= 2472; ++id) {
    Bitmap look;
    ASSERT_TRUE(LoadBitmapPixels(id, &look)) << "bitmap " << id << " is missing";
    EXPECT_EQ(index.width, look.width) << id;
    EXPECT_EQ(index.height, look.height) << id;
  }
  // The pressed looks differ from the raised ones.
  Bitmap up, down;
  ASSERT_TRUE(LoadBitmapPixels(2470, &up));
  ASSERT_TRUE(LoadBitmapPixels(2471, &down));
  EXPECT_NE(up.pixels, down.pixels);
}

TEST(Pictures, TheCornerLoads) {
  Bitmap corner;
  ASSERT_TRUE(LoadBitmapPixels(1012, &corner));
  EXPECT_GT(corner.width, 0);
}

TEST(Pictures, TheStandInThumbnailsAreGreyShadings) {
  for (int id : {1003, 1004}) {
    Bitmap b;
    ASSERT_TRUE(LoadBitmapPixels(id, &b));
    for (uint32_t p : b.pixels) ASSERT_TRUE(IsGrey(p)) << id << ": " << std::hex << p;
  }
}

TEST(Pictures, TheRampRunsFromBlackAtTopLeftToWhiteAtBottomRight) {
  Bitmap ramp;
  ASSERT_TRUE(LoadBitmapPixels(1010, &ramp));
  ASSERT_EQ(120, ramp.width);
  EXPECT_EQ(0x000000u, ramp.At(0, 0));
  EXPECT_EQ(0xFFFFFFu, ramp.At(119, 119));
  for (int y = 0; y < ramp.height; ++y) {
    for (int x = 0; x < ramp.width; ++x) {
      const uint32_t p = ramp.At(x, y);
      ASSERT_TRUE(IsGrey(p)) << x << "," << y;
      if (x > 0) {
        ASSERT_GE(p & 0xFF, ramp.At(x - 1, y) & 0xFF) << x << "," << y;
      }
      if (y > 0) {
        ASSERT_GE(p & 0xFF, ramp.At(x, y - 1) & 0xFF) << x << "," << y;
      }
    }
  }
  // Along the other diagonal it is one middle grey.
  EXPECT_EQ(ramp.At(119, 0), ramp.At(0, 119));
  EXPECT_NEAR(128, int(ramp.At(119, 0) & 0xFF), 2);
}

// The size an icon resource offers (its first image).
bool IconSize(int id, int* width, int* height) {
  HRSRC found = ::FindResourceW(ProgramModule(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));
  if (!found) return false;
  const BYTE* group = static_cast<const BYTE*>(::LockResource(::LoadResource(ProgramModule(), found)));
  // Reserved, type, count, then 14-byte entries starting with width, height.
  if (!group || group[4] == 0) return false;
  *width = group[6] ? group[6] : 256;
  *height = group[7] ? group[7] : 256;
  return true;
}

TEST(Pictures, IconsOfTheMainWindowPagesAndDialogsAre32By32) {
  const int icons[] = {
      4014,                                                              // the program
      4012, 4050, 4017, 2441, 9402, 4001, 4015, 4022, 4041,              // option buttons
      9400, 9403, 9404, 4034, 4061, 4042, 2446,                          // hidden ones, prescan state
      4051, 4052, 4031, 4032, 4000, 4002, 4030, 2476, 4005, 4072, 4029,  // crop page tools
      4019, 4008, 2473,                                                  //
      4062, 4055, 4048, 2429, 2448, 4018, 2449, 2428,                    // panels
      4028, 4074,                                                        // size panel locks
      4054, 4049, 4053, 4026,                                            // index window
  };
  for (int id : icons) {
    int width = 0, height = 0;
    ASSERT_TRUE(IconSize(id, &width, &height)) << "icon " << id << " is missing";
    EXPECT_EQ(32, width) << id;
    EXPECT_EQ(32, height) << id;
    HICON icon = static_cast<HICON>(::LoadImageW(ProgramModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(nullptr, icon) << id;
    if (icon) ::DestroyIcon(icon);
  }
}

}  // namespace
