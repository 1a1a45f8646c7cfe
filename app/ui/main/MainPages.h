// The windows the main window makes for its tabs and its index window, each
// through a factory, so that a test can put recorders or plain windows in
// their place. The main window reaches them only through the interfaces
// below.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "Collections.h"

// One page of the main window's tab control, as the main window sees it.
// The defaults are those of a page that does nothing.
class CMainWindowPage {
public:
  virtual ~CMainWindowPage() = default;
  // Creates the page as a child of the tab control, inside the rectangle
  // (the tab control's client coordinates); false when it cannot.
  virtual bool CreatePage(CWnd* tabControl, const RECT& rect) = 0;
  virtual CWnd* Window() = 0;

  // A routed command (Delete, Ctrl+E, Ctrl+Shift+E, Ctrl+A, ...); true when
  // the page handled it.
  virtual bool HandleCommand(UINT /*id*/) { return false; }
  virtual bool HandleMouseWheel(UINT /*keys*/, short /*delta*/, POINT /*screenPoint*/) { return false; }
  // The tab of this page was chosen by the user.
  virtual void OnChosen() {}
  // Remembers what the page keeps between sessions (fit state, layout).
  virtual void SaveState() {}
  // Before the main window closes: stops the page's threads. The threads
  // may SendMessage to the main window meanwhile, so a page joins them
  // through the framework's waits that serve sent messages. True agrees to
  // the close.
  virtual bool PrepareClose() { return true; }
  // The user-interface lock of a batch: the page (the correction page: its
  // palettes) disabled or enabled again.
  virtual void EnableForBatch(BOOL enable);
  // "CheckOut": a frame's correction was checked out (the correction page
  // deselects its snapshots).
  virtual void OnCheckOut() {}
  // The page's own timer, stopped while the main window scans.
  virtual void StartTimer() {}
  virtual void StopTimer() {}

  // What the main window's procedures ask of the pages. Each page answers
  // the calls that concern it; the rest stay no-ops, as do all of them on a
  // page not built yet.
  // Going to a frame: "Frame Changed" shows the current frame on every
  // page; the index window's selection takes the visible page to a frame
  // (with prescanIfMissing after a double click).
  virtual void ShowFrame(int /*index*/, int /*prescanIfMissing*/) {}
  virtual void GoToFrame(int /*index*/, int /*prescanIfMissing*/) {}
  // The visible page's view put back (the index window's rebuild of the
  // frame list, Ctrl+Shift+R).
  virtual void ResetView() {}
  // Repaints from what the page holds (the crop and correction pages).
  virtual void Refresh() {}
  // The crop page: the preview again (prescan 0: without prescanning), the
  // preview reloaded from the cache, the whole-frame scale, the size panel.
  virtual void RefreshPreview(int /*prescan*/) {}
  virtual void ReloadPreview(int /*prescan*/) {}
  virtual void ResetImageScale() {}
  virtual void LoadSizePanelFromFrame() {}
  // A crop-area preview scan ended (the crop page), and succeeded (the
  // restoration panel).
  virtual void EndCropPrescan() {}
  virtual void AfterCropPrescan() {}
  virtual void ShowLockIcon(BOOL /*show*/) {}
  virtual void ReloadSizePanel() {}
  virtual void ReloadSizePanelLists() {}
  virtual void ClearExposureAreaOfAllFrames() {}
  // The exposure, restoration and enhancement panels.
  virtual void ReloadPanel(int /*prescan*/) {}
  virtual void Reload() {}
  virtual void ReloadIfVisible() {}
  // The second look of the exposure panel's apply button and of the
  // restoration panel's sample-scan button: on while the selected frames
  // need a new prescan.
  virtual void SetApplyHighlight(int /*on*/) {}
  virtual void SetSampleScanHighlight(int /*on*/) {}
  // Another film format, or another film type or glass option.
  virtual void OnFilmFormatChanged() {}
  virtual void OnFilmChanged() {}
  // Preferences applied to the window: the fit state the preferences hold
  // put back and applied (the crop page and the three panels), the manual
  // focus icon (the crop page), the restoration panel reloaded with its
  // sample area.
  virtual void RestoreAndApplyFitState() {}
  // Back to the blank header strip: the pixel readout of the page's preview
  // is cleared.
  virtual void ClearColorReadout() {}
  virtual void UpdateManualFocusIcon() {}
  virtual void ReloadWithSampleArea() {}
  // The crop page: frame 0 shown and selected (the Master Setup reset); the
  // crop detected at the film's outside edge, or at the inside edge (the
  // custom wizard).
  virtual void ShowFirstFrame() {}
  virtual void RunAutoCrop(BOOL /*outsideEdge*/) {}
  // The restoration panel: its feature controls follow the main window's
  // check boxes; the sample scan's result is dropped.
  virtual void UpdateKapControls() {}
  virtual void UpdatePyxControls() {}
  virtual void UpdateZelControls() {}
  virtual void ClearSampleResult() {}
  // The correction page: the Reset button's action on the selected frames;
  // the current frame's correction changed elsewhere; the frame list
  // changed; everything shown again (another film format); the after view
  // recomputed; the current frame shown again or loaded anew.
  virtual void ResetSelectedFrames() {}
  virtual void OnCorrectionChanged() {}
  virtual void OnFrameListChanged() {}
  virtual void ReloadAll() {}
  virtual void UpdateAfterView() {}
  virtual void ShowCurrentFrame(int /*prescanIfMissing*/) {}
  virtual void LoadCurrentFrame(int /*prescanIfMissing*/) {}
};

