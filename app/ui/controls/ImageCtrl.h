// The preview: one bitmap shown fitted to the window or at a zoom with
// scroll bars, with tools to pick, zoom, pan and draw, move or resize a crop
// rectangle kept in image pixels and shown as an XOR outline (marching
// dashes or solid). Everything the user does is reported to the parent; the
// host decides what it means.
//
// The easy-mode wizard shows its preview in the same control with every
// tool off (CImageCtrl::kEasyMode): the whole picture fitted to the window,
// no zoom, scrolling, crop frame or mouse tool; it keeps its layout through
// sizes of less than 5 pixels, lets the owner draw over the background
// (the overlay callback) and reports the arrow cursor over the client area
// (1016).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CGdiObject.h"
#include "ControlSupport.h"

class CDib;

class CImageCtrl : public CCustomControl {
public:
  // Which program's defaults the control starts with.
  enum Defaults { kMainProgram, kEasyMode };
  // Called at the end of every paint, with the displayed picture excluded
  // from the clip region: the client rectangle shrunk by 1 pixel, the image
  // (may be null), the part of it shown (image pixels), where it is shown
  // (client pixels, clipped to the client area), the user object and the
  // extra value.
  using OverlayCallback = void (*)(CDC* dc, const RECT& inner, CDib* image, const RECT& visibleImage,
                                   const RECT& displayed, void* user, LPARAM extra);
  enum Tool { kPointer = 0, kPointerPan = 1, kZoomStep = 2, kZoomDouble = 3, kCrop = 4,
              kZoomOutStep = 5, kZoomHalf = 6 };
  enum : UINT {
    kNotifyButtonDown = 1001, kNotifyDoubleClick = 1002, kNotifyHScroll = 1003, kNotifyVScroll = 1004,
    kNotifyPaint = 1005, kNotifyCropChanging = 1006, kNotifyCropDone = 1007, kNotifyHover = 1008,
    kNotifyLeave = 1009, kNotifyFlippedH = 1011, kNotifyFlippedV = 1012, kNotifyFlippedBoth = 1013,
    kNotifyRotated = 1014, kNotifyCursorArrow = 1015, kNotifyCursorTool = 1016,
    kNotifyCursorReverse = 1017, kNotifyCursorLimit = 1018, kNotifyCursorCreate = 1019,
    kNotifyCursorSize = 1020, kNotifyCursorMove = 1021, kNotifyPanStart = 1022, kNotifyPanEnd = 1023,
  };
  // Zones of the crop rectangle under a press: bits 0x1000 left, 0x100 top,
  // 0x10 right, 0x1 bottom, 0x10000 corner, 0x100000 side.
  enum : int32_t {
    kZoneInside = 0x1111, kZoneLeft = 0x101000, kZoneRight = 0x100010, kZoneTop = 0x100100,
    kZoneBottom = 0x100001, kZoneTopLeft = 0x11100, kZoneBottomRight = 0x10011,
    kZoneTopRight = 0x10110, kZoneBottomLeft = 0x11001,
  };
  static constexpr UINT_PTR kDashTimer = 1;
  static constexpr UINT kDashPeriodMs = 300;
  static constexpr UINT_PTR kKeyTimer = 2;
  static constexpr UINT kKeyPeriodMs = 150;

  explicit CImageCtrl(Defaults defaults = kMainProgram);
  ~CImageCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // The shown bitmap (null: background only); with owns the control deletes
  // it when it is replaced and with the control. From another thread the
  // change is handed to the control's thread. With paintNow the control
  // repaints before this returns; without, its repaint waits behind the
  // messages already posted and merges with other repaints.
  void SetImage(CDib* bitmap, BOOL owns, BOOL paintNow = TRUE);
  CDib* GetImage() const { return m_image; }
  void SetZoomMode(int32_t mode, BOOL showBars);
  void SetScale(int32_t scale, BOOL keepCentre);
  void SetTool(int32_t tool);
  void SetToolCursors(int32_t tool, int32_t ctrl, int32_t limit);
  void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
  void EnableHoverNotify(BOOL enable) { m_hoverNotify = enable ? 1 : 0; }
  void SetFrameAnimated(BOOL animated);
  void SetOverlayCallback(OverlayCallback callback, void* user, LPARAM extra);
  // A box of this size in the upper left corner, inside the overlay's
  // 1-pixel inset, that a fitted picture leaves clear for the overlay: a
  // picture that would cover it is fitted below it or beside it, whichever
  // leaves the picture larger. An empty size reserves nothing.
  void SetOverlayCorner(CSize size) { m_overlayCorner = size; }
  // The part of the image the window shows, in image pixels (empty without
  // an image).
  CRect GetVisibleImageRect() const;
  // False without a bitmap, or when the rectangle had to be clamped to it.
  bool SetCropRect(const RECT& rect, BOOL force = FALSE);
  void SelectAll();
  void FlipImage(BOOL horizontal, BOOL vertical);
  void RotateImage(int32_t degrees);
  void EndTracking();
  bool ClientToImage(int x, int y, POINT* point) const;
  // The image point of the last press; false when the press fell outside
  // the picture.
  bool GetDownImagePoint(POINT* point) const;
  void ImageToClient(int x, int y, POINT* point) const;
  bool GetPixelColor(int x, int y, COLORREF* color) const;
  // Where the image lies in the client area (empty without a bitmap).
  CRect ImageRect() const;
  // Whether the zoom tool could zoom now, with the reverse key as given.
  bool ZoomPossible(bool reversed) const;

