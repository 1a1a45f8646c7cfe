// The Jobs of the twenty output sizes: the installed files are what the
// table makes, and each size reads back from its file with the size,
// resolution and pixel counts it stands for.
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

std::string FileName(const easy::OutputSizeJob& job) { return easy::OutputSizeJobFileName(job).Str(); }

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
  for (int i = 0; i < easy::kOutputSizeCount; ++i) {
    EXPECT_EQ(easy::GetOutputSizeName(i), jobs[i].name);
    const Bytes installed = ReadFileBytes(InstalledJobFolder() + "\\" + FileName(jobs[i]));
    EXPECT_FALSE(installed.empty()) << FileName(jobs[i]);
    EXPECT_EQ(installed, ReadFileBytes(home.Path(FileName(jobs[i])))) << FileName(jobs[i]);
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
  for (int i = 0; i < easy::kOutputSizeCount; ++i)
    WriteFileBytes(folder + "\\" + FileName(jobs[i]), ReadFileBytes(InstalledJobFolder() + "\\" + FileName(jobs[i])));

  // Pixel counts across and along the frame, the input resolution, the
  // crop along and across: what the size arithmetic gives for a few sizes.
  struct Anchor {
    int index;
    uint32_t across, along;
    uint16_t inputResolution;
    uint16_t cropAlong, cropAcross;
  };
  const Anchor anchors[] = {
      // Photo4x6: 6 x 4 inches at 300 dpi; 3:2 fills the frame's length,
      // 990 preview pixels at 675 dpi, so 1800 pixels need 1227.3 dpi.
      {8, 1200, 1800, 1228, 990, 660},
      // A4Full: the long side cropped to the paper's proportions.
      {3, 2480, 3507, 2516, 941, 665},
      // MaxSize: the whole frame at the scanner's resolution.
      {10, 5328, 7920, 5400, 990, 666},
      {16, 768, 1024, 779, 888, 666},  // 1024x768: 4:3 of the frame's width
  };
  for (const Anchor& a : anchors) {
    CScanArea area(kFormat35mm, 1, kFilmColourNegative);
    ASSERT_TRUE(easy::LoadOutputSizeJob(kFormat35mm, a.index, area)) << a.index;
    const GeometryRequest& g = area.Geometry();
    EXPECT_EQ(g.pixelWidth, a.across) << a.index;
    EXPECT_EQ(g.pixelHeight, a.along) << a.index;
    EXPECT_EQ(g.inputResolution, a.inputResolution) << a.index;
    EXPECT_EQ(g.cropSize[0], a.cropAlong) << a.index;
    EXPECT_EQ(g.cropSize[1], a.cropAcross) << a.index;
  }

  for (int i = 0; i < easy::kOutputSizeCount; ++i) {
    const easy::OutputSizeJob& job = jobs[i];
    CScanArea area(kFormat35mm, 1, kFilmColourNegative);
    ASSERT_TRUE(easy::LoadOutputSizeJob(kFormat35mm, i, area)) << job.name;
    const GeometryRequest& g = area.Geometry();
    EXPECT_EQ(g.unit, job.unit) << job.name;
    EXPECT_EQ(g.outputResolution, job.outputResolution) << job.name;
    if (job.width > 0.0) {
      EXPECT_EQ(g.outputLock, 1) << job.name;
      EXPECT_NEAR(g.outputSize[0], job.width, 0.01) << job.name;
      EXPECT_NEAR(g.outputSize[1], job.height, 0.01) << job.name;
    }
    // The crop is centred on the frame and lies within it.
    EXPECT_LE(g.cropOrigin[0] * 2 + g.cropSize[0], 990 + 1) << job.name;
    EXPECT_GE(g.cropOrigin[0] * 2 + g.cropSize[0], 990 - 1) << job.name;
    EXPECT_LE(g.cropOrigin[1] * 2 + g.cropSize[1], 666 + 1) << job.name;
    EXPECT_GE(g.cropOrigin[1] * 2 + g.cropSize[1], 666 - 1) << job.name;
    EXPECT_GT(g.inputResolution, 0) << job.name;
    CFile file;
    ASSERT_TRUE(file.Open((folder + "\\" + FileName(job)).c_str(), CFile::modeRead));
    EXPECT_EQ(CJobFileReader::ReadName(file), job.name);
  }
}

}  // namespace
