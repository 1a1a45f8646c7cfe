/*
 * Keeps the index window disabled for as long as the object lives, then enables it only if it was
 * enabled before, so nested objects leave that to the outermost.
 */
#include "IndexWindowDisabler.h"

#include "QSDlog.h"

CIndexWindowDisabler::CIndexWindowDisabler() {
  CQSDlog* main = GetMainWindow();
  m_wasEnabled = main && main->IsIndexWindowEnabled() ? 1 : 0;
  if (main) main->EnableIndexWindow(FALSE);
}

CIndexWindowDisabler::~CIndexWindowDisabler() {
  if (CQSDlog* main = GetMainWindow(); main && m_wasEnabled) main->EnableIndexWindow(TRUE);
}
