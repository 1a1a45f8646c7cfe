// The easy-mode output run's pieces that need no window of the wizard: the
// file type and mode of an output size, the names of the files, the
// overwrite question, and the print bitmaps written for printing and its
// preview. The save dialog is the wizard's (ui/EasyJpegOutDialog.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Collections.h"

class CFile;
class CImageData;

namespace easy {

// "JPG" for the output sizes 18 and 19, "TIF" for every other.
const char* GetOutputFileType(int32_t outputSize);
// The print sizes 0 to 9 also print what they save.
bool IsPrintOutputSize(int32_t outputSize);

// The user's picture folder (My Pictures), else the documents folder, else
// empty.
CString GetPictureFolder();
// Where the save dialog starts: the folder joined with the name, or, when
// the folder does not exist, the picture folder with the name "ScanImage"
// (string 9232).
CString GetStartSavePath(const CString& folder, const CString& name);

// `count` names without extension, base + "%4.4d" counting from 1 and
// skipping every number whose file base + number + "." + type exists; the
// counter runs on across names, so the numbers rise without reuse.
void BuildNumberedOutputNames(const char* base, const char* fileType, int count, CStringArray& names);

// The file the final-scan queue writes for the name and type: a 16-bit
// image always as ".tif".
CString GetWrittenFileName(const char* name, const char* fileType, bool sixteenBits);

// When the file the queue will write for the name exists, asks "<file>"
// File with the same name already exists. Replace? (OK, Cancel) owned by
// the window; false when the user cancels.
bool ConfirmOverwrite(HWND owner, const char* name, const char* fileType, bool sixteenBits);

// The reduction of a print bitmap to its preview: the longer side / 400,
// never below 1 (a picture shorter than 400 pixels is shown as it is).
int32_t GetPreviewReductionFactor(int32_t width, int32_t height);

// The print bitmap names of the cache folder: "%s\PRN_%2.2d.bmp" and
// "%s\TMP_%2.2d.bmp".
CString GetPrintBitmapPath(const char* cacheFolder, int number);
CString GetPreviewBitmapPath(const char* cacheFolder, int number);

// How writing a print bitmap ended.
enum class BitmapWrite {
  kWritten,
  kNotCreated,  // the file could not be made
  kWriteFailed, // the disk took not every byte (a full disk); the file is removed
  kNotSeen,     // written, but the file system did not show it in time
};
// Writes the image as a BMP file and waits until the file system shows it
// (in steps of 100 ms, at most `waitMs`); never waits after a failed write.
BitmapWrite WriteBitmapFile(CImageData& image, const char* path, DWORD waitMs = 10000);

// The BMP writer WriteBitmapFile uses; tests put a failing one in. Null
// puts back the image's own.
using BitmapWriter = BOOL (*)(CImageData& image, CFile& file);
void SetBitmapWriter(BitmapWriter writer);

// The print bitmap's reduced copy for the preview: (width / factor) x
// (height / factor) pixels, resampled bicubically. False when it cannot be
// made.
bool MakePreviewImage(CImageData& image, int32_t factor, CImageData& preview);

// Deletes every "PRN_nn.bmp" and "TMP_nn.bmp" of the cache folder, whatever
// the number.
void DeleteAllPrintBitmaps(const char* cacheFolder);

}  // namespace easy
