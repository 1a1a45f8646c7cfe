/*
 * Joins the correction page to the main window. One object owns the page and stands between the
 * two: calls from the main window are forwarded to the page, and the page's own requests come back
 * through the host interface, to be answered by the main window, by global functions or by the
 * procedures installed in g_procedures. Many forwarded calls do nothing until CreatePage has made
 * the window, and again once the page is closed.
 */
#include "CorrectionPageAdapter.h"

#include "Collections.h"
#include "CorrectionJobDialogs.h"
#include "CorrectionPage.h"
#include "FilmHolderTable.h"
#include "FrameCache.h"
#include "PointValueDlg.h"
#include "QSDlog.h"

namespace {

CorrectionPageProcedures g_procedures;

class CCorrectionTab : public CMainWindowPage, public CCorrectionPageHost, public CCorrectionPageCalls {
public:
  CCorrectionTab() : m_page(*this) {}

  // ---- CMainWindowPage ----
  bool CreatePage(CWnd* tabControl, const RECT& rect) override {
    return m_page.CreateInRect(tabControl, rect) != FALSE;
  }
  CWnd* Window() override { return &m_page; }
  bool HandleCommand(UINT id) override {
    // Delete is the one command taken here; false tells the caller that another id was not
    // handled.
    if (id != kCmdDelete) return false;
    m_page.SendMessage(WM_COMMAND, id, 0);
    return true;
  }
  bool HandleMouseWheel(UINT, short delta, POINT) override {
    m_page.OnMouseWheel(delta);
    return true;
  }
  void OnChosen() override { m_page.MarkTabChanged(); }
  void SaveState() override {
    // Tests the window alone, not Created(), so the layout of a closed page is still saved while
    // its window exists.
    if (m_page.m_hWnd != nullptr) m_page.SaveLayout();
  }
  bool PrepareClose() override {
    // The page's own result, false when its threads outlast its time bound, is dropped: a late
    // thread does not change the answer.
    m_page.PrepareClose();
    return true;
  }
  void EnableForBatch(BOOL enable) override {
    m_page.EnablePalettes(enable);
    CMainWindowPage::EnableForBatch(enable);
  }
  void OnCheckOut() override { m_page.DeselectSnapshots(); }
  void ClearColorReadout() override {
    if (m_page.m_hWnd) m_page.ClearColorReadout();
  }
  void StartTimer() override {
    if (m_page.IsWindowVisible()) m_page.StartTimer();
  }
  void StopTimer() override { m_page.StopTimer(); }

  // The main window's calls. "Frame Changed" takes the page to the current
  // frame (its GoToFrame); the index window's selection goes through the
  // page's own selection of a frame, which first looks for a new film.
  void ShowFrame(int index, int prescanIfMissing) override {
    if (Created()) m_page.GoToFrame(index, prescanIfMissing);
  }
  void GoToFrame(int index, int prescanIfMissing) override {
    // The names cross: calling the page's GoToFrame here would skip the look for a new film.
    if (Created()) m_page.SelectFrame(index, prescanIfMissing);
  }
  void Refresh() override {
    if (Created()) m_page.Refresh();
  }
  void ShowCurrentFrame(int prescanIfMissing) override {
    if (Created()) m_page.ShowCurrentFrame(prescanIfMissing);
  }
  void LoadCurrentFrame(int prescanIfMissing) override {
    if (Created()) m_page.LoadCurrentFrame(prescanIfMissing);
  }
  void UpdateAfterView() override {
    if (Created()) m_page.UpdateAfterView();
  }
  void ResetSelectedFrames() override {
    if (Created()) m_page.ResetSelectedFrames();
  }
  void OnCorrectionChanged() override {
    if (Created()) m_page.OnCorrectionChanged();
  }
  void OnFrameListChanged() override {
    if (Created()) m_page.OnFrameListChanged();
  }
  void ReloadAll() override {
    if (Created()) m_page.ReloadAll();
  }

