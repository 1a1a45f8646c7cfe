/*
 * Gives the wizard's pages their common life cycle: a page is created with the shared wizard
 * context, its controls are collected in m_skinItems, and ApplySkin hands that list to m_surface,
 * which then paints the page and handles dragging. Controls have to be registered before
 * ApplySkin, since it works on the list as it stands. The hint panel runs apart from this: each
 * Update looks up the window under the mouse and writes its hint into the caption. Navigation
 * clicks go to the parent window as commands; no page is switched here.
 */
#include "EasyPage.h"

#include "CWinApp.h"
#include "EasyScan_res.h"
#include "WindowHelpers.h"
#include "WizardSettings.h"

namespace {

struct StyleKind {
  DWORD style;
  int32_t kind;
};
constexpr StyleKind kButtonStyleKinds[] = {
    {BS_PUSHBUTTON, kSkinButton},  {BS_DEFPUSHBUTTON, kSkinButton},    {BS_CHECKBOX, kSkinCheckBox},
    {BS_AUTOCHECKBOX, kSkinCheckBox}, {BS_RADIOBUTTON, kSkinRadio}, {BS_AUTORADIOBUTTON, kSkinRadio},
};

}  // namespace

// ---- Hint line ----

CString CEasyHintPanel::CurrentHint() const {
  if (!m_forcedText.IsEmpty()) return m_forcedText;
  CString hint;
  POINT cursor;
  ::GetCursorPos(&cursor);
  HWND under = ::WindowFromPoint(cursor);
  if (under && BelongsToMainWindow(under)) {
    POINT local = cursor;
    ::ScreenToClient(under, &local);
    // WindowFromPoint passes over disabled windows, so the window found is searched for a child at
    // the point as well. Disabled children are not skipped here, and a greyed control can still
    // give its hint.
    HWND child = ::ChildWindowFromPointEx(under, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    hint = HintFor(child ? child : under);
  }
  if (hint.IsEmpty()) hint = m_defaultText;
  return hint;
}

void CEasyHintPanel::Update() {
  if (!m_target || !m_target->IsWindow()) return;
  const CString hint = CurrentHint();
  // The text is set only when it differs, so the regular refresh does not repaint an unchanged
  // caption.
  if (m_target->GetWindowText() != hint) m_target->SetWindowText(hint);
}

// ---- Page ----

BEGIN_MESSAGE_MAP(CEasyPage, CDialog)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SETCURSOR()
  ON_BN_CLICKED(IDC_EASY_QUIT, OnQuit)
  ON_BN_CLICKED(IDC_EASY_PREV, OnPrev)
  ON_BN_CLICKED(IDC_EASY_NEXT, OnNext)
END_MESSAGE_MAP()

BOOL CEasyPage::CreatePage(CWnd* parent, UINT templateId, easy::CEasyWizardContext* context) {
  // The context and the hint target are set before Create, because OnInitDialog runs before Create
  // returns and a page's override may already need them.
  m_context = context;
  m_hintPanel.SetTarget(&m_hint);
  return Create(templateId, parent);
}

BOOL CEasyPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // The background is painted around the controls, never over them: each
  // control paints its own pictures.
  ModifyStyle(0, WS_CLIPCHILDREN);
  CString country;
  country.LoadString(IDS_EASY_COUNTRY_CODE);
  m_hintFont.DeleteObject();
  if (m_hintFont.CreateCopyOf(GetFont(), HintFontHeight(country), FW_EXTRABOLD)) m_hint.SetOwnFont(&m_hintFont);
  m_hint.SetBannerMode(TRUE);
  return TRUE;
}

LONG CEasyPage::HintFontHeight(const CString& countryCode) {
  return countryCode == CString("JP") ? kHintFontHeightJapanese : kHintFontHeight;
}

int32_t CEasyPage::KindFromButtonStyle(DWORD style) {
  for (const StyleKind& entry : kButtonStyleKinds) {
    // The low byte holds the button type: WS_TABSTOP with BS_AUTORADIOBUTTON is 0x00010009, which
    // masks to 9 and gives kSkinRadio.
    if (entry.style == (style & 0xFF)) return entry.kind;
  }
  return 0;
}

