// The program's bitmap: a DIB section (or, after ConvertToDeviceBitmap, a
// device bitmap) with the palette of its colour table; BMP input and
// output, creation in 1, 4, 8, 24 and 32 bits, drawing with stretching and
// with dithering for palette displays, mirroring, rotation by whole
// degrees and two resamplers. The correction engine works on its pixels
// through the views below. The bitmap handle is the framework's CBitmap
// that CDib is; the palette is a CPalette it owns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "BicubicResample.h"
#include "BitmapKernels.h"
#include "CFile.h"
#include "CGdiObject.h"
#include "PixelBuffer.h"

// The resampling behind the resampled creators and drawing: the main
// program's bicubic (positions stepped over an even source span), the
// bicubic over the whole span that the easy-mode program and its resampler
// use, or bilinear.
enum class DibResampling { kMainBicubic, kBicubic, kBilinear };

// Where the main program's bicubic places its samples: over the largest
// even span not above the source length whenever the sizes differ (the
// main program), or over the whole source length for every pair of sizes
// (the launcher build). One choice for the whole program, made at start-up.
enum class ResamplePositions { kEvenSpan, kWholeSpan };
void SetProgramResamplePositions(ResamplePositions positions);
ResamplePositions GetProgramResamplePositions();

// The banner of the skinned static, a bitmap resource of the easy-mode
// program.
inline constexpr UINT kBannerBitmapId = 2426;

class CDib : public CBitmap {
public:
  CDib();
  // A new DIB section of the same size, depth, colour table and bits.
  CDib(const CDib& other);
  CDib& operator=(const CDib&) = delete;
  ~CDib() override;

  // Construction and loading: TRUE on success; on failure the bitmap is
  // empty.
  BOOL Attach(HBITMAP bitmap);
  BOOL LoadFromFile(const char* path, BOOL force);
  BOOL LoadFromResource(UINT id);
  // The fill colour (a COLORREF, white from the callers) fills the bitmap
  // when no bits are given; without a colour table the built-in one of the
  // depth is used.
  BOOL Create(SIZE size, int32_t bitCount, const void* bits, const RGBQUAD* colors, COLORREF fill);
  // This bitmap with the destination rectangle's size and the bit count
  // (0: the source's), the source's colour table at 8 bits or less, holding
  // the source rectangle drawn into it.
  BOOL CopyFromRect(const CDib& source, const RECT& destination, const RECT& sourceRect, int32_t bitCount,
                    BOOL noDither);
  BOOL CreateDdb(int32_t width, int32_t height, int32_t planes, int32_t bitCount, const void* bits);
  // A BMP file (or, without "BM", a device-bitmap record) from the file's
  // current position; a file that does not hold what its headers say is
  // refused.
  BOOL Read(CFile& file);
  // A packed bitmap (info header, colour table, bits) in a global block.
  BOOL ReadFromGlobal(HGLOBAL block);

  // Access.
  int32_t GetBitCount() const;
  SIZE GetSize() const;
  int32_t GetStride() const;
  uint8_t* GetBits() const;
  BOOL IsValid() const { return m_hObject != nullptr; }
  BOOL IsDibSection() const { return GetBits() != nullptr; }
  int32_t GetImageType() const;
  int32_t GetChannels() const;
  int32_t GetBitsPerChannel() const;
  BOOL HasColorTable() const { return ColorCount() > 0; }
  // Copies the palette's entries; how many.
  int32_t GetColorTable(RGBQUAD* table) const;
  // 0x00BBGGRR; -1 outside or for depths other than 1, 8 and 24. y counts
  // from the top.
  int32_t GetPixelColor(int32_t x, int32_t y) const;
  BOOL SetPixelIndex(int32_t x, int32_t y, int32_t value);
  CPalette* GetPalette() const { return m_palette.get(); }

  // The pixels as rows from the top (negative stride for a bottom-up
  // section), and in the order they are stored.
  PixelBuffer TopDownView() const;
  PixelBuffer StoredView() const;
  // Rows from the bottom, as a bottom-up bitmap stores them.
  PixelBuffer BottomUpView() const;

  // Output: a BMP file, or a device-bitmap record; FALSE when the file
  // raised.
  BOOL WriteBmp(CFile& file, float dotsPerInch) const;

