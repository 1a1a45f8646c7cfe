/*
 * Paints the panels' boxes directly and fills and enables the preset lists. The drawing functions
 * put a bitmap resource down first through PaintBitmap, and the text functions then write over it
 * transparently in the panel font. For pixel values, ShowPixelValuesUnderCursor finds the pixel,
 * FormatPixelValueLines makes the texts and DrawPixelValueList paints them.
 */
#include "PanelHelpers.h"

#include "CDC.h"
#include "ControlResources.h"
#include "ControlSupport.h"
#include "Dib.h"
#include "ImageCtrl.h"
#include "Scopes.h"

namespace {

// The preset lists as data: each list's string ids in stored order.
constexpr UINT kColorPresets[] = {IDS_PRESET_SLIGHT_CAST, IDS_PRESET_STRONG_CAST};
constexpr UINT kBrightnessContrastPresets[] = {IDS_PRESET_BACKLIT, IDS_PRESET_UNDEREXPOSED, IDS_PRESET_OVEREXPOSED,
                                               IDS_PRESET_LOW_CONTRAST};
constexpr UINT kScenePresets[] = {IDS_PRESET_PERSON,     IDS_PRESET_PERSON_FAIR, IDS_PRESET_PERSON_DARK,
                                  IDS_PRESET_NIGHT,      IDS_PRESET_TREES,       IDS_PRESET_SEA_SKY};

// Copies a bitmap resource onto the device context at a point.
void PaintBitmap(CDC* dc, UINT id, int x, int y, int width, int height) {
  CBitmap picture;
  // If the picture cannot be loaded nothing is copied, and the callers still draw their text.
  if (!picture.LoadBitmap(id)) return;
  CCreatedDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  // Declared last, the selector is destroyed first, before the memory context and the bitmap it
  // refers to.
  CBitmapSelector select(&memory, picture);
  dc->BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
}

// N is deduced from the array, so a preset added to a list above is picked up here without a
// separate count.
template <size_t N>
void FillList(CListBox* list, const UINT (&ids)[N]) {
  for (UINT id : ids) {
    CString text;
    text.LoadString(id);
    list->AddString(text);
  }
}

}  // namespace

void DrawInfoListBox(CWnd* listBox, const char* text) {
  // This draws outside WM_PAINT, so the result lasts only until the control next repaints itself.
  CClientDC dc(listBox);
  CRect client;
  listBox->GetClientRect(&client);
  PaintBitmap(&dc, IDB_INFO_BACKGROUND, 1, 1, client.Width() - 2, client.Height() - 2);
  CFont font;
  CreatePanelFont(font);
  CGdiObjectSelector select(&dc, &font);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  CRect area = client;
  area.DeflateRect(2, 2);
  area.top += 2;
  dc.DrawText(text, -1, &area, DT_CENTER | DT_WORDBREAK);
}

void DrawHeaderStripBitmap(CWnd* control) {
  CClientDC dc(control);
  CRect client;
  control->GetClientRect(&client);
  PaintBitmap(&dc, IDB_HEADER_STRIP, 0, 0, client.Width(), client.Height());
}

// The scale is inverted and the integer division truncates: level 128 gives 12700 / 255, shown as
// 49.
int32_t LevelToPercent(int32_t level) { return (25500 - 100 * level) / 255; }

void FormatPixelValueLines(COLORREF reference, COLORREF displayed, BOOL percent, CString lines[3]) {
  CString format;
  format.LoadString(IDS_PIXEL_VALUE_LINE);
  for (int channel = 0; channel < 3; ++channel) {
    // 0x00BBGGRR: red in the low byte.
    int32_t a = int32_t((reference >> (8 * channel)) & 0xFF);
    int32_t b = int32_t((displayed >> (8 * channel)) & 0xFF);
    if (percent) {
      a = LevelToPercent(a);
      b = LevelToPercent(b);
    }
    // The string resource serves as the format and has to take two integers, reference first. For
    // the colour 0x00102030 the three passes give 0x30, 0x20 and 0x10.
    lines[channel].Format(format.c_str(), a, b);
  }
}

void ShowPixelValuesUnderCursor(CImageCtrl* image, CWnd* listBox, const CDib* reference, BOOL percent) {
  POINT cursor;
  ::GetCursorPos(&cursor);
  image->ScreenToClient(&cursor);
  POINT pixel;
  // On any of these failures the box is left as it is, so values drawn earlier stay visible.
  if (!image->GetImage() || !reference || !image->ClientToImage(cursor.x, cursor.y, &pixel)) return;
  const int32_t referenceColour = reference->GetPixelColor(pixel.x, pixel.y);
  // Both bitmaps are read at the same coordinates, so the comparison makes sense only if they line
  // up pixel for pixel.
  const int32_t shownColour = image->GetImage()->GetPixelColor(pixel.x, pixel.y);
  CString lines[3];
  FormatPixelValueLines(COLORREF(referenceColour), COLORREF(shownColour), percent, lines);
  DrawPixelValueList(percent, listBox, lines[0], lines[1], lines[2]);
}

void DrawPixelValueList(BOOL percent, CWnd* listBox, const char* red, const char* green, const char* blue) {
  CClientDC dc(listBox);
  CRect client;
  listBox->GetClientRect(&client);
  PaintBitmap(&dc, percent ? IDB_HEADER_STRIP_PERCENT : IDB_HEADER_STRIP, 0, 0, client.Width(), client.Height());
  client.DeflateRect(3, 3);
  // A box 100 wide leaves 94 after the inset, so d is 31 and the columns start at 3, 35 and 67.
  const int d = client.Width() / 3;
  const char* texts[3] = {red, green, blue};
  CFont font;
  CreatePanelFont(font);
  CGdiObjectSelector select(&dc, &font);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < 3; ++i) {
    // Columns one pixel apart: [l, l + d], [l + d + 1, l + 2d + 1], [l + 2d + 2, l + 3d + 2].
    CRect column(client.left + i * (d + 1), client.top, client.left + i * (d + 1) + d, client.bottom);
    dc.DrawText(texts[i], -1, &column, DT_CENTER | DT_WORDBREAK);
  }
}

void FillEnhancePresetLists(CListBox* color, CListBox* brightnessContrast, CListBox* scene) {
  FillList(color, kColorPresets);
  FillList(brightnessContrast, kBrightnessContrastPresets);
  FillList(scene, kScenePresets);
}

void EnableEnhancePresetControls(BOOL enable, BOOL presetsAllowed, CWnd* const others[3],
                                 CListBox* const lists[3]) {
  if (!presetsAllowed) {
    for (int i = 0; i < 3; ++i) lists[i]->SetCurSel(-1);
    // Overriding enable lets the loop below serve both cases.
    enable = FALSE;
  }
  for (int i = 0; i < 3; ++i) {
    lists[i]->EnableWindow(enable);
    others[i]->EnableWindow(enable);
  }
}
