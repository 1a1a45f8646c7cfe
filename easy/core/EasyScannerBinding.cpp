#include "EasyScannerBinding.h"

#include "EasyScan_res.h"
#include "EasyScanner.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"

namespace easy {

namespace {

// The programs of the suite that may hold the scanner library, found by
// their windows' captions, with the name the user knows each by. The
// launcher holds it only while it runs a batch or has its batch settings
// open, over its window; its holder prompt and progress windows carry that
// window's caption too.
struct LibraryHolder {
  const char* caption;
  UINT nameId;
};
constexpr LibraryHolder kLibraryHolders[] = {
    {"QS_Varo88_2", IDS_EASY_MAIN_PROGRAM_NAME},
    {"QS_Varo88_2_Launcher", IDS_EASY_LAUNCHER_NAME},
};

// The name of the suite's program whose window is open, the main program
// looked for first; 0 when none is.
UINT OpenLibraryHolderName() {
  for (const LibraryHolder& holder : kLibraryHolders)
    if (::FindWindowA(nullptr, holder.caption)) return holder.nameId;
  return 0;
}

constexpr int32_t kSilent = kMessageSilent;
constexpr int32_t kCodeLine = kMessageCodeLineAlone;

// Code, action box, start-up box. Code 13 shows the busy text after an
// action and the light-source text at start-up; codes 22, 40 and 46 take
// their action texts from the 9020-plus-code rule (22 finds none). Code 4
// shows the connection text in both boxes: the scanner was not found, it
// did not time out.
constexpr ScannerMessageEntry kEntries[] = {
    {TVX_SUCCESS, kSilent, kSilent},
    {TVX_ERR_UNKNOWN, IDS_EASY_UNKNOWN_ERROR, IDS_EASY_UNKNOWN_ERROR},
    {TVX_ERR_PARAMETER, IDS_EASY_PARAMETER, kCodeLine},
    {TVX_ERR_TIMEOUT, IDS_EASY_TIMEOUT, kCodeLine},
    {TVX_ERR_NO_SCANNER, IDS_EASY_NO_SCANNER, IDS_EASY_NO_SCANNER},
    {TVX_ERR_NO_HOLDER, IDS_EASY_NO_HOLDER, IDS_EASY_NO_HOLDER},
    {TVX_ERR_APS_NO_FILM, IDS_EASY_APS_NO_FILM, IDS_EASY_APS_NO_FILM},
    {TVX_ERR_MEMORY, IDS_EASY_INSUFFICIENT_MEMORY, IDS_EASY_INSUFFICIENT_MEMORY},
    {TVX_CANCELLED, kSilent, kCodeLine},
    {TVX_ERR_HOLDER_FORMAT, IDS_EASY_HOLDER_FORMAT, IDS_EASY_HOLDER_FORMAT},
    {TVX_ERR_NO_SUCH_FRAME, IDS_EASY_NO_SUCH_FRAME, IDS_EASY_NO_SUCH_FRAME},
    {TVX_ERR_DOOR_OPEN, IDS_EASY_DOOR_OPEN, IDS_EASY_DOOR_OPEN},
    {TVX_ERR_HARDWARE, IDS_EASY_HARDWARE, IDS_EASY_HARDWARE},
    {TVX_ERR_DEVICE_BUSY_OR_LIGHT, IDS_EASY_SCANNER_BUSY, IDS_EASY_LIGHT_SOURCE},
    {TVX_ERR_LIGHT_SOURCE, IDS_EASY_LIGHT_SOURCE, IDS_EASY_LIGHT_SOURCE},
    {TVX_ERR_LED, IDS_EASY_LED, IDS_EASY_LED},
    {TVX_ERR_HOME_POSITION, IDS_EASY_HOME_POSITION, IDS_EASY_HOME_POSITION},
    {TVX_ERR_FOCUS_HOME_POSITION, IDS_EASY_FOCUS_HOME_POSITION, IDS_EASY_FOCUS_HOME_POSITION},
    {TVX_ERR_SCAN_HEAD, IDS_EASY_SCAN_HEAD, IDS_EASY_SCAN_HEAD},
    {TVX_ERR_SETUP_FAILED, IDS_EASY_SETUP_FAILED, IDS_EASY_SETUP_FAILED},
    {TVX_ERR_DISK_SPACE, IDS_EASY_DISK_SPACE, IDS_EASY_DISK_SPACE},
    {TVX_ERR_FILE_OPEN, IDS_EASY_FILE_OPEN, IDS_EASY_FILE_OPEN},
    {TVX_ERR_DEFECT_REMOVAL, IDS_EASY_DEFECT_REMOVAL_FAILED, IDS_EASY_DEFECT_REMOVAL_FAILED},
    {TVX_ERR_RESTORATION, IDS_EASY_RESTORATION_FAILED, kCodeLine},
    {TVX_ERR_NOT_MONITOR_PROFILE, IDS_EASY_NOT_MONITOR_PROFILE, IDS_EASY_NOT_MONITOR_PROFILE},
    {TVX_ERR_COLOUR_MATCHING, IDS_EASY_COLOUR_MATCHING_FAILED, IDS_EASY_COLOUR_MATCHING_FAILED},
    {TVX_ERR_PROFILE, IDS_EASY_PROFILE, IDS_EASY_PROFILE},
    {TVX_ERR_PROFILE_NOT_FOUND, IDS_EASY_PROFILE_NOT_FOUND, IDS_EASY_PROFILE_NOT_FOUND},
    {TVX_ERR_PROFILE_OPEN, IDS_EASY_PROFILE_OPEN, IDS_EASY_PROFILE_OPEN},
    {TVX_ERR_PROFILE_CORRUPT, IDS_EASY_PROFILE_CORRUPT, IDS_EASY_PROFILE_CORRUPT},
    {TVX_ERR_PROFILE_INCOMPLETE, IDS_EASY_PROFILE_INCOMPLETE, kCodeLine},
    {TVX_ERR_PROFILE_WRONG_DEVICE, IDS_EASY_PROFILE_WRONG_DEVICE, IDS_EASY_PROFILE_WRONG_DEVICE},
    {TVX_SETTING_UP, IDS_EASY_SETTING_UP, kCodeLine},
    {TVX_BUSY, IDS_EASY_SCANNER_BUSY, IDS_EASY_SCANNER_BUSY},
    {TVX_FILM_CHANGED, kSilent, kSilent},
    {TVX_ERR_APS_DOOR_OPEN, IDS_EASY_APS_DOOR_OPEN, IDS_EASY_APS_DOOR_OPEN},
    {TVX_ERR_APS_DOOR, IDS_EASY_APS_DOOR_OPEN, IDS_EASY_APS_DOOR_OPEN},
    {TVX_ERR_FILM_TRANSPORT, IDS_EASY_FILM_TRANSPORT, IDS_EASY_FILM_TRANSPORT},
    {TVX_ERR_FILM_REWIND, IDS_EASY_FILM_REWIND, IDS_EASY_FILM_REWIND},
    {TVX_ERR_REMOVE_HOLDER, IDS_EASY_REMOVE_HOLDER, IDS_EASY_REMOVE_HOLDER},
    {TVX_ERR_CLOSE_FRONT_DOOR, IDS_EASY_CLOSE_FRONT_DOOR, IDS_EASY_CLOSE_FRONT_DOOR},
    {TVX_ERR_FRONT_DOOR_APS, IDS_EASY_FRONT_DOOR_APS, IDS_EASY_FRONT_DOOR_APS},
    {TVX_ERR_FRONT_DOOR_35MM, IDS_EASY_FRONT_DOOR_35MM, IDS_EASY_FRONT_DOOR_35MM},
    {TVX_SETUP_NEEDED, kSilent, kSilent},
    {TVX_ERR_LIGHT_COVER_OPEN_2, IDS_EASY_LIGHT_COVER_OPEN, kCodeLine},
    {TVX_SCAN_END, IDS_EASY_SCAN_END, kCodeLine},
    {TVX_ERR_SLIDE_FEEDER_INSTALLED, IDS_EASY_SLIDE_FEEDER_INSTALLED, kCodeLine},
    {TVX_ERR_HOLDER, IDS_EASY_HOLDER_ERROR, IDS_EASY_HOLDER_ERROR},
};

const ScannerMessageTable kTable = {kEntries, int(sizeof kEntries / sizeof kEntries[0]),
                                    IDS_EASY_RESULT_TEXT_BASE, IDS_EASY_APP_TITLE};

}  // namespace

const ScannerMessageTable& EasyMessageTable() { return kTable; }

bool ChooseAndCreateScanner(const int32_t* acceptedModels, int acceptedModelCount, CScannerChooser* chooser) {
  SetScannerMessageTable(&EasyMessageTable());
  ClearScannerLibraryBusy();
  if (!LoadScannerLibrary()) {
    // The missing file and missing entry points have shown their messages;
    // a library that would not initialise has not. It is held by another
    // program of the suite: the main program or the launcher, when a window
    // of it is open, is named, so that the user knows what to close.
    if (IsScannerLibraryBusy()) {
      if (const UINT holder = OpenLibraryHolderName()) {
        CString format, name, text, caption;
        format.LoadString(IDS_EASY_SCANNER_IN_USE);
        name.LoadString(holder);
        text.Format(format.c_str(), name.c_str());
        caption.LoadString(IDS_EASY_APP_TITLE);
        GetMessageSink().Show(nullptr, text, caption, MB_OK);
      } else {
        ShowStartupScannerError(TVX_ERR_UNKNOWN, MB_OK);
      }
    }
    return false;
  }
  ScannerDiscoveryOptions options;
  options.acceptedModels = acceptedModels;
  options.acceptedModelCount = acceptedModelCount;
  options.chooser = chooser;
  options.createScanner = &CreateEasyScanner;
  if (DiscoverAndOpenScanner(options)) return true;
  UnloadScannerLibrary();
  return false;
}

}  // namespace easy
