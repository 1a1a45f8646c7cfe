/*
 * Holds a bitmap handle together with a palette made from its colour table, and makes, edits and
 * resamples the pixels. New bitmaps mostly come through Create, which empties this object, makes a
 * bottom-up section and rebuilds the palette. Because of that emptying, the source handed to a
 * creating function must be another object. Pixel work runs on views: StoredView gives the rows as
 * they lie in memory, and BottomUpView and TopDownView turn that round when the sign of the
 * section's height asks for it. A device bitmap has no reachable bits, so its views are empty and
 * the functions built on them refuse it.
 */
#include "Dib.h"
#include "DibInternal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "BoxResample.h"
#include "GdiGuards.h"
#include "ImageResampler.h"
#include "ImageTypes.h"
#include "Rotation.h"

namespace {


// Takes red, green, blue, while RGBQUAD stores blue first.
RGBQUAD Rgb(int r, int g, int b) { return RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

struct StandardTables {
  RGBQUAD two[2];
  RGBQUAD sixteen[16];
  RGBQUAD full[256];
};

// The static is filled on the first call and lives to the end of the program, so the pointers
// given out by GetStandardColorTable stay valid.
const StandardTables& Standard() {
  static const StandardTables tables = [] {
    StandardTables t{};
    t.two[0] = Rgb(0, 0, 0);
    t.two[1] = Rgb(255, 255, 255);
    // Each row is red, green, blue.
    static const int kSixteen[16][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},    {128, 128, 0},  {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {128, 128, 128}, {192, 220, 192}, {166, 202, 0}, {42, 63, 170}, {42, 63, 255},
        {42, 95, 0},   {42, 95, 85},  {42, 95, 170},  {42, 95, 255},
    };
    for (int i = 0; i < 16; ++i) t.sixteen[i] = Rgb(kSixteen[i][0], kSixteen[i][1], kSixteen[i][2]);
    // The system's twenty static colours at both ends, so that a bitmap in
    // this table draws on a palette display without remapping them.
    PALETTEENTRY system[20] = {};
    GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
    // The first ten system colours take entries 0 to 9, the last ten entries 246 to 255.
    for (int i = 0; i < 10; ++i) {
      t.full[i] = Rgb(system[i].peRed, system[i].peGreen, system[i].peBlue);
      t.full[246 + i] = Rgb(system[10 + i].peRed, system[10 + i].peGreen, system[10 + i].peBlue);
    }
    // A 6 x 6 x 6 colour cube in steps of 51 on entries 10 to 225. Red 1, green 2, blue 3 lands on
    // 10 + 36 + 12 + 3 = 61 and holds (51, 102, 153).
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) t.full[10 + 36 * r + 6 * g + b] = Rgb(51 * r, 51 * g, 51 * b);
    // Greys from 0 to 224 on entries 226 to 233, then white on 234; the black entries after it
    // fill the gap up to the system colours at 246.
    for (int i = 0; i < 8; ++i) t.full[226 + i] = Rgb(32 * i, 32 * i, 32 * i);
    t.full[234] = Rgb(255, 255, 255);
    for (int i = 235; i <= 245; ++i) t.full[i] = Rgb(0, 0, 0);
    return t;
  }();
  return tables;
}


}  // namespace

// The count is of entries, not bits. Create passes 0 for depths without a table and relies on the
// null it gets back.
const RGBQUAD* GetStandardColorTable(int32_t count) {
  switch (count) {
    case 2: return Standard().two;
    case 16: return Standard().sixteen;
    case 256: return Standard().full;
    default: return nullptr;
  }
}

CDib::CDib() = default;

CDib::CDib(const CDib& other) {
  // A device bitmap or an empty source has no bits to copy, so the new object stays empty.
  if (!other.IsDibSection()) return;
  RGBQUAD table[256];
  const int32_t n = other.GetColorTable(table);
  if (Create(other.GetSize(), other.GetBitCount(), nullptr, n ? table : nullptr, 0xFFFFFF)) {
    const PixelBuffer from = other.StoredView(), to = StoredView();
    std::memcpy(to.pixels, from.pixels, size_t(DibImageSize(from.width, from.height, other.GetBitCount())));
  }
}

