// Dialog data exchange: a window's DoDataExchange lists its controls with
// the members they show, and UpdateData moves the values either way.
//
// Loading (UpdateData(FALSE)) writes each member into its control; a text
// is only written when it differs, so no needless change notifications go
// out. Reading (UpdateData(TRUE)) parses and validates in list order; the
// first refused control ends the exchange: its prompt is shown, the focus
// goes back to it (an edit's text selected whole), and UpdateData returns
// FALSE. Members read before it keep their new values; a DDX_Text member
// whose range check (DDV_*) failed holds the value read. A control missing
// from the window is passed over.
#pragma once

#include "CString.h"

#include <windows.h>

class CWnd;

class CDataExchange {
public:
  CDataExchange(CWnd* window, BOOL saveAndValidate);

  // The control with this id; it becomes the one a failure returns to.
  // Null when the window has no such control.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Moves the focus back to the last prepared control and abandons the
  // exchange (the prompt has been shown).
  [[noreturn]] void Fail();
  // Shows the prompt, then fails.
  [[noreturn]] void FailWith(const CString& prompt);

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_lastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

// Binds the member object to the control (subclasses it on the first exchange).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Edit text as a number or text. Numbers are written "%d", "%u" and with up
// to 15 significant digits; surrounding blanks are allowed when reading.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);

// Range and length checks of the DDX_Text just before (when reading; a
// length also limits the edit when loading).
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

// Check box state (0, 1, 2).
void DDX_Check(CDataExchange* dx, int id, int& value);
// Index of the checked button of the radio group that starts at id (the
// group runs to the next control with WS_GROUP); -1 when none is checked.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Combo box selection index (-1: none).
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
// Combo box text. Loading selects the first item that begins with the
// value (an empty value selects none); without one an editable combo box
// shows the value as its text.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// As DDX_CBString, but loading selects only an item whose text is exactly
// the value (letter case included); otherwise no item is selected and an
// editable combo box shows the value.
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
// List box selection index (-1: none).
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
