// Resource ids of the launcher program QS_Varo88_2Launcher, named in its
// resource script (QS_Varo88_2_Launcher.rc and the scripts it includes) and
// in its code: templates, the controls the code addresses, menus, pictures
// and texts. The texts it carries from the main program (CarriedStrings.cmake)
// keep the main program's numbers; the correction palettes' resources keep
// theirs in app/ui/correction/CorrectionResources.h.
#pragma once

// The templates and controls of the windows it shares with the main
// program (the carried templates, the progress and Master Setup controls).
#include "SharedDialogs_res.h"

// ---- The texts its logic loads (core/). Where the main program's shared code
// loads a string by number, the launcher's table holds its own text under
// that number.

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

// ---- The launcher window, its set-up and holder prompt, its progress windows.

// Templates.
#define IDD_LAUNCHER 132
#define IDD_LAUNCHER_SETUP 2467
#define IDD_BATCH_HOLDER_PROMPT 2478
#define IDD_LAUNCHER_PRESCAN_PROGRESS 3022
#define IDD_LAUNCHER_FINAL_SCAN_PROGRESS 3024

// Controls of the launcher window.
#define IDC_LAUNCHER_BATCH_SETTINGS 1004
#define IDC_LAUNCHER_DEFAULT_APP 1007
#define IDC_LAUNCHER_BROWSE 2620
#define IDC_LAUNCHER_OTHER_TITLE 2639
#define IDC_LAUNCHER_START_MAIN 2642
#define IDC_LAUNCHER_START_EASY 2643
#define IDC_LAUNCHER_BATCH_SCAN 2644
#define IDC_LAUNCHER_START_OTHER 2645
#define IDC_LAUNCHER_PANEL 2442
// The set-up window's picture and text, the holder prompt's text and
// button, the progress windows' controls.
#define IDC_LAUNCHER_SETUP_PICTURE 2000
#define IDC_LAUNCHER_TEXT 2026
#define IDC_HOLDER_PROMPT_CANCEL 2642

// The command a second launcher posts, and the hidden menu that names it.
#define ID_LAUNCHER_DEFAULT_APP_START 32805
#define IDR_LAUNCHER_COMMANDS 5001

// Pictures.
#define IDB_LAUNCHER_SETUP 1000
#define IDB_LAUNCHER_PANEL 2442
#define IDB_MAIN_DOWN 2444
#define IDB_MAIN_FOCUS 2445
#define IDB_MAIN_UP 2446
#define IDB_EASY_DOWN 2447
#define IDB_EASY_FOCUS 2448
#define IDB_EASY_UP 2449
#define IDB_BATCH_DOWN 2450
#define IDB_BATCH_FOCUS 2451
#define IDB_BATCH_UP 2452
#define IDB_OTHER_DOWN 2453
#define IDB_OTHER_FOCUS 2454
#define IDB_OTHER_UP 2455
#define IDB_SETTINGS_UP 2456
#define IDB_SETTINGS_DOWN 2457
#define IDB_SETTINGS_FOCUS 2458
#define IDB_BROWSE_UP 2459
#define IDB_BROWSE_DOWN 2460
#define IDB_BROWSE_FOCUS 2461
#define IDB_CLOSE_UP 2462
#define IDB_CLOSE_DOWN 2463
#define IDB_CLOSE_FOCUS 2464
#define IDB_OTHER_DISABLED 2465
#define IDB_SPARE_UP 2483
#define IDB_SPARE_DOWN 2484
#define IDI_LAUNCHER 4014

// Texts of the window.
#define IDS_LAUNCHER_SETTING_UP 9086
#define IDS_LAUNCHER_SET_HOLDER 9069
#define IDS_LAUNCHER_DEFAULT_APP_FIRST 10099  // five entries, 10099 to 10103
#define IDS_LAUNCHER_EXE_FILTER 10104
#define IDS_LAUNCHER_NOT_FOUND 10202
#define IDS_LAUNCHER_MAIN_NAME 10204
#define IDS_LAUNCHER_EASY_NAME 10205
#define IDS_LAUNCHER_SCANNER_IN_USE 10206  // a batch action while another program holds the scanner

