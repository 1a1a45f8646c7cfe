// The index window: a resizable popup owned by the main window that shows
// one thumbnail per frame of the current film format in a gallery. Its
// selection is the set of frames the scans, panels and palettes act on; the
// first selected frame is the current frame. It also reverses the frame
// order, fits the thumbnails to the window and saves the index as an image
// file.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "Controls.h"
#include "ControlSupport.h"
#include "GalleryCtrl.h"
#include "MainPages.h"

// What the index window asks of the main window. The main window's
// procedures answer; tests put a recorder in their place.
class CIndexPageHost {
public:
  virtual ~CIndexPageHost() = default;
  // The visible tab goes to the frame without a prescan (selection).
  virtual void ShowFrameOnVisiblePage(int index) = 0;
  // The selected frames are prescanned, then the visible tab goes to the
  // frame (double click).
  virtual void PrescanAndShowFrame(int index) = 0;
  // The visible tab page's reset of its settings.
  virtual void ResetVisiblePage() = 0;
  // A holder change was found: the frames start over for the new film.
  virtual void ResetForNewFilm() = 0;
  // The index scan of the main window's flow button.
  virtual void RunIndexScan() = 0;
  // "Frame Changed" sent to the main window.
  virtual void SendFrameChanged() = 0;
  // The frame the running index scan has just delivered; -1 when none.
  virtual int IndexScanFrame() = 0;
};

// The main window's answers.
CIndexPageHost& MainWindowIndexHost();
// Null puts the main window's back.
void SetIndexPageHost(CIndexPageHost* host);
CIndexPageHost& GetIndexPageHost();

// The check state of the fit button, kept while the window is re-created.
extern int32_t IndexFitToWindowState;

class CQSIndexPage : public CDialog, public CIndexWindow {
public:
  CQSIndexPage();
  ~CQSIndexPage() override;

  // ---- The main window's view (CIndexWindow) ----
  bool CreateWindowFor(CWnd* owner) override;
  CWnd* Window() override { return this; }
  bool HandleCommand(UINT id) override;
  bool HandleMouseWheel(UINT keys, short delta, POINT screenPoint) override;
  int GetThumbnailCount() override;
  bool IsThumbnailSelected(int index) override { return IsFrameSelected(index); }
  int GetSelectedCount() override;
  int SelectFrame(int index) override;
  void ReloadIndex() override;
  bool PrepareClose() override;

  // ---- Operations ----
  int GetFirstSelected();
  bool IsFrameSelected(int index);
  void RelayoutGallery();
  void RestoreNaturalOrder() override;
  void UpdateButtons();
  void OnIndexScanProgress();
  // Saves the index as an image file chosen with the filter string; the
  // missing thumbnails are index-scanned first.
  void SaveIndexAs(UINT filterId);
  // Writes the index of the current format into the file: beside it under
  // a temporary name, which replaces the file only when every image was
  // written. Shows 9096 and leaves an existing file as it was otherwise.
  // TRUE when saved.
  BOOL WriteIndexFile(const char* path, int frameCount);

  CGalleryCtrl& Gallery() { return m_gallery; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Enter and Escape never close the window.
  void OnOK() override {}
  void OnCancel() override {}

protected:
  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);
  void OnPaint();
  void OnClose();
  void OnDestroy();
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnGallerySelectionChanged(NMHDR* header, LRESULT* result);
  void OnGalleryDoubleClick(NMHDR* header, LRESULT* result);
  void OnSaveButton();
  void OnReverseButton();
  void OnFitButton();
  void OnSelectAllCommand();
  void OnRebuildFrameListCommand();
  void OnDeleteKey();
  void OnIndexScanProgressCommand() { OnIndexScanProgress(); }
  void OnNothing() {}
  void OnUpdateWhileVisible(CCmdUI* ui);
  void OnUpdateEnable(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

private:
  void LayoutControls();
  void PlaceToolButtons();
  void SetButtonIcons();
  void ApplyFitState();
  void MakeFirstSelectedCurrent();
  bool IsFitChecked() const;

  CButton m_flipH, m_flipV, m_rotateL, m_rotateR, m_fit, m_hidden2275, m_reverse, m_hidden2177, m_hidden2176,
      m_placeHolder, m_save;
  CGalleryCtrl m_gallery;
  CAcceleratorHolder m_accelerators;
};

// The main window's index window factory for this class.
std::unique_ptr<CIndexWindow> MakeQSIndexPage();
