// The names of the images a batch run saves: the JPEG quality and file
// extension the settings choose, and the next file name in the destination
// folder, numbered after a base name or stamped with the date and time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Preferences.h"

namespace launcher {

// "Compression" 0 (low) 98, 2 (high) 88, anything else 92.
int JpegQualityForCompression(int32_t jpegCompression);
// The extension of a file type without its dot: 0 "tif", 1 "bmp", 2 "jpg",
// anything else empty.
const char* ExtensionForFileType(int32_t fileType);
// The extension the batch queue writes: "tif" for an image of 16 bits a
// channel (colour depth 1 or 2) whatever the type, else the type's.
const char* SavedExtension(int32_t fileType, int32_t colorDepth);

// The full path of the next image without its extension, for the block's
// destination folder, naming mode, base name, file type and colour depth.
// Manual naming: the base name and the first number from 1 up ("%4.4d",
// more digits past 9999) whose file with the extension the queue will write
// does not exist. Automatic naming: "QS" and the time as yymmddhhmmss; when
// a file of that name with that extension exists already (a second image in
// the same second), "_2", "_3", ... is added to the name.
CString BuildBatchFileName(const CPreferences& block, const SYSTEMTIME& now);
// The same for the launcher's block at the local time now.
CString BuildBatchFileName();

}  // namespace launcher