// ---- The batch settings dialog, its Master Setup menu and the two Master
// Setup dialogs.

// Templates and the menu.
#define IDD_BATCH_SETTINGS 130
#define IDD_BATCH_MASTER_SETUP_DELETE 2480
#define IDD_BATCH_MASTER_SETUP_SAVE 2481
#define IDR_MASTER_SETUP_MENU 2482

// Controls of the batch settings dialog.
#define IDC_BATCH_DETAIL_SETUP 1006
#define IDC_BATCH_SHADOW_HIGHLIGHT 2045
#define IDC_BATCH_DEFECT_REMOVAL 2093
#define IDC_BATCH_FILM_TYPE 2113
#define IDC_BATCH_GRAIN 2123
#define IDC_BATCH_JOB_NAME 2169
#define IDC_BATCH_FADED_COLOUR 2271
#define IDC_BATCH_JOB_SELECTION 2298
#define IDC_BATCH_BASE_NAME 2622
#define IDC_BATCH_INFO_NEGATIVE_EXPOSURE 2623
#define IDC_BATCH_INFO_SLIDE_EXPOSURE 2624
#define IDC_BATCH_NAME_AUTOMATIC 2625
#define IDC_BATCH_NAME_MANUAL 2626
#define IDC_BATCH_INFO_AUTOFOCUS 2627
#define IDC_BATCH_INFO_COLOR_DEPTH 2628
#define IDC_BATCH_INFO_MULTI_SAMPLE 2629
#define IDC_BATCH_INFO_COLOR_MATCHING 2630
#define IDC_BATCH_INFO_CLARIVET 2631
#define IDC_BATCH_INFO_INPUT_RESOLUTION 2632
#define IDC_BATCH_INFO_AUTO_CROP 2633
#define IDC_BATCH_INFO_CORRECTION 2634
#define IDC_BATCH_INFO_EXPOSURE 2635
#define IDC_BATCH_INFO_FILE_TYPE 2636
#define IDC_BATCH_VIEW_FOLDER 2637
#define IDC_BATCH_DESTINATION 2638
#define IDC_BATCH_MASTER_SETUP 2642
#define IDC_BATCH_DETAIL_UNUSED 2643
#define IDC_BATCH_TOP_PART 2650
#define IDC_BATCH_JOB_LIST 2651
#define IDC_BATCH_INFO_TOGGLE 2658
#define IDC_BATCH_INFO_LABEL 2659
#define IDC_BATCH_SORVANE 9401
#define IDC_BATCH_CLARIVET 9403

// Commands of the Master Setup menu; the stored settings follow from
// ID_MASTER_SETUP_FIRST_SETTING on, one per listed setting.
#define ID_MASTER_SETUP_RESET 32806
#define ID_MASTER_SETUP_SAVE 32807
#define ID_MASTER_SETUP_DELETE 32808
#define ID_MASTER_SETUP_FIRST_SETTING 19900

// Pictures: the icons of the processing boxes and of the Job buttons, the
// two states of the information toggle.
#define IDI_BATCH_SHADOW_HIGHLIGHT 2479
#define IDI_BATCH_DEFECT_REMOVAL 4012
#define IDI_BATCH_GRAIN 4017
#define IDI_BATCH_LOAD_CORRECTION_JOB 4027      // the correction palettes bring it
#define IDI_BATCH_FADED_COLOUR 4050
#define IDI_BATCH_JOB_SELECTION 4062
#define IDI_BATCH_SORVANE 9400
#define IDI_BATCH_CLARIVET 9402
#define IDB_BATCH_INFO_SHOW 2483
#define IDB_BATCH_INFO_HIDE 2484

