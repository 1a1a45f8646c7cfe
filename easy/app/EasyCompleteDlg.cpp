/*
 * Runs a skinned dialog with rounded corners that can be dragged by its client area. OnInitDialog
 * binds the three buttons and collects them in m_skinItems, which ApplySkin then dresses from the
 * skin folder while it fetches the background and resizes the window to it. OnPaint draws that
 * bitmap. The mouse handlers share m_moving and m_moveOrigin to move the window.
 */
#include "EasyCompleteDlg.h"

#include "CDC.h"
#include "EasyFolders.h"
#include "EasyPage.h"
#include "EasyProgramResource.h"
#include "EasyUiResource.h"
#include "PathUtilities.h"
#include "SkinManager.h"

BEGIN_MESSAGE_MAP(CEasyCompleteDlg, CDialog)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_EASY_QUIT, OnQuit)
  ON_BN_CLICKED(IDC_EASY_COMPLETE_FILM, OnFilm)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {
constexpr int kCornerEllipse = 10;
}

CEasyCompleteDlg::CEasyCompleteDlg(CWnd* parent) : CDialog(IDD_EASY_COMPLETE, parent) {}

BOOL CEasyCompleteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const struct {
    CSkinButton* button;
    UINT id;
  } buttons[] = {{&m_quit, IDC_EASY_QUIT}, {&m_next, IDOK}, {&m_film, IDC_EASY_COMPLETE_FILM}};
  for (const auto& entry : buttons) {
    entry.button->SubclassDlgItem(entry.id, this);
    // A kind of zero leaves the button's m_kind as it was.
    if (const int32_t kind = CEasyPage::KindFromButtonStyle(DWORD(entry.button->m_style))) entry.button->m_kind = kind;
    m_skinItems.push_back(entry.button);
  }
  // This comes before the region is made, because it can resize the client area that the region is
  // measured from.
  ApplySkin(JoinPath(easy::GetSkinRootFolder(), "Complete"));

  // The system keeps the region it is given; the window owns it from now on.
  CRect client;
  GetClientRect(&client);
  if (HRGN region = ::CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1,
                                         kCornerEllipse, kCornerEllipse)) {
    if (!::SetWindowRgn(m_hWnd, region, TRUE)) ::DeleteObject(region);
  }
  return TRUE;
}

void CEasyCompleteDlg::ApplySkin(const char* folder) {
  CSkinManager manager;
  manager.Load(folder);
  for (CSkinItem* item : m_skinItems) {
    if (const CSkinControl* control = manager.FindControl(item->GetSkinName())) manager.Apply(item, control);
  }
  manager.GroupItems(m_skinItems);
  m_background.DeleteObject();
  const CDib& background = manager.GetBackground("");
  const CRect size = manager.GetBackgroundRect("");
  // Without a usable background the bitmap stays empty: OnPaint then draws nothing and the window
  // keeps its size.
  if (!background.IsValid() || !m_background.CopyFromRect(background, size, size, 0, TRUE)) {
    m_background.DeleteObject();
    return;
  }
  // The client area takes the background's size; the window stays where it is.
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // The frame's share is added: a 406 wide window with a 400 wide client and a 500 wide background
  // becomes 506 wide.
  SetWindowPos(nullptr, 0, 0, size.Width() + window.Width() - client.Width(),
               size.Height() + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CEasyCompleteDlg::PreTranslateMessage(MSG* msg) {
  // Returning before the base class sees the key keeps its dialog keyboard handling from turning
  // Escape into Cancel.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

void CEasyCompleteDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_background.IsValid()) return;
  const SIZE size = m_background.GetSize();
  m_background.DrawAt(dc.m_hDC, {0, 0, size.cx, size.cy}, nullptr, TRUE);
}

void CEasyCompleteDlg::OnLButtonDown(UINT, CPoint point) {
  m_moving = 1;
  SetCapture();
  m_moveOrigin = point;
}

void CEasyCompleteDlg::OnLButtonUp(UINT, CPoint) {
  if (!m_moving) return;
  m_moving = 0;
  ::ReleaseCapture();
}

void CEasyCompleteDlg::OnMouseMove(UINT, CPoint point) {
  if (!m_moving) return;
  CRect window;
  GetWindowRect(&window);
  // The point is relative to the client area, which moves along. Pressed at x 40 and now at 45,
  // the window goes 5 right and the pointer is at 40 again, so m_moveOrigin stays valid.
  SetWindowPos(nullptr, window.left + point.x - m_moveOrigin.x, window.top + point.y - m_moveOrigin.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
