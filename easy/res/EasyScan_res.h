// Resource ids of the easy-mode program QS_Varo88_2Easy.exe: the one header
// that its resource scripts (this folder) and its code share. Where the main
// program's shared code loads a string or template by number, this
// program's table holds its own under that number.
#pragma once

// ---------------------------------------------------------------------------
// Texts of the scanning core (EasyStrings.rc, EasyCountry.rc).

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
#define IDS_EASY_ASPI_NOT_LOADED 9066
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

// The progress windows' state lines, loaded by the main program's shared
// status-text code under its own numbers (its IDS_STATE_*).
#define IDS_EASY_STATE_EXPOSURE_COUNTED 9124
#define IDS_EASY_STATE_EXPOSURE 9125
#define IDS_EASY_STATE_FOCUS_COUNTED 9127
#define IDS_EASY_STATE_FOCUS 9128
#define IDS_EASY_STATE_INDEX_SCAN_COUNTED 9133
#define IDS_EASY_STATE_PRESCAN_COUNTED 9135
#define IDS_EASY_STATE_FINAL_SCAN_COUNTED 9138
#define IDS_EASY_STATE_SCANNING 9139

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

// ---------------------------------------------------------------------------
// The wizard's pages (EasyPages.rc), the controls the page base and the
// skins know by id, and the texts of the hint line (EasyUiStrings.rc).

// Page templates, and the page each one is.
#define IDD_EASY_START_PAGE 3054   // page 0, skin "Page0"
#define IDD_EASY_FILM_PAGE 3053    // page 1, skin "Page1"
#define IDD_EASY_INDEX_PAGE 3050   // page 2, skin "Page2"
#define IDD_EASY_ADJUST_PAGE 3055  // page 3, skin "Page3"
#define IDD_EASY_OUTPUT_PAGE 3052  // page 4, skin "Page4"

// Controls every page has.
#define IDC_EASY_HINT 2215
#define IDC_EASY_QUIT 2377
#define IDC_EASY_PREV 2356
#define IDC_EASY_NEXT 2317

// Film-type page.
#define IDC_EASY_COLOUR_NEGATIVE 2070
#define IDC_EASY_MONO_NEGATIVE 2041
#define IDC_EASY_COLOUR_POSITIVE 2071
#define IDC_EASY_MONO_POSITIVE 2042

// Index and adjust pages.
#define IDC_EASY_AUTO_CORRECTION 2375
#define IDC_EASY_AUTO_CORRECTION_CAPTION 2373
#define IDC_EASY_VEX 2117
#define IDC_EASY_VEX_CAPTION 2525
#define IDC_EASY_KAP 2395
#define IDC_EASY_KAP_CAPTION 2526
#define IDC_EASY_PYX 2195
#define IDC_EASY_PYX_CAPTION 2527
#define IDC_EASY_ZEL 2640
#define IDC_EASY_ZEL_CAPTION 2612
#define IDC_EASY_STATUS_PICTURE 2055
#define IDC_EASY_ADJUST_SWITCH 2129
#define IDC_EASY_ADJUST_STEP 2126
#define IDC_EASY_FILM_STEP 2132
#define IDC_EASY_ROTATE_LEFT 2399
#define IDC_EASY_ROTATE_RIGHT 2400
#define IDC_EASY_ROTATE_180 2398
#define IDC_EASY_PAGE_UP 2337
#define IDC_EASY_LINE_UP 2509
#define IDC_EASY_LINE_DOWN 2109
#define IDC_EASY_PAGE_DOWN 2336
#define IDC_EASY_GALLERY 2239
#define IDC_EASY_PREVIEW 2226
#define IDC_EASY_BRIGHTNESS 2038
#define IDC_EASY_CONTRAST 2075
#define IDC_EASY_SATURATION 2401

// Output page: the twenty size buttons (outputs 0 to 19), its own NEXT and
// the print and save mode switches.
#define IDC_EASY_SIZE_1 2505
#define IDC_EASY_SIZE_2 2335
#define IDC_EASY_SIZE_3 2003
#define IDC_EASY_SIZE_4 2258
#define IDC_EASY_SIZE_5 2351
#define IDC_EASY_SIZE_6 2278
#define IDC_EASY_SIZE_7 2514
#define IDC_EASY_SIZE_8 2288
#define IDC_EASY_SIZE_9 2106
#define IDC_EASY_SIZE_10 2291
#define IDC_EASY_SIZE_11 2615
#define IDC_EASY_SIZE_12 2379
#define IDC_EASY_SIZE_13 2624
#define IDC_EASY_SIZE_14 2625
#define IDC_EASY_SIZE_15 2626
#define IDC_EASY_SIZE_16 2627
#define IDC_EASY_SIZE_17 2628
#define IDC_EASY_SIZE_18 2629
#define IDC_EASY_SIZE_19 2630
#define IDC_EASY_SIZE_20 2631
#define IDC_EASY_OUTPUT_NEXT 2108
#define IDC_EASY_PRINT_MODE 2613
#define IDC_EASY_SAVE_MODE 2407

