/*
 * Chooses the path for the next saved image from a preference block and a time. The file type and
 * colour depth first settle the extension, because a candidate counts as taken only when a file
 * with that extension exists. The returned path leaves the extension off, and nothing is created,
 * so a second call before the image is saved can return the same name.
 */
#include "BatchNaming.h"

#include "LauncherPreferences.h"
#include "PathUtilities.h"

namespace launcher {

namespace {

struct CompressionQuality {
  int32_t compression;
  int quality;
};
constexpr CompressionQuality kQualities[] = {{0, 98}, {1, 92}, {2, 88}};
constexpr int kDefaultQuality = 92;

constexpr const char* kExtensions[] = {"tif", "bmp", "jpg"};
constexpr char kSixteenBitExtension[] = "tif";

constexpr char kAutomaticPrefix[] = "QS";

// A file type outside the table has no extension; the path is then tested without a trailing full
// stop.
CString WithExtension(const CString& path, const char* extension) {
  return *extension ? path + "." + extension : path;
}

}  // namespace

int JpegQualityForCompression(int32_t jpegCompression) {
  for (const CompressionQuality& row : kQualities)
    if (row.compression == jpegCompression) return row.quality;
  return kDefaultQuality;
}

const char* ExtensionForFileType(int32_t fileType) {
  return fileType >= 0 && fileType < int32_t(sizeof kExtensions / sizeof kExtensions[0]) ? kExtensions[fileType]
                                                                                           : "";
}

const char* SavedExtension(int32_t fileType, int32_t colorDepth) {
  return colorDepth != 0 ? kSixteenBitExtension : ExtensionForFileType(fileType);
}

CString BuildBatchFileName(const CPreferences& block, const SYSTEMTIME& now) {
  const CString folder = CString(block.Text(kDestinationFolder)) + "\\";
  const char* extension = SavedExtension(block.Word(kFileType), block.Word(kColorDepth));
  if (block.Word(kNamingMode) != 0) {
    const CString base = folder + block.Text(kBaseName);
    // Takes the first gap: with 0001 and 0003 present the result ends in 0002.
    for (int number = 1;; ++number) {
      CString candidate;
      candidate.Format("%s%4.4d", base.c_str(), number);
      if (!PathEntryExists(WithExtension(candidate, extension))) return candidate;
    }
  }
  CString stamp;
  stamp.Format("%4.2d%2.2d%2.2d%2.2d%2.2d%2.2d", int(now.wYear), int(now.wMonth), int(now.wDay),
               int(now.wHour), int(now.wMinute), int(now.wSecond));
  // The stamp has 14 digits and the last 12 drop the century: 5 March 2024, 14:07:09 gives
  // "20240305140709", then "QS240305140709".
  const CString name = folder + kAutomaticPrefix + stamp.Right(12);
  if (!PathEntryExists(WithExtension(name, extension))) return name;
  for (int suffix = 2;; ++suffix) {
    CString candidate;
    candidate.Format("%s_%d", name.c_str(), suffix);
    if (!PathEntryExists(WithExtension(candidate, extension))) return candidate;
  }
}

CString BuildBatchFileName() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return BuildBatchFileName(GetPreferences(), now);
}

}  // namespace launcher
