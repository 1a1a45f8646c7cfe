// Small helpers the palettes share: icons of the program's resources, child
// rectangles, and drawing a bitmap framed in black.
#pragma once

#include <windows.h>

#include "CWnd.h"
#include "Geometry.h"

class CDib;

// An icon of the resource module at its own size (shared, not freed).
HICON LoadProgramIcon(UINT id, int size = 32);
// Sets the icon on a dialog's button.
void SetButtonIcon(CWnd* dialog, UINT id, UINT iconId, int size = 32);
// A dialog item's rectangle in the dialog's client coordinates.
CRect DlgItemRect(CWnd* dialog, UINT id);
// The bitmap stretched one pixel inside the rectangle, framed in black.
void DrawFramedBitmap(HDC dc, const CDib& bitmap, const RECT& frame);
// Shows message 9803 (several thumbnails selected) over the window.
void ShowTooManySelected(CWnd* owner);
