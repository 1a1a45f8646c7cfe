/*
 * Moves values between the controls of a dialog and variables, with m_bSaveAndValidate choosing
 * the direction: set, it reads and checks the controls; clear, it fills them. Each DDX function
 * except DDX_Control records its control in the CDataExchange object, and a DDV check works on
 * that record, so it must directly follow the DDX call for its value. A failed check shows a
 * prompt, puts the focus on the control and throws, which ends the exchange with later values
 * untouched. A control that does not exist is passed over and its variable keeps its value.
 */
#include "DataExchange.h"

#include "CWinApp.h"
#include "CWnd.h"
#include "Exceptions.h"
#include "FrameworkResource.h"

#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

CString TextOf(HWND window) { return AfxGetWindowText(window); }

// Writing an unchanged text would still send change notifications.
void SetTextIfChanged(HWND window, const char* text) {
  if (TextOf(window) != text) ::SetWindowTextA(window, text);
}

bool IsComboBox(HWND window) {
  char name[16] = "";
  ::GetClassNameA(window, name, sizeof name);
  // The comparison ignores case, as window class names do. Names longer than 15 characters are cut
  // by the buffer but still cannot equal this shorter one.
  return lstrcmpiA(name, "ComboBox") == 0;
}

bool ComboHasEdit(HWND combo) {
  // The combo box type is a number in the low two bits: 1 simple, 2 drop-down, 3 drop-down list.
  // All but the last have an edit part.
  return (::GetWindowLongPtrA(combo, GWL_STYLE) & 3) != CBS_DROPDOWNLIST;
}

bool IsSpaceOrTab(char ch) { return ch == ' ' || ch == '\t'; }

// The text without blanks around it.
CString Trimmed(const CString& text) {
  int first = 0, last = text.GetLength();
  while (first < last && IsSpaceOrTab(text.GetAt(first))) ++first;
  while (last > first && IsSpaceOrTab(text.GetAt(last - 1))) --last;
  // The kept part runs from first up to but not including last; for a text of blanks both meet and
  // the result is empty.
  return text.Mid(first, last - first);
}

// A whole decimal integer within [low, high]: an optional sign (a minus only
// when negative values are allowed), then digits and nothing else.
bool ParseInteger(const CString& text, long long low, long long high, long long& value) {
  CString digits = Trimmed(text);
  int i = 0;
  bool negative = false;
  if (digits.GetAt(0) == '+' || digits.GetAt(0) == '-') {
    negative = digits.GetAt(0) == '-';
    // With a lower bound of 0 any minus sign is refused here, even in "-0".
    if (negative && low >= 0) return false;
    ++i;
  }
  // Refuses a sign without digits.
  if (i >= digits.GetLength()) return false;
  long long magnitude = 0;
  for (; i < digits.GetLength(); ++i) {
    char ch = digits.GetAt(i);
    if (ch < '0' || ch > '9') return false;
    magnitude = magnitude * 10 + (ch - '0');
    // Checking after each digit keeps the sum from overflowing: at most 4294967296 goes into the
    // next step, and ten times that fits easily into 64 bits.
    if (magnitude > (long long)UINT_MAX + 1) return false;  // far outside every range asked for
  }
  // The value is written even when it turns out to be out of range, so callers must use it only on
  // success.
  value = negative ? -magnitude : magnitude;
  return value >= low && value <= high;
}

