// The wizard window's five pages: the one place that makes the page object
// of each page number, and what the window asks of its pages beyond the
// page base.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "EasyPage.h"
#include "EasyScan_res.h"

namespace easy {

inline constexpr int kWizardPageCount = 5;
inline constexpr int kStartPage = 0;
inline constexpr int kFilmTypePage = 1;
inline constexpr int kIndexPage = 2;
inline constexpr int kAdjustPage = 3;
inline constexpr int kOutputPage = 4;

// What the scanner reports of its holder: none, a 35 mm strip or mount
// holder, a holder of another kind, an APS cartridge.
inline constexpr int32_t kNoHolder = 0;
inline constexpr int32_t kHolderStrip = 1;
inline constexpr int32_t kHolderMount = 2;
inline constexpr int32_t kHolderOther = 3;
inline constexpr int32_t kHolderAps = 4;
inline bool Is35mmHolder(int32_t status) { return status == kHolderStrip || status == kHolderMount; }

// The template of page 0 to 4.
inline constexpr UINT kWizardPageTemplates[kWizardPageCount] = {
    IDD_EASY_START_PAGE, IDD_EASY_FILM_PAGE, IDD_EASY_INDEX_PAGE, IDD_EASY_ADJUST_PAGE, IDD_EASY_OUTPUT_PAGE};

// What the wizard window asks of a page beyond CEasyPage; a page that has
// none of these keeps the defaults, which do nothing.
class CWizardPageHooks {
public:
  virtual ~CWizardPageHooks() = default;
  // Start page: wait until no holder is loaded before accepting one.
  virtual void SetWaitForRemoval(int32_t) {}
  virtual int32_t IsWaitingForRemoval() const { return 0; }
  // Start page: the holder loaded now stays loaded; the page does not move
  // on by itself for it but offers NEXT until it is taken out.
  virtual void KeepLoadedHolder() {}
  virtual int32_t IsKeepingLoadedHolder() const { return 0; }
  // Index page: its status flag, set when the flow returns to page 0.
  virtual void SetStatusFlag(int32_t) {}
  // Adjust page: stops its preview worker and waits for it.
  virtual void StopPreviewWorker() {}
};

// The hooks of a page, null when it has none.
inline CWizardPageHooks* HooksOf(CEasyPage* page) { return dynamic_cast<CWizardPageHooks*>(page); }

// Makes the page object of page 0 to 4, not yet created as a window. A
// page class is wired in here by its number; one the wizard asks more of
// derives from CWizardPageHooks as well. The wizard creates each page once
// (CEasyPage::CreatePage with the template above and its context), then
// only shows and hides it.
std::unique_ptr<CEasyPage> MakeWizardPage(int page);

// The progress windows take their places: the "Setting up" window for the
// pages and for the scanner object's actions, and the final-scan and export
// windows for the batch.
void InstallProgressWindows();

// Runs the "Setting up" window modally over the parent until the scanner
// has set itself up. The progress windows install theirs; without one the
// scanner object's own bounded wait runs.
using SettingUpRunner = void (*)(CWnd* parent);
void SetSettingUpRunner(SettingUpRunner runner);
void RunSettingUp(CWnd* parent);

}  // namespace easy
