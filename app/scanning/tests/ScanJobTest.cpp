// Scan-job files and their store.
#include <gtest/gtest.h>

#include <string>

#include "CMemFile.h"
#include "FilmDataTestSupport.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "ScanJobFile.h"
#include "ScanJobStore.h"

namespace {

using ScanJobs = FilmDataTest;

// Builds the string from the whole byte range, not from a C string, so a stray zero byte in the
// output would show up in the comparison instead of cutting the text short.
std::string Text(CMemFile& file) {
  const auto bytes = file.Detach();
  return std::string(bytes.begin(), bytes.end());
}

// The values are chosen to expose mix-ups: the two locks differ, and so do the two members of each
// size and origin pair. They also agree with one another, since 1.4 at a resolution of 2700 gives
// 3780 pixels and 0.95 gives 2565.
CScanArea SampleArea() {
  CScanArea area(kFormat35mm, 1, kFilmColourNegative);
  // Geometry() must be taken by reference; a copy would leave the returned area without these
  // values.
  GeometryRequest& g = area.Geometry();
  g.inputLock = 1;
  g.outputLock = 0;
  g.inputResolution = 2700;
  g.outputResolution = 300;
  g.magnification = 100;
  g.unit = 4;
  g.inputSize[0] = 1.4;
  g.inputSize[1] = 0.95;
  g.outputSize[0] = 6.0;
  g.outputSize[1] = 4.0;
  g.cropSize[0] = 600;
  g.cropSize[1] = 400;
  g.cropOrigin[0] = 11;
  g.cropOrigin[1] = 22;
  g.pixelWidth = 3780;
  g.pixelHeight = 2565;
  return area;
}

// Runs the reader over text held in memory. The memory file takes a writable pointer, hence the
// const_cast, and the text has to outlive the file, which it does because the file is local to
// this call. The reader's own result is handed back, and 1 is what the tests expect on success.
int Read(CScanArea& area, const std::string& text, CString& name, BOOL half = FALSE) {
  CMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(text.data())), UINT(text.size()));
  return CJobFileReader::ReadFile(area, file, name, half);
}

// Pins the output to the last byte, including line order and the closing newline. Sizes carry two
// decimals (1.4 becomes 1.40), unit 4 is spelled inch, and the locks become ON and OFF. The
// offsets cross over: GUIxOffset carries cropOrigin[1], which is 22, and GUIyOffset carries
// cropOrigin[0], which is 11.
TEST_F(ScanJobs, TheWriterProducesTheFixedLines) {
  CMemFile file;
  ASSERT_EQ(CJobFileWriter::WriteFile(SampleArea(), file, "Portrait", FALSE), 1);
  EXPECT_EQ(Text(file),
            "<!-- TVXJOB Win Version 1.0 -->\n<JobName>\n<English>Portrait</English>\n</JobName>\n"
            "<ScanSetting>\n<inputLock>ON</inputLock>\n<outputLock>OFF</outputLock>\n"
            "<inputRes>2700</inputRes>\n<outputRes>300</outputRes>\n<times>100</times>\n"
            "<unit>inch</unit>\n<inputSizeW>1.40</inputSizeW>\n<inputSizeH>0.95</inputSizeH>\n"
            "<outputSizeW>6.00</outputSizeW>\n<outputSizeH>4.00</outputSizeH>\n"
            "<trimmingSizeW>600</trimmingSizeW>\n<trimmingSizeH>400</trimmingSizeH>\n"
            "<GUIxOffset>22</GUIxOffset>\n<GUIyOffset>11</GUIyOffset>\n<xLength>3780</xLength>\n"
            "<yLength>2565</yLength>\n</ScanSetting>\n");
}

// Reads the same job twice, once as written and once with changed white space and an inserted
// comment, and requires identical encoded records.
TEST_F(ScanJobs, CarriageReturnsIndentationAndCommentsReadLikeTheWritersOutput) {
  CMemFile file;
  CJobFileWriter::WriteFile(SampleArea(), file, "Portrait", FALSE);
  std::string text = Text(file);
  std::string loose;
  for (char c : text) {
    // Each line feed turns into a carriage return, a line feed and three blanks, so the blanks
    // stand in front of the next tag as indentation.
    if (c == '\n') loose += "\r\n   ";
    else loose += c;
  }
  // The comment itself spans a line break, so a reader that handles comments line by line would
  // fail here. The insertion relies on the writer having emitted a unit tag; without one, find
  // gives npos and insert throws.
  loose.insert(loose.find("<unit>"), "<!-- a note\r\n -->");
  CScanArea fromLoose(kFormat35mm, 1, kFilmColourNegative), fromPlain(kFormat35mm, 1, kFilmColourNegative);
  CString a, b;
  ASSERT_EQ(Read(fromLoose, loose, a), 1);
  ASSERT_EQ(Read(fromPlain, text, b), 1);
  EXPECT_EQ(a, "Portrait");
  EXPECT_EQ(b, "Portrait");
  // Encoding both areas compares the full record at once, without naming each field.
  uint8_t x[CScanArea::kRecordBytes], y[CScanArea::kRecordBytes];
  fromLoose.Encode(x);
  fromPlain.Encode(y);
  EXPECT_EQ(0, memcmp(x, y, sizeof x));
  // Equal records would also result if both reads had missed the same values, so two fields are
  // checked against the sample. The 22 also shows that the reader undoes the crossing of x and y
  // made by the writer.
  EXPECT_EQ(fromPlain.Geometry().cropOrigin[1], 22);
  EXPECT_EQ(fromPlain.Geometry().unit, 4);
}