CDib::~CDib() {
  m_palette.reset();
  DeleteObject();
}

void CDib::Empty() {
  m_palette.reset();
  DeleteObject();
}

// GetObject fills a whole DIBSECTION for a DIB section alone; for a device bitmap it returns the
// smaller size of a BITMAP, which fails the comparison.
bool CDib::GetSection(DIBSECTION& section) const {
  return m_hObject && ::GetObjectA(m_hObject, sizeof section, &section) == sizeof section && section.dsBm.bmBits;
}

// Takes ownership: the handle is deleted by Empty or the destructor. It must not be the handle
// already held, since Empty deletes that one first. A null handle is refused before Empty, so the
// present bitmap stays.
BOOL CDib::Attach(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  Empty();
  CBitmap::Attach(bitmap);
  // The result is ignored because a bitmap without a colour table, such as a 24-bit one, rightly
  // has no palette.
  BuildPalette();
  return TRUE;
}

// A bitmap resource is a packed DIB without the file header, so its bytes go straight to the
// packed reader. Resource memory belongs to the module and is not freed here.
BOOL CDib::LoadFromResource(UINT id) {
  Empty();
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (!bytes || size < sizeof(BITMAPINFOHEADER)) return FALSE;
  return ReadPackedDib(bytes, size) ? TRUE : FALSE;
}

// Leaves m_palette empty; the caller runs BuildPalette once the section is in place.
BOOL CDib::CreateSection(const BITMAPINFO* info, void** bits) {
  Empty();
  // With DIB_RGB_COLORS the section takes its colours from the header, not
  // from a device context; asking for the screen's would be two round trips
  // to the window server under Wine for every picture made.
  void* pixels = nullptr;
  HBITMAP h = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!h || !pixels) {
    if (h) ::DeleteObject(h);
    return FALSE;
  }
  CBitmap::Attach(h);
  if (bits) *bits = pixels;
  return TRUE;
}

BOOL CDib::Create(SIZE size, int32_t bitCount, const void* bits, const RGBQUAD* colors, COLORREF fill) {
  Empty();
  if (size.cx <= 0 || size.cy <= 0) return FALSE;
  // 1, 4 and 8 bits get full tables of 2, 16 and 256 entries; other depths get 0 and no table.
  const int32_t tableSize = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  BitmapInfo256 info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = size.cx;
  // A positive height makes the section bottom-up, so bits passed in must start with the bottom
  // row and have their rows padded as a DIB's are.
  info.header.biHeight = size.cy;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(bitCount);
  info.header.biCompression = BI_RGB;
  const uint64_t imageBytes = DibImageSize(size.cx, size.cy, bitCount);
  // biSizeImage is a DWORD, so a larger size is refused here, before the cast could cut it.
  if (imageBytes == 0 || imageBytes > UINT32_MAX) return FALSE;
  info.header.biSizeImage = DWORD(imageBytes);
  info.header.biXPelsPerMeter = info.header.biYPelsPerMeter = 3779;  // 96 dpi
  info.header.biClrUsed = info.header.biClrImportant = DWORD(tableSize);
  const RGBQUAD* table = colors ? colors : GetStandardColorTable(tableSize);
  // The whole table is copied, so colors must point to 2, 16 or 256 entries according to the
  // depth.
  if (tableSize && table) std::memcpy(info.colors, table, size_t(tableSize) * sizeof(RGBQUAD));
  void* pixels = nullptr;
  if (!CreateSection(info.Get(), &pixels)) return FALSE;
  if (bits) {
    std::memcpy(pixels, bits, size_t(imageBytes));
  } else {
    // Through the system, so that a palette bitmap gets the entry nearest
    // the colour.
    CMemoryDC dc;
    SelectObject(dc, m_hObject);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, size.cx, size.cy};
    FillRect(dc, &all, brush);
    ::DeleteObject(brush);
    // GDI may hold drawing calls back in a batch; the flush completes the fill before anyone
    // touches the pixels directly.
    GdiFlush();
  }
  BuildPalette();
  return TRUE;
}