  // State the hosts read and set directly.
  int32_t m_tool = kPointerPan;
  COLORREF m_backgroundColor = 0xFFFFFF;
  int32_t m_scale = 10000;
  int32_t m_hLineStep = 8, m_vLineStep = 8;
  int32_t m_minCropWidth = 1, m_minCropHeight = 1;
  CRect m_cropRect;
  int32_t m_toolCursorId = -1, m_ctrlCursorId = -1, m_limitCursorId = -1;
  int32_t m_zoomMode = 0;
  int32_t m_hoverNotify = 0;
  int32_t m_showScrollBars = 1;
  int32_t m_frameAnimated = 1;
  int32_t m_reverseKey = VK_CONTROL;
  int32_t m_squareKey = VK_SHIFT;
  int32_t m_panning = 0, m_creating = 0, m_resizing = 0, m_moving = 0;
  int32_t m_allowCreate = 1;
  int32_t m_allowResize = 1;
  int32_t m_hitZone = 0;
  int32_t m_dashPhase = 0;
  int32_t m_zoomMin = 10, m_zoomMax = 100000;
  int32_t m_zoomStepPercent = 10;
  int32_t m_frameDrawn = 0;
  // Sizes with a width or height below this are ignored: the picture keeps
  // the place it had (0: every size counts).
  int32_t m_minLayoutExtent = 0;
  // The arrow over the whole window, 1016 over the client area, whatever
  // the tool.
  int32_t m_plainCursor = 0;
  // A fitted picture squeezed to no width or height gets this much.
  int32_t m_minThickness = 0;
  // Vertical image coordinates use the vertical display factor: a picture
  // drawn a pixel thin, or whose height rounds differently from its width,
  // still shows all its rows (the main program maps both directions with
  // the horizontal factor).
  int32_t m_separateFactors = 0;
  // A picture handed over without paintNow is shown at the next paint that
  // comes anyway: a cleared preview does not flash the bare background while
  // its next picture is being made.
  int32_t m_repaintOnlyWhenAsked = 0;

  // The zone of the crop rectangle under a client point: false for no hit.
  bool HitTestCrop(CPoint point, int32_t* zone) const;

protected:
  void PaintContent(CDC* dc) override;
  int OnCreate(LPCREATESTRUCTA cs);
  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnVScroll(UINT code, UINT position, HWND scrollBar);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnSetCursor(HWND window, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

private:
  class DashPause;
  bool HasImage() const;
  CSize ImageSize() const;
  CSize DisplayedSize() const;
  // The client rectangle the picture is placed in: the last one of an
  // accepted size.
  CRect LayoutClientRect() const;
  // Image rectangle of a client rectangle, clamped to the bitmap; false when
  // nothing is left.
  bool ClientRectToImage(const RECT& client, RECT* image) const;
  CRect ImageRectToClient(const RECT& image) const;
  void UpdateScrollBars();
  void Scroll(int bar, UINT code, int position);
  // Scrolls as a user would, by sending the control the thumb position.
  void ScrollTo(int bar, int position);
  void ZoomAt(CPoint point);
  bool ReverseKeyDown() const;
  bool SquareKeyDown() const;
  void TrackCrop(CPoint point);
  void AutoScroll(CPoint point);
  void ApplySquareRule(CRect& rect, int32_t zone, POINT down, POINT current) const;
  void DrawOutline(CDC* dc, int32_t phase);
  void DrawOutlineNow();
  void EraseOutline();
  void UpdateCursor();
  void SetCursorId(int32_t id, UINT code);
  void SetSystemCursor(LPCSTR id, UINT code);
  void InvalidateCache() { m_cacheValid = false; }
  // The bitmap stretched to its displayed size, made once per bitmap, zoom
  // and window size, so a paint only copies.
  bool EnsureCache(CDC* dc, CSize displayed);

  CDib* m_image = nullptr;
  std::unique_ptr<CDib> m_owned;
  CPoint m_downPoint;
  CPoint m_downImagePoint;
  CPoint m_lastImagePoint;
  int32_t m_downInsideImage = 0;
  int32_t m_lastReverseKeyState = 0;
  CRect m_downCropRect;
  int32_t m_hovering = 0;
  bool m_dashTimerRunning = false;
  // While a scroll paints the uncovered strip the outline stays off; it is
  // drawn whole afterwards.
  bool m_holdOutline = false;
  // Scroll positions the control asks of itself go past 16 bits.
  bool m_ownScroll = false;
  int m_ownScrollPosition = 0;

  OverlayCallback m_overlay = nullptr;
  void* m_overlayUser = nullptr;
  LPARAM m_overlayExtra = 0;
  CSize m_overlayCorner{0, 0};
  CRect m_layoutClient;
  bool m_layoutKnown = false;

  CBitmap m_cache;
  CSize m_cacheSize;
  bool m_cacheValid = false;
};
