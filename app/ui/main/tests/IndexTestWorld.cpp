/*
 * Builds the simulated scanner and its film strip that window tests run against, takes them down
 * again, and supplies sample thumbnails and index sheet bytes. Message boxes are recorded and
 * answered with OK instead of being shown. The constructor may return early, and m_ready turns
 * true only once the scanner is open and the frame list is built, so a test checks readiness first
 * and can report NotReadyReason.
 */
#include "IndexTestWorld.h"

#include <gtest/gtest.h>

#include "CMemFile.h"
#include "CString.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

int RecordingBoxes::Show(HWND, const char* text, const char*, UINT) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_texts.push_back(text);
  }
  // Runs after the lock is released, so the callback can call Texts() without deadlocking on the
  // non-recursive mutex.
  if (whileShown) whileShown();
  return IDOK;
}

std::vector<std::string> RecordingBoxes::Texts() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_texts;
}

std::string LoadedText(UINT id) {
  CString text;
  text.LoadString(id);
  return text.c_str();
}

IndexTestWorld::IndexTestWorld(int frames) {
  // Installed first, so that a box raised while the scanner opens is recorded for NotReadyReason
  // to quote.
  SetMessageSink(&boxes);
  GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  SetUpModelCapabilities(13, GetPreferences());
  // The simulated film is a colour negative; the main window starts with
  // that film type too.
  SetStartFilmType(kFilmColourNegative);
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES) return;
  EnsurePrefsStandardFolder();  // the cache folder is made below it
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  // Another test program may hold the library for a while.
  bool opened = false;
  // Only a busy library is worth another try: up to 30 attempts, a second apart, unloading in
  // between. Another failure ends the loop at once.
  for (int attempt = 0; attempt < 30 && !opened; ++attempt) {
    ClearScannerLibraryBusy();
    opened = ChooseAndCreateScanner() == 1;
    if (opened || !IsScannerLibraryBusy()) break;
    DeleteScannersAndUnloadLibrary();
    Sleep(1000);
  }
  if (!opened) return;
  CreateDefaultFilmFrame(&m_link);
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, frames);
  m_ready = true;
}

IndexTestWorld::~IndexTestWorld() {
  // The holder table is released only if construction finished, and before the scanners go.
  if (m_ready) ReleaseFilmHolderTable();
  DeleteScannersAndUnloadLibrary();
  SetMessageSink(nullptr);
}

std::string IndexTestWorld::NotReadyReason() {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    return "the scanner library is not built";
  const std::vector<std::string> texts = boxes.Texts();
  return "the simulated scanner did not open" + (texts.empty() ? std::string() : ": " + texts.back());
}

void IndexTestWorld::StoreThumbnails(int first, int count) {
  for (int index = first; index < first + count; ++index) {
    CDib picture;
    if (!picture.Create(SIZE{150, 100}, 24, nullptr, nullptr, RGB(255, 255, 255))) continue;
    // A diagonal ramp in a colour of the frame's own.
    const uint8_t tint[3] = {uint8_t(40 * index), uint8_t(255 - 30 * index), uint8_t(90 + 25 * index)};
    // Sums wrap at 256: frame 1's first channel starts at 40 and reaches 288 in the last corner,
    // stored as 32.
    for (int y = 0; y < 100; ++y) {
      uint8_t* row = picture.GetBits() + size_t(y) * size_t(picture.GetStride());
      for (int x = 0; x < 150; ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = uint8_t((tint[c] + x + y) & 0xFF);
    }
    StoreIndexThumbnail(kFormat35mm, index, picture, FALSE);
  }
}

std::vector<uint8_t> IndexSheetBytes(const char* extension, int count) {
  CMemFile file;
  EXPECT_EQ(1, SaveIndexImages(kFormat35mm, kFilmColourNegative, count, file, extension));
  // Taken before Detach gives the buffer away; the resize then trims the vector to the bytes
  // written.
  const size_t length = size_t(file.GetLength());
  std::vector<uint8_t> bytes = file.Detach();
  bytes.resize(length);
  return bytes;
}
