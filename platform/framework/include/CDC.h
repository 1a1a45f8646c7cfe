// Device contexts.
//
// CDC is a view of a device context that someone else owns: a handler is
// given one over the HDC of its message (WM_ERASEBKGND, WM_CTLCOLOR*, an
// owner-draw request), and it costs nothing to make. Every drawing call is
// a thin inline wrapper, so drawing through it costs what the system call
// costs.
//
// The owning kinds get their device context in the constructor (or a
// Create call) and give it back in the destructor, after putting back the
// objects, clip region and modes that were selected while they held it:
// CPaintDC (BeginPaint/EndPaint), CClientDC and CWindowDC (GetDC,
// GetWindowDC/ReleaseDC), CCreatedDC (memory device contexts, information
// contexts such as "DISPLAY", printer device contexts; DeleteDC) and
// CMetaFileDC (a metafile being recorded).
#pragma once

#include "CGdiObject.h"
#include "CObject.h"
#include "CString.h"
#include "Geometry.h"

#include <windows.h>

#include <cstddef>

class CWnd;

class CDC : public CObject {
public:
  CDC() = default;
  explicit CDC(HDC dc) : m_hDC(dc) {}
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // Set while a print job draws on the device context.
  BOOL m_bPrinting = FALSE;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // Views another device context (the previous one is simply forgotten).
  void Attach(HDC dc) { m_hDC = dc; }
  HDC Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
  }
  BOOL IsPrinting() const { return m_bPrinting; }
  // OBJ_DC, OBJ_MEMDC, OBJ_METADC, OBJ_ENHMETADC; 0 without a device context.
  DWORD GetObjectType() const { return m_hDC ? ::GetObjectType(m_hDC) : 0; }
  // A metafile being recorded (a plain or enhanced one).
  bool IsMetafile() const;

  // ---- Selection: each returns what the device context held before ----

  HPEN SelectObject(CPen* pen);
  HBRUSH SelectObject(CBrush* brush);
  HFONT SelectObject(CFont* font);
  HBITMAP SelectObject(CBitmap* bitmap);
  // A region is copied into the clip region; the result is the region kind
  // (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
  int SelectObject(CRgn* region) { return SelectClipRgn(region); }
  // Any handle, typically one returned by a selection above.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
  HGDIOBJ GetCurrentObject(UINT type) const { return ::GetCurrentObject(m_hDC, type); }
  HPALETTE SelectPalette(CPalette* palette, BOOL forceBackground);
  HPALETTE SelectPalette(HPALETTE palette, BOOL forceBackground) {
    return ::SelectPalette(m_hDC, palette, forceBackground);
  }
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }

  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

  // ---- Attributes ----

  COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
  UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  CPoint SetBrushOrg(int x, int y);

  // ---- Coordinates ----

  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
  CPoint GetWindowOrg() const;
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
  CPoint GetViewportOrg() const;
  CPoint OffsetViewportOrg(int dx, int dy);
  CSize SetWindowExt(int cx, int cy);
  CSize SetViewportExt(int cx, int cy);
  void LPtoDP(POINT* points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  void LPtoDP(RECT* rect) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
  void DPtoLP(POINT* points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  void DPtoLP(RECT* rect) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }

  // ---- Clipping ----

  // Replaces the clip region by a copy of the region (null: no clipping).
  int SelectClipRgn(const CRgn* region) { return ::SelectClipRgn(m_hDC, region ? HRGN(*region) : nullptr); }
  int SelectClipRgn(const CRgn* region, int mode) {
    return ::ExtSelectClipRgn(m_hDC, region ? HRGN(*region) : nullptr, mode);
  }
  int IntersectClipRect(int left, int top, int right, int bottom) {
    return ::IntersectClipRect(m_hDC, left, top, right, bottom);
  }
  int IntersectClipRect(const RECT& rect) { return IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom); }
  int ExcludeClipRect(int left, int top, int right, int bottom) {
    return ::ExcludeClipRect(m_hDC, left, top, right, bottom);
  }
  int ExcludeClipRect(const RECT& rect) { return ExcludeClipRect(rect.left, rect.top, rect.right, rect.bottom); }
  int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(const RECT* rect) const { return ::RectVisible(m_hDC, rect); }

  // ---- Lines and shapes ----

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }
  BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL RoundRect(int left, int top, int right, int bottom, int width, int height) {
    return ::RoundRect(m_hDC, left, top, right, bottom, width, height);
  }
  BOOL Ellipse(int left, int top, int right, int bottom) { return ::Ellipse(m_hDC, left, top, right, bottom); }
  BOOL Ellipse(const RECT* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
  COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
  BOOL SetPixelV(int x, int y, COLORREF color) { return ::SetPixelV(m_hDC, x, y, color); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

  // ---- Fills and frames ----

  int FillRect(const RECT* rect, const CBrush* brush) { return ::FillRect(m_hDC, rect, *brush); }
  int FillRect(const RECT* rect, HBRUSH brush) { return ::FillRect(m_hDC, rect, brush); }
  // Fills with a colour without a brush; the background colour is kept.
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int width, int height, COLORREF color);
  int FrameRect(const RECT* rect, const CBrush* brush) { return ::FrameRect(m_hDC, rect, *brush); }
  int FrameRect(const RECT* rect, HBRUSH brush) { return ::FrameRect(m_hDC, rect, brush); }
  BOOL InvertRect(const RECT* rect) { return ::InvertRect(m_hDC, rect); }
  BOOL DrawFocusRect(const RECT* rect) { return ::DrawFocusRect(m_hDC, rect); }
  BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
  // A one-pixel frame: top and left in one colour, bottom and right in the other.
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight);
  BOOL FillRgn(const CRgn* region, const CBrush* brush) { return ::FillRgn(m_hDC, *region, *brush); }
  BOOL FrameRgn(const CRgn* region, const CBrush* brush, int width, int height) {
    return ::FrameRgn(m_hDC, *region, *brush, width, height);
  }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIconEx(int x, int y, HICON icon, int width, int height, UINT flags = DI_NORMAL) {
    return ::DrawIconEx(m_hDC, x, y, icon, width, height, 0, nullptr, flags);
  }

  // ---- Blits and device-independent pixels ----

  BOOL BitBlt(int x, int y, int width, int height, const CDC* source, int xSource, int ySource, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource, rop);
  }
  BOOL StretchBlt(int x, int y, int width, int height, const CDC* source, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource,
                        sourceWidth, sourceHeight, rop);
  }
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
  // Scan lines copied or stretched straight from device-independent pixels;
  // the result is the number of scan lines drawn (0 on failure).
  int StretchDIBits(int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                    int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    return ::StretchDIBits(m_hDC, x, y, width, height, xSource, ySource, sourceWidth, sourceHeight, bits, info,
                           usage, rop);
  }
  int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT startScan,
                        UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    return ::SetDIBitsToDevice(m_hDC, x, y, width, height, xSource, ySource, startScan, scanLines, bits, info,
                               usage);
  }
  // Pixels into or out of a bitmap, converted with this device context's
  // palette.
  int SetDIBits(HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                UINT usage) {
    return ::SetDIBits(m_hDC, bitmap, startScan, scanLines, bits, info, usage);
  }
  int GetDIBits(HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage) const {
    return ::GetDIBits(m_hDC, bitmap, startScan, scanLines, bits, info, usage);
  }

  // ---- Text ----

  // The height of the text drawn; with DT_CALCRECT nothing is drawn and the
  // rectangle becomes the text's extent. DT_PATH_ELLIPSIS and
  // DT_END_ELLIPSIS shorten the drawn text only: the text given is never
  // changed (DT_MODIFYSTRING is not honoured).
  int DrawText(const char* text, int count, RECT* rect, UINT format);
  int DrawText(const CString& text, RECT* rect, UINT format) {
    return DrawText(text.c_str(), text.GetLength(), rect, format);
  }
  int DrawTextEx(const char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params = nullptr);
  BOOL TextOut(int x, int y, const char* text, int count) { return ::TextOutA(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.c_str(), text.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                  const INT* widths = nullptr) {
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, widths);
  }
  CSize GetTextExtent(const char* text, int count) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.c_str(), text.GetLength()); }
  BOOL GetTextMetrics(TEXTMETRICA* metrics) const { return ::GetTextMetricsA(m_hDC, metrics); }

  // ---- Device ----

  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  int Escape(int escape, int inputSize, const char* input, void* output) {
    return ::Escape(m_hDC, escape, inputSize, input, output);
  }
  // The whole sheet of a printer in device pixels: the GETPHYSPAGESIZE
  // escape, or where a driver lacks it (or answers nothing) the
  // PHYSICALWIDTH and PHYSICALHEIGHT capabilities, which give the same
  // figures. {0, 0} when the device tells neither.
  CSize GetPhysicalPageSize() const;
  // Where the printable area begins on the sheet, in device pixels: the
  // GETPRINTINGOFFSET escape, else PHYSICALOFFSETX and PHYSICALOFFSETY.
  // FALSE (and the point left alone) when the device tells neither.
  BOOL GetPrintingOffset(POINT* offset) const;
  // Device pixels in millimetres through HORZSIZE / HORZRES and VERTSIZE /
  // VERTRES, truncated; FALSE (and the output left alone) when the device
  // reports no resolution, so nothing is divided by zero.
  BOOL DevicePixelsToMillimetres(SIZE pixels, SIZE* millimetres) const;

  // ---- Printing ----

  int StartDoc(const DOCINFOA* info) { return ::StartDocA(m_hDC, info); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  int SetAbortProc(ABORTPROC proc) { return ::SetAbortProc(m_hDC, proc); }

private:
  // Selects the object and notes the selection in it, so that deleting the
  // object later first takes it out of this device context.
  HGDIOBJ SelectNoted(CGdiObject* object);
};

