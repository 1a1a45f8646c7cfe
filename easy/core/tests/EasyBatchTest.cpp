// The run of final scans to files: names, order, and where a run stops.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "EasyBatch.h"

namespace {

// A queue of frame numbers whose steps are recorded.
class RecordingSteps : public easy::CEasyBatchSteps {
public:
  int EntryCount() override { return int(frames.size()); }
  int32_t FirstEntryFrameNumber() override { return frames.front(); }
  bool ScanFirstEntry() override {
    log.push_back("scan " + std::to_string(frames.front()));
    return scanFails != frames.front();
  }
  bool OutputImageValid() override { return true; }
  int32_t OutputBitsPerChannel() override { return bits; }
  void PostProcess() override { log.push_back("post"); }
  bool Export(const CString& name, int32_t quality) override {
    names.push_back(name.Str());
    qualities.push_back(quality);
    return exportCancels != frames.front();
  }
  void DropFirstEntry() override {
    // The slide feeder keeps its entry for the next slide: two slides here.
    if (slideFeeder && slides++ == 0) return;
    frames.pop_front();
  }
  bool CurrentFormatHasFrameList() override { return frameList; }

  std::deque<int32_t> frames;
  std::vector<std::string> log;
  std::vector<std::string> names;
  std::vector<int32_t> qualities;
  int32_t bits = 8;
  int32_t scanFails = -1;
  int32_t exportCancels = -1;
  bool frameList = true;
  bool slideFeeder = false;
  int slides = 0;
};

TEST(EasyBatch, NumberedNamesCarryTheFrameNumbers) {
  RecordingSteps steps;
  steps.frames = {3, 7};
  ASSERT_TRUE(easy::ScanBatchToFiles(steps, "C:\\out\\Holiday", "jpg", 80, TRUE));
  EXPECT_EQ(steps.names, (std::vector<std::string>{"C:\\out\\Holiday03.jpg", "C:\\out\\Holiday07.jpg"}));
  EXPECT_EQ(steps.qualities, (std::vector<int32_t>{80, 80}));
  EXPECT_EQ(steps.log, (std::vector<std::string>{"scan 3", "post", "scan 7", "post"}));
  EXPECT_TRUE(steps.frames.empty());
}

TEST(EasyBatch, NamesByDepthAndNumbering) {
  struct Case {
    int32_t bits;
    BOOL numbering;
    bool frameList;
    std::vector<int32_t> frames;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {16, TRUE, true, {3}, {"Scan03.tif"}},
      {8, FALSE, true, {5}, {"Scan.jpg"}},
      {16, FALSE, true, {5}, {"Scan.tif"}},
      // Numbering asked where the holder has no frame list: one name.
      {8, TRUE, false, {1}, {"Scan.jpg"}},
      // Several entries without numbering keep their files apart.
      {8, FALSE, true, {2, 4, 9}, {"Scan.jpg", "Scan_04.jpg", "Scan_09.jpg"}},
  };
  for (const Case& c : cases) {
    RecordingSteps steps;
    steps.bits = c.bits;
    steps.frameList = c.frameList;
    steps.frames.assign(c.frames.begin(), c.frames.end());
    ASSERT_TRUE(easy::ScanBatchToFiles(steps, "Scan", "jpg", 92, c.numbering));
    EXPECT_EQ(steps.names, c.names) << c.bits << " " << c.numbering;
  }
}

TEST(EasyBatch, AFailedScanOrCancelledExportStopsWithTheRestQueued) {
  RecordingSteps failing;
  failing.frames = {1, 2, 3};
  failing.scanFails = 2;
  EXPECT_FALSE(easy::ScanBatchToFiles(failing, "Scan", "jpg", 92, TRUE));
  EXPECT_EQ(failing.names, (std::vector<std::string>{"Scan01.jpg"}));
  EXPECT_EQ(failing.frames, (std::deque<int32_t>{2, 3}));

  RecordingSteps cancelled;
  cancelled.frames = {1, 2};
  cancelled.exportCancels = 1;
  EXPECT_FALSE(easy::ScanBatchToFiles(cancelled, "Scan", "jpg", 92, TRUE));
  EXPECT_EQ(cancelled.frames, (std::deque<int32_t>{1, 2}));
}

TEST(EasyBatch, TheSlideFeedersEntryServesTheNextSlide) {
  RecordingSteps steps;
  steps.frames = {1};
  steps.slideFeeder = true;
  ASSERT_TRUE(easy::ScanBatchToFiles(steps, "Slide", "jpg", 92, TRUE));
  EXPECT_EQ(steps.log, (std::vector<std::string>{"scan 1", "post", "scan 1", "post"}));
}

}  // namespace