// A decimal number: digits with an optional point and exponent.
bool ParseNumber(const CString& text, double& value) {
  CString number = Trimmed(text);
  // Limits the characters because strtod alone would also accept "0x1F", "inf" and "nan".
  if (number.IsEmpty() || std::strspn(number.c_str(), "+-.eE0123456789") != size_t(number.GetLength())) {
    return false;
  }
  char* end = nullptr;
  double parsed = std::strtod(number.c_str(), &end);
  // The number must use up the whole text: in "1.5e" or "1-2" parsing stops early and the text is
  // refused. "1e999" becomes infinite and is refused too.
  if (end != number.c_str() + number.GetLength() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

CString Prompt(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Lets the compiler check the arguments against the format. It needs a declaration of its own, as
// GCC does not accept the attribute at this place in a definition.
CString Formatted(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
CString Formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

CString ComboItemText(HWND combo, int index) {
  int length = int(::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0));
  // Covers an invalid index, answered with -1, as well as an empty item.
  if (length <= 0) return CString();
  CString text;
  char* buffer = text.GetBuffer(length);
  int copied = int(::SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
  text.ReleaseBuffer(copied > 0 ? copied : 0);
  return text;
}

// What the combo box shows: its edit text, or the selected item of a list
// without edit ("" without selection).
CString ComboText(HWND combo) {
  if (ComboHasEdit(combo)) return TextOf(combo);
  int index = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
  return index < 0 ? CString() : ComboItemText(combo, index);
}

// An integer edit within [low, high]; the prompt names what was expected.
void ExchangeInteger(CDataExchange* dx, int id, long long& value, long long low, long long high, UINT prompt,
                     const char* format) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    // FailWith leaves by an exception, so the caller's assignment after this function is skipped
    // and its variable keeps the old value.
    if (!ParseInteger(TextOf(control), low, high, value)) dx->FailWith(Prompt(prompt));
  } else {
    SetTextIfChanged(control, Formatted(format, value).c_str());
  }
}

// The range check of the value just exchanged; the bounds in the prompt
// are written in the given format.
template <typename T>
void CheckRange(CDataExchange* dx, T value, T minValue, T maxValue, UINT prompt, const char* format) {
  // Without a control nothing was read, so there is no input to check. Values being loaded are not
  // checked either.
  if (!dx->m_bSaveAndValidate || !dx->m_lastControl) return;
  // Both bounds are allowed values.
  if (value < minValue || value > maxValue) {
    dx->FailWith(AfxFormatPrompt(prompt, Formatted(format, minValue).c_str(), Formatted(format, maxValue).c_str()));
  }
}

// A selection index of a combo or list box.
void ExchangeSelection(CDataExchange* dx, int id, int& value, UINT getMessage, UINT setMessage) {
  HWND control = dx->PrepareCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    // No selection is reported as -1, and loading -1 clears the selection in the same way.
    value = int(::SendMessageA(control, getMessage, 0, 0));
  } else {
    ::SendMessageA(control, setMessage, WPARAM(value), 0);
  }
}

// The item whose text is exactly the value. The system's exact search
// ignores letter case, so each of its finds is compared again.
int FindExactItem(HWND combo, const CString& value) {
  // Remembers the first find to notice when the search wraps. With items "abc" and "ABC", the
  // value "ABC" rejects item 0 and returns 1; the value "Abc" rejects 0 and 1, then meets 0 again
  // and returns -1.
  int first = -1;
  int after = -1;
  for (;;) {
    // The search starts behind the given item and goes on from the top after the last one; -1
    // starts at the top.
    int index = int(::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(after), reinterpret_cast<LPARAM>(value.c_str())));
    if (index < 0 || index == first) return -1;  // none, or the search came round
    if (ComboItemText(combo, index) == value) return index;
    if (first < 0) first = index;
    after = index;
  }
}

// Loads a combo box text: the chosen item selected, else none and the text
// in the edit part (an uneditable combo box then shows nothing).
void LoadComboText(HWND combo, const CString& value, int item) {
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(item), 0);
  // Must follow the selection message, because selecting -1 also clears the edit part and would
  // wipe out the text.
  if (item < 0 && ComboHasEdit(combo)) SetTextIfChanged(combo, value.c_str());
}

}  // namespace

CDataExchange::CDataExchange(CWnd* window, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(window) {}

HWND CDataExchange::PrepareCtrl(int id) {
  m_lastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_bEditLastControl = FALSE;
  return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Set after PrepareCtrl, which resets it. The flag tells Fail that the control has text to
  // select.
  m_bEditLastControl = TRUE;
  return control;
}

// Does not return. The exception is thrown in either direction, while focus and selection change
// only when reading from a control that was found.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_lastControl) {
    ::SetFocus(m_lastControl);
    // Selects the whole text so that typing replaces the rejected input. A combo box needs its own
    // message, with both ends packed into one parameter and 0xFFFF standing for the end of the
    // text.
    if (m_bEditLastControl) {
      if (IsComboBox(m_lastControl)) {
        ::SendMessageA(m_lastControl, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
      } else {
        ::SendMessageA(m_lastControl, EM_SETSEL, 0, -1);
      }
    }
  }
  AfxThrowUserException();
}

