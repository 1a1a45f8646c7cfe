// The paths the program's own resources never take, on this test
// program's resources (easy_res_tests.rc): a start-up picture that is JPEG
// data only, and the country code "JP".
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "EasyFolders.h"
#include "EasyPage.h"
#include "EasyScanApp.h"
#include "SplashDlg.h"
#include "UiDriver.h"

namespace ui = tvx::uitest;

TEST(SwappedResources, SplashDecodesItsJpegPictureWithoutTheBitmap) {
  if (!::FindResourceA(nullptr, MAKEINTRESOURCEA(2004), "JPEG")) GTEST_SKIP() << "no JPEG encoder on the build host";
  ASSERT_EQ(nullptr, ::FindResourceA(nullptr, MAKEINTRESOURCEA(1000), MAKEINTRESOURCEA(2)));
  auto splash = std::make_unique<CSplashDlg>(0, "Setting up", EasySplashLayout());
  ASSERT_TRUE(splash->Create());
  splash->ShowWindow(SW_SHOW);
  splash->UpdateWindow();
  EXPECT_TRUE(splash->HasDecodedPicture());
  RECT client;
  ::GetClientRect(splash->m_hWnd, &client);
  RECT desktop;
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  if (desktop.right - desktop.left >= 700 && desktop.bottom - desktop.top >= 420) {
    EXPECT_EQ(609, client.right);
    EXPECT_EQ(340, client.bottom);
  }
  // The decoded picture is what the window shows: the top band's dark teal
  // at the top left, the light page colour at the bottom.
  ui::Picture shown;
  ASSERT_TRUE(ui::CaptureWindow(splash->m_hWnd, &shown));
  ui::SavePicture(shown, ui::ScreenshotPath("easy_app", "splash_from_jpeg"));
  RECT window;
  ::GetWindowRect(splash->m_hWnd, &window);
  POINT origin = {0, 0};
  ::ClientToScreen(splash->m_hWnd, &origin);
  const int dx = origin.x - window.left, dy = origin.y - window.top;
  const auto red = [](uint32_t pixel) { return int((pixel >> 16) & 0xFF); };
  const auto blue = [](uint32_t pixel) { return int(pixel & 0xFF); };
  const uint32_t top = shown.At(dx + 4, dy + 4);
  EXPECT_LT(red(top), 80);
  EXPECT_GT(blue(top), 60);
  const uint32_t page = shown.At(dx + 4, dy + 300);
  EXPECT_GT(red(page), 200);
  splash.reset();
}

TEST(SwappedResources, JapaneseCountryCodeNamesThreeSizesAndShrinksTheHintFont) {
  EXPECT_EQ(CString("A6Full"), easy::GetOutputSizeName(6));
  EXPECT_EQ(CString("hagaki"), easy::GetOutputSizeName(8));
  EXPECT_EQ(CString("L"), easy::GetOutputSizeName(9));
  EXPECT_EQ(CString("SuperB"), easy::GetOutputSizeName(0));
  CString country;
  country.LoadString(27);
  EXPECT_EQ(14, CEasyPage::HintFontHeight(country));
}
