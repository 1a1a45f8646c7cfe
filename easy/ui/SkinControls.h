// The easy-mode program's skinned controls: each is the framework's control
// of its kind with the skin item (SkinItem.h) as a second base, and paints
// itself from the pictures the skin manager stored in it. None of them
// shows the system's drawing; the gallery and the preview take from the
// skin only their place.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CGdiObject.h"
#include "Controls.h"
#include "GalleryCtrl.h"
#include "ImageCtrl.h"
#include "SkinItem.h"

// A push button, check box or radio button by the item's kind. Subclassed
// onto a template button, it becomes owner-drawn.
class CSkinButton : public CButton, public CSkinItem {
public:
  CSkinButton() = default;

  CString GetSkinName() const override { return GetWindowText(); }
  void Redraw() override;
  BOOL AcceptsSkinKind(int32_t kind) const override;
  CWnd* GetSkinWindow() override { return this; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  // 0: the button never shows a press and hands a press on it to its parent
  // as the parent's own (decorative pictures on a page that moves with the
  // mouse).
  int32_t m_clickable = 1;

protected:
  void PreSubclassWindow() override;
  BOOL OnEraseBkgnd(CDC* dc);
  void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  // The part that the drawing request shows, null for none.
  const CDib* PartToDraw(const DRAWITEMSTRUCT& item);
};

// A caption: its "BAS" picture and a text of its own over it; in banner mode
// a non-empty text stands on the program's banner bitmap instead.
class CSkinStatic : public CStatic, public CSkinItem {
public:
  CSkinStatic() = default;

  CString GetSkinName() const override { return GetWindowText(); }
  void Redraw() override;
  BOOL AcceptsSkinKind(int32_t kind) const override { return kind == kSkinCaption; }
  CWnd* GetSkinWindow() override { return this; }

  // A font of its own, made from the given one's description.
  void SetOwnFont(CFont* font);
  void SetBannerMode(BOOL on) { m_bannerMode = on ? 1 : 0; }
  const CString& GetText() const { return m_text; }
  const CFont& GetOwnFont() const { return m_ownFont; }

  int32_t m_bannerMode = 0;

protected:
  // WM_SETTEXT sets the shown text only; the window text stays the skin name.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  CFont m_ownFont;
  CString m_text;
};

// A progress bar: "BAS" behind, "BAR" filled to the position.
class CSkinProgressCtrl : public CProgressCtrl, public CSkinItem {
public:
  CSkinProgressCtrl() = default;

  CString GetSkinName() const override { return m_skinName; }
  BOOL AcceptsSkinKind(int32_t kind) const override { return kind == kSkinProgress; }
  CWnd* GetSkinWindow() override { return this; }
  void SetSkinName(const char* name) { m_skinName = name; }

protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  CString m_skinName;
};

// A horizontal slider: "BAS" as its track, "THM" as its thumb. It tells its
// parent the new position when a drag of the thumb ends (WM_HSCROLL,
// TB_THUMBPOSITION); a release near the middle snaps to 0.
class CSkinSliderCtrl : public CSliderCtrl, public CSkinItem {
public:
  // A release this close to the channel's middle snaps to 0.
  static constexpr int kSnapDistance = 8;

  CSkinSliderCtrl() = default;

  CString GetSkinName() const override { return m_skinName; }
  BOOL AcceptsSkinKind(int32_t kind) const override { return kind == kSkinSlider; }
  CWnd* GetSkinWindow() override { return this; }
  void SetSkinName(const char* name) { m_skinName = name; }
  void SetThumbRect(const CRect& rect) { m_thumbRect = rect; }
  const CRect& GetThumbRect() const { return m_thumbRect; }

  // Geometry in client pixels.
  CRect GetChannel();
  CRect GetThumbPlace();
  int PositionAt(int x);
  BOOL IsTracking() const { return m_tracking != 0; }

protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCaptureChanged(HWND newCapture);
  void OnCustomDraw(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

private:
  // The thumb size from "THM" while the skin gave no rectangle.
  void EnsureThumbSize();
  void EraseThumb(CDC* dc);
  void DrawThumb(CDC* dc);
  void MoveThumbTo(int position);

  CString m_skinName;
  int32_t m_tracking = 0;
  CRect m_thumbRect;
};

// The thumbnail gallery, placed by the skin.
class CSkinGalleryCtrl : public CGalleryCtrl, public CSkinItem {
public:
  CSkinGalleryCtrl() : CGalleryCtrl(kEasyMode) {}
  CString GetSkinName() const override { return m_skinName; }
  void Redraw() override { Invalidate(TRUE); }
  BOOL AcceptsSkinKind(int32_t kind) const override { return kind == kSkinGallery; }
  CWnd* GetSkinWindow() override { return this; }
  void SetSkinName(const char* name) { m_skinName = name; }

private:
  CString m_skinName;
};

// The preview picture, placed by the skin.
class CSkinImageCtrl : public CImageCtrl, public CSkinItem {
public:
  CSkinImageCtrl() : CImageCtrl(kEasyMode) {}
  CString GetSkinName() const override { return m_skinName; }
  void Redraw() override { Invalidate(TRUE); }
  BOOL AcceptsSkinKind(int32_t kind) const override { return kind == kSkinImage; }
  CWnd* GetSkinWindow() override { return this; }
  void SetSkinName(const char* name) { m_skinName = name; }

private:
  CString m_skinName;
};
