// Scope object around every modal dialog, message-box flow and progress
// dialog of the program: the popup index window cannot be used meanwhile
// (and the main window's holder round pauses, as it follows the index
// window's state).
#pragma once

#include <cstdint>

class CIndexWindowDisabler {
public:
  CIndexWindowDisabler();
  ~CIndexWindowDisabler();
  CIndexWindowDisabler(const CIndexWindowDisabler&) = delete;
  CIndexWindowDisabler& operator=(const CIndexWindowDisabler&) = delete;

private:
  int32_t m_wasEnabled;
};