// Each case feeds one line to an area with known starting values and checks three fields, so it
// shows both what the line changed and what it left alone. An unknown unit such as feet keeps the
// old 2, but a number without digits is stored as 0 and does not keep the old 500. Blanks before a
// number are skipped and reading stops at the first letter, so "  -12abc" gives -12, which is
// 65524 in the unsigned field.
TEST_F(ScanJobs, ValuesAreReadForgivingly) {
  struct Case {
    const char* line;
    int inputLock;
    uint16_t unit;
    uint16_t resolution;
  } cases[] = {
      {"<inputLock>yes</inputLock>", 1, 2, 500},
      {"<inputLock>OFF</inputLock>", 0, 2, 500},
      {"<unit>feet</unit>", 7, 2, 500},  // 7: lock untouched
      {"<unit>cm</unit>", 7, 3, 500},
      {"<inputRes>  -12abc</inputRes>", 7, 2, uint16_t(-12)},
      {"<inputRes>x</inputRes>", 7, 2, 0},
  };
  for (const Case& c : cases) {
    CScanArea area(kFormat35mm, 1, kFilmColourNegative);
    // The lock starts at 7, a value that neither yes nor OFF produces, so an untouched lock can be
    // told from one that was read.
    area.Geometry().inputLock = 7;
    area.Geometry().unit = 2;
    area.Geometry().inputResolution = 500;
    CString name;
    // The text has neither the header comment nor a JobName block, so the reader must accept a
    // bare ScanSetting.
    ASSERT_EQ(Read(area, std::string("<ScanSetting>") + c.line + "</ScanSetting>", name), 1) << c.line;
    EXPECT_EQ(area.Geometry().inputLock, c.inputLock) << c.line;
    EXPECT_EQ(area.Geometry().unit, c.unit) << c.line;
    EXPECT_EQ(area.Geometry().inputResolution, c.resolution) << c.line;
  }
}

TEST_F(ScanJobs, AFileWithoutValuesChangesNothingAndOtherLanguagesHaveNoName) {
  CScanArea area = SampleArea();
  uint8_t before[CScanArea::kRecordBytes], after[CScanArea::kRecordBytes];
  area.Encode(before);
  // The name starts out filled so that the test can tell a cleared name from one that was never
  // touched. The reader empties it because the file has no English entry.
  CString name = "x";
  ASSERT_EQ(Read(area, "<!-- TVXJOB Win Version 1.0 -->\n<JobName>\n<Japanese>J</Japanese>\n</JobName>\n", name),
            1);
  area.Encode(after);
  EXPECT_EQ(0, memcmp(before, after, sizeof before));
  EXPECT_EQ(name, "");
}

// In half-resolution mode the crop is doubled on writing and halved on reading: 1000 goes into the
// file as 2000 and comes back as 1000. Both calls need the same mode, or the crop changes by a
// factor of two.
TEST_F(ScanJobs, HalfResolutionCropIsStoredAtFullResolution) {
  CScanArea area = SampleArea();
  area.Geometry().cropSize[0] = 1000;
  CMemFile file;
  ASSERT_EQ(CJobFileWriter::WriteFile(area, file, "Half", TRUE), 1);
  const std::string text = Text(file);
  EXPECT_NE(text.find("<trimmingSizeW>2000</trimmingSizeW>"), std::string::npos);
  CScanArea back(kFormat35mm, 1, kFilmColourNegative);
  CString name;
  ASSERT_EQ(Read(back, text, name, TRUE), 1);
  EXPECT_EQ(back.Geometry().cropSize[0], 1000);
}

