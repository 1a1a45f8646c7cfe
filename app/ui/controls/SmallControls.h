// The small window classes the main window, pages, panels and palettes are
// built from: a static showing one of four bitmaps, a combo box and an edit
// that take only numbers, the hint line, the three-marker level slider, the
// owner-drawn page tabs with a lock, a button that reports being held down,
// and the histogram.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Collections.h"
#include "ControlSupport.h"
#include "Controls.h"

// WM_NOTIFY codes of the level slider and the hold button.
enum : UINT {
  kNotifyMarkerPulled = 1025,    // slider: data = marker (0 black, 1 middle, 2 white)
  kNotifyMarkerReleased = 1026,  // slider: data = marker
  kNotifyHoldDown = 1025,        // hold button pressed (or the mouse back inside)
  kNotifyHoldUp = 1026,          // hold button let go (or the mouse outside)
};

// Shows one of four bitmaps: normal, pressed, and both again in a second
// look.
class CBitmapStatic : public CStatic {
public:
  // Bitmaps 1 and 2 always, 3 and 4 when their ids are not 0; the control
  // keeps its place and takes the first bitmap's size.
  void SetBitmaps(CWnd* parent, UINT id1, UINT id2, UINT id3, UINT id4);
  void SetPressed(int32_t state);
  int32_t IsPressed() const { return m_pressed; }
  // Pressed becomes 1 exactly when it was not 1.
  int32_t TogglePressed();
  void SetHighlight(int32_t secondLook);
  CRect GetBitmapRect() const { return m_bitmapRect; }

protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  UINT m_ids[4] = {};
  CBitmap m_bitmaps[4];  // normal, pressed, second-look normal, second-look pressed
  CRect m_bitmapRect;
  int32_t m_secondLook = 0;
  int32_t m_pressed = 0;
};

// A combo box whose edit keeps only digits (mode 2) or digits and '-'
// (mode 1); mode 0 filters nothing.
class CNumericComboBox : public CComboBox {
public:
  int32_t m_filterMode = 0;

protected:
  void OnEditUpdate();
  DECLARE_MESSAGE_MAP()

private:
  bool m_filtering = false;
};

// An edit that in mode 1 lets only control characters, '.' and digits
// through.
class CNumericEdit : public CEdit {
public:
  int32_t m_filterMode = 0;

protected:
  void OnChar(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

// The hint line: the text for the control under the mouse, painted into a
// target static.
class CHintPanel {
public:
  explicit CHintPanel(CWnd* target);
  CHintPanel(const CHintPanel&) = delete;
  CHintPanel& operator=(const CHintPanel&) = delete;
  virtual ~CHintPanel() = default;

  // The newest override of an id wins.
  void SetOverride(UINT id, const char* text);
  void RemoveOverride(UINT id);
  // Controls with this id have their own window text as hint.
  void AddWindowTextId(UINT id);
  // Finds the hint under the cursor and paints it.
  void Update();
  // The hint of a window (the control under the cursor); empty for none.
  CString HintFor(HWND window) const;
  const CString& LastDrawn() const { return m_lastText; }
  // The height the target window needs to show that many lines of hint
  // text whole, its inner margin included.
  int TargetHeightFor(int lines) const;
  // The height of a hint as the target, at its present width, draws it.
  int DrawnHeightOf(const CString& hint) const;

private:
  void Paint(const CString& hint);

  CWnd* m_target;
  CStringArray m_overrideTexts;  // parallel with m_overrideIds, newest first
  CDWordArray m_overrideIds;
  CDWordArray m_windowTextIds;
  CString m_lastText;
  CFont m_font;
};

// The three markers (black, middle, white) of a levels channel on a track.
class CLevelSlider : public CCustomControl {
public:
  CLevelSlider() = default;
  ~CLevelSlider() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetValues(int32_t rangeMin, int32_t rangeMax, int32_t black, int32_t white, int32_t middle);
  void SetBlack(int32_t value);
  void SetWhite(int32_t value);
  void SetMiddle(int32_t value);
  void SetMarkerVisibility(BOOL black, BOOL middle, BOOL white);
  // Icons from the program's resources.
  void SetIcons(UINT blackId, UINT middleId, UINT whiteId);

  int32_t m_rangeMin = 0;
  int32_t m_rangeMax = 100;
  int32_t m_blackPos = 0;
  int32_t m_whitePos = 100;
  int32_t m_midPos = 50;
  int32_t m_minGap = 2;
  int32_t m_trackedMarker = -1;  // 0 black, 1 middle, 2 white, -1 none
  int32_t m_showBlack = 1;
  int32_t m_showMid = 1;
  int32_t m_showWhite = 1;

  // Client x of a value, and the value of a client x.
  int ValueToX(int32_t value) const;
  int32_t XToValue(int x) const;

protected:
  void PaintContent(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void ApplyBlackRule();
  void ApplyWhiteRule();
  CRect MarkerRect(int32_t value) const;
  CRect Track() const;
  // The held marker takes the value, its rules apply, and the parent hears.
  void PullMarker(int x);

  HICON m_icons[3] = {};  // black, middle, white; kept for the process (LoadKeptIcon)
};

// The main window's owner-drawn tabs: a text colour per tab (in the tab's
// lParam), tabs enabled one by one, and a lock that refuses every change.
class CPageTabCtrl : public CTabCtrl {
public:
  static constexpr COLORREF kEnabledColor = 0x000000;
  static constexpr COLORREF kGreyColor = 0x808080;

  void SetTabTextColor(int index, COLORREF color);
  void SetLocked(int32_t locked);
  int32_t IsLocked() const { return m_locked; }
  void EnableTab(int index, BOOL enable);
  void EnableTabWithColor(int index, BOOL enable, COLORREF color);
  BOOL IsTabEnabled(int index) const;
  COLORREF GetTabTextColor(int index) const;

  void DrawItem(LPDRAWITEMSTRUCT item) override;

protected:
  void OnEnable(BOOL enabled);
  void OnSelChanging(NMHDR* header, LRESULT* result);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

private:
  void SetBit(int index, BOOL enable);

  int32_t m_locked = 0;
  uint32_t m_enabledMask = 0xFFFFFFFFu;
};

// A push button that tells its parent while it is held down (1025) and when
// it is let go or the mouse leaves it (1026).
class CHoldButton : public CButton {
public:
  int32_t m_heldInside = 0;
  int32_t m_buttonDown = 0;

protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

// A histogram of 256 counts, as bars or a line.
class CHistogramCtrl : public CCustomControl {
public:
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);

  // The counts are the caller's and must outlive the control's use of them.
  virtual void SetCounts(const uint32_t* counts);
  virtual void SetColor(COLORREF color);
  virtual void SetValueLabel(CWnd* label);
  virtual void SetFixedScale(int32_t fixed);
  virtual void SetDivisor(int32_t divisor);
  virtual int32_t GetDivisor() const { return m_divisor; }
  // Draws into the client rectangle less one pixel: bars (1) or a line (0).
  virtual void Draw(CDC* dc, int32_t bars);

protected:
  void PaintContent(CDC* dc) override;
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  const uint32_t* m_counts = nullptr;
  CWnd* m_valueLabel = nullptr;
  COLORREF m_color = 0;
  int32_t m_fixedScale = 0;
  int32_t m_divisor = 50;
};
