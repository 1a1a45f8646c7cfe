// The export plug-in interface: what the programs' export hosts and the
// printing view call in a "*.gex" plug-in of the "Exporter" folder, and in
// "BMP.GIM". Hosts look every entry point up by name and call it with the
// caller popping the arguments (__cdecl); every value is 32 bits wide apart
// from pointers and handles, and the two resolutions are 32-bit floats.
//
// A plug-in answers an export with 0 in the low 16 bits of its result for a
// written file; any other value is a failure, and the plug-in has then left
// no file behind. Our plug-ins give the five option words no meaning; the
// quality matters to JPEG only (1 to 100; anything else writes 100).
#pragma once

#include <windows.h>

#include <cstdint>

namespace tvx::exporters {

// ---------------------------------------------------------------------------
// Entry-point names and resources
// ---------------------------------------------------------------------------

inline constexpr char kExportInfoProcName[] = "ExportInfoProc";
inline constexpr char kExportNameProcName[] = "ExportNameProc";
inline constexpr char kExportExtProcName[] = "ExportExtProc";
inline constexpr char kImageExportMapProcName[] = "ImageExportMapProc";
inline constexpr char kImageExportWithDataProcName[] = "ImageExportWithDataProc";
inline constexpr char kImageExportExProcName[] = "ImageExportExProc";
inline constexpr char kImageExportProcName[] = "ImageExportProc";
inline constexpr char kImageDIBInfoExProcName[] = "ImageDIBInfoExProc";
inline constexpr char kImageDIBDataExProcName[] = "ImageDIBDataExProc";

// `ExportNameProc` fills a buffer of this many characters.
inline constexpr int kExportNameBufferSize = 256;
// `ExportExtProc` fills a buffer of this many bytes: one zero-terminated
// extension (without a leading '.') in each slot.
inline constexpr int kExportExtBufferSize = 256;
inline constexpr int kExportExtSlotSize = 8;
inline constexpr int kExportExtMaxSlots = kExportExtBufferSize / kExportExtSlotSize;

// Fallbacks a host reads from the plug-in's resources: the display name is
// string 2000; the extensions are resource type "EXPORTINFO", id 1000, an
// array of 40-byte records each beginning with a zero-terminated extension
// (a leading '.' is allowed there and dropped by the host).
inline constexpr char kExportInfoResourceType[] = "EXPORTINFO";
inline constexpr int kExportInfoResourceId = 1000;
inline constexpr int kExportInfoRecordSize = 40;
inline constexpr int kExportNameStringId = 2000;

// ---------------------------------------------------------------------------
// Pixel type codes
// ---------------------------------------------------------------------------

// The image records' type codes. 16-bit samples are little-endian; rows are
// the record's row length apart. Final scans are 16, 18, 14 or 10.
enum ImageType : int32_t {
  kImagePalette1 = 1,  // 1 to 8: palette index of that many bits, packed
  kImagePalette8 = 8,  // from the most significant bit of each byte
  kImageColor15Bgr = 9,    // 16-bit pixel, blue in bits 0-4, red in 10-14
  kImageGrey16 = 10,
  kImageBgr8 = 11,
  kImageBgrx8 = 12,        // no meaning fixed; plug-ins refuse it
  kImageBgr16 = 13,
  kImageGrey8 = 14,
  kImageColor15Rgb = 15,   // 16-bit pixel, red in bits 0-4, blue in 10-14
  kImageRgb8 = 16,
  kImageInvertedRgb8 = 17, // no meaning fixed; plug-ins refuse it
  kImageRgb16 = 18,
};

// ---------------------------------------------------------------------------
// Plug-in result codes
// ---------------------------------------------------------------------------

// Our plug-ins' own failure codes; a host tells only 0 from non-zero.
enum ExportResult : uint32_t {
  kExportOk = 0,
  kExportBadArguments = 1,     // missing path, bad geometry, short pixel store
  kExportUnsupportedType = 2,  // a type this format cannot hold
  kExportCannotCreate = 3,     // the file could not be created
  kExportWriteFailed = 4,      // a write failed (disk full) or the encoder failed
  kExportCancelled = 5,        // the progress callback answered non-zero
  kExportNoMemory = 6,
  kExportPixelsUnreadable = 7, // the mapping or temporary file could not be read
  kImportCannotOpen = 8,       // BMP.GIM: the file is missing or not a bitmap it reads
};

// ---------------------------------------------------------------------------
// Entry-point types
// ---------------------------------------------------------------------------

// Progress: called about once per percent with (position, range); a non-zero
// answer asks the plug-in to stop. The main program's callback takes no
// arguments, which __cdecl makes harmless.
typedef uint32_t(__cdecl* ExportProgressProc)(int32_t position, int32_t range);

typedef int32_t(__cdecl* ExportInfoProcFn)(int32_t imageType);
typedef int32_t(__cdecl* ExportNameProcFn)(char* name);
// The extension count is in the low 16 bits, read as signed.
typedef int32_t(__cdecl* ExportExtProcFn)(char* extensions);

typedef uint32_t(__cdecl* ImageExportMapProcFn)(
    const char* path, int32_t imageType, const void* pixels, HANDLE mapping,
    HANDLE tempFile, uint32_t mappingSize, int32_t bottomUp, const RGBQUAD* palette,
    int32_t width, int32_t height, float xDpi, float yDpi, int32_t rowBytes,
    int32_t channels, int32_t bitsPerSample, int32_t quality, int32_t option1,
    int32_t option2, const void* icc, uint32_t iccSize, int32_t option3, int32_t option4,
    int32_t option5, ExportProgressProc progress, int32_t reserved);

typedef uint32_t(__cdecl* ImageExportWithDataProcFn)(
    const char* path, int32_t imageType, const void* pixels, int32_t bottomUp,
    const RGBQUAD* palette, int32_t width, int32_t height, float xDpi, float yDpi,
    int32_t rowBytes, int32_t channels, int32_t bitsPerSample, int32_t quality,
    int32_t option1, int32_t option2, const void* icc, uint32_t iccSize, int32_t option3,
    int32_t option4, int32_t option5, ExportProgressProc progress, int32_t reserved);

typedef uint32_t(__cdecl* ImageExportExProcFn)(
    const char* path, int32_t imageType, const void* pixels, int32_t bottomUp,
    const RGBQUAD* palette, int32_t width, int32_t height, float xDpi, float yDpi,
    int32_t rowBytes, int32_t channels, int32_t bitsPerSample, int32_t quality,
    ExportProgressProc progress, int32_t reserved);

// The oldest form: no bottom-up flag (rows are top-down), no profile, and the
// type code last.
typedef uint32_t(__cdecl* ImageExportProcFn)(
    const char* path, const void* pixels, const RGBQUAD* palette, int32_t width,
    int32_t height, float xDpi, float yDpi, int32_t rowBytes, int32_t channels,
    int32_t bitsPerSample, int32_t quality, ExportProgressProc progress,
    int32_t imageType);

// BMP.GIM, for printing. The information call fills a 40-byte header of the
// file's picture as the data call delivers it: always 24 bits per pixel, the
// file's own width, height and resolution, and the image size of those rows.
// The data call fills bottom-up rows, each padded to 4 bytes, of the region
// (left, top, right, bottom; top-down image coordinates, cut to the picture).
typedef uint32_t(__cdecl* ImageDIBInfoExProcFn)(const char* path, const RECT* region,
                                                BITMAPINFOHEADER* header, int32_t reserved);
typedef uint32_t(__cdecl* ImageDIBDataExProcFn)(
    const char* path, const RECT* region, void* pixels, int32_t reserved, void* work16,
    void* work8a, void* work8b, ExportProgressProc progress, int32_t reserved1,
    int32_t reserved2, int32_t reserved3, int32_t reserved4);

}  // namespace tvx::exporters