void CEasyPage::AddSkinButton(CSkinButton& button, UINT id) {
  // A control that already has its window is not subclassed again, but it is still appended. The
  // list keeps bare pointers, so the control has to outlive its use by the skin.
  if (!button.m_hWnd) button.SubclassDlgItem(id, this);
  if (const int32_t kind = KindFromButtonStyle(DWORD(button.m_style))) button.m_kind = kind;
  m_skinItems.push_back(&button);
}

void CEasyPage::AddSkinCaption(CSkinStatic& caption, UINT id) {
  if (!caption.m_hWnd) caption.SubclassDlgItem(id, this);
  m_skinItems.push_back(&caption);
}

void CEasyPage::AddSkinSlider(CSkinSliderCtrl& slider, UINT id) {
  if (!slider.m_hWnd) slider.SubclassDlgItem(id, this);
  m_skinItems.push_back(&slider);
}

void CEasyPage::AddSkinGallery(CSkinGalleryCtrl& gallery) { m_skinItems.push_back(&gallery); }

void CEasyPage::AddSkinImage(CSkinImageCtrl& image) { m_skinItems.push_back(&image); }

int CEasyPage::ApplySkin(const char* folder) {
  CSkinManager manager;
  manager.Load(folder);
  const CString alternate = m_context ? m_context->m_modelName : CString();
  if (!m_surface.ApplySkin(manager, m_skinItems, alternate)) return 0;
  m_surface.FitClientArea(*this);
  Invalidate(TRUE);
  // Called last, so that an override runs after the page has been fitted to the background. The
  // manager is local and must not be kept.
  OnSkinApplied(manager);
  return 1;
}

void CEasyPage::OnSkinApplied(CSkinManager&) {}

BOOL CEasyPage::PreTranslateMessage(MSG* msg) {
  // Enter and Esc are left to the wizard window, which swallows them: the
  // page's dialog handling would turn them into OK or Cancel.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

// ---- Moving the wizard by the background ----

void CEasyPage::OnLButtonDown(UINT, CPoint point) { m_surface.BeginDrag(*this, point); }

void CEasyPage::OnLButtonUp(UINT, CPoint) { m_surface.EndDrag(); }

void CEasyPage::OnMouseMove(UINT, CPoint point) {
  HWND wizard = ::GetParent(m_hWnd);
  m_surface.DragTo(wizard ? wizard : m_hWnd, point);
}

// ---- Painting and cursor ----

BOOL CEasyPage::OnEraseBkgnd(CDC* dc) {
  // The background picture covers the page: nothing to erase under it.
  if (m_surface.HasBackground()) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CEasyPage::OnPaint() { m_surface.Paint(*this); }

BOOL CEasyPage::OnSetCursor(HWND window, UINT hitTest, UINT message) {
  POINT cursor;
  ::GetCursorPos(&cursor);
  for (UINT id : m_cursorControls) {
    HWND control = GetDlgItemHandle(int(id));
    RECT rect;
    // Rectangle and cursor are both in screen coordinates. The test goes by position, so the
    // control need not be the window the message names.
    if (control && ::GetWindowRect(control, &rect) && ::PtInRect(&rect, cursor)) {
      if (HCURSOR hand = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_EASY_HAND))) {
        ::SetCursor(hand);
        // TRUE ends the handling; the default handling could otherwise replace the hand with
        // another cursor.
        return TRUE;
      }
    }
  }
  return CDialog::OnSetCursor(window, hitTest, message);
}

// ---- QUIT, PREV, NEXT ----

void CEasyPage::SendToWizard(UINT command) {
  // SendMessage returns only after the wizard has handled the command, so a page change may
  // already be done when the click handler goes on.
  if (HWND wizard = ::GetParent(m_hWnd)) ::SendMessageA(wizard, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CEasyPage::OnQuit() { SendToWizard(ID_EASY_QUIT); }
void CEasyPage::OnPrev() { SendToWizard(ID_EASY_PREV_PAGE); }
void CEasyPage::OnNext() { SendToWizard(ID_EASY_NEXT_PAGE); }
