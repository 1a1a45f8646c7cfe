// The Jobs of the twenty output sizes for 35 mm and APS film: the installed
// files are what the table makes, and each size reads back from its file
// with the size, resolution and pixel counts it stands for.
//
// To write the files again after a change of the table, run the test with
// TVX_WRITE_EASY_JOBS set to the source folder (a Windows path, e.g.
// Z:\...\easy\data\Job\EasyScan) and commit what it wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "EasyFolders.h"
#include "EasyTestSupport.h"
#include "OutputSizeJobs.h"
#include "ScanArea.h"
#include "ScanJobFile.h"
#include "TestHome.h"

namespace {

std::string InstalledJobFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.rfind('\\')) + "\\Job\\EasyScan";
}

std::string FileName(const easy::OutputSizeJob& job, FilmFormatCode format = kFormat35mm) {
  return easy::OutputSizeJobFileName(job, format).Str();
}

class OutputSizeJobs : public testing::Test {
protected:
  EasyGlobals globals;
  RecordingMessageSink sink;
};

TEST_F(OutputSizeJobs, TheInstalledFilesAreWhatTheTableMakes) {
  TestHome home;
  ASSERT_TRUE(easy::WriteOutputSizeJobs(home.Folder().c_str()));
  if (const char* sources = std::getenv("TVX_WRITE_EASY_JOBS")) {
    ASSERT_TRUE(easy::WriteOutputSizeJobs(sources));
  }
  const easy::OutputSizeJob* jobs = easy::GetOutputSizeJobs();
  for (FilmFormatCode format : easy::kOutputSizeJobFormats) {
    for (int i = 0; i < easy::kOutputSizeCount; ++i) {
      EXPECT_EQ(easy::GetOutputSizeName(i), jobs[i].name);
      const std::string name = FileName(jobs[i], format);
      const Bytes installed = ReadFileBytes(InstalledJobFolder() + "\\" + name);
      EXPECT_FALSE(installed.empty()) << name;
      EXPECT_EQ(installed, ReadFileBytes(home.Path(name))) << name;
    }
  }
}

TEST_F(OutputSizeJobs, EachSizeReadsBackFromItsInstalledJob) {
  FakeScannerLibrary fake;
  ASSERT_NE(OpenEasyScanner(), nullptr);
  UseProgramRegistryKey();
  TestHome home;
  const std::string folder = home.Path("Job\\EasyScan");
  CreateDirectoryA(home.Path("Job").c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  const easy::OutputSizeJob* jobs = easy::GetOutputSizeJobs();
  for (FilmFormatCode format : easy::kOutputSizeJobFormats)
    for (int i = 0; i < easy::kOutputSizeCount; ++i)
      WriteFileBytes(folder + "\\" + FileName(jobs[i], format),
                     ReadFileBytes(InstalledJobFolder() + "\\" + FileName(jobs[i], format)));

  // Pixel counts across and along the frame, the input resolution, the
  // crop along and across: what the size arithmetic gives for a few sizes.
  struct Anchor {
    FilmFormatCode format;
    int index;
    uint32_t across, along;
    uint16_t inputResolution;
    uint16_t cropAlong, cropAcross;
  };
  const Anchor anchors[] = {
      // Photo4x6: 6 x 4 inches at 300 dpi; 3:2 fills the frame's length,
      // 990 preview pixels at 675 dpi, so 1800 pixels need 1227.3 dpi.
      {kFormat35mm, 8, 1200, 1800, 1228, 990, 660},
      // A4Full: the long side cropped to the paper's proportions.
      {kFormat35mm, 3, 2480, 3507, 2516, 941, 665},
      // MaxSize: the whole frame at the scanner's resolution.
      {kFormat35mm, 10, 5328, 7920, 5400, 990, 666},
      {kFormat35mm, 16, 768, 1024, 779, 888, 666},  // 1024x768: 4:3 of the frame's width
      // The APS frame, 30.2 x 16.7 mm, is 802 x 443 preview pixels: 3:2
      // takes its height, 664 pixels of its length, so 1800 pixels need
      // 1829.8 dpi (and the 1200 across then take 442 pixels).
      {kFormatAps, 8, 1200, 1800, 1830, 664, 442},
      // MaxSize: the whole APS frame at 5400 dpi, 8 times the preview.
      {kFormatAps, 10, 3544, 6416, 5400, 802, 443},
      // 640x480: 4:3 of the frame's height.
      {kFormatAps, 18, 480, 640, 733, 590, 442},
  };
  for (const Anchor& a : anchors) {
    SCOPED_TRACE(testing::Message() << (a.format == kFormatAps ? "APS " : "35mm ") << a.index);
    CScanArea area(a.format, 1, kFilmColourNegative);
    ASSERT_TRUE(easy::LoadOutputSizeJob(a.format, a.index, area));
    const GeometryRequest& g = area.Geometry();
    EXPECT_EQ(g.pixelWidth, a.across);
    EXPECT_EQ(g.pixelHeight, a.along);
    EXPECT_EQ(g.inputResolution, a.inputResolution);
    EXPECT_EQ(g.cropSize[0], a.cropAlong);
    EXPECT_EQ(g.cropSize[1], a.cropAcross);
  }

  // The full-size preview of each format's frame, long side first.
  const struct {
    FilmFormatCode format;
    int along, across;
  } frames[] = {{kFormat35mm, 990, 666}, {kFormatAps, 802, 443}};
  for (const auto& f : frames) {
    for (int i = 0; i < easy::kOutputSizeCount; ++i) {
      const easy::OutputSizeJob& job = jobs[i];
      SCOPED_TRACE(FileName(job, f.format));
      CScanArea area(f.format, 1, kFilmColourNegative);
      ASSERT_TRUE(easy::LoadOutputSizeJob(f.format, i, area));
      const GeometryRequest& g = area.Geometry();
      EXPECT_EQ(g.unit, job.unit);
      EXPECT_EQ(g.outputResolution, job.outputResolution);
      // Every size holds its pixel counts, the whole frame's as well.
      EXPECT_EQ(g.outputLock, 1);
      if (job.width > 0.0) {
        EXPECT_NEAR(g.outputSize[0], job.width, 0.01);
        EXPECT_NEAR(g.outputSize[1], job.height, 0.01);
      }
      // The crop is centred on the frame and lies within it.
      EXPECT_LE(g.cropOrigin[0] * 2 + g.cropSize[0], f.along + 1);
      EXPECT_GE(g.cropOrigin[0] * 2 + g.cropSize[0], f.along - 1);
      EXPECT_LE(g.cropOrigin[1] * 2 + g.cropSize[1], f.across + 1);
      EXPECT_GE(g.cropOrigin[1] * 2 + g.cropSize[1], f.across - 1);
      EXPECT_GT(g.inputResolution, 0);
      // The scanner reads no more than its own resolution.
      EXPECT_LE(g.inputResolution, 5400);
      CFile file;
      ASSERT_TRUE(file.Open((folder + "\\" + FileName(job, f.format)).c_str(), CFile::modeRead));
      EXPECT_EQ(CJobFileReader::ReadName(file), job.name);
    }
  }
}

}  // namespace
