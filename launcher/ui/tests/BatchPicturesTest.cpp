// What the batch's saved images hold, from the launcher window in this
// process: the real scanner library with the simulated scanner and a strip
// holder of six colour negatives, the export plug-ins in the data folder.
// The batch button runs the batch as the user runs it; the images are read
// back from their TIFF files. Clarivet and an image-correction Job change
// the saved pixels as the main program's save does (the enhancement before
// the correction's tone tables); the automatic crop centres a locked output
// size on the frame it found. A monochrome batch writes every frame as one
// grey channel with the chart's wedge as the film holds it, and its
// correction Job reaches every file; a "Custom" Clarivet preset of the
// template frame reaches every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Correction.h"
#include "CorrectionJobStore.h"
#include "EnhanceBridge.h"
#include "ImageData.h"
#include "LauncherAppTestSupport.h"
#include "LauncherDlg.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "FilmSelection.h"
#include "ScannerDiscovery.h"
#include "SavedImageCheck.h"
#include "ScannerLibrary.h"
#include "SimHooks.h"
#include "TestHome.h"
#include "ToneEngine.h"
#include "tiffio.h"

namespace {

constexpr int kFrames = 6;
constexpr DWORD kBatchWait = 150000;

// An 8-bit RGB image as its file holds it, top row first.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool Valid() const { return width > 0 && rgb.size() == size_t(width) * height * 3; }
};

Picture ReadPicture(const std::string& path) {
  Picture picture;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return picture;
  uint16_t samples = 0, bits = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  if (samples == 3 && bits == 8) {
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    for (uint32_t y = 0; y < picture.height; ++y)
      if (TIFFReadScanline(tiff, picture.rgb.data() + size_t(y) * picture.width * 3, y, 0) != 1) {
        picture.rgb.clear();
        break;
      }
  }
  TIFFClose(tiff);
  return picture;
}

// The samples a pixel of the TIFF file holds (0: no TIFF).
int SamplesPerPixel(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return 0;
  uint16_t samples = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFClose(tiff);
  return samples;
}

// The mean level of a saved picture (a grey one read into all three).
double MeanLevel(const session::SavedImage& image) {
  double sum = 0;
  for (double v : image.samples) sum += v;
  return image.samples.empty() ? -1 : sum / double(image.samples.size());
}

// A correction Job of the name in the data folder's Job store.
void SaveCorrectionJob(TestHome& home, const char* name, const CCorrection& job) {
  CCorrectionJobStore store;
  ::CreateDirectoryA(home.Path("Prefs").c_str(), nullptr);
  ::CreateDirectoryA(home.Path("Prefs\\Standard").c_str(), nullptr);
  store.CreateCorrectionJobFolder();
  ASSERT_EQ(store.SaveCorrectionJob(name, job), 1);
}

// How far two pictures of one size lie apart: the largest difference of a
// sample and the share of samples that differ.
struct Difference {
  int largest = 0;
  double differing = 0;
};
Difference Compare(const Picture& a, const Picture& b) {
  Difference d;
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return {256, 1.0};
  size_t count = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const int step = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    if (step > d.largest) d.largest = step;
    if (step) ++count;
  }
  d.differing = double(count) / double(a.rgb.size());
  return d;
}

// The picture enhanced by the enhancement library, as the main program's
// save enhances a scan.
Picture Enhanced(const Picture& picture, uint32_t word) {
  CImageData image;
  if (!image.Create(CImageData::kHeap, SIZE{LONG(picture.width), LONG(picture.height)}, kImageRgb8, FALSE,
                    picture.rgb.data(), nullptr, 300, 300, 100, FALSE))
    return {};
  if (!EnhanceImage(image, image, word)) return {};
  Picture result = picture;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = image.ReadRow(int32_t(y));
    std::copy(row, row + picture.width * 3, result.rgb.begin() + long(y) * picture.width * 3);
  }
  return result;
}

// The visible windows of this process, for a failure's message.
std::string Shown() { return WhatIsShown(::GetCurrentProcessId(), "batch_pictures_failure"); }

class BatchPictures : public testing::Test {
protected:
  void SetUp() override {
    if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the scanner library is not built";
    ::SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
    // The two batches are compared sample for sample: the raw device, whose
    // reads repeat exactly (a calibrated read carries fresh reference noise).
    // The monochrome test, which checks the chart's tones, turns the real
    // scanner's shading and exposure back on.
    ::SetEnvironmentVariableA("QS_SIMULATED_SHADING", "0");
    ::SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE_TIME", "0");
    // Each test begins with the simulator as the environment sets it: the
    // strip in the scanner, not ejected by an earlier test's batch.
    tvx::usbscan::sim::Reset();
    ClearScannerLibraryBusy();
    std::string why;
    ASSERT_TRUE(home.InstallSuite(&why)) << why;
    CPreferences& prefs = launcher::GetPreferences();
    prefs.SetText(launcher::kDestinationFolder, home.Folder().c_str());
    prefs.Word(launcher::kNamingMode) = 1;
    prefs.Word(launcher::kFileType) = 0;
  }
  void TearDown() override {
    for (const char* name : {"QS_SIMULATED_DOWNLOAD", "QS_SIMULATED_SHADING", "QS_SIMULATED_EXPOSURE_TIME"})
      ::SetEnvironmentVariableA(name, nullptr);
  }

