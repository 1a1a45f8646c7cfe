/*
 * Runs a modal prompt drawn from a skin. OnInitDialog attaches the three buttons and collects them
 * in m_skinItems, which must be filled before ApplySkin passes the list to m_surface. From then on
 * the surface paints the window and turns mouse down, move and up into a drag, while the buttons
 * end the dialog.
 */
#include "EasyCompleteDlg.h"

#include "CDC.h"
#include "EasyFolders.h"
#include "EasyPage.h"
#include "EasyScan_res.h"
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
    // A style that yields kind 0 leaves the button's own kind alone.
    if (const int32_t kind = CEasyPage::KindFromButtonStyle(DWORD(entry.button->m_style))) entry.button->m_kind = kind;
    m_skinItems.push_back(entry.button);
  }
  ApplySkin(JoinPath(easy::GetSkinRootFolder(), "Complete"));

  // The system keeps the region it is given; the window owns it from now on.
  CRect client;
  GetClientRect(&client);
  // Measured after ApplySkin, which may have resized the window. The region excludes its right and
  // bottom bounds, hence the 1: a client area 300 wide passes 301.
  if (HRGN region = ::CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1,
                                         kCornerEllipse, kCornerEllipse)) {
    // If the call fails the system has not taken the region, so it is freed here.
    if (!::SetWindowRgn(m_hWnd, region, TRUE)) ::DeleteObject(region);
  }
  return TRUE;
}

void CEasyCompleteDlg::ApplySkin(const char* folder) {
  CSkinManager manager;
  manager.Load(folder);
  if (m_surface.ApplySkin(manager, m_skinItems, "")) m_surface.FitClientArea(*this);
}

BOOL CEasyCompleteDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

void CEasyCompleteDlg::OnPaint() { m_surface.Paint(*this); }

void CEasyCompleteDlg::OnLButtonDown(UINT, CPoint point) { m_surface.BeginDrag(*this, point); }

void CEasyCompleteDlg::OnLButtonUp(UINT, CPoint) { m_surface.EndDrag(); }

void CEasyCompleteDlg::OnMouseMove(UINT, CPoint point) { m_surface.DragTo(m_hWnd, point); }