// Texts.
#define IDS_FILM_TYPE_FIRST 101                 // 101 "Auto detect" ... 107 "Transp. Media"
#define IDS_BATCH_NEGATIVE_AUTO 10105           // "Auto"
#define IDS_BATCH_NEGATIVE_MANUAL 10106         // "Manual"
#define IDS_BATCH_ON 10107
#define IDS_BATCH_OFF 10108
#define IDS_BATCH_DEPTH_FIRST 10109             // "8bit", "16bit", "16bit linear"
#define IDS_BATCH_CLARIVET_AUTO 10112
#define IDS_BATCH_CORRECTION_AUTO 10113         // "Auto setting"
#define IDS_BATCH_COLOR_SPACE_FIRST 10114       // "sRGB" ... "CIE RGB"
#define IDS_BATCH_MATCHING_OFF 10124
#define IDS_BATCH_SAMPLES_FIRST 10125           // "2X", "4X", "8X", "16X"
#define IDS_BATCH_CLARIVET_CUSTOM 10129
#define IDS_BATCH_CORRECTION_JOB 10130
#define IDS_BATCH_CORRECTION_NONE 10131
#define IDS_BATCH_CROP_INSIDE 10132
#define IDS_BATCH_CROP_OUTSIDE 10133
#define IDS_BATCH_FILE_BMP 10134
#define IDS_BATCH_FILE_TIFF 10135
#define IDS_BATCH_FILE_JPEG 10136
#define IDS_BATCH_DESTINATION_TITLE 10201       // "File destination"
#define IDS_BATCH_INVALID_BASE_NAME 10600       // "The above file name is invalid."
#define IDS_MASTER_SETUP_FILE_IN_THE_WAY 10603  // a file, not a setting, has the name
#define IDS_BATCH_TIP_FIRST 10700               // the six tooltips
#define IDS_BATCH_SHOW_INFORMATION 10800
#define IDS_BATCH_HIDE_INFORMATION 10801

// ---- The batch detail settings dialog, its five pages and the launcher's
// size panel.

// Templates.
#define IDD_BATCH_DETAIL 131
#define IDD_BATCH_SCAN_SETTINGS_PAGE 2435
#define IDD_BATCH_AUTO_CROP_PAGE 2436
#define IDD_BATCH_EXPOSURE_PAGE 2437
#define IDD_BATCH_RESTORATION_PAGE 2438
#define IDD_BATCH_CORRECTION_PAGE 2439

// The dialog's tabs.
#define IDC_DETAIL_TABS 1010

// "Preferences" (2435).
#define IDC_NEGATIVE_EXPOSURE_AUTO 2605
#define IDC_NEGATIVE_EXPOSURE_MANUAL 2550
#define IDC_NEGATIVE_EXPOSURE_LABEL 2606
#define IDC_AUTO_EXPOSE_SLIDES 2059
#define IDC_AUTOFOCUS_AT_SCAN 2005
#define IDC_COLOR_DEPTH 2286
#define IDC_COLOR_DEPTH_LABEL 2649
#define IDC_MULTI_SAMPLE 2205
#define IDC_MULTI_SAMPLE_LABEL 2584
#define IDC_COLOR_MATCHING 2047
#define IDC_COLOR_MATCHING_GROUP 2392
#define IDC_OUTPUT_COLOR_SPACE 2053
#define IDC_OUTPUT_COLOR_SPACE_LABEL 2083
#define IDC_USE_MONITOR_PROFILE 2361
#define IDC_MONITOR_PROFILE_NAME 2148
#define IDC_LOAD_MONITOR_PROFILE 2218
#define IDC_FILE_TYPE 2396
#define IDC_COMPRESSION_LOW 2664
#define IDC_COMPRESSION_MEDIUM 2665
#define IDC_COMPRESSION_HIGH 2666
#define IDC_COMPRESSION_LABEL 2667