BOOL CDib::CopyFromRect(const CDib& source, const RECT& destination, const RECT& sourceRect, int32_t bitCount,
                        BOOL noDither) {
  if (!source.IsValid() || RectWidth(destination) <= 0 || RectHeight(destination) <= 0) return FALSE;
  const int32_t bits = bitCount ? bitCount : source.GetBitCount();
  RGBQUAD table[256];
  // The source's colours are taken over only where the new bitmap has a table itself; with none to
  // take, Create falls back on the built-in one.
  const bool sourceTable = bits <= 8 && source.GetColorTable(table) > 0;
  if (!Create({RectWidth(destination), RectHeight(destination)}, bits, nullptr, sourceTable ? table : nullptr, 0xFFFFFF))
    return FALSE;
  // Only the size of the destination counts, not its place: (10, 20)-(110, 70) makes a 100 x 50
  // bitmap drawn from (0, 0).
  const RECT whole{0, 0, RectWidth(destination), RectHeight(destination)};
  StretchFrom(source, whole, sourceRect, nullptr, noDither);
  return TRUE;
}

BOOL CDib::CreateDdb(int32_t width, int32_t height, int32_t planes, int32_t bitCount, const void* bits) {
  Empty();
  HBITMAP h = ::CreateBitmap(width, height, UINT(planes), UINT(bitCount), bits);
  if (!h) return FALSE;
  CBitmap::Attach(h);
  // A device bitmap has no colour table for BuildPalette to read, so its palette comes from the
  // built-in table of the depth. If the palette cannot be made, the bitmap is kept without one.
  if (bitCount <= 8) {
    const RGBQUAD* table = GetStandardColorTable(1 << bitCount);
    if (table) {
      const int32_t n = 1 << bitCount;
      // LOGPALETTE already contains one entry, so this buffer has room for one more than is used.
      std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(n));
      auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
      log->palVersion = 0x300;
      log->palNumEntries = WORD(n);
      for (int32_t i = 0; i < n; ++i)
        log->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
      m_palette = std::make_unique<CPalette>();
      if (!m_palette->CreatePalette(log)) m_palette.reset();
    }
  }
  return TRUE;
}

int32_t CDib::GetBitCount() const {
  BITMAP bm{};
  // Planar device bitmaps count too: 4 planes of 1 bit give 4.
  return GetBitmap(&bm) ? bm.bmBitsPixel * bm.bmPlanes : 0;
}

SIZE CDib::GetSize() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return {0, 0};
  return {bm.bmWidth, bm.bmHeight};
}

int32_t CDib::GetStride() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return 0;
  // Rows of a section are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes and take 16. A
  // device bitmap reports its own row length.
  return bm.bmBits ? int32_t(DibStride(bm.bmWidth, bm.bmBitsPixel)) : bm.bmWidthBytes;
}

uint8_t* CDib::GetBits() const {
  BITMAP bm{};
  // bmBits is null for a device bitmap; IsDibSection rests on that.
  return GetBitmap(&bm) ? static_cast<uint8_t*>(bm.bmBits) : nullptr;
}

int32_t CDib::GetImageType() const {
  switch (GetBitCount()) {
    case 1: return kImagePalette1;
    case 4: return kImagePalette4;
    case 8: return kImagePalette8;
    case 16: return kImageColor15BlueFirst;
    case 24: return kImageBgr8;
    case 32: return kImageBgrx8;
    default: return 0;
  }
}

int32_t CDib::GetChannels() const {
  switch (GetBitCount()) {
    case 1: case 4: case 8: return 1;
    case 24: return 3;
    case 32: return 4;
    // 16 bits ends here as well, since its channels are packed and do not fill whole bytes.
    default: return 0;
  }
}

int32_t CDib::GetBitsPerChannel() const {
  switch (GetBitCount()) {
    case 1: return 1;
    case 4: return 4;
    case 8: case 24: case 32: return 8;
    default: return 0;
  }
}