  // Editing.
  void Flip(BOOL leftRight, BOOL topBottom);
  BOOL Rotate(int32_t degrees);
  BOOL Fill(uint8_t value);
  BOOL CopyRectFrom(const CDib& source, const RECT& destination);
  // The rectangle of this 24-bit bitmap from the source pixel (x - left -
  // dx, y - top - dy) each; with a mask, each byte mixes as (255 - v) x new
  // / 255 + v x old / 255, v the mask colour's byte of that channel at the
  // same place as the source pixel (where the mask has no pixel, the old
  // one stays). Clipped to both bitmaps.
  BOOL CopyRectFrom(const CDib& source, const RECT& destination, const CDib* mask, int32_t dx, int32_t dy);
  BOOL ConvertToDeviceBitmap();
  // A new 24-bit bitmap of the target rectangle's size from the source
  // rectangle: bicubic, or averaged over blocks.
  BOOL CreateResampled(const CDib& source, const RECT& target, const RECT& sourceRect);
  BOOL CreateReduced(const CDib& source, const RECT& target, const RECT& sourceRect);
  // The same through the image resampler: bicubic over the whole span, or
  // bilinear. A source of another depth is first stretched into 24 bits at
  // the target size by the system.
  BOOL CreateResampledBicubic(const CDib& source, const RECT& target, const RECT& sourceRect) {
    return CreateResampledWith(source, target, sourceRect, DibResampling::kBicubic);
  }
  BOOL CreateResampledBilinear(const CDib& source, const RECT& target, const RECT& sourceRect) {
    return CreateResampledWith(source, target, sourceRect, DibResampling::kBilinear);
  }
  BOOL CreateResampledWith(const CDib& source, const RECT& target, const RECT& sourceRect, DibResampling how);
  // This bitmap, 8 bits in the built-in 256-colour table (or 1 bit), made
  // from the source by error diffusion.
  BOOL DitherToStandardPalette(const CDib& source);
  BOOL DitherToMonochrome(const CDib& source);

  // Drawing (rectangles in device units, optional clip region).
  BOOL Draw(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip, BOOL noDither) const;
  BOOL DrawAt(HDC dc, const RECT& destination, HRGN clip, BOOL noDither) const;
  // A 24-bit section of another size than the destination is resampled
  // into a bitmap of the destination's size first; anything else is drawn
  // as Draw draws it. The easy-mode program's kinds refuse a device bitmap.
  BOOL DrawResampled(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip,
                     DibResampling how = DibResampling::kMainBicubic) const;
  BOOL DrawResampledBilinear(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip) const {
    return DrawResampled(dc, sourceRect, destination, clip, DibResampling::kBilinear);
  }
  // The banner bitmap copied to the device context's origin, as wide and
  // high as this bitmap; FALSE when this bitmap or the resource is missing.
  BOOL PaintBannerBitmap(HDC dc, UINT bannerId = kBannerBitmapId) const;
  // This bitmap's source rectangle drawn into the destination bitmap's
  // rectangle (filled white first, clipped by the region): copied or
  // stretched, or dithered where a deeper picture goes into a palette
  // bitmap and the no-palette flag is clear.
  BOOL DrawInto(CDib& destination, const RECT& destinationRect, const RECT& sourceRect, HRGN clip,
                BOOL noPalette) const {
    return destination.StretchFrom(*this, destinationRect, sourceRect, clip, noPalette);
  }
  // depth 0: the display's bits per pixel.
  BOOL DrawDithered(HDC dc, const RECT& sourceRect, const RECT& destination, HRGN clip, int32_t depth) const;
  BOOL StretchFrom(const CDib& source, const RECT& destination, const RECT& sourceRect, HRGN clip,
                   BOOL noDither);
  // Whether Draw takes the dithered road on a display of that depth.
  BOOL DrawsDithered(int32_t displayBits, BOOL noDither) const;

  BOOL BuildPalette();

private:
  // Colour-table entries of the section: colours used, else 2^bits; 0 above
  // 256 or for a device bitmap.
  int32_t ColorCount() const;
  bool GetSection(DIBSECTION& section) const;
  // Replaces the bitmap by a new DIB section made from the header and
  // colour table; its bits come back through bits.
  BOOL CreateSection(const BITMAPINFO* info, void** bits);
  // A packed bitmap held in memory (a resource, a global block): checked
  // against its size before anything is made.
  BOOL ReadPackedDib(const uint8_t* bytes, size_t size);
  BOOL ReadBmpBody(CFile& file, ULONGLONG start);
  BOOL ReadDdb(CFile& file, ULONGLONG start);
  // This bitmap at 8 bits (the built-in table) or 1 bit, dithered from the
  // source, rows processed bottom row first.
  BOOL DitherFrom(const CDib& source, int32_t bitCount);
  void Empty();

  std::unique_ptr<CPalette> m_palette;
};

// The built-in colour tables of 2, 16 and 256 entries (null for any other
// count), built once on first use.
const RGBQUAD* GetStandardColorTable(int32_t count);
