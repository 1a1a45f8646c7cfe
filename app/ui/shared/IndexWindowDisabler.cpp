/*
 * Disables the index window for its lifetime and enables it again only if it was enabled before,
 * so nested objects leave that to the outermost.
 */
#include "IndexWindowDisabler.h"

#include "MainWindowServices.h"

CIndexWindowDisabler::CIndexWindowDisabler() {
  CMainWindowServices* main = GetMainWindowServices();
  m_wasEnabled = main && main->IsIndexWindowEnabled() ? 1 : 0;
  if (main) main->EnableIndexWindow(FALSE);
}

CIndexWindowDisabler::~CIndexWindowDisabler() {
  if (CMainWindowServices* main = GetMainWindowServices(); main && m_wasEnabled) main->EnableIndexWindow(TRUE);
}
