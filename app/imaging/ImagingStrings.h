// String-table entries of the images library's callers. Their texts are in
// the program's string table (app/res/ProgramStrings.txt).
#pragma once

// Shown by the save when EnhanceImage could not enhance a scanned image
// (no contiguous copy of its pixels could be had): the file is written
// without the enhancement the user chose.
#define IDS_ENHANCEMENT_NOT_APPLIED 9950
