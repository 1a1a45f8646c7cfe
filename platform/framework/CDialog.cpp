#include "CDialog.h"

#include "ByteOrder.h"
#include "CWinApp.h"
#include "MessagePump.h"
#include "WindowMap.h"

namespace {

// Every message of a framework dialog reaches the object's WindowProc first
// (the dialog is subclassed when it is created); what the object leaves
// goes to the system's dialog procedure, which asks this one and, being
// told nothing was handled, does its default processing.
INT_PTR CALLBACK FrameworkDialogProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

HWND TopLevelOf(HWND window) {
  while (window && (::GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) window = ::GetParent(window);
  return window;
}

// A popup template that gives no position of its own (x and y 0, none of
// the placement styles): the dialog is centred on its owner, where the user
// looks, instead of appearing in a corner.
bool LeavesPlacementOpen(const DLGTEMPLATE* dialogTemplate) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(dialogTemplate);
  // Both template forms are at least 26 bytes long; the extended one is
  // marked by 0xFFFF in its second word.
  tvx::ByteReader reader(bytes, 26);
  uint32_t style;
  if (tvx::LoadLE16(bytes + 2) == 0xFFFF) {
    reader.Skip(12);  // version, signature, help id, extended style
    style = reader.LE32();
  } else {
    style = reader.LE32();
    reader.Skip(4);  // extended style
  }
  reader.Skip(2);  // number of controls
  int x = reader.LE16s();
  int y = reader.LE16s();
  return !(style & (WS_CHILD | DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) && x == 0 && y == 0;
}

// Commands in the range of menu and accelerator ids; control ids lie below,
// system commands above.
bool IsRoutedCommand(UINT id, int code) {
  return (code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI) && (id & 0x8000) && id < 0xF000;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd && GetWindowThreadId() == GetCurrentThreadId()) DestroyWindow();
}

const DLGTEMPLATE* CDialog::ResolveTemplate(UINT templateId) const {
  HMODULE module = AfxGetResourceHandle();
  HRSRC resource = ::FindResourceA(module, MAKEINTRESOURCEA(templateId), RT_DIALOG);
  if (!resource) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, resource);
  return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

BOOL CDialog::CreateFromTemplate(const DLGTEMPLATE* dialogTemplate, HWND parentOrOwner) {
  EnsureCommonControls();
  HWND window;
  m_centreOnInit = LeavesPlacementOpen(dialogTemplate);
  {
    WindowCreation creation(this);
    window = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), dialogTemplate, parentOrOwner,
                                          &FrameworkDialogProcedure, 0);
  }
  m_centreOnInit = false;
  return window && m_hWnd == window;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_templateId = templateId;
  m_pParentWnd = parent;
  const DLGTEMPLATE* dialogTemplate = ResolveTemplate(templateId);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, parent ? parent->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent) {
  if (m_hWnd || !dialogTemplate) return FALSE;
  m_pParentWnd = parent;
  return CreateFromTemplate(dialogTemplate, parent ? parent->m_hWnd : nullptr);
}

BOOL CDialog::InitModalIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent) {
  if (!dialogTemplate) return FALSE;
  m_indirectTemplate = dialogTemplate;
  m_pParentWnd = parent;
  return TRUE;
}

HWND CDialog::ModalOwner() const {
  if (m_pParentWnd && m_pParentWnd->m_hWnd) return TopLevelOf(m_pParentWnd->m_hWnd);
  CWinApp* app = AfxGetApp();
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  if (!main || main == this || !main->m_hWnd) return nullptr;
  return ::GetLastActivePopup(TopLevelOf(main->m_hWnd));
}

int CDialog::DoModal() {
  if (m_hWnd) return -1;
  const DLGTEMPLATE* dialogTemplate = m_indirectTemplate ? m_indirectTemplate : ResolveTemplate(m_templateId);
  if (!dialogTemplate) return -1;

  // An owner that is disabled already (under another modal window, or
  // locked by the program) stays disabled afterwards.
  HWND owner = ModalOwner();
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);

  m_endRequested = false;
  m_modalResult = -1;
  m_modalRunning = true;
  if (CreateFromTemplate(dialogTemplate, owner) && !m_endRequested) {
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    RunModalLoop();
  }
  m_modalRunning = false;

  if (m_hWnd) {
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
  if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
  DestroyWindow();
  return m_modalResult;
}

void CDialog::RunModalLoop() {
  // A window destroyed under the loop (by a handler) ends it as well.
  while (!m_endRequested && m_hWnd) {
    if (!AfxPumpMessage()) {
      m_modalResult = -1;  // a quit message: every loop up the stack ends too
      return;
    }
  }
}

void CDialog::EndDialog(int result) {
  if (m_modalRunning) {
    m_modalResult = result;
    m_endRequested = true;
    // Wakes the loop when the end comes from another thread or a sent message.
    if (m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
  } else if (m_hWnd) {
    ShowWindow(SW_HIDE);
  }
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::OnInitDialog() {
  if (!UpdateData(FALSE)) {
    EndDialog(-1);
    return FALSE;
  }
  if (m_centreOnInit) CenterWindow();
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  const bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
  if (!m_hWnd || !(keyboard || mouse)) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  if (!IsRoutedCommand(id, code) || CommandDelivery::Target() != this) return FALSE;
  CommandDelivery routing(nullptr);
  if (m_hWnd && !(GetStyle() & WS_CHILD)) {
    HWND ownerWindow = ::GetWindow(m_hWnd, GW_OWNER);
    CWnd* owner = FromHandle(ownerWindow);
    // The owner's handlers run on the owner's thread only.
    if (owner && owner != this && GetWindowThreadProcessId(ownerWindow, nullptr) == GetCurrentThreadId() &&
        owner->OnCmdMsg(id, code, extra, handlerInfo)) {
      return TRUE;
    }
  }
  CWinApp* app = AfxGetApp();
  if (app && GetCurrentThreadId() == app->GetThreadId()) return app->OnCmdMsg(id, code, extra, handlerInfo);
  return FALSE;
}

void CDialog::GotoDlgCtrl(HWND control) {
  if (control) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}