// A Job without the crop (or with part of it) read in half-resolution
// mode halves only what it carried: applied again and again, it leaves the
// frame's own crop as it was.
TEST_F(ScanJobs, HalfResolutionHalvesOnlyTheCropTheFileCarried) {
  CScanArea area = SampleArea();
  // The reference stays bound to the area through all the reads below, so the checks on g see the
  // current state.
  GeometryRequest& g = area.Geometry();
  g.cropSize[0] = 600, g.cropSize[1] = 900, g.cropOrigin[0] = 30, g.cropOrigin[1] = 40;
  const std::string withoutCrop =
      "<!-- TVXJOB Win Version 1.0 -->\n<JobName><English>Plain</English></JobName>\n"
      "<ScanSetting>\n<inputRes>2700</inputRes>\n</ScanSetting>\n";
  CString name;
  // Three rounds make an accumulating error obvious: a width halved each time would fall from 600
  // to 75.
  for (int round = 0; round < 3; ++round) ASSERT_EQ(Read(area, withoutCrop, name, TRUE), 1);
  EXPECT_EQ(600, g.cropSize[0]);
  EXPECT_EQ(900, g.cropSize[1]);
  EXPECT_EQ(30, g.cropOrigin[0]);
  EXPECT_EQ(40, g.cropOrigin[1]);
  EXPECT_EQ(2700, g.inputResolution);
  const std::string widthOnly =
      "<!-- TVXJOB Win Version 1.0 -->\n<ScanSetting>\n<trimmingSizeW>2000</trimmingSizeW>\n</ScanSetting>\n";
  // Only the width was in the file, so 2000 is halved to 1000 while the height of 900 and the
  // origin keep the values from before.
  ASSERT_EQ(Read(area, widthOnly, name, TRUE), 1);
  EXPECT_EQ(1000, g.cropSize[0]);
  EXPECT_EQ(900, g.cropSize[1]);
  EXPECT_EQ(30, g.cropOrigin[0]);
}

// Category 9 has a display name that differs from its folder name, and the folder on disk goes by
// the latter. Several film formats share one file extension, so the extension alone does not
// identify the format.
TEST_F(ScanJobs, CategoriesAndExtensions) {
  EXPECT_EQ(GetJobCategoryDisplayName(9), "DigitalCameraImageSize");
  EXPECT_EQ(GetJobCategoryFolderName(9), "DigitalCamera");
  EXPECT_EQ(FindJobCategory("Untitled"), 10);
  EXPECT_EQ(FindJobCategory("WebPage"), 5);
  for (FilmFormatCode format : {kFormatB690, MakeFourCharCode("Mcro"), kFormatUniB})
    EXPECT_STREQ(GetJobFormatExtension(format), "690");
  EXPECT_STREQ(GetJobFormatExtension(kFormatSlideFeeder), "135");
  EXPECT_STREQ(GetJobFormatExtension(MakeFourCharCode("Prep")), "135");
  EXPECT_TRUE(PathEntryExists(home.Path("Job\\DigitalCamera").c_str()));
}

TEST_F(ScanJobs, NewJobsGetAFreeFileAndExistingOnesAreOverwritten) {
  const std::string folder = home.Path("Job\\Custom\\");
  CScanArea area = SampleArea();
  // The file is called Portrait, but the job inside is named O. Jobs are identified by the name in
  // the file, so this one occupies the file name without being the Portrait job.
  WriteFileBytes(folder + "Portrait.135", Bytes{'<', 'J', 'o', 'b', 'N', 'a', 'm', 'e', '>', '<', 'E', 'n', 'g',
                                                'l', 'i', 's', 'h', '>', 'O', '<', '/', 'E', 'n', 'g', 'l',
                                                'i', 's', 'h', '>', '<', '/', 'J', 'o', 'b', 'N', 'a', 'm', 'e',
                                                '>'});
  // No job is named Portrait yet and Portrait.135 is taken, so the new job goes to Portrait_1.135.
  ASSERT_EQ(SaveScanJob(kFormat35mm, "Custom", "Portrait", area, 0), 1);
  EXPECT_FALSE(ReadFileBytes(folder + "Portrait_1.135").empty());
  area.Geometry().inputResolution = 1350;
  // This time a job of that name exists and its file is rewritten. No Portrait_2.135 may appear,
  // and reading the job back must give the changed resolution of 1350.
  ASSERT_EQ(SaveScanJob(kFormat35mm, "Custom", "Portrait", area, 0), 1);
  EXPECT_TRUE(ReadFileBytes(folder + "Portrait_2.135").empty());
  CScanArea back(kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(ApplyJobToScanArea(kFormat35mm, "Custom", "Portrait", back), 1);
  EXPECT_EQ(back.Geometry().inputResolution, 1350);
  SetJobListOrderByName();
  CStringArray names;
  ASSERT_EQ(LoadJobList(kFormat35mm, "Custom", names, TRUE), 1);
  ASSERT_EQ(names.GetSize(), 2);
  EXPECT_EQ(names[0], "O");
  EXPECT_EQ(names[1], "Portrait");
  // The folder still holds two 35 mm jobs, so the result of 0 shows that the list is restricted to
  // the requested format.
  EXPECT_EQ(LoadJobList(kFormatAps, "Custom", names, TRUE), 0);
  EXPECT_EQ(DeleteScanJob(kFormat35mm, "Custom", "Portrait"), 1);
  EXPECT_EQ(FindJobByName(kFormat35mm, "Custom", "Portrait"), 0);
  // Deleting a job that is already gone gives 0. Job O must survive both calls although its file
  // is the one called Portrait.135, which the file time query below confirms.
  EXPECT_EQ(DeleteScanJob(kFormat35mm, "Custom", "Portrait"), 0);
  CString date, time;
  EXPECT_EQ(GetJobFileTime(kFormat35mm, "Custom", "O", date, time), 1);
  EXPECT_EQ(date.GetLength(), 10);
}

}  // namespace
