// How long the image-correction Job selection dialog takes to open with 50
// stored Jobs (not a test): each opening reads every Job, applies it to the
// frame's preview for its thumbnail and lays the gallery out. Printed for a
// prescan-sized preview (1,332 x 1,980, fitted into the picture place) and
// for the grey ramp shown without a preview; the goal is under 2 s.
//
// Usage: app_correction_job_bench [openings]   (default 3; the best is printed)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchDataFolder.h"
#include "CWinApp.h"
#include "Correction.h"
#include "CorrectionJobDialogs.h"
#include "CorrectionJobStore.h"
#include "Dib.h"
#include "Preferences.h"
#include "Registry.h"
#include "ScanningStrings.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theApp;

using Clock = std::chrono::steady_clock;

constexpr int kJobs = 50;

// Jobs that differ in what they change, so that every thumbnail takes the
// engine's full path.
void StoreJobs() {
  CCorrectionJobStore& store = GetCorrectionJobStore();
  for (int i = 0; i < kJobs; ++i) {
    CCorrection record;
    record.m_brightness = (i % 21) * 5 - 50;
    record.m_contrast = (i % 13) * 6 - 36;
    char name[32];
    std::snprintf(name, sizeof name, "Job %02d", i);
    store.SaveCorrectionJob(name, record);
  }
}

void FillPicture(CDib& dib) {
  const SIZE size = dib.GetSize();
  for (int y = 0; y < size.cy; ++y) {
    uint8_t* row = dib.GetBits() + size_t(y) * size_t(dib.GetStride());
    for (int x = 0; x < size.cx; ++x) {
      row[3 * x] = uint8_t(x * 255 / size.cx);
      row[3 * x + 1] = uint8_t(y * 255 / size.cy);
      row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
    }
  }
}

// The best time in milliseconds of the dialog's creation (its
// initialisation builds the thumbnails), and the thumbnails it showed.
double TimeOpening(const CDib* before, int openings, int& thumbnails) {
  double best = 1e9;
  for (int run = 0; run < openings; ++run) {
    CSelectCorrectionJobDlg dialog(nullptr, before, MakeFourCharCode("CNeg"));
    const Clock::time_point start = Clock::now();
    const BOOL made = dialog.Create(CSelectCorrectionJobDlg::IDD, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!made) return -1;
    thumbnails = dialog.Gallery().GetItemCount();
    best = std::min(best, ms);
    dialog.DestroyWindow();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  DataFolder data("tvx-correction-job-bench-");
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_APP_REGISTRY_KEY);
  EnsurePrefsStandardFolder();
  GetCorrectionJobStore().CreateCorrectionJobFolder();
  StoreJobs();

  CDib prescan;
  prescan.Create(SIZE{1332, 1980}, 24, nullptr, nullptr, RGB(255, 255, 255));
  FillPicture(prescan);
  int withPreview = 0, withRamp = 0;
  const double previewMs = TimeOpening(&prescan, openings, withPreview);
  const double rampMs = TimeOpening(nullptr, openings, withRamp);
  std::printf("correction-job selection dialog, %d Jobs, best of %d openings (goal below 2000 ms)\n", kJobs,
              openings);
  std::printf("on a 1332 x 1980 preview: %.0f ms for %d thumbnails\n", previewMs, withPreview);
  std::printf("on the grey ramp:         %.0f ms for %d thumbnails\n", rampMs, withRamp);
  return previewMs >= 0 && rampMs >= 0 && withPreview == kJobs && withRamp == kJobs ? 0 : 1;
}
