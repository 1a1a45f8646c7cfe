// Plain windows in the places of the main window's pages and index window,
// for the window tests and benchmarks that look at none of them: a child
// dialog on a template that need not exist (an empty one without it).
#pragma once

#include <windows.h>

#include "CDialog.h"
#include "MainPages.h"

// A child dialog on a template that need not exist yet: without the
// resource an empty child dialog of the same kind is made.
class CPlaceholderDialog : public CDialog {
public:
  // child: a child page; otherwise a popup with a caption and sizing border.
  bool CreateOnTemplate(UINT templateId, CWnd* parent, bool child, const char* caption);
  // Enter and Escape do not end a page.
  void OnOK() override {}
  void OnCancel() override;

private:
  bool m_child = true;
};

// A plain page in a tab's place.
class CPlainPage : public CMainWindowPage {
public:
  explicit CPlainPage(UINT templateId) : m_templateId(templateId) {}
  bool CreatePage(CWnd* tabControl, const RECT& rect) override;
  CWnd* Window() override { return &m_dialog; }

protected:
  UINT m_templateId;
  CPlaceholderDialog m_dialog;
};

// A plain index window without a gallery.
class CPlainIndexWindow : public CIndexWindow {
public:
  bool CreateWindowFor(CWnd* owner) override;
  CWnd* Window() override { return &m_dialog; }

protected:
  CPlaceholderDialog m_dialog;
};

// The main window's hidden tabs get plain pages (the crop tab, shown at
// start and in screenshots, keeps its real one), for tests of what the main
// window does itself: the real pages are nearly three hundred windows, made
// and destroyed with every main window. UseRealPages undoes it.
void UsePlainPagesOnHiddenTabs();
void UseRealPages();
