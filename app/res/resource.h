// String ids of the main scan program QS_Varo88_2 that its scanner code
// loads; the texts are in ProgramStrings.txt. The film-data library keeps
// its own few entries in app/scanning/ScanningStrings.h.
#pragma once

// The application's title: the caption of every message box.
#define IDS_APP_TITLE 57344  // "QS_Varo88_2"

// Binding the scanner library at start-up.
#define IDS_LIBRARY_NOT_INITIALISED 9006  // "Could not initialize necessary library."
#define IDS_LIBRARY_NOT_FOUND 9007        // "Could not find necessary library."

// Texts of the scanner's result codes. An action box without an entry for
// its code shows string IDS_RESULT_TEXT_BASE + code; 9042 (code 22) has no
// entry on purpose, so that code shows its code line alone.
#define IDS_RESULT_TEXT_BASE 9020
#define IDS_APS_DOOR_OPEN 9022
#define IDS_SCANNER_BUSY 9027
#define IDS_COLOUR_MATCHING_FAILED 9028
#define IDS_DEFECT_REMOVAL_FAILED 9029
#define IDS_DISK_SPACE 9030
#define IDS_FILM_TRANSPORT 9032
#define IDS_FILE_OPEN 9033
#define IDS_NO_SUCH_FRAME 9034
#define IDS_HOLDER_FORMAT 9036
#define IDS_REMOVE_HOLDER 9037
#define IDS_FOCUS_HOME_POSITION 9039
#define IDS_RESTORATION_FAILED 9043
#define IDS_HARDWARE 9044
#define IDS_LIGHT_SOURCE 9045
#define IDS_DOOR_OPEN 9046
#define IDS_PROFILE_INCOMPLETE 9047
#define IDS_PROFILE_CORRUPT 9048
#define IDS_PROFILE_WRONG_DEVICE 9049
#define IDS_PROFILE_NOT_FOUND 9050
#define IDS_PROFILE_OPEN 9051
#define IDS_PROFILE 9052
#define IDS_PARAMETER 9055
#define IDS_LIGHT_COVER_OPEN 9060
#define IDS_LED 9061
#define IDS_TIMEOUT 9063
#define IDS_ASPI_NOT_LOADED 9066
#define IDS_NO_SCANNER 9067
#define IDS_APS_NO_FILM 9068
#define IDS_NO_HOLDER 9069
#define IDS_HOME_POSITION 9070
#define IDS_INSUFFICIENT_MEMORY 9075
#define IDS_NOT_MONITOR_PROFILE 9076
#define IDS_FILM_REWIND 9077
#define IDS_SETTING_UP 9086
#define IDS_SETUP_FAILED 9087
#define IDS_UNKNOWN_ERROR 9091
#define IDS_SCAN_HEAD 9093
#define IDS_CLOSE_FRONT_DOOR 9224
#define IDS_FRONT_DOOR_APS 9225
#define IDS_FRONT_DOOR_35MM 9226
#define IDS_SCAN_END 9230
#define IDS_SLIDE_FEEDER_INSTALLED 9231
#define IDS_HOLDER_ERROR 9506

// State texts of the progress dialogs; "%d/%d" is the current frame, then
// the frame count.
#define IDS_STATE_EXPOSURE_COUNTED 9124     // "%d/%d Adjusting exposure...."
#define IDS_STATE_EXPOSURE 9125             // "Adjusting exposure...."
#define IDS_STATE_FOCUS_COUNTED 9127        // "%d/%d Adjusting focus..."
#define IDS_STATE_FOCUS 9128                // "Adjusting focus..."
#define IDS_STATE_INDEX_SCAN_COUNTED 9133   // "%d/%d Frame currently being index scanned."
#define IDS_STATE_FILM_TRANSPORT 9134       // "Film is being transported."
#define IDS_STATE_PRESCAN_COUNTED 9135      // "%d/%d Prescanning..."
#define IDS_STATE_FINAL_SCAN_COUNTED 9138   // "Scanning %d/%d..."
#define IDS_STATE_SCANNING 9139             // "Scanning..."