int32_t CDib::ColorCount() const {
  DIBSECTION section;
  if (!GetSection(section)) return 0;
  const int32_t bits = section.dsBmih.biBitCount;
  const uint64_t count = section.dsBmih.biClrUsed ? section.dsBmih.biClrUsed : bits <= 8 ? 1u << bits : 0;
  // Callers read the table into arrays of 256 entries, so a larger count from the header is turned
  // into 0 and treated as no table.
  return count <= 256 ? int32_t(count) : 0;
}

// The table needs room for 256 entries. Reading the palette rather than the section makes this
// work for a device bitmap too, and 0 means there is no palette.
int32_t CDib::GetColorTable(RGBQUAD* table) const {
  if (!m_palette) return 0;
  PALETTEENTRY entries[256];
  const int32_t n = int32_t(m_palette->GetPaletteEntries(0, 256, entries));
  for (int32_t i = 0; i < n; ++i) table[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  return n;
}

// FALSE also for a bitmap that has no colour table, so it does not by itself mean failure. The old
// palette is gone in either case.
BOOL CDib::BuildPalette() {
  m_palette.reset();
  const int32_t n = ColorCount();
  if (n <= 0) return FALSE;
  RGBQUAD table[256];
  CMemoryDC dc;
  // GetDIBColorTable reads from the section selected in a device context, hence the memory one. It
  // may return fewer entries than asked for, and the palette is sized by what came.
  SelectObject(dc, m_hObject);
  const UINT got = GetDIBColorTable(dc, 0, UINT(n), table);
  if (!got) return FALSE;
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * got);
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(got);
  for (UINT i = 0; i < got; ++i) log->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  m_palette = std::make_unique<CPalette>();
  if (!m_palette->CreatePalette(log)) {
    m_palette.reset();
    return FALSE;
  }
  return TRUE;
}

PixelBuffer CDib::StoredView() const {
  DIBSECTION section;
  if (!GetSection(section)) return {};
  // A top-down section has a negative height in its header; the view's height is the plain row
  // count and its stride is positive here.
  const int32_t height = std::abs(section.dsBmih.biHeight);
  return {static_cast<uint8_t*>(section.dsBm.bmBits), section.dsBm.bmWidth, height,
          ptrdiff_t(DibStride(section.dsBm.bmWidth, section.dsBmih.biBitCount))};
}

PixelBuffer CDib::BottomUpView() const {
  DIBSECTION section;
  PixelBuffer v = StoredView();
  if (v.IsEmpty() || !GetSection(section) || section.dsBmih.biHeight > 0) return v;
  // For a top-down section the view starts at the last stored row and steps back. With 3 rows of
  // 16 bytes it begins at byte 32 with stride -16, so row 2 is at byte 0.
  v.pixels += (v.height - 1) * v.stride;
  v.stride = -v.stride;
  return v;
}

PixelBuffer CDib::TopDownView() const {
  DIBSECTION section;
  PixelBuffer v = StoredView();
  // The counterpart of BottomUpView: here a positive height, a bottom-up section, is what gets
  // turned round.
  if (v.IsEmpty() || !GetSection(section) || section.dsBmih.biHeight < 0) return v;
  v.pixels += (v.height - 1) * v.stride;
  v.stride = -v.stride;
  return v;
}

