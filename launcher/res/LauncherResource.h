// The launcher's string-table ids that its logic loads. The texts are in
// LauncherStrings.rc, which the program's resource script (and the tests')
// includes. Where the main program's shared code loads a string by number,
// the launcher's table holds its own text under that number.
#pragma once

#define IDS_LAUNCHER_REGISTRY_KEY 10           // "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2"
#define IDS_LAUNCHER_COUNTRY_CODE 27            // "US": the language of Job names
#define IDS_LAUNCHER_PREFERENCE_FILE 206       // "preference.dat"
#define IDS_LAUNCHER_LIBRARY_NOT_INITIALISED 9006
#define IDS_LAUNCHER_LIBRARY_NOT_FOUND 9007
#define IDS_LAUNCHER_MAX_SIZE_JOB 9017         // "MaxSize"
#define IDS_LAUNCHER_CACHE_FOLDER 9040         // "Prefs\Standard\Cache"
#define IDS_LAUNCHER_NO_SCANNER 9067           // the code-4 text of the start-up box
#define IDS_LAUNCHER_REPLACE_SETTING 9102      // "... same name already exists. Replace?"
#define IDS_LAUNCHER_UNTITLED 9108             // "Untitled"
#define IDS_LAUNCHER_SCANINFO_NAME 9147        // "ScanInfo"
#define IDS_LAUNCHER_JOB_FOLDER 9158           // "Job"
#define IDS_LAUNCHER_PREFS_FOLDER 9198         // "Prefs"
#define IDS_LAUNCHER_BATCH_FOLDER 9223         // "batch": the ScanInfo caches' folder under "Prefs"
#define IDS_LAUNCHER_BASE_NAME 10200           // "ScanImage"
#define IDS_LAUNCHER_FOLDER_MISSING 10209      // "Selected folder does not exist."
#define IDS_LAUNCHER_JOB_CATEGORY_FOLDER_BASE 10300  // + category index, 12 of them
#define IDS_LAUNCHER_JOB_CATEGORY_NAME_BASE 10400    // + category index
#define IDS_LAUNCHER_EASY_CATEGORY 10311       // "EasyScan"
#define IDS_LAUNCHER_INVALID_NAME 10602        // the characters a setting name may not have
#define IDS_LAUNCHER_NEW_SETTING 10802         // "New"
#define IDS_LAUNCHER_SETTING_LIMIT 10900       // "Master setup limited to ten custom settings."
#define IDS_LAUNCHER_APP_TITLE 57344           // "QS_Varo88_2Launcher": never the window's caption
