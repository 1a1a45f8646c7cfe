// The prompt after a finished output: scan more frames of the same film
// (NEXT, the default button), change the film (FILM) or end (QUIT).
// Skinned from the folder "Complete", with rounded corners and no frame; it
// moves with the mouse on its background.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CDialog.h"
#include "CGdiObject.h"
#include "Dib.h"
#include "SkinControls.h"
#include "SkinSurface.h"

class CEasyCompleteDlg : public CDialog {
public:
  // The answers DoModal gives.
  static constexpr int kNext = IDOK;
  static constexpr int kFilm = 2046;
  static constexpr int kQuit = 2377;

  explicit CEasyCompleteDlg(CWnd* parent);

  BOOL OnInitDialog() override;
  // Esc never reaches the dialog handling (the prompt stays); Enter does
  // and presses NEXT.
  BOOL PreTranslateMessage(MSG* msg) override;

  const CDib& GetBackground() const { return m_surface.Background(); }

protected:
  void DoDataExchange(CDataExchange*) override {}
  void OnPaint();
  void OnQuit() { EndDialog(kQuit); }
  void OnFilm() { EndDialog(kFilm); }
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void ApplySkin(const char* folder);

  CSkinButton m_quit;
  CSkinButton m_next;
  CSkinButton m_film;
  std::vector<CSkinItem*> m_skinItems;
  CSkinSurface m_surface;
};