void CDataExchange::FailWith(const CString& prompt) {
  // The message box comes first, since Fail does not return and the focus has to be set once the
  // box has closed.
  AfxMessageBox(prompt.c_str(), MB_OK | MB_ICONEXCLAMATION);
  Fail();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // The exchange runs many times during a dialog's life, but a control object is attached only
  // once. The direction plays no part, and the recorded last control stays as it is.
  if (control.m_hWnd) return;
  HWND window = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  if (window) control.SubclassWindow(window);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  // Starts with the current value, so that a missing control hands the same number back. The wider
  // type holds the whole range of both int and UINT.
  long long wide = value;
  ExchangeInteger(dx, id, wide, INT_MIN, INT_MAX, IDP_FRAMEWORK_INTEGER, "%lld");
  value = int(wide);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  long long wide = value;
  ExchangeInteger(dx, id, wide, 0, UINT_MAX, IDP_FRAMEWORK_UNSIGNED, "%lld");
  value = UINT(wide);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    double parsed = 0;
    if (!ParseNumber(TextOf(control), parsed)) dx->FailWith(Prompt(IDP_FRAMEWORK_NUMBER));
    // Reached only when the text was a valid number, because FailWith throws.
    value = parsed;
  } else {
    // Fifteen digits show 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    SetTextIfChanged(control, Formatted("%.15g", value).c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = TextOf(control);
  } else {
    SetTextIfChanged(control, value.c_str());
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  CheckRange(dx, value, minValue, maxValue, IDP_FRAMEWORK_INTEGER_RANGE, "%d");
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  CheckRange(dx, value, minValue, maxValue, IDP_FRAMEWORK_INTEGER_RANGE, "%u");
}

void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue) {
  CheckRange(dx, value, minValue, maxValue, IDP_FRAMEWORK_NUMBER_RANGE, "%.15g");
}

// On loading, limits what the user can type. The length is checked again on saving, because the
// limit does not apply to text set by the program.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  HWND control = dx->m_lastControl;
  if (!control) return;
  if (!dx->m_bSaveAndValidate) {
    ::SendMessageA(control, IsComboBox(control) ? CB_LIMITTEXT : EM_LIMITTEXT, WPARAM(maxChars), 0);
  } else if (value.GetLength() > maxChars) {
    dx->FailWith(AfxFormatPrompt(IDP_FRAMEWORK_TEXT_LENGTH, Formatted("%d", maxChars).c_str()));
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    // The state is 0 for unchecked, 1 for checked and 2 for the undetermined state of a
    // three-state box.
    value = int(::SendMessageA(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageA(control, BM_SETCHECK, WPARAM(value), 0);
  }
}

// The id must be that of the group's first button, and the value is the position among its radio
// buttons, with -1 for none checked.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (!first) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = first; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
    // The next control with WS_GROUP starts another group. The first button is exempt, since it
    // normally carries that style itself.
    if (button != first && (::GetWindowLongPtrA(button, GWL_STYLE) & WS_GROUP)) break;
    // Other controls within the group are passed over without being counted: with a label between
    // the first two buttons, the second one still has index 1.
    if (!(::SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  ExchangeSelection(dx, id, value, CB_GETCURSEL, CB_SETCURSEL);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = ComboText(control);
    return;
  }
  // An empty prefix would match the first item.
  int item = value.IsEmpty() ? -1
                             : int(::SendMessageA(control, CB_FINDSTRING, WPARAM(-1),
                                                  reinterpret_cast<LPARAM>(value.c_str())));
  // A prefix is enough here, in any letter case: "re" selects "Red". Without a find the value goes
  // into the edit part.
  LoadComboText(control, value, item < 0 ? -1 : item);
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = ComboText(control);
    return;
  }
  // Needs the full text in the same letter case, so "re" does not select "Red" but appears in the
  // edit part, if there is one.
  LoadComboText(control, value, value.IsEmpty() ? -1 : FindExactItem(control, value));
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  // These messages are meant for single-selection list boxes.
  ExchangeSelection(dx, id, value, LB_GETCURSEL, LB_SETCURSEL);
}