  // The launcher window, and in it one batch per step: before each batch
  // the step sets what it needs (the window idle), after it the step reads
  // the frames' state; the images of the batch are saved under the base
  // name of the step.
  struct Step {
    std::string baseName;
    std::function<void()> before;
    std::function<void()> after;
  };
  void RunBatches(const std::vector<Step>& steps) {
    CLauncherDlg window;
    DialogScript<CLauncherDlg> driver(window, [&] {
      ui::WindowQuery query;
      query.caption = "QS_Varo88_2_Launcher";
      query.controlId = IDC_LAUNCHER_DEFAULT_APP;
      HWND launcherWindow = ui::WaitForTopWindow(query, 30000);
      ASSERT_NE(launcherWindow, nullptr);
      for (const Step& step : steps) {
        launcher::GetPreferences().SetText(launcher::kBaseName, step.baseName.c_str());
        if (step.before) step.before();
        ::PostMessageA(launcherWindow, WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_BATCH_SCAN, BN_CLICKED),
                       LPARAM(::GetDlgItem(launcherWindow, IDC_LAUNCHER_BATCH_SCAN)));
        const ULONGLONG start = ::GetTickCount64();
        const std::string last = Image(step.baseName, kFrames);
        ASSERT_TRUE(ui::WaitFor([&] { return Exists(last); }, kBatchWait)) << last << "; shown: " << Shown();
        ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy(); }, kBatchWait)) << Shown();
        std::printf("batch %s: %.1f s\n", step.baseName.c_str(), double(::GetTickCount64() - start) / 1000.0);
        if (step.after) step.after();
      }
      CloseLauncherWindow(launcherWindow);
    });
    window.DoModal();
  }

  std::string Image(const std::string& baseName, int number) const {
    char name[64];
    std::snprintf(name, sizeof name, "\\%s%04d.tif", baseName.c_str(), number);
    return home.Folder() + name;
  }

  TestHome home;
  LauncherGlobals globals;
  SimulatedNegativeStrip scanner;
};