int32_t CDib::GetPixelColor(int32_t x, int32_t y) const {
  const PixelBuffer v = TopDownView();
  if (v.IsEmpty() || x < 0 || y < 0 || x >= v.width || y >= v.height) return -1;
  const uint8_t* row = v.Row(y);
  switch (GetBitCount()) {
    // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 0xFFFFFF;
    case 8: {
      if (!m_palette) return 0;
      PALETTEENTRY e{};
      m_palette->GetPaletteEntries(row[x], 1, &e);
      return int32_t(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    // The bytes lie blue, green, red. RGB leaves the top byte 0, so no real colour can be mistaken
    // for the -1 of a failure.
    case 24: return int32_t(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    default: return -1;
  }
}

// The value is an index, not a colour: at 1 bit any non-zero value sets the pixel, at 8 bits the
// low byte is stored without a check against the table.
BOOL CDib::SetPixelIndex(int32_t x, int32_t y, int32_t value) {
  const PixelBuffer v = TopDownView();
  if (v.IsEmpty() || x < 0 || y < 0 || x >= v.width || y >= v.height) return FALSE;
  uint8_t* row = v.Row(y);
  switch (GetBitCount()) {
    case 1:
      if (value) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      return TRUE;
    case 8: row[x] = uint8_t(value); return TRUE;
    default: return FALSE;
  }
}

void CDib::Flip(BOOL leftRight, BOOL topBottom) {
  // Mirroring looks the same in either row order, so the stored rows serve. The second argument is
  // the bytes in a pixel: 3 at 24 bits, 4 at 32, 1 at 8, and 0 for 1, 4 and 16 bits.
  FlipPixels(StoredView(), GetChannels() * GetBitsPerChannel() / 8, leftRight, topBottom);
}

namespace {

IntRect TurnedBox(const IntRect& r, int32_t degrees) {
  const IntPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  // Starts inside out, so the first corner sets all four sides.
  IntRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const IntPoint& c : corners) {
    const IntPoint p = RotatePoint(c, {0, 0}, degrees);
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  }
  return box;
}

}  // namespace

// The turned picture is built in a second bitmap, and this one is replaced only after that has
// worked; a failure on the way leaves it as it was.
BOOL CDib::Rotate(int32_t degrees) {
  if (degrees % 360 == 0) return TRUE;
  const PixelBuffer source = TopDownView();
  if (source.IsEmpty()) return FALSE;
  const int32_t w = source.width, h = source.height, bits = GetBitCount();
  // The boxes of all four corners turned: two opposite corners are
  // enough for quarter turns only, and any other angle would cut the
  // picture.
  const IntRect box = TurnedBox({0, 0, w, h}, degrees);
  // The box above, taken over the outer edges, gives the new size; this one, taken over the pixel
  // positions, gives the offset. In a quarter turn of a 4 x 3 picture the size is 3 x 4, while the
  // three rows of pixels span only 0 to 2 or -2 to 0.
  const IntRect corners = TurnedBox({0, 0, w - 1, h - 1}, degrees);
  // The opposite angle, brought into 0 to 359 and then counted in 256ths of a circle for the
  // tables: 90 becomes 270 and k = 192, -90 becomes 90 and k = 64. The division drops the
  // remainder, so 1 degree, turned into 359, gives k = 255.
  const int32_t turned = ((-degrees) % 360 + 360) % 360;
  const int32_t k = turned * 256 / 360;
  RGBQUAD table[256];
  const int32_t n = GetColorTable(table);
  CDib rotated;
  if (!rotated.Create({box.right - box.left, box.bottom - box.top}, bits, nullptr, n ? table : nullptr, 0xFFFFFF))
    return FALSE;
  RotatePixels(source, rotated.TopDownView(), bits, corners.left, corners.top, SineTable(k), CosineTable(k));
  // The source view points into the old section and is dead after this. Detach takes the handle
  // away from the temporary, whose destructor would otherwise delete it; the temporary's palette
  // does go with it, so a new one is built.
  Empty();
  CBitmap::Attach(rotated.Detach());
  BuildPalette();
  return TRUE;
}

BOOL CDib::Fill(uint8_t value) {
  if (GetBitCount() != 24) return FALSE;
  const PixelBuffer v = StoredView();
  if (v.IsEmpty()) return FALSE;
  // One value for blue, green and red makes a grey, 255 being white. The padding at the row ends
  // is written along with the pixels.
  std::memset(v.pixels, value, size_t(v.stride) * size_t(v.height));
  return TRUE;
}

BOOL CDib::CopyRectFrom(const CDib& source, const RECT& destination) {
  if (GetBitCount() != 24 || source.GetBitCount() != 24) return FALSE;
  const PixelBuffer to = TopDownView(), from = source.TopDownView();
  if (to.IsEmpty() || from.IsEmpty()) return FALSE;
  // Clipping the left or top edge also moves the start in the source: with destination.left = -5
  // the copy begins at column 0 here and column 5 there.
  RECT clipped{std::max<LONG>(destination.left, 0), std::max<LONG>(destination.top, 0),
               std::min<LONG>(destination.right, to.width), std::min<LONG>(destination.bottom, to.height)};
  // The source is read from its top-left corner; no further than it goes.
  clipped.right = std::min<LONG>(clipped.right, destination.left + from.width);
  clipped.bottom = std::min<LONG>(clipped.bottom, destination.top + from.height);
  // Nothing left to copy counts as success.
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return TRUE;
  // memmove allows the two ranges of a row to overlap, as they can when the source is this bitmap.
  for (LONG y = clipped.top; y < clipped.bottom; ++y)
    std::memmove(to.Row(y) + 3 * clipped.left, from.Row(y - destination.top) + 3 * (clipped.left - destination.left),
                 size_t(clipped.right - clipped.left) * 3);
  return TRUE;
}

// Until the device bitmap is complete the section is untouched, so FALSE leaves this object as it
// was. After success the pixel views are empty and GetBits gives null.
BOOL CDib::ConvertToDeviceBitmap() {
  DIBSECTION section;
  if (!GetSection(section)) return FALSE;
  BitmapInfo256 info{};
  info.header = section.dsBmih;
  CMemoryDC memory;
  SelectObject(memory, m_hObject);
  // The header alone does not carry the colours, and SetDIBits needs them to translate the indices
  // of a palette section.
  if (ColorCount()) GetDIBColorTable(memory, 0, UINT(ColorCount()), info.colors);
  CScreenDC screen;
  const int32_t h = std::abs(section.dsBmih.biHeight);
  HBITMAP device = ::CreateCompatibleBitmap(screen, section.dsBm.bmWidth, h);
  if (!device) return FALSE;
  if (!SetDIBits(screen, device, 0, UINT(h), section.dsBm.bmBits, info.Get(), DIB_RGB_COLORS)) {
    ::DeleteObject(device);
    return FALSE;
  }
  SelectObject(memory, GetStockObject(DEFAULT_PALETTE));  // nothing of ours stays selected
  // The palette is carried over by hand, because the device bitmap has no colour table from which
  // it could be rebuilt.
  auto palette = std::move(m_palette);
  DeleteObject();
  CBitmap::Attach(device);
  m_palette = std::move(palette);
  return TRUE;
}

namespace {
// Atomic, so that a thread that is resampling can read the choice while another sets it.
std::atomic<ResamplePositions> g_resamplePositions{ResamplePositions::kEvenSpan};
}  // namespace

void SetProgramResamplePositions(ResamplePositions positions) { g_resamplePositions = positions; }
ResamplePositions GetProgramResamplePositions() { return g_resamplePositions.load(); }

BOOL CDib::CreateResampled(const CDib& source, const RECT& target, const RECT& sourceRect) {
  return CreateResampledWith(source, target, sourceRect, DibResampling::kMainBicubic);
}

BOOL CDib::CreateResampledWith(const CDib& source, const RECT& target, const RECT& sourceRect, DibResampling how) {
  if (!source.IsValid() || RectWidth(target) <= 0 || RectHeight(target) <= 0) return FALSE;
  if (how != DibResampling::kBilinear && (RectWidth(sourceRect) <= 0 || RectHeight(sourceRect) <= 0)) return FALSE;
  const CDib* from = &source;
  RECT fromRect = sourceRect;
  CDib widened;
  if (source.GetBitCount() != 24 || !source.IsDibSection()) {
    // The system stretches other depths into 24 bits at the target size;
    // that bitmap, one to one, is what is resampled.
    if (!widened.CopyFromRect(source, target, sourceRect, 24, TRUE)) return FALSE;
    from = &widened;
    // The stretch has already applied the source rectangle, so from here the whole intermediate
    // bitmap is the source.
    fromRect = {0, 0, RectWidth(target), RectHeight(target)};
  }
  if (!Create({RectWidth(target), RectHeight(target)}, 24, nullptr, nullptr, 0xFFFFFF)) return FALSE;
  // Rows in the order a bottom-up bitmap stores them: the vertical pass
  // runs from the bottom row up.
  const PixelBuffer in = from->BottomUpView(), out = BottomUpView();
  if (how == DibResampling::kMainBicubic) {
    // This resampler counts rows from the bottom, so the rectangle is turned over: in a source 100
    // high, top 10 and bottom 30 become rows 70 to 90.
    const PixelRect rect{fromRect.left, in.height - fromRect.bottom, fromRect.right, in.height - fromRect.top};
    BicubicOptions options;
    options.evenSourceSpan = GetProgramResamplePositions() == ResamplePositions::kEvenSpan;
    return ResampleBicubic(in, rect, out, 3, options) ? TRUE : FALSE;
  }
  // The resampler takes the rectangle from the top and addresses both
  // buffers as bottom-up bitmaps: the views above are that order for
  // either kind of section.
  const CImageResampler resampler;
  // Unlike the rectangle of the main bicubic, this one stays counted from the top.
  const PixelRect rect{fromRect.left, fromRect.top, fromRect.right, fromRect.bottom};
  const PixelRect whole{0, 0, out.width, out.height};
  const ResampleSize inSize{in.width, in.height}, outSize{out.width, out.height};
  if (how == DibResampling::kBicubic)
    return resampler.ResampleBicubic(in.pixels, out.pixels, inSize, outSize, rect, whole, int32_t(in.stride),
                                     int32_t(out.stride), 3, 8)
               ? TRUE
               : FALSE;
  // Bilinear reads the source rectangle as it lies in the image; it checks
  // nothing itself, so the rectangle must lie inside the source.
  if (rect.left < 0 || rect.top < 0 || rect.right > in.width || rect.bottom > in.height) return FALSE;
  return resampler.ResampleBilinear(in.pixels, out.pixels, true, true, inSize, outSize, rect, whole,
                                    int32_t(in.stride), int32_t(out.stride), 3, 8)
             ? TRUE
             : FALSE;
}

BOOL CDib::CopyRectFrom(const CDib& source, const RECT& destination, const CDib* mask, int32_t dx, int32_t dy) {
  // Without a mask or an offset the simpler overload does the same by whole rows.
  if (!mask && dx == 0 && dy == 0) return CopyRectFrom(source, destination);
  if (GetBitCount() != 24 || source.GetBitCount() != 24) return FALSE;
  const PixelBuffer to = TopDownView(), from = source.TopDownView();
  if (to.IsEmpty() || from.IsEmpty()) return FALSE;
  // Destination pixel (x, y) takes source pixel (x - ox, y - oy).
  const int64_t ox = int64_t(destination.left) + dx, oy = int64_t(destination.top) + dy;
  // The area is cut three ways: by the rectangle, by this bitmap and by where the shifted source
  // lies. Inside it no row or column needs a further check.
  const int64_t left = std::max<int64_t>({destination.left, 0, ox});
  const int64_t top = std::max<int64_t>({destination.top, 0, oy});
  const int64_t right = std::min<int64_t>({destination.right, to.width, ox + from.width});
  const int64_t bottom = std::min<int64_t>({destination.bottom, to.height, oy + from.height});
  if (right <= left || bottom <= top) return TRUE;
  // Bottom row first: when the source is this same bitmap and the picture moves down, each source
  // row is read before it is written over.
  for (int64_t y = bottom - 1; y >= top; --y) {
    uint8_t* out = to.Row(int32_t(y));
    const uint8_t* in = from.Row(int32_t(y - oy));
    for (int64_t x = left; x < right; ++x) {
      uint8_t* o = out + 3 * x;
      const uint8_t* i = in + 3 * (x - ox);
      if (!mask) {
        o[0] = i[0];
        o[1] = i[1];
        o[2] = i[2];
        continue;
      }
      // The mask is looked up at the source position, so it moves with the picture.
      const int32_t colour = mask->GetPixelColor(int32_t(x - ox), int32_t(y - oy));
      if (colour == -1) continue;
      // The mask colour as 0x00BBGGRR against the pixel's blue, green, red.
      const int32_t v[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
      // A black mask takes the new pixel, a white one keeps the old. The two shares are rounded
      // down separately: v = 128, new 200 and old 100 give 99 + 50 = 149.
      for (int c = 0; c < 3; ++c) o[c] = uint8_t((255 - v[c]) * i[c] / 255 + v[c] * o[c] / 255);
    }
  }
  return TRUE;
}

BOOL CDib::CreateReduced(const CDib& source, const RECT& target, const RECT& sourceRect) {
  if (!source.IsValid() || RectWidth(target) <= 0 || RectHeight(target) <= 0) return FALSE;
  const CDib* from = &source;
  CDib widened;
  if (source.GetBitCount() != 24 || !source.IsDibSection()) {
    const SIZE s = source.GetSize();
    // Widened at the source's own size, not at the target's as in CreateResampledWith, so the
    // averaging still sees the full detail of the source.
    if (!widened.CopyFromRect(source, {0, 0, s.cx, s.cy}, {0, 0, s.cx, s.cy}, 24, TRUE)) return FALSE;
    from = &widened;
  }
  if (!Create({RectWidth(target), RectHeight(target)}, 24, nullptr, nullptr, 0xFFFFFF)) return FALSE;
  const PixelBuffer in = from->TopDownView(), out = TopDownView();
  const RECT& r = sourceRect;
  // The rectangle is cut to the source, and what remains is spread over the whole target.
  const PixelRect clipped{std::max<int32_t>(r.left, 0), std::max<int32_t>(r.top, 0),
                          std::min<int32_t>(r.right, in.width), std::min<int32_t>(r.bottom, in.height)};
  return ResampleRowsBox({out.pixels, out.stride}, {in.pixels, in.stride}, {0, 0, out.width, out.height}, clipped)
             ? TRUE
             : FALSE;
}

namespace {

// A colour table in the kernels' form.
std::array<ColorEntry, 256> Entries(const RGBQUAD* table, int32_t count) {
  // Entries past the count stay zero, which is black.
  std::array<ColorEntry, 256> e{};
  for (int32_t i = 0; i < count && i < 256; ++i)
    e[size_t(i)] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed, 0};
  return e;
}

}  // namespace

// A source without reachable bits is refused before Create, so this bitmap then keeps its content.
BOOL CDib::DitherFrom(const CDib& source, int32_t bitCount) {
  const PixelBuffer from = source.BottomUpView();
  if (from.IsEmpty() || !Create(source.GetSize(), bitCount, nullptr, nullptr, 0xFFFFFF)) return FALSE;
  RGBQUAD palette[256];
  const int32_t n = source.GetColorTable(palette);
  const auto sourceEntries = Entries(palette, n);
  // Null tells the kernel that the source has no palette, as with 24-bit pixels.
  const ColorEntry* sourceTable = n ? sourceEntries.data() : nullptr;
  // The leading :: picks the kernel; without it the member of the same name would be found.
  if (bitCount == 1) return ::DitherToMonochrome(from, source.GetBitCount(), sourceTable, BottomUpView()) ? TRUE : FALSE;
  // The same table Create has just given this bitmap, so the indices the kernel writes mean the
  // same colours here.
  const auto standard = Entries(GetStandardColorTable(256), 256);
  return ::DitherToStandardPalette(from, source.GetBitCount(), sourceTable, BottomUpView(), standard.data()) ? TRUE
                                                                                                            : FALSE;
}

BOOL CDib::DitherToStandardPalette(const CDib& source) { return DitherFrom(source, 8); }

BOOL CDib::DitherToMonochrome(const CDib& source) { return DitherFrom(source, 1); }