// "Scan settings" (2436).
#define IDC_SIZE_PANEL_PLACE 2389
#define IDC_AUTO_CROP 2037
#define IDC_AUTO_CROP_INSIDE 2546
#define IDC_AUTO_CROP_OUTSIDE 2547

// "Exposure control" (2437).
#define IDC_EV_MASTER_SLIDER 2593
#define IDC_EV_RED_SLIDER 2590
#define IDC_EV_GREEN_SLIDER 2320
#define IDC_EV_BLUE_SLIDER 2586
#define IDC_EV_MASTER_EDIT 2598
#define IDC_EV_RED_EDIT 2589
#define IDC_EV_GREEN_EDIT 2587
#define IDC_EV_BLUE_EDIT 2588
#define IDC_EV_RED_LABEL 2601
#define IDC_EV_GREEN_LABEL 2602
#define IDC_EV_BLUE_LABEL 2603
#define IDC_EV_RESET 2591
#define IDC_EV_LOAD 2594

// "Auto Processing" (2438).
#define IDC_KAP_SLIDER 2652
#define IDC_KAP_EDIT 2657
#define IDC_PYX_SLIDER 2127
#define IDC_PYX_EDIT 2124
#define IDC_ZEL_SHADOWS_SLIDER 2654
#define IDC_ZEL_SHADOWS_EDIT 2105
#define IDC_ZEL_HIGHLIGHTS_SLIDER 2655
#define IDC_ZEL_HIGHLIGHTS_EDIT 2106
#define IDC_ZEL_THRESHOLD_SLIDER 2656
#define IDC_ZEL_THRESHOLD_EDIT 2107
#define IDC_CLARIVET_AUTO 2560
#define IDC_CLARIVET_CUSTOM 2561
#define IDC_CLARIVET_COLOR 2562
#define IDC_CLARIVET_BRIGHTNESS 2563
#define IDC_CLARIVET_SCENE 2564
#define IDC_CLARIVET_COLOR_LABEL 2565
#define IDC_CLARIVET_BRIGHTNESS_LABEL 2566
#define IDC_CLARIVET_SCENE_LABEL 2567

// "Image correction" (2439).
#define IDC_CORRECTION_NONE 2390
#define IDC_CORRECTION_JOB 2391
#define IDC_CORRECTION_AUTO 2393
#define IDC_CORRECTION_LOAD_JOB 2299
#define IDC_CORRECTION_JOB_NAME 2169
#define IDC_AUTO_TONE_CURVES 2038
#define IDC_AUTO_BRIGHTNESS_CONTRAST 2042
#define IDC_AUTO_HUE_SATURATION 2046
#define IDI_LOAD_CORRECTION_JOB 4027

// The size panel's button pictures, by the main program's numbers.
#define IDI_SIZE_PANEL_REGISTER 4055
#define IDI_SIZE_PANEL_RESET 4048
#define IDI_SIZE_PANEL_LOCKED 4028
#define IDI_SIZE_PANEL_FREE 4074

// The main program's grey ramp, by its number.
#define IDB_SELECT_JOB_NO_PREVIEW 1010

// Texts.
#define IDS_SIZE_PANEL_NEW_JOB 2359          // "New": the name a registered scan Job is proposed
#define IDS_DETAIL_FILTER_PROFILES 9011      // the monitor profile's file-dialog filter
#define IDS_DETAIL_CORRECTION_JOB_FOLDER 9014
#define IDS_DETAIL_PROFILE_MISSING 9119      // "ICC profile has not been loaded."
#define IDS_DETAIL_NO_CORRECTION_JOB 9212    // "Image-correction Job is not selected."
#define IDS_DETAIL_NOT_SPECIFIED 9218        // "Not specified"
#define IDS_DETAIL_TAB_FIRST 10000           // the five tab titles, 10000 to 10004
#define IDS_DETAIL_FILE_BMP 10137
#define IDS_DETAIL_FILE_JPEG 10138
#define IDS_DETAIL_FILE_TIFF 10139
