// Drawing and filling helpers of the panels' owner-drawn boxes: the
// information box, the header strip, the pixel values under the cursor,
// and the enhancement preset lists.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Controls.h"

class CDib;
class CImageCtrl;

// The information box's background picture, then the text, black, centred
// and wrapped, in the panel font.
void DrawInfoListBox(CWnd* listBox, const char* text);
// The header strip picture at the control's top-left.
void DrawHeaderStripBitmap(CWnd* control);
// A level 0..255 as the percentage shown for it: 0 shows 100, 255 shows 0.
int32_t LevelToPercent(int32_t level);
// The red, green and blue lines "reference/displayed" of two 0x00BBGGRR
// colours, in levels or percentages.
void FormatPixelValueLines(COLORREF reference, COLORREF displayed, BOOL percent, CString lines[3]);
// The values under the mouse in the image control, of the reference bitmap
// and of the bitmap the control shows; nothing outside the image.
void ShowPixelValuesUnderCursor(CImageCtrl* image, CWnd* listBox, const CDib* reference, BOOL percent);
// The three lines in thirds of the box, white on the header picture.
void DrawPixelValueList(BOOL percent, CWnd* listBox, const char* red, const char* green, const char* blue);

// The preset names, in the order the enhancement setting stores (2, 4 and
// 6 entries).
void FillEnhancePresetLists(CListBox* color, CListBox* brightnessContrast, CListBox* scene);
// Without presets allowed the lists lose their selection and all six are
// disabled; otherwise all follow enable.
void EnableEnhancePresetControls(BOOL enable, BOOL presetsAllowed, CWnd* const others[3], CListBox* const lists[3]);
