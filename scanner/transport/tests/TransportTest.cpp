// The transport against the simulated scanner: its exports as the base
// library binds them, both enumeration branches, identification, and the
// transport's own failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ProcAddress.h"
#include "SimHooks.h"
#include "TVXIFLib.h"
#include "Transport.h"

namespace tvx::transport {
namespace {

namespace sim = tvx::usbscan::sim;

// Entry n of the comma-separated list stands behind device file UsbScan n: in "foreign,none,ptz8"
// the scanner is UsbScan2. The variables are set before the reset.
void UseDevices(const char* devices) {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", devices);
  sim::Reset();
}

// The transport DLL bound by name, as the base library binds it.
class TransportLibrary : public ::testing::Test {
 protected:
  // The simulator is set up before the DLL is loaded. A failed ASSERT here makes the test
  // framework skip the test body.
  void SetUp() override {
    UseDevices("ptz8");
    ASSERT_TRUE(module_.Load("TVXIFLib6813.dll"));
    const HMODULE m = module_.get();
    init_ = ProcAddress<PFN_TVXScsiLibInit>(m, "TVXScsiLibInit");
    end_ = ProcAddress<PFN_TVXScsiLibEnd>(m, "TVXScsiLibEnd");
    exec_ = ProcAddress<PFN_TVXScsiExecCommand>(m, "TVXScsiExecCommand");
    total_ = ProcAddress<PFN_TVXScsiGetTotalScanner>(m, "TVXScsiGetTotalScanner");
    info_ = ProcAddress<PFN_TVXScsiGetScannerInfo>(m, "TVXScsiGetScannerInfo");
    ASSERT_TRUE(init_ && end_ && exec_ && total_ && info_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when end_ may still be null. Tests that have
    // already called end_ are no problem: a second end finds nothing left to release.
    if (end_) end_();
    module_.reset();
    UseDevices("ptz8");
  }

  // Starts the transport over the given devices and lists the scanners.
  int32_t Start(const char* devices) {
    // The devices must be in place before init_, whose CUsbTransport enumerates in its
    // constructor. total_ then sends INQUIRY to each listed device, so faults meant for a test's
    // own command have to be armed after Start.
    UseDevices(devices);
    EXPECT_EQ(init_(), 0);
    return total_();
  }

  // One command to scanner `index`; the status byte comes back in status_.
  int32_t Exec(int32_t index, std::initializer_list<uint8_t> block, int32_t direction,
               int32_t length) {
    // The rest of the block is zeroed, so a test can give just the leading bytes; 10 bytes are
    // sent in any case. The block may hold at most 10 bytes and the data phase at most 256, the
    // sizes of the two buffers.
    std::memset(block_, 0, sizeof block_);
    std::copy(block.begin(), block.end(), block_);
    TVXScsiRequest r{};
    r.commandBlock = block_;
    r.commandLength = 10;
    r.data = data_;
    r.dataLength = length;
    r.direction = direction;
    r.valid = 1;
    r.status = &status_;
    r.reserved32 = 21;
    // A marker that shows whether the call wrote the status byte at all, even when it wrote 0.
    status_ = 0xEE;
    return exec_(index, &r);
  }

  tvx::Module module_;
  PFN_TVXScsiLibInit init_ = nullptr;
  PFN_TVXScsiLibEnd end_ = nullptr;
  PFN_TVXScsiExecCommand exec_ = nullptr;
  PFN_TVXScsiGetTotalScanner total_ = nullptr;
  PFN_TVXScsiGetScannerInfo info_ = nullptr;
  uint8_t block_[10] = {};
  uint8_t data_[256] = {};
  uint8_t status_ = 0;
};

TEST_F(TransportLibrary, FindsAndDescribesTheScanner) {
  ASSERT_EQ(Start("ptz8"), 1);
  TVXScannerInfo info;
  // Filled with a pattern, so that bytes the library leaves unwritten show up in the comparisons
  // below.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(info_(0, &info), 0);
  EXPECT_EQ(info.modelCode, 13);
  EXPECT_EQ(info.interfaceKind, 4);
  EXPECT_EQ(info.targetId, 0);
  EXPECT_STREQ(info.displayName, "QS Varo88 2");
  // The whole field is compared: 11 characters and 53 zeros.
  EXPECT_EQ(std::string(info.displayName, sizeof info.displayName),
            std::string("QS Varo88 2") + std::string(64 - 11, '\0'));
  // The four characters come from bytes 32 to 35 of the INQUIRY answer; the zeros come from
  // Identify clearing the record first.
  EXPECT_EQ(std::string(info.revision, 8), std::string("1.00\0\0\0\0", 8));

  std::memset(&info, 0xAB, sizeof info);
  // An index beyond the scanners found fails, and the record is zeroed instead of keeping its old
  // content.
  EXPECT_EQ(info_(8, &info), -1);
  const TVXScannerInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_EQ(info_(-1, &info), -1);
}

TEST_F(TransportLibrary, CountsOnlyDevicesThatAnswerWithTheExactIdentity) {
  // Same USB ids, one character changed in the product text: not counted.
  EXPECT_EQ(Start("impostor"), 0);
  end_();
  // Three of the five pass the USB id check, the impostor among them; INQUIRY then drops the
  // impostor and leaves two.
  EXPECT_EQ(Start("impostor,foreign,ptz8,none,ptz8"), 2);
  end_();
  // At most 8.
  EXPECT_EQ(Start("ptz8,ptz8,ptz8,ptz8,ptz8,ptz8,ptz8,ptz8,ptz8,ptz8"), 8);
}

TEST_F(TransportLibrary, EnumeratesAgainWhileNoScannerIsFound) {
  EXPECT_EQ(Start("none"), 0);
  // The device list is still empty, so this count enumerates again.
  EXPECT_EQ(total_(), 0);
  // Plugged in later: the next count finds it without a new start.
  UseDevices("ptz8");
  EXPECT_EQ(total_(), 1);
}

// Each command here completes its transfers and gets a status byte, so the result is 0 even when
// the device reports CHECK CONDITION (2) or BUSY (8). The result tells about the transport, the
// byte about the device.
TEST_F(TransportLibrary, CarriesTheDeviceStatusWhateverItIs) {
  ASSERT_EQ(Start("ptz8"), 1);
  EXPECT_EQ(Exec(0, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  EXPECT_EQ(status_, 0);
  sim::InjectSense(3, 0x80, 1);
  EXPECT_EQ(Exec(0, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  EXPECT_EQ(status_, 2);
  sim::InjectBusy(1);
  EXPECT_EQ(Exec(0, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  EXPECT_EQ(status_, 8);
  sim::InjectStatus(0x44);
  // A command with a data phase: all 96 bytes must arrive before the status byte is read.
  EXPECT_EQ(Exec(0, {0x12, 0, 0, 0, 96, 0}, TVX_SCSI_DATA_IN, 96), 0);
  EXPECT_EQ(status_, 0x44);
}

// The transport's own failures: result -1 and the status byte that says why.
struct FailureCase {
  const char* name;
  void (*arm)();
  int32_t direction;
  uint8_t status;
};

// The codes follow Command: 250 when a read or write call fails, 163 when fewer bytes are written
// than asked, 157 when fewer are read. An empty data phase is a successful read of 0 of 96 bytes,
// hence 157 and not 250.
const FailureCase kFailures[] = {
    {"command block cannot be written", [] { sim::InjectVanish(sim::Phase::kCommand); },
     TVX_SCSI_NO_DATA, 250},
    {"command block written short", [] { sim::InjectShortWrite(4); }, TVX_SCSI_NO_DATA, 163},
    {"data read fails", [] { sim::InjectVanish(sim::Phase::kDataIn); }, TVX_SCSI_DATA_IN, 250},
    {"data read short", [] { sim::InjectShortData(20); }, TVX_SCSI_DATA_IN, 157},
    {"data phase empty", [] { sim::InjectShortData(0); }, TVX_SCSI_DATA_IN, 157},
    {"data write fails", [] { sim::InjectVanish(sim::Phase::kDataOut); }, TVX_SCSI_DATA_OUT, 250},
    {"status read fails", [] { sim::InjectVanish(sim::Phase::kStatus); }, TVX_SCSI_NO_DATA, 250},
    {"no status byte",
     [] {
       // The zeroed answer has neither data nor a status byte, so the status read succeeds with 0
       // bytes.
       sim::RawAnswer raw{};
       sim::QueueRawAnswer(raw);
     },
     TVX_SCSI_NO_DATA, 157},
};

TEST_F(TransportLibrary, ReportsItsOwnFailuresInTheStatusByte) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    // Every case starts the library afresh. The fault is armed only afterwards, or the INQUIRY
    // sent while counting would meet it instead of the command under test.
    ASSERT_EQ(Start("ptz8"), 1);
    c.arm();
    if (c.direction == TVX_SCSI_DATA_OUT) {
      // SEND(10) of the 8-byte button acknowledgement.
      EXPECT_EQ(Exec(0, {0x2A, 0, 0xA1, 0, 0, 0, 0, 0, 8}, c.direction, 8), -1);
    } else if (c.direction == TVX_SCSI_DATA_IN) {
      EXPECT_EQ(Exec(0, {0x12, 0, 0, 0, 96, 0}, c.direction, 96), -1);
    } else {
      EXPECT_EQ(Exec(0, {0x00}, c.direction, 0), -1);
    }
    EXPECT_EQ(status_, c.status);
    // Ending the library closes the device file; the device is then attached again, since some of
    // the cases made it vanish.
    end_();
    sim::Reattach(0);
  }
}

// Each request has one flaw at a time, and the marker in the status byte must outlive all the
// refusals.
TEST_F(TransportLibrary, RefusesUnsoundRequestsWithoutTouchingTheStatus) {
  ASSERT_EQ(Start("ptz8"), 1);
  uint8_t block[10] = {};
  TVXScsiRequest r{};
  r.commandBlock = block;
  r.commandLength = 10;
  r.valid = 1;
  r.status = &status_;
  status_ = 0xEE;
  r.valid = 0;
  EXPECT_EQ(exec_(0, &r), -1);
  r.valid = 1;
  EXPECT_EQ(exec_(1, &r), -1);         // beyond the scanner count
  // 0x10000 cut to 16 bits is 0, so this reaches the first scanner and succeeds.
  EXPECT_EQ(exec_(0x10000, &r), 0);    // only the low 16 bits count
  // The successful call has overwritten the marker, so it is set again for the refusals that
  // follow.
  status_ = 0xEE;
  r.direction = TVX_SCSI_DATA_IN;
  r.dataLength = 8;                    // no buffer
  EXPECT_EQ(exec_(0, &r), -1);
  // Back to no data phase, so that the zero command length is the only thing wrong.
  r.direction = TVX_SCSI_NO_DATA;
  r.commandLength = 0;
  EXPECT_EQ(exec_(0, &r), -1);
  EXPECT_EQ(exec_(0, nullptr), -1);
  EXPECT_EQ(status_, 0xEE);
  // A valid length again, which leaves the missing status byte as the sole reason to refuse.
  r.commandLength = 10;
  r.status = nullptr;
  EXPECT_EQ(exec_(0, &r), -1);
}

TEST_F(TransportLibrary, AnUnopenableDeviceFileFailsWithStatusZero) {
  ASSERT_EQ(Start("ptz8,ptz8"), 2);
  // Opens the second scanner's file, which then stays open for the next command.
  EXPECT_EQ(Exec(1, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  // Unplugged while its file is open: the transfer fails.
  sim::InjectVanish(sim::Phase::kCommand);
  EXPECT_EQ(Exec(1, {0x00}, TVX_SCSI_NO_DATA, 0), -1);
  EXPECT_EQ(status_, 250);
  // Using the other scanner closes the second one's file. Without this switch the next command
  // would go to the handle still open and not try to open the file.
  EXPECT_EQ(Exec(0, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  // Its file can no longer be opened: -1, and the status byte is cleared.
  EXPECT_EQ(Exec(1, {0x00}, TVX_SCSI_NO_DATA, 0), -1);
  // Exec had put 0xEE there: Command clears the byte before it tries the open, and no later step
  // sets it.
  EXPECT_EQ(status_, 0);
  sim::Reattach(1);
  // The failed open left no device marked as open, so this command opens the file again without a
  // new start.
  EXPECT_EQ(Exec(1, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
}

TEST_F(TransportLibrary, KeepsOneDeviceFileOpenAndSwitchesBetweenScanners) {
  ASSERT_EQ(Start("ptz8,ptz8"), 2);
  EXPECT_EQ(Exec(0, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  // Counting the scanners also went through this file; one handle in all is left open.
  EXPECT_EQ(sim::OpenHandles(), 1);
  EXPECT_EQ(Exec(1, {0x00}, TVX_SCSI_NO_DATA, 0), 0);
  EXPECT_EQ(sim::OpenHandles(), 1);
  // The first device's file is closed: another opener may hold it alone.
  usbscan::DeviceFile first(usbscan::OpenDevice("\\\\.\\UsbScan0", GENERIC_READ, 0));
  EXPECT_TRUE(first.valid());
  // The second is held without sharing.
  usbscan::DeviceFile second(usbscan::OpenDevice("\\\\.\\UsbScan1", GENERIC_READ, FILE_SHARE_READ));
  EXPECT_FALSE(second.valid());
  // Released first, so that the last count covers only handles held by the library.
  first.Reset();
  end_();
  EXPECT_EQ(sim::OpenHandles(), 0);
}

// The array really has just 6 bytes, so the four sent after them must be zeros from Command's own
// copy and not whatever follows in memory.
TEST_F(TransportLibrary, SendsInquiryAsTenBytesWhateverItsGivenLength) {
  ASSERT_EQ(Start("ptz8"), 1);
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
  TVXScsiRequest r{};
  r.commandBlock = inquiry;
  r.commandLength = 6;
  r.data = data_;
  r.dataLength = 96;
  r.direction = TVX_SCSI_DATA_IN;
  r.valid = 1;
  r.status = &status_;
  ASSERT_EQ(exec_(0, &r), 0);
  EXPECT_EQ(sim::LastCommandLength(0), 10u);
  uint8_t last[10];
  sim::LastCommand(0, last);
  // The allocation length keeps its place at byte 4; the block is lengthened at its end only.
  EXPECT_EQ(last[4], 96);
  EXPECT_EQ(std::memcmp(last + 6, "\0\0\0\0", 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data_ + 8), 24), kInquiryIdentity);
}

TEST_F(TransportLibrary, MalformedInquiryAnswersNeverPassAsTheScanner) {
  // A fixed seed gives the same 500 answers on every run, so a failing round can be repeated.
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> pick(0, 255);
  // Started once: the list keeps its one device, so each total_ below sends a single INQUIRY and
  // does not enumerate again.
  ASSERT_EQ(Start("ptz8"), 1);
  int counted = 0;
  for (int round = 0; round < 500; ++round) {
    sim::RawAnswer raw{};
    // Lengths from 0 to 59 fall on both sides of the 36 bytes that Identify asks for.
    raw.dataLength = uint32_t(pick(rng) % 60);
    for (uint32_t i = 0; i < raw.dataLength; ++i) raw.data[i] = uint8_t(pick(rng));
    // Often the right text, cut short or with one character changed.
    if (raw.dataLength >= 32 && pick(rng) < 128) {
      std::memcpy(raw.data + 8, kInquiryIdentity, 24);
      // The XOR value lies between 1 and 255, never 0, so the chosen character always changes.
      if (pick(rng) < 128) raw.data[8 + pick(rng) % 24] ^= uint8_t(1 + pick(rng) % 255);
    }
    raw.hasStatus = pick(rng) < 230;
    raw.status = uint8_t(pick(rng) < 128 ? 0 : pick(rng));
    // Cleared first, so that each round starts with its own answer alone. An answer of 40 bytes,
    // for example, is longer than one INQUIRY reads.
    sim::ClearFaults();
    sim::QueueRawAnswer(raw);
    const int32_t total = total_();
    ASSERT_TRUE(total == 0 || total == 1) << "round " << round;
    // Only a full, exact identity is counted: 36 bytes and then something
    // read as the status byte (whose value is not examined).
    const bool exact = (raw.dataLength > 36 || (raw.dataLength == 36 && raw.hasStatus)) &&
                       std::memcmp(raw.data + 8, kInquiryIdentity, 24) == 0;
    EXPECT_EQ(total, exact ? 1 : 0) << "round " << round;
    counted += total;
  }
  // Makes sure that some rounds were accepted; otherwise the loop could pass without ever testing
  // a good answer.
  EXPECT_GT(counted, 0);
  sim::ClearFaults();
}

TEST(TransportBranch, ChosenBySystemVersion) {
  struct Case {
    DWORD major, minor;
    EnumerationBranch branch;
  };
  // 4.10 and 4.90 lie on either side of the minor limit of 90; 6.1 shows that from major 5 on the
  // minor number no longer matters.
  const Case cases[] = {
      {4, 0, EnumerationBranch::kImageClassRegistry},   // Windows 95, NT 4
      {4, 10, EnumerationBranch::kImageClassRegistry},  // Windows 98
      {4, 90, EnumerationBranch::kDeviceFiles},         // Windows ME
      {5, 0, EnumerationBranch::kDeviceFiles},          // Windows 2000
      {6, 1, EnumerationBranch::kDeviceFiles},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BranchForVersion(c.major, c.minor), c.branch) << c.major << "." << c.minor;
}

// The Windows 9x image-class entries: real registry keys under Wine.
class ImageClassRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDevices("ptz8,ptz8,none,ptz8");
    // Removes the whole key with all its entries, before and after each test, so that no test sees
    // another's. Anything else stored under it is lost as well.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kImageClassKey);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kImageClassKey);
    UseDevices("ptz8");
  }
  // A null matchingId or fileName leaves that value out of the entry. The lengths include the
  // terminating zero. A failed ASSERT leaves only this helper; the calling test goes on.
  void Entry(const char* name, const char* matchingId, const char* fileName) {
    std::string path = std::string(kImageClassKey) + "\\" + name;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (matchingId)
      RegSetValueExA(key, "MatchingDeviceId", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(matchingId), DWORD(std::strlen(matchingId) + 1));
    if (fileName)
      RegSetValueExA(key, "CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName),
                     DWORD(std::strlen(fileName) + 1));
    RegCloseKey(key);
  }
};

TEST_F(ImageClassRegistry, AcceptsMatchingEntriesWhoseDeviceFileOpens) {
  // Accepted: the id is compared without regard to case and only as a prefix, so the instance text
  // after it does no harm.
  Entry("0000", "usb\\vid_0e5a&pid_6813\\5&1a2b", "\\\\.\\UsbScan1");
  Entry("0001", "USB\\VID_0E5A&PID_0101", "\\\\.\\UsbScan0");   // another product
  Entry("0002", "USB\\VID_0E5A&PID_6813", nullptr);              // no file name
  Entry("0003", "USB\\VID_0E5A&PID_6813", "\\\\.\\USBSCAN1");    // listed already
  Entry("0004", "USB\\VID_0E5A&PID_6813", "\\\\.\\UsbScan2");    // no device behind it
  Entry("0005", "USB\\VID_0E5A&PID_6813", "\\\\.\\Scanner3");    // not a still-image file
  // Accepted as well, since the interface suffix comes after the part compared.
  Entry("0006", "USB\\VID_0E5A&PID_6813&MI_00", "\\\\.\\UsbScan3");
  CUsbTransport transport(EnumerationBranch::kImageClassRegistry);
  const DeviceList& list = transport.devices();
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.paths[0], "\\\\.\\UsbScan1");
  EXPECT_STREQ(list.paths[1], "\\\\.\\UsbScan3");
  // The code is filled in by enumeration, before any INQUIRY has been sent.
  EXPECT_EQ(list.modelCodes[1], 13);
  EXPECT_EQ(list.interfaceKinds[1], 4);
  TVXScannerInfo info;
  // Works only because enumeration has closed its own handle: this command opens the file without
  // sharing.
  EXPECT_EQ(transport.Identify(1, &info), 0);
  EXPECT_EQ(info.modelCode, 13);
  // Two devices are listed, so index 2 is refused before any command goes out.
  EXPECT_EQ(transport.Identify(2, &info), -1);
}

// SetUp has deleted the key. The constructor finds nothing, and DeviceCount looks a second time
// with the same result.
TEST_F(ImageClassRegistry, NoClassKeyMeansNoDevices) {
  CUsbTransport transport(EnumerationBranch::kImageClassRegistry);
  EXPECT_EQ(transport.DeviceCount(), 0);
}

TEST_F(ImageClassRegistry, AValueLongerThanItsBufferIsSkipped) {
  // 312 characters and the terminating zero, more than the 255 bytes ReadString accepts. The
  // spaces keep the start of the name valid, so a value cut to fit would pass the prefix check.
  std::string longName = "\\\\.\\UsbScan1" + std::string(300, ' ');
  Entry("0000", "USB\\VID_0E5A&PID_6813", longName.c_str());
  Entry("0001", "USB\\VID_0E5A&PID_6813", "\\\\.\\UsbScan0");
  CUsbTransport transport(EnumerationBranch::kImageClassRegistry);
  // The unreadable entry is skipped and the search goes on to the next one.
  ASSERT_EQ(transport.devices().count, 1);
  EXPECT_STREQ(transport.devices().paths[0], "\\\\.\\UsbScan0");
}

TEST(TransportDeviceFiles, FindsTheScannerIdsAmongTheDeviceFiles) {
  UseDevices("foreign,none,ptz8,impostor");
  CUsbTransport transport(EnumerationBranch::kDeviceFiles);
  const DeviceList& list = transport.devices();
  // The impostor carries the scanner's USB ids; only INQUIRY tells it apart.
  ASSERT_EQ(list.count, 2);
  // The foreign device at 0 opens but has other ids, and nothing opens at 1; neither ends the
  // search.
  EXPECT_STREQ(list.paths[0], "\\\\.\\UsbScan2");
  EXPECT_STREQ(list.paths[1], "\\\\.\\UsbScan3");
  // Enumeration opens shared and closes again.
  EXPECT_EQ(sim::OpenHandles(), 0);
  // There is no fixture here to restore the usual device list, so the test does it itself.
  UseDevices("ptz8");
}

}  // namespace
}  // namespace tvx::transport
