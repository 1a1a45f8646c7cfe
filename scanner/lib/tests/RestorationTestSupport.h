// What the tests of scans with restoration runs share: a fixture with the
// runs' work folder, checks of the delivered blocks, and a cancel at each of
// a scan's callbacks in turn, after which the process holds no more
// threads or handles than before and no work file is left open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {

// Restoration record A in the stored preferences block: the frames'
// analysis blocks and the statistics region {x end, x start, y start,
// y end} in prescan pixels.
constexpr size_t kRecordA = 18536;
constexpr size_t kFrameAnalysis = kRecordA + 232;
constexpr size_t kStatisticsRegion = kRecordA + 1128;

class RestorationFixture : public ScanFixture {
 protected:
  void TearDown() override {
    ScanFixture::TearDown();
    RemoveWorkFiles();
  }
  std::string WorkFolder() const { return folder_.Home() + "\\Prefs\\MORV\\"; }
  // Every file and folder in the work folder, and the folder.
  void RemoveWorkFiles() const;
  bool WorkFileExists(const char* name) const {
    return GetFileAttributesA((WorkFolder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Each of these work files opens without sharing: nothing holds it.
  void ExpectClosed(std::initializer_list<const char*> names) const;
  // The preferences block as the library stores it when the scanner
  // closes, changed by `edit` (when given) before the scanner opens again.
  std::vector<uint8_t> StoredPrefs(const std::function<void(std::vector<uint8_t>&)>& edit = nullptr);
};

// The amounts of the restorations, whichever the options turn on: faded
// colour 60, grain reduction 50, shadow/highlight 160 (shadows), 80
// (highlights) and 40 (threshold).
void SetRestorationAmounts(TVXScanParams* p);
// A final scan with defect removal and `options`, tone tables on: a
// 320 x 240 area amid frame `frame` at half the full resolution.
TVXScanParams DefectRemovalFinal(int16_t frame, uint32_t options);

// The blocks cover `height` rows of `width` pixels in order, the last one
// and only it marked last.
void ExpectWholeArea(const ScanRecorder& r, int32_t width, int32_t height);
std::vector<uint64_t> Hashes(const ScanRecorder& r);
// Image reads the simulated scanner took since its command count `since`.
size_t ImageReads(uint32_t since);

// Runs a scan (`scan` runs it once with the given program) once for each of
// the `calls` callbacks a complete run of it made, the n-th run cancelled at
// its n-th call. Each such run ends with 8 within 5 s of the call; one whose
// n-th call does not come (the progress watch's polls vary in number)
// completes. More than `fewestCancels` runs are cancelled. Afterwards the
// process holds no more threads, and no more handles than the system's own
// doings explain: a run that kept a handle (a work file, a mapping, a
// thread, a lock) would leave one per cancel.
void CancelAtEveryCallback(const char* what, int calls, int fewestCancels,
                           const std::function<int32_t(ScanRecorder&)>& scan);

}  // namespace tvx::scanlib::testing