TEST_F(BatchPictures, ClarivetAndACorrectionJobChangeTheSavedPixelsAsTheMainProgramsSaveDoes) {
  // The Job: brighter and with more contrast.
  CCorrection job;
  job.m_brightness = 40;
  job.m_contrast = 20;
  SaveCorrectionJob(home, "Brighter", job);
  CPreferences& prefs = launcher::GetPreferences();
  uint8_t pivots[kFrames] = {};
  uint32_t enhancement = 0;
  // Each frame's area after the plain batch: the crop the batch found in
  // its preview, the whole preview, and the pixel counts of its scan.
  struct Area {
    RECT crop;
    SIZE preview;
    uint32_t pixels[2];
  } areas[kFrames] = {};
  const auto takeAreas = [&] {
    for (int i = 0; i < kFrames; ++i) {
      const GeometryRequest& g = launcher::GetFilmFrame(kFormat35mm, i)->GetFrameSetting().m_area.Geometry();
      areas[i] = {launcher::GetFilmFrame(kFormat35mm, i)->GetFrameSetting().m_area.GetCropRect(),
                  {LONG(g.previewExtent[0]), LONG(g.previewExtent[1])},
                  {g.pixelWidth, g.pixelHeight}};
    }
  };
  // The same holder twice: as it is, then with Clarivet and the Job.
  RunBatches({
      {"Plain", [&] { prefs.Word(launcher::kClarivetSwitch) = 0; }, takeAreas},
      {"Corrected",
       [&] {
         // The ejected strip put back in.
         tvx::usbscan::sim::SetHolder(0, 2, kFrames);
         prefs.Word(launcher::kClarivetSwitch) = 1;
         prefs.Word(launcher::kCorrectionMode) = 1;
         prefs.SetText(launcher::kCorrectionJobName, "Brighter");
       },
       [&] {
         enhancement = launcher::GetFilmFrame(kFormat35mm, 0)->GetEnhancement().m_flags;
         for (int i = 0; i < kFrames; ++i) pivots[i] = launcher::GetFilmFrame(kFormat35mm, i)->GetMeanLuminance();
       }},
  });
  for (int number = 1; number <= kFrames; ++number) {
    SCOPED_TRACE(number);
    const Picture plain = ReadPicture(Image("Plain", number));
    const Picture corrected = ReadPicture(Image("Corrected", number));
    ASSERT_TRUE(plain.Valid() && corrected.Valid());
    // The automatic crop: the frame found inside the template's whole
    // preview, and the image exactly the pixels of that area.
    const Area& area = areas[number - 1];
    EXPECT_GT(area.crop.left, 0);
    EXPECT_GT(area.crop.top, 0);
    EXPECT_LT(area.crop.right, area.preview.cx);
    EXPECT_LT(area.crop.bottom, area.preview.cy);
    EXPECT_EQ(std::minmax(plain.width, plain.height), std::minmax(area.pixels[0], area.pixels[1]));
    ASSERT_EQ(corrected.width, plain.width);
    ASSERT_EQ(corrected.height, plain.height);

    // The main program's order: the scan as it came enhanced with the
    // frame's Clarivet choice, then through the Job's tone tables at the
    // frame's pivot.
    const Picture enhanced = Enhanced(plain, enhancement);
    ASSERT_TRUE(enhanced.Valid());
    ToneLut lut;
    BuildCorrectionLut(true, lut, pivots[number - 1], job);
    lut.ComposeMaster(false);
    lut.Clamp();
    Picture expected = enhanced;
    Picture jobOnly = plain;
    for (size_t i = 0; i < expected.rgb.size(); ++i) {
      expected.rgb[i] = uint8_t(lut.table[i % 3][enhanced.rgb[i]]);
      jobOnly.rgb[i] = uint8_t(lut.table[i % 3][plain.rgb[i]]);
    }
    const Difference fromPlain = Compare(corrected, plain);
    const Difference fromJobOnly = Compare(corrected, jobOnly);
    const Difference fromExpected = Compare(corrected, expected);
    std::printf("frame %d: %u x %u; the corrected image differs from the plain scan in %.1f%% of its samples (at "
                "most %d), from the plain scan through the Job alone in %.1f%% (at most %d), from the plain scan "
                "enhanced and through the Job in %.2f%% (at most %d)\n",
                number, unsigned(plain.width), unsigned(plain.height), 100 * fromPlain.differing, fromPlain.largest,
                100 * fromJobOnly.differing, fromJobOnly.largest, 100 * fromExpected.differing, fromExpected.largest);
    EXPECT_GT(fromPlain.differing, 0.05);
    EXPECT_GT(fromJobOnly.differing, 0.05) << "Clarivet left the image as it was";
    EXPECT_LE(fromExpected.largest, 1);
  }
}