// The device context of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd* window);
  explicit CPaintDC(HWND window);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps = {};

private:
  HWND m_window;
  int m_saved;
};

// The client area's device context (GetDC), released on destruction.
class CClientDC : public CDC {
public:
  explicit CClientDC(CWnd* window);
  explicit CClientDC(HWND window);
  ~CClientDC() override;

private:
  HWND m_window;
  int m_saved;
};

// The whole window's device context, frame included (GetWindowDC).
class CWindowDC : public CDC {
public:
  explicit CWindowDC(CWnd* window);
  explicit CWindowDC(HWND window);
  ~CWindowDC() override;

private:
  HWND m_window;
  int m_saved;
};

// A device context made for the object: a memory device context, an
// information context (CreateIC("DISPLAY", ...) answers questions about the
// screen) or a printer's device context. Deleted on destruction; what is
// still selected in it is released with it.
class CCreatedDC : public CDC {
public:
  CCreatedDC() = default;
  ~CCreatedDC() override { DeleteDC(); }

  // A memory device context compatible with the given one (null: the screen).
  BOOL CreateCompatibleDC(const CDC* dc) { return CreateCompatibleDC(dc ? dc->m_hDC : nullptr); }
  BOOL CreateCompatibleDC(HDC dc);
  BOOL CreateCompatibleDC(std::nullptr_t) { return CreateCompatibleDC(HDC(nullptr)); }
  BOOL CreateDC(const char* driver, const char* device, const char* output, const DEVMODEA* mode);
  BOOL CreateIC(const char* driver, const char* device, const char* output, const DEVMODEA* mode);
  // Takes over a device context made elsewhere (a printer dialog's).
  BOOL AttachCreated(HDC dc);
  BOOL DeleteDC();

private:
  BOOL Hold(HDC dc);
};

// A metafile being recorded. Close and CloseEnhanced end the recording and
// hand the metafile to the caller (DeleteMetaFile, DeleteEnhMetaFile); a
// recording still open at destruction is ended and its metafile deleted.
class CMetaFileDC : public CDC {
public:
  CMetaFileDC() = default;
  ~CMetaFileDC() override;

  // A Windows metafile in memory (null file) or in a file.
  BOOL Create(const char* file = nullptr);
  // An enhanced metafile whose measures come from the reference device
  // context (null: the screen); bounds in 0.01 mm, null to compute them.
  BOOL CreateEnhanced(const CDC* reference, const char* file, const RECT* bounds, const char* description);
  HMETAFILE Close();
  HENHMETAFILE CloseEnhanced();

private:
  bool m_enhanced = false;
};
