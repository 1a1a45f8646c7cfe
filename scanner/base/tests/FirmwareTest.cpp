// The firmware check and download against the simulated scanner: the send
// trace of an image, the refusals, and the images whose version cannot be
// read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DataFolder.h"
#include "DeviceCodes.h"
#include "FirmwareCheck.h"
#include "SimulatedDevice.h"
#include "TVXBaseLib.h"

namespace tvx::base {
namespace firmware_test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tvx::usbscan::sim;

// An image of `size` bytes with the model token at `at` and the version
// "a.bc" after it (bytes 8, 10 and 11 from the token's start).
Bytes Image(size_t size, size_t at, const char* version = "2.00") {
  Bytes image(size);
  for (size_t i = 0; i < size; ++i) image[i] = uint8_t(i * 7 + 3);
  const uint8_t tail[12] = {'P', 'T', 'Z', '-', '8', ' ', ' ', ' ',
                            uint8_t(version[0]), uint8_t(version[1]), uint8_t(version[2]),
                            uint8_t(version[3])};
  for (size_t i = 0; i < 12 && at + i < size; ++i) image[at + i] = tail[i];
  return image;
}

TEST(FirmwareVersion, TheFileIsNewerOnlyByItsFirstDifferingByte) {
  uint8_t inquiry[96] = {};
  std::memcpy(inquiry + 32, "1.50", 4);
  const struct {
    const char* version;
    int newer;
  } cases[] = {
      {"2.00", 1}, {"1.51", 1}, {"1.60", 1}, {"1.50", 0}, {"1.49", 0}, {"0.99", 0},
      {"1x50", 0},   // byte 33 is not compared
  };
  for (const auto& c : cases) {
    const Bytes image = Image(200, 40, c.version);
    EXPECT_EQ(FileIsNewer(image.data(), uint32_t(image.size()), inquiry), c.newer) << c.version;
  }
  // No token, or a token whose version bytes lie past the end: no version.
  const Bytes none(300, 0x41);
  EXPECT_EQ(FileIsNewer(none.data(), uint32_t(none.size()), inquiry), -1);
  const Bytes cut = Image(100, 89);   // the last version byte would be at 100
  EXPECT_EQ(FileIsNewer(cut.data(), uint32_t(cut.size()), inquiry), -1);
  const Bytes fits = Image(101, 89);
  EXPECT_EQ(FileIsNewer(fits.data(), uint32_t(fits.size()), inquiry), 1);
}

class Firmware : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    testing::SimulatedDevice::SetUp();
    sim::SetDownloadSwitch(1);
    homePath_ = std::make_unique<testing::HomePathOverride>();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    home_ = std::string(temp) + "tvx-fw-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(home_.c_str(), nullptr);
    homePath_->Set(home_);
    file_ = home_ + "\\Firmware\\QS_Varo88_2.BIN";
  }
  void TearDown() override {
    WriteProfileStringA("CALI_INFO", "CheckFirmVersion", nullptr);
    DeleteFileA(file_.c_str());
    RemoveDirectoryA((home_ + "\\Firmware").c_str());
    RemoveDirectoryA(home_.c_str());
    homePath_.reset();
    testing::SimulatedDevice::TearDown();
  }
  void Write(const Bytes& image) {
    char path[MAX_PATH];
    ASSERT_TRUE(FirmwarePath(path, sizeof path));   // makes the folder
    ASSERT_EQ(file_, path);
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  // Commands of the firmware data type sent since `from`.
  std::vector<uint32_t> SendsSince(uint32_t from) const {
    std::vector<uint32_t> lengths;
    for (uint32_t n = from; n < Commands(); ++n) {
      const Bytes b = Recent(int(Commands() - 1 - n));
      if (b[0] == kSend10 && b[2] == kTypeFirmware) lengths.push_back(LoadBE24(b.data() + 6));
    }
    return lengths;
  }
  std::unique_ptr<testing::HomePathOverride> homePath_;
  std::string home_, file_;
};

