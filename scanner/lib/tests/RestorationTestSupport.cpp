#include "RestorationTestSupport.h"

#include <algorithm>
#include <cstdio>

#include "DataFolder.h"
#include "ScannerPrefsBlock.h"
#include "TestHost.h"

namespace tvx::scanlib::testing {
namespace {

// Between two counts the process's handles move by what its other threads
// open and close meanwhile. After a scan action every thread of the scanner
// library is joined, and the test process runs none of its own: what is
// left is the odd handle the system opens once for itself (a lock's wait
// object at its first contention, which depends on timing; one or two
// seen). A handle kept by every cancelled run exceeds it after a few runs.
constexpr unsigned long kHandleSlack = 2;
// How long a count above that may take to settle (a loaded machine).
constexpr DWORD kSettleMs = 5000;
// A cancelled scan ends within this time of the cancelling call: about a
// second on a quiet machine (the figure is printed), several on one loaded
// by many test programs; a thread that is never told to stop never ends.
constexpr double kSlowestEndMs = 30000.0;

}  // namespace

void RestorationFixture::RemoveWorkFiles() const {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((WorkFolder() + "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string path = WorkFolder() + found.cFileName;
      if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(WorkFolder().c_str());
}

void RestorationFixture::ExpectClosed(std::initializer_list<const char*> names) const {
  for (const char* name : names) {
    HANDLE h = CreateFileA((WorkFolder() + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << name << " is closed";
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

std::vector<uint8_t> RestorationFixture::StoredPrefs(const std::function<void(std::vector<uint8_t>&)>& edit) {
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
  if (edit) {
    edit(prefs);
    SealPrefsFile(&prefs);  // as the library would have written it
    tvx::base::testing::WriteBytes(PrefsFile(), prefs);
  }
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  return prefs;
}

void SetRestorationAmounts(TVXScanParams* p) {
  p->fadedColourAmount = 60;
  p->grainLevel = 50;
  p->shadowLevel = 160;
  p->highlightLevel = 80;
  p->shadowHighlightThreshold = 40;
}

TVXScanParams DefectRemovalFinal(int16_t frame, uint32_t options) {
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, frame);
  p.optionFlags = TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_TONE_TABLES | options;
  p.defectRemovalLevel = 10;
  SetRestorationAmounts(&p);
  p.originX = 300;
  p.originY = 500;
  p.width = 320;
  p.height = 240;
  p.resolution = 2700;
  return p;
}

void ExpectWholeArea(const ScanRecorder& r, int32_t width, int32_t height) {
  ASSERT_FALSE(r.blocks.empty());
  int32_t rows = 0;
  for (const ScanRecorder::Block& b : r.blocks) {
    EXPECT_EQ(b.width, width);
    EXPECT_EQ(b.first, rows) << "blocks in order";
    rows += b.lines;
  }
  EXPECT_EQ(rows, height);
  EXPECT_EQ(r.blocks.back().last, 1);
  for (size_t i = 0; i + 1 < r.blocks.size(); ++i) EXPECT_EQ(r.blocks[i].last, 0) << i;
}

std::vector<uint64_t> Hashes(const ScanRecorder& r) {
  std::vector<uint64_t> h;
  for (const ScanRecorder::Block& b : r.blocks) h.push_back(b.hash);
  return h;
}

size_t ImageReads(uint32_t since) {
  size_t n = 0;
  for (const auto& cdb : CommandsSince(since)) n += IsImageRead(cdb) ? 1 : 0;
  return n;
}

void CancelAtEveryCallback(const char* what, int calls, int fewestCancels,
                           const std::function<int32_t(ScanRecorder&)>& scan) {
  const int threads = ThreadCount();
  const unsigned long handles = HandleCount();
  int cancelled = 0;
  double slowest = 0.0;
  for (int at = 1; at <= calls; ++at) {
    ScanRecorder r;
    r.cancelAt = at;
    DWORD when = 0;
    r.onStatus = [&] {
      if (r.calls == at) when = GetTickCount();
    };
    r.onData = [&](const TVXStatusRecord&) {
      if (r.calls == at) when = GetTickCount();
    };
    const int32_t result = scan(r);
    if (!when) {
      EXPECT_EQ(result, 0) << what << ": no call " << at;
      continue;
    }
    EXPECT_EQ(result, TVX_CANCELLED) << what << ": cancel at call " << at;
    slowest = std::max(slowest, double(GetTickCount() - when));
    ++cancelled;
  }
  int threadsAfter = ThreadCount();
  unsigned long handlesAfter = HandleCount();
  for (const DWORD start = GetTickCount();
       (threadsAfter > threads || handlesAfter > handles + kHandleSlack) && GetTickCount() - start < kSettleMs;) {
    Sleep(100);
    threadsAfter = ThreadCount();
    handlesAfter = HandleCount();
  }
  std::printf("%s: %d callbacks cancelled; slowest end %.0f ms; threads %d before, %d after; handles %lu before, "
              "%lu after\n",
              what, cancelled, slowest, threads, threadsAfter, handles, handlesAfter);
  EXPECT_GT(cancelled, std::max(fewestCancels, int(kHandleSlack))) << what;
  EXPECT_LT(slowest, kSlowestEndMs) << what;
  EXPECT_LE(threadsAfter, threads) << what << ": every thread joined";
  EXPECT_LE(handlesAfter, handles + kHandleSlack) << what << ": work files, mappings, threads and locks all closed";
}

}  // namespace tvx::scanlib::testing
