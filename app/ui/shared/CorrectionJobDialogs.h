// The image-correction Job dialogs of the correction page: naming the
// current frame's correction as a Job, and choosing a stored Job by how it
// looks on the frame's picture (a gallery of the Jobs applied to the
// uncorrected preview, or to a grey ramp without one), where Jobs can also
// be renamed in place and deleted with the Delete key.
#pragma once

#include <windows.h>

#include <memory>

#include "CDialog.h"
#include "CString.h"
#include "Controls.h"
#include "CorrectionPageHost.h"
#include "Dib.h"
#include "FilmCodes.h"
#include "GalleryCtrl.h"
#include "ImageCtrl.h"
#include "SharedDialogs_res.h"

class CRegisterCorrectionJobDlg : public CDialog {
public:
  enum { IDD = IDD_REGISTER_CORRECTION_JOB };
  static constexpr int kMaxNameLength = 27;

  // name: the proposed name; replaced by the entered one on OK.
  CRegisterCorrectionJobDlg(CWnd* parent, CString* name);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

protected:
  void OnNameChange();
  DECLARE_MESSAGE_MAP()

private:
  void RememberRect();

  CButton m_okButton;
  CEdit m_nameEdit;
  CString m_name;
  CString* m_result;
};

class CSelectCorrectionJobDlg : public CDialog {
public:
  enum { IDD = IDD_SELECT_CORRECTION_JOB };
  static constexpr UINT kGalleryId = 2072;
  static constexpr UINT kPictureId = 2071;

  // before: the frame's uncorrected preview (not owned), or null for the
  // grey ramp.
  CSelectCorrectionJobDlg(CWnd* parent, const CDib* before, FilmTypeCode filmType);
  ~CSelectCorrectionJobDlg() override;

  // The chosen Job's name after OK (empty: none was selected).
  const CString& ChosenName() const { return m_chosenName; }
  CGalleryCtrl& Gallery() { return m_gallery; }
  CImageCtrl& PictureView() { return m_pictureView; }
  const CDib& Preview() const { return m_preview; }

  // The gallery filled: one thumbnail of the preview with each readable
  // Job applied (the dialog's initialisation does it; a benchmark times it).
  void BuildThumbnails();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  void OnCancel() override;

protected:
  void OnGalleryNotify(NMHDR* header, LRESULT* result);
  void OnShowWindow(BOOL show, UINT status);
  BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void MakeCellsSquare();
  void UpdateOkButton();
  void DeleteSelectedJob();
  void ShowClose();
  void RememberRect();

  CButton m_okButton;
  CButton m_cancelButton;
  CStatic m_picturePlace;
  CStatic m_galleryPlace;
  CString m_chosenName;
  FilmTypeCode m_filmType;
  CString m_pendingMessage;
  const CDib* m_before;
  CDib m_preview;
  CGalleryCtrl m_gallery;
  CImageCtrl m_pictureView;
  CString m_oldName;
};

// The page's Job dialogs as the main window runs them: each with the index
// window disabled.
class CCorrectionJobDialogRunner : public CCorrectionJobDialogs {
public:
  BOOL RunRegisterDialog(CString& name) override;
  BOOL RunSelectDialog(const CDib* before, FilmTypeCode filmType, CString& name) override;
};