TEST_F(Firmware, ANewerImageGoesOutInPiecesWithItsTrailer) {
  const Bytes image = Image(65535, 1000, "2.00");
  Write(image);
  const uint32_t from = Commands();
  EXPECT_EQ(CheckFirmware(0), 1);
  EXPECT_EQ(SendsSince(from), (std::vector<uint32_t>{32767, 32767, 1, 11}));
  uint32_t sum = 0;
  for (uint8_t b : image) sum += b;
  uint8_t trailer[sim::kDataOutKept];
  ASSERT_EQ(sim::LastDataOut(0, trailer), 11u);
  EXPECT_EQ(LoadLE32(trailer), sum);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(trailer) + 4, 7), kFirmwareGuardWord);
  // The device took the image, and now runs its version; the check ends
  // with a ready test.
  EXPECT_EQ(sim::Firmware().installed, 1u);
  EXPECT_EQ(Recent(0)[0], kTestUnitReady);
  uint8_t inquiry[96];
  ASSERT_EQ(Inquiry(0, inquiry), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 32, 4), "2.00");
}

TEST_F(Firmware, TheFirstInformationQueryDownloadsAndReportsTheNewRevision) {
  Write(Image(40000, 500, "3.10"));
  TVXScannerInfo info;
  ASSERT_EQ(TVXBaseGetScannerInfo(0, &info), 0);
  EXPECT_EQ(sim::Firmware().installed, 1u);
  EXPECT_EQ(std::string(info.revision, 4), "3.10");
  // Once per start: the second query does not check again.
  const uint32_t from = Commands();
  ASSERT_EQ(TVXBaseGetScannerInfo(0, &info), 0);
  EXPECT_TRUE(SendsSince(from).empty());
}

TEST_F(Firmware, RefusalsSendNothing) {
  // The device takes no download: no INQUIRY either.
  sim::SetDownloadSwitch(0);
  Write(Image(1000, 10, "9.99"));
  uint32_t from = Commands();
  EXPECT_EQ(CheckFirmware(0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeNoDownload);
  EXPECT_EQ(Commands(), from + 1);
  sim::SetDownloadSwitch(1);

  // Too large for the buffer.
  Write(Image(600000, 10, "9.99"));
  from = Commands();
  EXPECT_EQ(CheckFirmware(0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeFirmwareFile);
  EXPECT_TRUE(SendsSince(from).empty());

  // Older than the device's: kept back, unless the setting says not to look.
  Write(Image(5000, 10, "0.90"));
  from = Commands();
  EXPECT_EQ(CheckFirmware(0), 0);
  EXPECT_TRUE(SendsSince(from).empty());
  WriteProfileStringA("CALI_INFO", "CheckFirmVersion", "0");
  from = Commands();
  EXPECT_EQ(CheckFirmware(0), 1);
  EXPECT_EQ(SendsSince(from), (std::vector<uint32_t>{5000, 11}));
}

TEST_F(Firmware, NeverAnEmptyFileOrOneOfAnotherDevice) {
  // Whatever the version setting, these stop as a missing file does.
  WriteProfileStringA("CALI_INFO", "CheckFirmVersion", "0");
  const struct {
    const char* name;
    Bytes image;
  } cases[] = {
      {"empty", Bytes{}},
      {"no model token", Bytes(5000, 0x41)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.image);
    const uint32_t from = Commands();
    EXPECT_EQ(CheckFirmware(0), 0);
    EXPECT_TRUE(SendsSince(from).empty());
    EXPECT_EQ(Recent(0)[0], kTestUnitReady) << "the device settles as after a missing file";
  }
  EXPECT_EQ(sim::Firmware().installed, 0u);
  // An older image of this scanner still goes out, as the setting asks.
  Write(Image(2000, 10, "0.50"));
  const uint32_t from = Commands();
  EXPECT_EQ(CheckFirmware(0), 1);
  EXPECT_EQ(SendsSince(from), (std::vector<uint32_t>{2000, 11}));
}

TEST_F(Firmware, NoDownloadWithoutAVersionToCompare) {
  // The version bytes would lie past the end of the file.
  Write(Image(3000, 2990, "9.99"));
  uint32_t from = Commands();
  EXPECT_EQ(CheckFirmware(0), 0);
  EXPECT_TRUE(SendsSince(from).empty());
  // The INQUIRY fails: the device's revision is unknown.
  Write(Image(3000, 10, "9.99"));
  from = Commands();
  sim::QueueRawAnswer(sim::RawAnswer{34, {1}, 1, 0});      // firmware information
  sim::QueueRawAnswer(sim::RawAnswer{0, {}, 1, 0x02});    // INQUIRY: CHECK CONDITION
  EXPECT_EQ(CheckFirmware(0), 0);
  EXPECT_TRUE(SendsSince(from).empty());
  EXPECT_EQ(sim::Firmware().installed, 0u);
}

}  // namespace
}  // namespace firmware_test
}  // namespace tvx::base