TEST_F(BatchPictures, AMonochromeBatchWritesEveryFrameInOneChannelWithItsCorrectionJob) {
  // A batch of colour negatives first, then monochrome negatives in the
  // strip with the batch's film type switched to "B&W negative" as the
  // batch settings store it (the preference and the template frame): the
  // other frames still hold the colour type of the first batch.
  CPreferences& prefs = launcher::GetPreferences();
  prefs.Word(launcher::kFilmTypeTableUnset) = 0;
  prefs.Word(launcher::kFilmFormatSlot) = 0;
  prefs.Word(launcher::kFilmTypeBySlot) = 0;
  CCorrection job;
  job.m_brightness = 40;
  SaveCorrectionJob(home, "Brighter", job);
  const auto monochrome = [&] {
    ::SetEnvironmentVariableA("QS_SIMULATED_FILM", "mono");
    // The monochrome frames' tones are checked against the film, so the
    // simulated scanner works as a real one here: it corrects shading and
    // gives each final scan the exposure the library asks for. The raw
    // device exposes every read alike, whatever the window asks: a final
    // scan of an analysed frame, whose exposure and tone curve the library
    // set for about 2.3 times the reference light, would get less than half
    // that light and come out washed out (the chart's wedge 33/93/132/246,
    // white from the fifth step on), the main program's final scans alike.
    ::SetEnvironmentVariableA("QS_SIMULATED_SHADING", nullptr);
    ::SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE_TIME", nullptr);
    tvx::usbscan::sim::Reset();
    prefs.Word(launcher::kFilmTypeBySlot) = 2;
    launcher::GetFilmFrame(kFormat35mm, 0)->SetFormatGlassAndFilmType(kFormat35mm, 1, kFilmMonoNegative);
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  };
  RunBatches({
      {"Colour", [&] { prefs.Word(launcher::kCorrectionMode) = 0; }, nullptr},
      {"Plain", monochrome, nullptr},
      {"Brighter",
       [&] {
         tvx::usbscan::sim::SetHolder(0, 2, kFrames);
         prefs.Word(launcher::kCorrectionMode) = 1;
         prefs.SetText(launcher::kCorrectionJobName, "Brighter");
       },
       nullptr},
  });
  for (int number = 1; number <= kFrames; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SamplesPerPixel(Image("Plain", number)), 1) << "a monochrome frame is one grey channel";
    EXPECT_EQ(SamplesPerPixel(Image("Brighter", number)), 1) << "a monochrome frame is one grey channel";
    const session::SavedImage plain = session::ReadSavedTiff(Image("Plain", number));
    const session::SavedImage brighter = session::ReadSavedTiff(Image("Brighter", number));
    ASSERT_TRUE(plain.error.empty() && brighter.error.empty()) << plain.error << brighter.error;
    const double before = MeanLevel(plain), after = MeanLevel(brighter);
    std::printf("frame %d: mean level %.1f plain, %.1f with the brightening Job\n", number, before, after);
    // A frame that is light already has little room above it: the Job must
    // take a fifth of that room, fifteen levels at the most (the two scans
    // differ by the reference noise of their reads alone without it).
    EXPECT_GT(after, before + std::min(15.0, (255.0 - before) / 5)) << "the Job's brightness did not reach the saved file";
    if (number == 1) {
      const session::Acceptance plainChart = session::CheckSavedPicture(plain, 1);
      const session::Acceptance jobChart = session::CheckSavedPicture(brighter, 1);
      for (const auto& [name, chart] : {std::pair{"plain", &plainChart}, std::pair{"with the Job", &jobChart}}) {
        std::printf("chart %s: %s; white step %.1f\n", name, chart->Summary().c_str(),
                    chart->stepSeen[7] ? chart->step[7][1] : -1.0);
        EXPECT_TRUE(chart->done && chart->upright) << name << ": " << chart->error;
      }
      // Without a correction the chart is the film's own: every step of the
      // wedge lighter than the one before, none clipped, the white step
      // white.
      std::string why;
      for (const std::string& failure : plainChart.failures) why += failure + "; ";
      EXPECT_TRUE(plainChart.Passed()) << why;
      ASSERT_EQ(plainChart.wedgeSteps, 8) << plainChart.Summary();
      EXPECT_GE(plainChart.step[7][1], 245) << "the white step of the plain scan is not white";
      // The Job lifts every step by its brightness of 40 levels as far as
      // white allows: its lighter steps clip, as a brightening meant, so the
      // wedge's own check does not apply there.
      ASSERT_EQ(jobChart.wedgeSteps, 8) << jobChart.Summary();
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(jobChart.step[i][1], std::min(255.0, plainChart.step[i][1] + 40), 8)
            << "wedge step " << i + 1 << " with the Job against the plain scan's";
    }
  }
}

TEST_F(BatchPictures, ACustomClarivetPresetOfTheTemplateReachesEveryFrame) {
  // The template frame's Clarivet choice as the batch settings store it:
  // "Custom" with "Underexposed" and "Trees/flowers".
  const uint32_t custom = 0x10 | 0x800;
  CPreferences& prefs = launcher::GetPreferences();
  RunBatches({
      {"Plain", [&] { prefs.Word(launcher::kClarivetSwitch) = 0; }, nullptr},
      {"Custom",
       [&] {
         tvx::usbscan::sim::SetHolder(0, 2, kFrames);
         launcher::GetFilmFrame(kFormat35mm, 0)->GetEnhancement().m_flags = custom;
         prefs.Word(launcher::kClarivetSwitch) = 1;
       },
       [&] {
         for (int i = 0; i < kFrames; ++i)
           EXPECT_EQ(launcher::GetFilmFrame(kFormat35mm, i)->GetEnhancement().m_flags, custom) << i;
       }},
  });
  for (int number = 1; number <= kFrames; ++number) {
    SCOPED_TRACE(number);
    const Picture plain = ReadPicture(Image("Plain", number));
    const Picture enhanced = ReadPicture(Image("Custom", number));
    ASSERT_TRUE(plain.Valid() && enhanced.Valid());
    ASSERT_EQ(enhanced.width, plain.width);
    ASSERT_EQ(enhanced.height, plain.height);
    const Difference fromPlain = Compare(enhanced, plain);
    const Difference fromCustom = Compare(enhanced, Enhanced(plain, custom));
    const Difference fromAuto = Compare(enhanced, Enhanced(plain, 0x80000000u));
    std::printf("frame %d: differs from the plain scan in %.1f%% of its samples (at most %d), from the plain scan "
                "with the Custom preset in %.2f%% (at most %d), with Auto in %.1f%% (at most %d)\n",
                number, 100 * fromPlain.differing, fromPlain.largest, 100 * fromCustom.differing, fromCustom.largest,
                100 * fromAuto.differing, fromAuto.largest);
    EXPECT_GT(fromPlain.differing, 0.05) << "the preset left the frame as it was";
    EXPECT_LE(fromCustom.largest, 1) << "the frame was not enhanced with the template's preset";
  }
}

}  // namespace