  // ---- CCorrectionPageCalls ----
  void RestoreLayout() override {
    if (Created()) m_page.RestoreLayout();
  }
  void ApplyCorrectionJob(const char* name, BOOL addSnapshot) override {
    if (Created()) m_page.ApplyCorrectionJob(name, addSnapshot);
  }
  void AutoBrightnessContrast() override {
    if (Created()) m_page.AutoBrightnessContrast();
  }
  void AutoLevels() override {
    if (Created()) m_page.AutoLevels();
  }
  void AutoHueSaturation() override {
    if (Created()) m_page.AutoHueSaturation();
  }
  void AutoUnsharpMask() override {
    if (Created()) m_page.AutoUnsharpMask();
  }

  // ---- CCorrectionPageHost ----
  std::vector<int> GetSelectedThumbnails() override {
    std::vector<int> frames;
    CDWordArray selected;
    // Without a main window the array stays empty, and so does the returned list.
    if (CQSDlog* main = GetMainWindow()) main->GetSelectedThumbnails(selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) frames.push_back(int(selected[i]));
    return frames;
  }
  int IndexThumbnailCount() override {
    CQSDlog* main = GetMainWindow();
    return main ? main->GetThumbnailCount() : 0;
  }
  void SelectFrameInIndex(int index) override {
    if (CQSDlog* main = GetMainWindow()) main->SelectFrameInIndex(index);
  }
  void PrescanCurrentFrame() override {
    if (g_procedures.prescanCurrentFrame) g_procedures.prescanCurrentFrame();
  }
  void ResetForNewFilm() override {
    if (g_procedures.resetForNewFilm) g_procedures.resetForNewFilm();
  }
  void ReportMissingFrame() override {
    if (CQSDlog* main = GetMainWindow()) main->ReportMissingFrame();
  }
  BOOL IsScanInProgress() override {
    CQSDlog* main = GetMainWindow();
    return main && main->IsScanInProgress() ? TRUE : FALSE;
  }
  // The leading :: reaches the global function; without it the method would call itself without
  // end. The same holds for LoadFramePreview below.
  int UpdateHolderFrameCounts() override { return ::UpdateHolderFrameCounts(); }
  int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) override {
    return ::LoadFramePreview(format, index, dib, flags);
  }
  BOOL CurrentFormatHoldsSeveralFrames() override { return CurrentFormatHasFrameStrip(); }
  CCorrectionJobDialogs& JobDialogs() override {
    // Looked up at each call, so an installed replacement takes effect at once; it is held by
    // pointer and must outlive its use here.
    return g_procedures.jobDialogs ? *g_procedures.jobDialogs : m_jobDialogs;
  }
  CPointValueDialog& PointValueDialog() override {
    return g_procedures.pointValueDialog ? *g_procedures.pointValueDialog : m_pointValues;
  }

private:
  // Nothing reaches a page that is closed or was never made.
  bool Created() const { return m_page.m_hWnd != nullptr && !m_page.Closed(); }

  CCorrectionJobDialogRunner m_jobDialogs;
  CPointValueDialogRunner m_pointValues;
  // Declared last, so it is built after the two dialog runners and destroyed before them: the page
  // can still reach them through the host while it goes.
  CQSCorrectPage m_page;
};

}  // namespace

// Replaces the whole set. To change one entry, or to restore the set later, copy what
// GetCorrectionPageProcedures returns first, as that reference shows the new values afterwards.
void SetCorrectionPageProcedures(const CorrectionPageProcedures& procedures) { g_procedures = procedures; }
const CorrectionPageProcedures& GetCorrectionPageProcedures() { return g_procedures; }

// A cast across two unrelated bases of the tab, hence dynamic_cast; it gives null for a null page
// or one without these calls.
CCorrectionPageCalls* CorrectionPageCalls(CMainWindowPage* page) { return dynamic_cast<CCorrectionPageCalls*>(page); }

std::unique_ptr<CMainWindowPage> MakeCorrectionPage(int) { return std::make_unique<CCorrectionTab>(); }
