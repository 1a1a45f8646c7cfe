// The system's Open and Save As dialogs (explorer style).
//
// The object is the dialog's child: the system makes a child dialog from
// the template given to SetTemplate (or an empty one) inside its own
// window, and the object takes that child over when the system announces it
// (the hook's WM_INITDIALOG). From then on it is a dialog of ours: its
// message map, DoDataExchange and OnInitDialog run as for any dialog. The
// system's notifications arrive as OnTypeChange and OnFileNameOK; before
// the dialog ends with OK, the child's values are read (UpdateData), and a
// refused value keeps the dialog open.
//
// Filters are given in the programs' form: pairs of a description and its
// patterns, each part ended by '|', the whole ended by a further '|'
// ("JPEG file (*.JPG)|*.JPG|All Files (*.*)|*.*||"). Filter indexes count
// from 1, as the system's do.
#pragma once

#include "CDialog.h"
#include "CString.h"

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

class CFileDialog : public CDialog {
public:
  CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);

  // The system's record; the flags may be changed before DoModal.
  OPENFILENAMEA m_ofn;

  // A child template of the resource module, shown below the system's own
  // controls (its control 1119 marks where they go).
  void SetTemplate(UINT templateId);

  // IDOK when the user chose a file, else IDCANCEL.
  int DoModal() override;

  // The chosen file: full path, name with extension, extension without the
  // dot, name without extension. While the dialog is open, the name being
  // typed in the current folder.
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;

  // The chosen file type, 1 for the first; while the dialog is open, the
  // type shown in its list.
  int GetFilterIndex() const;
  // The filter's items: their number, and an item's description and
  // pattern text ("*.JPG;*.JPEG"); empty outside 1..count.
  int GetFilterCount() const { return int(m_filterItems.size()); }
  CString GetFilterDescription(int index) const;
  CString GetFilterPattern(int index) const;
  // The pattern text of the chosen type (GetFilterPattern(GetFilterIndex())).
  CString GetSelectedFilterPattern() const { return GetFilterPattern(GetFilterIndex()); }

  // ---- The system's dialog, while it is open ----

  // The system's dialog around the child.
  HWND GetFileDialogWindow() const;
  // The box the user types the file name into, whatever its id (the edit
  // 1152 of the classic layout, or the edit part of the combo box 1148).
  HWND GetFileNameBox() const;
  // The most characters of the file's name the user may type into the name
  // box. A folder typed before the name does not count: the box takes a
  // whole path, as long as the record has room for (each folder's own name
  // held to the limit while it is typed).
  BOOL SetFileNameLimit(int characters);
  void SetControlText(int id, const char* text);
  void HideControl(int id);
  CString GetFolderPath() const;

protected:
  // The file type was changed in the dialog; GetFilterIndex tells which.
  virtual void OnTypeChange();
  // The user confirmed a file name; TRUE keeps the dialog open.
  virtual BOOL OnFileNameOK();
  // The dialog is fully made (after OnInitDialog).
  virtual void OnInitDone();
  virtual void OnFolderChange();

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  BOOL m_bOpenFileDialog;

private:
  struct FilterItem {
    CString description;
    CString pattern;
  };
  static UINT_PTR CALLBACK Hook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
  // The system's text of a file dialog message (CDM_GETFILEPATH, ...).
  CString DialogText(UINT message) const;
  void SetResult(LRESULT result);

  std::string m_filter;  // the system's form: parts ended by zero bytes
  std::vector<FilterItem> m_filterItems;
  CString m_defaultExtension;
  std::vector<char> m_file;
  // The record the system works with while the dialog is open.
  const OPENFILENAMEA* m_live = nullptr;
};

// The filter of the programs' form ("|" after every part) as the system
// takes it (a zero byte after every part); a '|' that is the second byte of
// a double-byte character stays.
std::string AfxConvertFileFilter(const char* filter);
