// A rubber band the user pulls out with the left button: the rectangle
// starts at a point and follows the mouse, snapped to a 1 x 1 pixel grid,
// kept inside a bound rectangle and never smaller than a minimum size, drawn
// as an inverted dotted frame while it moves. The gallery uses it to let the
// user resize its cells.
#pragma once

#include <windows.h>

#include "Geometry.h"

class CWnd;

class CGridTracker {
public:
  // Styles of the frame drawn while tracking.
  enum Style : UINT { kSolidLine = 1, kDottedLine = 2 };

  CGridTracker(const RECT& rect, UINT style);

  // The tracked rectangle is kept inside this one (client pixels of the
  // tracking window); an empty bound leaves the rectangle free.
  void SetBoundRect(const RECT& bound) { m_bound = bound; }
  // Smallest width and height the rubber band takes.
  void SetMinSize(SIZE size) { m_minSize = size; }

  // Runs the rubber band in the window from the start point (client
  // pixels) until the left button goes up (true: the rectangle is taken) or
  // the user cancels it: Escape, the right button, the capture lost to
  // another window, or a release without the mouse having left the press
  // point (false). The window holds the mouse capture meanwhile.
  bool TrackRubberBand(CWnd* window, POINT start, POINT press);

  // The tracked rectangle with left <= right and top <= bottom.
  void GetNormalizedRect(RECT* rect) const;
  const CRect& Rect() const { return m_rect; }

private:
  // The band from the start point to the mouse, snapped, bounded and at
  // least the minimum size.
  CRect BandTo(POINT start, POINT mouse) const;
  void DrawFrame(HWND window, const RECT& rect) const;

  CRect m_rect;
  CRect m_bound;
  CSize m_minSize;
  UINT m_style;
};