// The index window: a popup owned by the main window (not a child).
class CIndexWindow {
public:
  virtual ~CIndexWindow() = default;
  virtual bool CreateWindowFor(CWnd* owner) = 0;
  virtual CWnd* Window() = 0;
  virtual bool HandleCommand(UINT /*id*/) { return false; }
  virtual bool HandleMouseWheel(UINT /*keys*/, short /*delta*/, POINT /*screenPoint*/) { return false; }
  // The frame selection of its gallery.
  virtual int GetThumbnailCount() { return 0; }
  virtual bool IsThumbnailSelected(int /*index*/) { return false; }
  virtual int GetSelectedCount();
  // Selects the frame (out of range: 0), makes it current; the index used.
  virtual int SelectFrame(int index);
  virtual void ReloadIndex() {}
  // The frames in the holder's order again (after a new film).
  virtual void RestoreNaturalOrder() {}
  virtual bool PrepareClose() { return true; }
  // The film type or glass option changed (its buttons follow); the
  // thumbnails' orientation changed (the gallery lays them out again).
  virtual void UpdateButtons() {}
  virtual void RelayoutGallery() {}
};

// The tabs in their order: crop 0, exposure 1, restoration 2, enhancement
// 3, correction 4.
enum MainWindowTab : int {
  kTabCrop = 0,
  kTabExposure = 1,
  kTabRestoration = 2,
  kTabEnhancement = 3,
  kTabCorrection = 4,
  kTabCount = 5
};

struct MainWindowTabEntry {
  UINT textId;      // string of the tab's text
  UINT templateId;  // the page's template
};
const MainWindowTabEntry& GetMainWindowTab(int tab);

using PageFactory = std::unique_ptr<CMainWindowPage> (*)(int tab);
using IndexWindowFactory = std::unique_ptr<CIndexWindow> (*)();

// A test's page takes its tab's place; null puts the tab's own page back.
// The index window's own is CQSIndexPage. Read when the main window builds
// its tabs.
void SetMainWindowPageFactory(int tab, PageFactory factory);
void SetIndexWindowFactory(IndexWindowFactory factory);
std::unique_ptr<CMainWindowPage> MakeMainWindowPage(int tab);
std::unique_ptr<CIndexWindow> MakeIndexWindow();

