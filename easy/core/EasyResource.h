// The easy-mode program's string-table ids that its scanning core loads.
// The texts are in EasyStrings.rc, which the program's resource script (and
// the tests') includes. Where the main program's shared code loads a string
// by number, this program's table holds its own text under that number.
#pragma once

#define IDS_EASY_PREFERENCE_SECTION 9   // "EasyScan\Preference"
#define IDS_EASY_REGISTRY_KEY 10        // "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2"
#define IDS_EASY_COUNTRY_CODE 27        // "US"
#define IDS_EASY_APP_TITLE 57344        // "QS_Varo88_2Easy"

// The scanner library's result texts of the two error boxes.
#define IDS_EASY_LIBRARY_NOT_INITIALISED 9006
#define IDS_EASY_LIBRARY_NOT_FOUND 9007
#define IDS_EASY_RESULT_TEXT_BASE 9020  // + code: the action box's text of an unlisted code
#define IDS_EASY_APS_DOOR_OPEN 9022
#define IDS_EASY_SCANNER_BUSY 9027
#define IDS_EASY_COLOUR_MATCHING_FAILED 9028
#define IDS_EASY_DEFECT_REMOVAL_FAILED 9029
#define IDS_EASY_DISK_SPACE 9030
#define IDS_EASY_FILM_TRANSPORT 9032
#define IDS_EASY_FILE_OPEN 9033
#define IDS_EASY_NO_SUCH_FRAME 9034
#define IDS_EASY_HOLDER_FORMAT 9036
#define IDS_EASY_REMOVE_HOLDER 9037
#define IDS_EASY_FOCUS_HOME_POSITION 9039
#define IDS_EASY_RESTORATION_FAILED 9043
#define IDS_EASY_HARDWARE 9044
#define IDS_EASY_LIGHT_SOURCE 9045
#define IDS_EASY_DOOR_OPEN 9046
#define IDS_EASY_PROFILE_INCOMPLETE 9047
#define IDS_EASY_PROFILE_CORRUPT 9048
#define IDS_EASY_PROFILE_WRONG_DEVICE 9049
#define IDS_EASY_PROFILE_NOT_FOUND 9050
#define IDS_EASY_PROFILE_OPEN 9051
#define IDS_EASY_PROFILE 9052
#define IDS_EASY_PARAMETER 9055
#define IDS_EASY_LIGHT_COVER_OPEN 9060
#define IDS_EASY_LED 9061
#define IDS_EASY_TIMEOUT 9063
#define IDS_EASY_NO_SCANNER 9067
#define IDS_EASY_APS_NO_FILM 9068
#define IDS_EASY_NO_HOLDER 9069
#define IDS_EASY_HOME_POSITION 9070
#define IDS_EASY_INSUFFICIENT_MEMORY 9075
#define IDS_EASY_NOT_MONITOR_PROFILE 9076
#define IDS_EASY_FILM_REWIND 9077
#define IDS_EASY_SETTING_UP 9086
#define IDS_EASY_SETUP_FAILED 9087
#define IDS_EASY_UNKNOWN_ERROR 9091
#define IDS_EASY_SCAN_HEAD 9093
#define IDS_EASY_CLOSE_FRONT_DOOR 9224
#define IDS_EASY_FRONT_DOOR_APS 9225
#define IDS_EASY_FRONT_DOOR_35MM 9226
#define IDS_EASY_SCAN_END 9230
#define IDS_EASY_SLIDE_FEEDER_INSTALLED 9231
#define IDS_EASY_HOLDER_ERROR 9235

// Data folders.
#define IDS_EASY_CACHE_FOLDER 9040      // "Prefs\EasyScan\Cache"
#define IDS_EASY_JOB_FOLDER 9158        // "Job"
#define IDS_EASY_DEFAULT_JOB_NAME 9017  // "Default": the Job a new frame is named after
#define IDS_EASY_DEFAULT_JOB_CATEGORY 9157  // "EasyScan": its category
#define IDS_EASY_UNTITLED_FRAME 9108    // "Untitled"
#define IDS_EASY_SCANINFO_NAME 9147     // "ScanInfo"
#define IDS_EASY_PREFS_FOLDER 9198      // "Prefs"
#define IDS_EASY_PROGRAM_FOLDER 9223    // "EasyScan"
#define IDS_EASY_JOB_CATEGORY_FOLDER_BASE 9148  // + category 0 to 9: "EasyScan"
#define IDS_EASY_JOB_CATEGORY_NAME_BASE 9201    // + category: its display name
#define IDS_EASY_SKIN_FOLDER 9234       // "EasyScan"
#define IDS_EASY_MODEL_NAME 9900        // "QS_Varo88_2"
#define IDS_EASY_SAVE_BASE_NAME 9232    // "ScanImage"
