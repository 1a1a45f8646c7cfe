// Dialogs from resource templates (by number) or from templates in memory.
//
// Modeless: Create makes a child page (a template with WS_CHILD) or a popup
// owned by the parent's top-level window; EndDialog hides it.
//
// Modal: DoModal runs the framework's own loop. It creates the dialog owned
// by the parent's top-level window (without a parent: the application's
// main window, or rather its last active popup), disables that owner only
// when it was enabled, pumps each message through the pre-translation walk
// (whose dialog step is IsDialogMessage, in PreTranslateMessage) until
// EndDialog, then enables the owner again only when it had been enabled, and
// destroys the window. It works on any thread, also a worker whose owner
// belongs to the user-interface thread.
#pragma once

#include "CWnd.h"

#include <windows.h>

#include <atomic>

class CDialog : public CWnd {
public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless creation from a resource template of the resource module
  // (AfxGetResourceHandle) or from a template in memory.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent = nullptr);
  // Sets a template in memory for DoModal; it must outlive the run.
  BOOL InitModalIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent = nullptr);

  // IDOK, IDCANCEL or the value given to EndDialog; -1 when the dialog could
  // not be made, its window was destroyed without EndDialog, or a quit
  // message ended the loop (it is posted again).
  virtual int DoModal();
  // Ends a modal run with the result (from any thread); hides a modeless dialog.
  void EndDialog(int result);

  // Fills the controls (UpdateData(FALSE)) and centres a popup whose
  // template gives no position (x and y 0, no DS_CENTER, DS_CENTERMOUSE or
  // DS_ABSALIGN) on its owner; TRUE lets the system set the focus to the
  // first control.
  virtual BOOL OnInitDialog();
  // Reads and validates the controls, then ends with IDOK; a refused value
  // keeps the dialog open.
  virtual void OnOK();
  virtual void OnCancel();

  // Keyboard and mouse messages for this dialog or its controls go through
  // IsDialogMessage (tabbing, Enter for the default button, Escape for
  // Cancel). A subclass that answers a key itself without calling this keeps
  // it from the dialog processing.
  BOOL PreTranslateMessage(MSG* msg) override;
  // After this dialog's map: a command id (0x8000 to 0xEFFF) that reached a
  // popup dialog and was not handled goes to its owner's map, then to the
  // application's.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  void GotoDlgCtrl(HWND control);
  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return DWORD(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }

  BOOL IsModal() const { return m_modalRunning.load() ? TRUE : FALSE; }

protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  UINT m_templateId = 0;
  const DLGTEMPLATE* m_indirectTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()

private:
  const DLGTEMPLATE* ResolveTemplate(UINT templateId) const;
  BOOL CreateFromTemplate(const DLGTEMPLATE* dialogTemplate, HWND parentOrOwner);
  HWND ModalOwner() const;
  void RunModalLoop();

  bool m_centreOnInit = false;
  std::atomic<bool> m_modalRunning{false};
  std::atomic<bool> m_endRequested{false};
  std::atomic<int> m_modalResult{-1};
};