// Commands of the pages to the wizard window.
#define ID_EASY_NEXT_PAGE 32805
#define ID_EASY_PREV_PAGE 32804
#define ID_EASY_QUIT 32806

// The start page's default hint.
#define IDS_EASY_LOAD_FILM_HINT 35

// ---------------------------------------------------------------------------
// The pictures that go with the skins (SkinArtwork.rc), drawn at build time
// by the skins' generator (easy/skins/tools).

// The hand shown over the pages' buttons and the gallery's items.
#define IDC_EASY_HAND 2436
// The hint caption's banner, behind a hint text.
#define IDB_EASY_HINT_BANNER 2426

// ---------------------------------------------------------------------------
// The program's own windows and pictures (EasyDialogs.rc,
// EasyProgramArtwork.rc) and their texts (EasyProgramStrings.rc).

// Start-up picture.
#define IDD_EASY_SPLASH 3000
#define IDC_EASY_SPLASH_PICTURE 2004
#define IDC_EASY_SPLASH_MESSAGE 2304
#define IDB_EASY_SPLASH 1000          // 609 x 340, 256 colours

// Thumbnail placeholders of frames without an index image.
#define IDB_EASY_FRAME_PLACEHOLDER 1003  // 105 x 70
#define IDB_EASY_APS_PLACEHOLDER 1004    // 105 x 60

// The wizard window and its icon.
#define IDD_EASY_SHEET 3104
#define IDI_EASY_PROGRAM 4014

// The completion prompt: QUIT, FILM and NEXT (IDOK).
#define IDD_EASY_COMPLETE 3106
#define IDC_EASY_COMPLETE_FILM 2046

// The scanner choice.
#define IDD_EASY_SELECT_SCANNER 3107
#define IDC_EASY_SCANNER_LIST 2421
#define IDC_EASY_SCANNER_OK 2426

// Progress windows: their state text and bar.
#define IDD_EASY_INDEX_PROGRESS 3021
#define IDD_EASY_PRESCAN_PROGRESS 3022
#define IDD_EASY_SCAN_PROGRESS 3024
#define IDD_EASY_SETTING_UP 3041
#define IDC_EASY_PROGRESS_TEXT 2044
#define IDC_EASY_PROGRESS_BAR 2370

// The print preview: its template, controls and pictures (all drawn by the
// skins' generator: 2418 600 x 500; 2419, 2420, 2423, 2424 142 x 33; 2421,
// 2422, 2439 147 x 38; 2427, 2428 44 x 36; 2431 to 2434 50 x 19).
#define IDD_EASY_PRINT_PREVIEW 2416
#define IDB_EASY_PREVIEW_BACKGROUND 2418
#define IDB_EASY_PREVIEW_CANCEL_UP 2419
#define IDB_EASY_PREVIEW_CANCEL_DOWN 2420
#define IDB_EASY_PREVIEW_OK_UP 2421
#define IDB_EASY_PREVIEW_OK_DOWN 2422
#define IDB_EASY_PREVIEW_SETUP_UP 2423
#define IDB_EASY_PREVIEW_SETUP_DOWN 2424
#define IDB_EASY_PREVIEW_INCLUDE_ON 2427
#define IDB_EASY_PREVIEW_INCLUDE_OFF 2428
#define IDB_EASY_PREVIEW_NEXT_UP 2431
#define IDB_EASY_PREVIEW_NEXT_DOWN 2432
#define IDB_EASY_PREVIEW_PREV_UP 2433
#define IDB_EASY_PREVIEW_PREV_DOWN 2434
#define IDB_EASY_PREVIEW_OK_DISABLED 2439
#define IDC_EASY_PREVIEW_NEXT 2318
#define IDC_EASY_PREVIEW_PREV 2357
#define IDC_EASY_PREVIEW_PAGE_NUMBER 2430
#define IDC_EASY_PREVIEW_SETUP 2598
#define IDC_EASY_PREVIEW_COPIES 2599
#define IDC_EASY_PREVIEW_PRINTER 2600
#define IDC_EASY_PREVIEW_PAPER 2601
#define IDC_EASY_PREVIEW_PAGE 2602
#define IDC_EASY_PREVIEW_NOTE 2605  // the note on a picture reduced to fit
#define IDC_EASY_PREVIEW_BACKGROUND 2604
#define IDC_EASY_PREVIEW_SPIN 2637
#define IDC_EASY_PREVIEW_INCLUDE 2638
// The Save dialog's panel below the system's controls (an explorer child
// template; the system's stc32 marks the place of its controls).
#define IDD_EASY_JPEG_OUT 3014
#define IDC_EASY_JPEG_LABEL 2256
#define IDC_EASY_JPEG_HIGH 2213
#define IDC_EASY_JPEG_MEDIUM 2493
#define IDC_EASY_JPEG_LOW 2277
#define IDC_EASY_SCAN_ALL 2613

