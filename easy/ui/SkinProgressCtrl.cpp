// Skinned progress bar: "BAS" behind, the filled part of "BAR" in front.
// A wide bar keeps its 10-pixel ends and stretches two columns of its
// middle between them.
#include "SkinControls.h"

#include "Rotation.h"

namespace {

constexpr int kBarEnd = 10;
// Below this filled width the whole bar picture is squeezed in.
constexpr int kSlicedWidth = 20;

void DrawColumns(const CDib& picture, HDC dc, int fromColumn, int toColumn, const RECT& destination) {
  if (destination.right <= destination.left || destination.bottom <= destination.top) return;
  const SIZE size = picture.GetSize();
  picture.Draw(dc, {fromColumn, 0, toColumn, size.cy}, destination, nullptr, TRUE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSkinProgressCtrl, CProgressCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CSkinProgressCtrl::OnEraseBkgnd(CDC*) { return FALSE; }

void CSkinProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  const CDib* base = GetPart("BAS");
  const CDib* bar = GetPart("BAR");
  if (!base || !bar) return;
  CRect client;
  GetClientRect(&client);
  const SIZE barSize = bar->GetSize();
  const IntRect fitted = CenterRectInside({client.left, client.top, client.right, client.bottom},
                                          {0, 0, barSize.cx, barSize.cy});
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  if (lower == upper) return;
  const int position = GetPos();
  const int fillEnd = client.left + int(int64_t(client.Width()) * position / (upper - lower));
  CRect filled(fitted.left, fitted.top, fillEnd, fitted.bottom);
  if (filled.right < filled.left) filled.right = filled.left;

  // The base around the filled part.
  CRgn around;
  around.CreateRectRgnIndirect(&client);
  CRgn filledRegion;
  filledRegion.CreateRectRgnIndirect(&filled);
  ::CombineRgn(HRGN(around.m_hObject), HRGN(around.m_hObject), HRGN(filledRegion.m_hObject), RGN_DIFF);
  const SIZE baseSize = base->GetSize();
  base->Draw(dc.m_hDC, {0, 0, baseSize.cx, baseSize.cy}, client, HRGN(around.m_hObject), TRUE);

  if (filled.Width() <= 0) return;
  if (filled.Width() < kSlicedWidth) {
    DrawColumns(*bar, dc.m_hDC, 0, barSize.cx, filled);
    return;
  }
  DrawColumns(*bar, dc.m_hDC, 0, kBarEnd, {filled.left, filled.top, filled.left + kBarEnd, filled.bottom});
  DrawColumns(*bar, dc.m_hDC, kBarEnd, kBarEnd + 2,
              {filled.left + kBarEnd, filled.top, filled.right - kBarEnd, filled.bottom});
  DrawColumns(*bar, dc.m_hDC, barSize.cx - kBarEnd, barSize.cx,
              {filled.right - kBarEnd, filled.top, filled.right, filled.bottom});
}
