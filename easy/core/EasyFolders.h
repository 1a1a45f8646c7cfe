// The easy-mode program's small shared services: the names of its twenty
// output sizes, its skin folder under the data folder, the print bitmaps it
// leaves in its cache folder (CacheFolder.h), and the number of frames the
// loaded holder has.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "FilmCodes.h"

class CScanArea;

namespace easy {

inline constexpr int kOutputSizeCount = 20;

// The name of output size 0 to 19 (a scan Job of the "EasyScan" category);
// sizes 6, 8 and 9 have Japanese names when the country code (string 27)
// is "JP". Empty for any other index.
CString GetOutputSizeName(int index);

// The program's ten scan-Job categories (all in the folder "EasyScan") into
// the category lists; no folder is created.
void BuildJobCategoryLists();

// The format's Job file of the category whose name without its extension
// is `title`; empty when there is none.
CString FindJobFile(FilmFormatCode format, const char* categoryFolder, const char* title);
// Reads the first Job file of the category folder whose title (file name
// without folder and extension) is exactly the given one into the scan
// area; false when none matches, it cannot be read or it lacks a value
// of its scan setting (a damaged Job changes nothing).
bool ApplyJobFileToScanArea(FilmFormatCode format, const char* categoryFolder, const char* title,
                            CScanArea& area);
// The Job of output size 0 to 19 ("EasyScan" category, named after the
// size) into the scan area; false when it is not found or read.
bool LoadOutputSizeJob(FilmFormatCode format, int index, CScanArea& area);

// The data folder joined with "EasyScan" (string 9234).
CString GetSkinRootFolder();

// Deletes the print bitmaps "PRN_00.bmp" to "PRN_05.bmp" and "TMP_00.bmp"
// to "TMP_05.bmp" of the cache folder that exist.
void DeletePrintTempFiles();

// The frames the loaded holder has for the format: a 35 mm strip holder's
// own count (holder status 1 or 2) else 6; an APS cartridge's (status 4)
// else 40; 1 for every other format.
int GetHolderFrameCount(FilmFormatCode format);

}  // namespace easy
