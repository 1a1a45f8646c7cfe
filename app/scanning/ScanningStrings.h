// String-table entries that the film-data library loads. Their texts are in
// the program's string table (app/res/ProgramStrings.txt; 27 in
// ProgramCountry.txt), which the program's resource script and the tests'
// include.
#pragma once

#define IDS_APP_REGISTRY_KEY 10   // "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2"
#define IDS_PREFERENCE_FILE 206   // "preference.dat"

// Film data: frames, caches, jobs and saving.
#define IDS_COUNTRY_CODE 27                  // "US": the language of Job names
#define IDS_CORRECTION_JOB_FOLDER 9014       // "Prefs\Standard\ImageCorrectJob"
#define IDS_JOB_DEFAULT_NAME 9017            // "Default"
#define IDS_CACHE_FOLDER 9040                // "Prefs\Standard\Cache"
#define IDS_REPLACE_EXISTING_FILE 9094       // "File with the same name already exists. Replace?"
#define IDS_FILE_NOT_CREATED 9103            // "File could not be created."
#define IDS_JOB_SELECT_USAGE 9108            // "   Job (Select Usage)"
#define IDS_WIZARD_FOLDER 9122               // "Prefs\Standard\WizardSet"
#define IDS_SCANINFO_NAME 9147               // "ScanInfo"
#define IDS_JOB_DEFAULT_CATEGORY 9157        // "Default"
#define IDS_JOB_FOLDER 9158                  // "Job"
#define IDS_PREFS_FOLDER 9198                // "Prefs"
#define IDS_STANDARD_FOLDER 9223             // "Standard"
#define IDS_JOB_CATEGORY_FOLDER_BASE 9600    // + category index
#define IDS_JOB_CATEGORY_NAME_BASE 9700      // + category index
#define IDS_FRAME_UNTITLED 9804              // "Untitled"

// Settings and the data folder: told once in a run.
#define IDS_SETTINGS_NOT_STORED 9960        // "The settings could not be stored in %s. ..."
#define IDS_SETTINGS_RESET 9961             // "Settings were reset: file could not be read\n%s"
#define IDS_DATA_FOLDER_NAME_UNUSABLE 9962  // "The data folder's name cannot be used: %s ..."
#define IDS_INSTALLED_FILE_MISSING 9963     // "%s is missing. It was looked for in the folder %s."
#define IDS_INSTALLED_PLUGIN_UNUSABLE 9964  // "%s cannot be used: it does not load as an export plug-in. ..."
#define IDS_DATA_FOLDER_AWAY 9965           // "The data folder %s cannot be reached. ..."
