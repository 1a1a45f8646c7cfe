// The scan-Job dialogs of the size panel: naming the frame's size settings
// as a Job of a category, and choosing a stored Job of the current film
// format (with its settings shown, the list in name or date order, and the
// Delete key removing the selected Job).
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "CString.h"
#include "Controls.h"
#include "FilmCodes.h"
#include "Preferences.h"
#include "ScanArea.h"
#include "SharedDialogs_res.h"

// What the Job dialogs and the size panel share: the texts they show,
// the unit names and the remembered window rectangles.
enum JobDialogText : UINT {
  kTextInvalidJobName = 9003,  // the characters a Job name cannot hold
  kTextClose = 9010,           // Cancel after a Job was deleted or renamed
  kTextReplaceExisting = 9111,
};
CString LoadProgramText(UINT id);
// "pixel", "mm", "cm", "inch", "pica", "point" for indexes 0 to 5; null
// for any other.
const char* SizeUnitName(int index);
// The window to its remembered rectangle (preference words of the window),
// and its rectangle remembered.
void RestoreRememberedRect(CWnd* window, int which);
void RememberWindowRect(CWnd* window, int which);

// Where those rectangles are kept: the program's preference block in the
// main program's layout, unless a program with a block of another layout
// (the launcher) gives its own place for them.
struct RememberedRectStore {
  RECT (*read)(int which, int32_t* valid);
  void (*write)(int which, const RECT& rect, int32_t valid);
};
// Null: the main program's block again. The store must outlive its use.
void SetRememberedRectStore(const RememberedRectStore* store);

class CJobRegistryDlg : public CDialog {
public:
  enum { IDD = IDD_JOB_REGISTRY };
  static constexpr int kMaxNameLength = 27;

  // category: the display name to preselect; on OK the chosen category's
  // folder name. name: the proposed name; on OK the entered one.
  CJobRegistryDlg(CWnd* parent, CString& category, FilmFormatCode format, CString& name);

  // The chosen category's index (valid after OK).
  int CategoryIndex() const { return m_category; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

protected:
  void OnNameChange();
  DECLARE_MESSAGE_MAP()

private:
  void RememberRect();

  CString& m_callerCategory;
  CString& m_callerName;
  FilmFormatCode m_format;
  CString m_name;
  int m_category = 0;
};

class CJobSelectionDlg : public CDialog {
public:
  enum { IDD = IDD_JOB_SELECTION };

  // colourFlag: the data-size kind of the image-size text (16: 16 bits per
  // channel). `program`: the running program's preview words, which say at
  // what scale a Job's crop is read (kept by reference: a process-wide
  // table).
  CJobSelectionDlg(CWnd* parent, FilmFormatCode format, int32_t glassOption, FilmTypeCode filmType, int category,
                   const CString& jobName, int colourFlag,
                   const FramePreferenceWords& program = MainFramePreferenceWords());

  int CategoryIndex() const { return m_category; }
  const CString& JobName() const { return m_jobName; }
  // The chosen Job's scan settings, read into an area of the dialog's film.
  const CScanArea& JobArea() const { return m_area; }
  // The order of the list, kept between openings (0 name, 1 date).
  static int RememberedOrder();
  static void SetRememberedOrder(int order);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  void OnCancel() override;

protected:
  void OnCategoryChanged();
  void OnJobSelected();
  void OnJobDoubleClicked() { OnOK(); }
  void OnOrderClicked();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void FillJobList();
  void ShowDetails();
  void ApplyOrder();
  void DeleteSelectedJob();
  void RememberRect();
  CString CategoryFolder() const;

  FilmFormatCode m_format;
  int m_colourFlag;
  const FramePreferenceWords* m_program;
  CScanArea m_area;
  int m_category;
  int m_preselectCategory;
  CString m_jobName;
  int m_order = 0;
  int m_listIndex = -1;
  // The detail texts: input and output resolution, input width and height,
  // magnification, output width and height, unit, image size, date, time.
  CString m_details[11];
  CListBox m_list;
};
