/*
 * Wraps a menu handle together with a flag that says whether the object must destroy it. Menus
 * that are loaded, created or attached are owned, while those made by View are only borrowed. A
 * new handle is accepted only while the object holds none, and destruction goes through Detach,
 * which also drops the submenu views.
 */
#include "CMenu.h"

#include "CWnd.h"

#include <utility>

CMenu::CMenu(CMenu&& other) noexcept
    : m_hMenu(std::exchange(other.m_hMenu, nullptr)),
      m_subMenus(std::move(other.m_subMenus)),
      m_owned(std::exchange(other.m_owned, false)) {}

CMenu& CMenu::operator=(CMenu&& other) noexcept {
  if (this != &other) {
    // Must run before the handle is overwritten, or an owned menu would be lost without being
    // destroyed.
    DestroyMenu();
    m_hMenu = std::exchange(other.m_hMenu, nullptr);
    m_subMenus = std::move(other.m_subMenus);
    m_owned = std::exchange(other.m_owned, false);
  }
  return *this;
}

CMenu::~CMenu() { DestroyMenu(); }

CMenu CMenu::View(HMENU menu) {
  CMenu view;
  view.m_hMenu = menu;
  return view;
}

BOOL CMenu::LoadMenu(UINT id) {
  if (m_hMenu) return FALSE;
  return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CMenu::CreateMenu() { return !m_hMenu && Attach(::CreateMenu()); }

BOOL CMenu::CreatePopupMenu() { return !m_hMenu && Attach(::CreatePopupMenu()); }

BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu || !menu) return FALSE;
  m_hMenu = menu;
  m_owned = true;
  return TRUE;
}

HMENU CMenu::Detach() {
  m_subMenus.clear();
  m_owned = false;
  return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::DestroyMenu() {
  // Read first, because Detach clears the flag.
  const bool owned = m_owned;
  HMENU menu = Detach();
  if (!menu || !owned) return FALSE;
  return ::DestroyMenu(menu);
}

CMenu* CMenu::GetSubMenu(int position) {
  HMENU sub = ::GetSubMenu(m_hMenu, position);
  if (!sub) return nullptr;
  // Each submenu handle gets one view, so repeated calls return the same pointer. It stays valid
  // until Detach clears the list.
  for (const auto& view : m_subMenus) {
    if (view->m_hMenu == sub) return view.get();
  }
  m_subMenus.push_back(std::make_unique<CMenu>(View(sub)));
  return m_subMenus.back().get();
}

CString CMenu::GetMenuString(UINT item, UINT flags) const {
  CString text;
  const int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
  if (length <= 0) return text;
  char* buffer = text.GetBuffer(length);
  const int copied = ::GetMenuStringA(m_hMenu, item, buffer, length + 1, flags);
  text.ReleaseBuffer(copied > 0 ? copied : 0);
  return text;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* keepOut) {
  HWND window = owner ? owner->m_hWnd : nullptr;
  TPMPARAMS params = {sizeof params, {}};
  if (keepOut) params.rcExclude = *keepOut;
  // With TPM_RETURNCMD in the flags the result is the chosen command, or zero if none was chosen.
  return UINT(::TrackPopupMenuEx(m_hMenu, flags, x, y, window, keepOut ? &params : nullptr));
}
