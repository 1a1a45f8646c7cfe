// The ScanInfo cache files: every frame list of the holder table kept per
// film format across program runs ("Prefs\Standard\ScanInfo135.cache"),
// and a single frame's settings in a named settings folder. A file that
// cannot be opened is skipped, loading stops at the first incomplete record
// with the frames read so far kept; a cache that cannot be stored keeps
// what it held and is told.
#pragma once

#include <windows.h>

#include <functional>

#include "CFile.h"
#include "CString.h"
#include "FilmCodes.h"

CString GetScanInfoCachePath(FilmFormatCode format);
CString GetScanInfoSettingsPath(const char* folder, FilmFormatCode format);
CString BuildScanInfoCacheName(FilmFormatCode format);

// Deletes a user setting's folder as "Delete" in the Master Setup dialogs
// of the main program and the launcher does: its "preference.dat" and the
// format's ScanInfo cache file, then the folder itself, which stays when it
// still holds anything else. Errors are silent.
void DeleteUserSettingFolder(const char* folder, FilmFormatCode format);

// Stores a ScanInfo file as the three programs keep theirs: the content
// `write` makes goes beside the old file and takes its place only once
// whole, so a file that cannot be stored (read-only, held open by another
// program, a full disk) keeps what it held, and the user is told once in
// the run, naming it. False then.
bool StoreScanInfoFile(const char* path, const std::function<bool(CFile&)>& write);

void SaveAllScanInfoCaches();
// For every slot of the model: its format, glass choice and film-type
// choice (as the main window's combo positions).
void LoadAllScanInfoCaches(const int* glassIndexes, const int* filmTypeIndexes);
void SaveScanInfoCache(FilmFormatCode format);
void LoadScanInfoCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
void SaveScanInfoCacheFile(FilmFormatCode format, const char* folder, int frameIndex);
void LoadScanInfoCacheFile(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, const char* folder,
                           int frameIndex);
