// Menus: loaded from resources or built, changed, and shown as popups.
//
// A CMenu destroys the menu it made or loaded (with its submenus). A view
// (CMenu::View, GetSubMenu) works on a menu that belongs to someone else
// (a window's system menu, a submenu of a loaded menu) and destroys
// nothing. Submenu views live as long as the menu object they came from.
#pragma once

#include "CObject.h"
#include "CString.h"

#include <windows.h>

#include <memory>
#include <vector>

class CWnd;

class CMenu : public CObject {
public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  CMenu(CMenu&& other) noexcept;
  CMenu& operator=(CMenu&& other) noexcept;
  ~CMenu() override;

  // A view of a menu owned elsewhere.
  static CMenu View(HMENU menu);

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  // Each FALSE when the object already holds a menu or the system refuses.
  BOOL LoadMenu(UINT id);
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // Takes over a menu made elsewhere; it is destroyed with the object.
  BOOL Attach(HMENU menu);
  HMENU Detach();
  // Destroys an owned menu (a view is only forgotten).
  BOOL DestroyMenu();

  // The popup at a position, as a view; null when the item has none.
  CMenu* GetSubMenu(int position);

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
    return ::AppendMenuA(m_hMenu, flags, id, text);
  }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
    return ::InsertMenuA(m_hMenu, position, flags, id, text);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
    return ::ModifyMenuA(m_hMenu, position, flags, id, text);
  }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  // The previous check state (MF_CHECKED or MF_UNCHECKED), or -1 when there is no such item.
  UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
  UINT EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  CString GetMenuString(UINT item, UINT flags) const;

  // Shows the menu as a popup at a screen point, owned by the window, and
  // returns when it closes. With TPM_RETURNCMD the result is the chosen
  // command's id (0 when nothing was chosen) and no WM_COMMAND is sent.
  UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* keepOut = nullptr);

private:
  std::vector<std::unique_ptr<CMenu>> m_subMenus;
  bool m_owned = false;
};