// The printer set-up command of the print preview.
#define ID_EASY_FILE_PRINT_SETUP 57606
// The final-scan batch around each run.
#define ID_EASY_UI_DISABLE 32783
#define ID_EASY_UI_ENABLE 32784

// Texts of the wizard's own windows.
#define IDS_EASY_PAPER_A4 36             // "A4"
#define IDS_EASY_PAPER_A3 37             // "A3"
#define IDS_EASY_PAPER_POSTCARD 38       // the Japanese postcard's name
#define IDS_EASY_PAPER_LETTER 40         // "Letter"
#define IDS_EASY_PAPER_13X19 41          // 13"x19"
#define IDS_EASY_PAPER_B4 42             // "B4"
#define IDS_EASY_PAPER_B5 43             // "B5"
#define IDS_EASY_PAPER_A5 44             // "A5"
#define IDS_EASY_PAPER_11X17 47          // 11"x17"
#define IDS_EASY_REPLACE_EXISTING 9094 // "File with the same name already exists. Replace?"
#define IDS_EASY_PRINT_FILE_OPEN 9095    // "File cannot be opened."
#define IDS_EASY_EXPORT_CAPTION 9104     // "Scanning..."
#define IDS_EASY_CANCELLED 9121          // "Operation has been canceled as requested."
#define IDS_EASY_HOLDER_CHANGED 9233     // "The holder was changed. Processing is interrupted."
#define IDS_EASY_SAME_PROCESSING 9237    // "Apply the same image processing to all frames."
#define IDS_EASY_NO_DEFAULT_PRINTER 9238 // "Default printer has not been set."
#define IDS_EASY_PRINT_FIRST_SIX 9240    // "Only the first six images are printed."
#define IDS_EASY_SKINS_MISSING 9241      // the wizard's pictures are missing from the folder
#define IDS_EASY_FILE_MISSING 9242       // a file of the installation is missing
#define IDS_EASY_CHOOSE_OUTPUT_SIZE 9243 // SCAN with no size of the shown mode chosen
#define IDS_EASY_PRINT_FITTED 9244       // the print preview's note on a reduced picture
#define IDS_EASY_SCANNER_IN_USE 9245     // another program of the suite holds the scanner at start-up
#define IDS_EASY_MAIN_PROGRAM_NAME 9246  // "QS_Varo88_2 Scan Utility"
#define IDS_EASY_LAUNCHER_NAME 9247      // "QS_Varo88_2 Launcher"
// Settings and the data folder, under the main program's numbers (the
// shared start and settings code loads them).
#define IDS_EASY_SETTINGS_NOT_STORED 9960
#define IDS_EASY_SETTINGS_RESET 9961
#define IDS_EASY_DATA_FOLDER_NAME_UNUSABLE 9962
#define IDS_EASY_INSTALLED_FILE_MISSING 9963
#define IDS_EASY_FILE_DAMAGED 9248       // a file of the installation cannot be read
#define IDS_EASY_INSTALLED_PLUGIN_UNUSABLE 9964
#define IDS_EASY_DATA_FOLDER_AWAY 9965

// ---------------------------------------------------------------------------
// The scanning pages and progress windows (EasyPagesStrings.rc): the
// commands the windows and workers send, and their texts.

// Commands without parameters.
#define ID_EASY_CHECK_FILM_COLOR 32775
#define ID_EASY_FRAME_CHANGED 32787
#define ID_EASY_INDEX_SCAN_PROGRESS 32789
#define ID_EASY_RELOAD_INDEX 32792
#define ID_EASY_RELOAD_PREVIEW 32793
#define ID_EASY_UPDATE_IMAGE 32807

// Texts.
#define IDS_EASY_SIZE_HINT 2294         // "To scan with pixel size of %dx%d. File size will be %s."
#define IDS_EASY_FILE_NOT_CREATED 9096  // "File could not be created."
// The index page's gallery hint on a film of more than 40 frames.
#define IDS_EASY_FIRST_FORTY_FRAMES 9239
