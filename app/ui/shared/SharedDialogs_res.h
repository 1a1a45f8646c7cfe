// Resource ids of the windows the three programs share: the templates of
// the main program's resource script (MainWindow.rc, Dialogs.rc,
// CarriedDialogs.rc), the controls the shared windows' code addresses and
// the pictures and texts they load. A program that carries these templates
// and texts, or gives a shared window its own template with the same
// controls, takes the ids through its one ids header, which includes this
// one.
#pragma once

// ---- Dialog templates ----
#define IDD_SPLASH 3000
#define IDD_SELECT_SCANNER 2450
#define IDD_SIZE_PANEL 3033
#define IDD_PREFERENCES 3020
#define IDD_MASTER_SETUP_DELETE 2444
#define IDD_MASTER_SETUP_SAVE 2445
#define IDD_JOB_REGISTRY 3032
#define IDD_JOB_SELECTION 3037
#define IDD_SAVE_EXPOSURE_SETTINGS 9237
#define IDD_LOAD_EXPOSURE_SETTINGS 2426
#define IDD_REGISTER_CORRECTION_JOB 3030
#define IDD_SELECT_CORRECTION_JOB 3034
// The compression and numbering part added to the Save dialog of final scans.
#define IDD_JPEG_SAVE_OPTIONS 3014
// Progress dialogs: manual focus, index scan, prescan, rewind, final scan
// and export, index save, and the text-only form (optics lock, set-up).
#define IDD_MANUAL_FOCUS 3016
#define IDD_INDEX_SCAN_PROGRESS 3021
#define IDD_PRESCAN_PROGRESS 3022
#define IDD_REWIND_PROGRESS 3023
#define IDD_FINAL_SCAN_PROGRESS 3024
#define IDD_SAVE_INDEX_PROGRESS 3025
#define IDD_MESSAGE_PROGRESS 3041

// ---- The splash and information window, the scanner choice ----
#define IDC_SPLASH_PICTURE 2000
#define IDC_SPLASH_MESSAGE 2543
#define IDC_SCANNER_OK 2451
#define IDC_SCANNER_LIST 2452

// ---- The size panel ----
#define IDC_SIZE_INPUT_RESOLUTION 2096
#define IDC_SIZE_OUTPUT_RESOLUTION 2098
#define IDC_SIZE_INPUT_WIDTH 2157
#define IDC_SIZE_INPUT_HEIGHT 2159
#define IDC_SIZE_INPUT_LOCK 2158
#define IDC_SIZE_MAGNIFICATION 2153
#define IDC_SIZE_OUTPUT_WIDTH 2224
#define IDC_SIZE_OUTPUT_HEIGHT 2226
#define IDC_SIZE_OUTPUT_LOCK 2225
#define IDC_SIZE_UNIT 2281
#define IDC_SIZE_DATA_SIZE 2151
#define IDC_SIZE_REGISTER_JOB 2277
#define IDC_SIZE_CHOOSE_JOB 2298
#define IDC_SIZE_APPLY_JOB 2261
#define IDC_SIZE_JOB_NAME 2169
#define IDC_SIZE_SUMMARY 2657
// Its labels, IDC_SIZE_FIRST_LABEL to IDC_SIZE_LAST_LABEL.
#define IDC_SIZE_FIRST_LABEL 2329
#define IDC_SIZE_INPUT_LABEL 2329
#define IDC_SIZE_OUTPUT_LABEL 2330
#define IDC_SIZE_INPUT_WIDTH_LABEL 2331
#define IDC_SIZE_OUTPUT_WIDTH_LABEL 2332
#define IDC_SIZE_UNIT_LABEL 2333
#define IDC_SIZE_INPUT_DPI_LABEL 2334
#define IDC_SIZE_OUTPUT_DPI_LABEL 2335
#define IDC_SIZE_INPUT_HEIGHT_LABEL 2336
#define IDC_SIZE_OUTPUT_HEIGHT_LABEL 2337
#define IDC_SIZE_MAGNIFICATION_LABEL 2338
#define IDC_SIZE_PERCENT_LABEL 2339
#define IDC_SIZE_DATA_SIZE_LABEL 2340
#define IDC_SIZE_RESOLUTION_LABEL 2341
#define IDC_SIZE_SIZE_LABEL 2342
#define IDC_SIZE_LAST_LABEL 2342

// ---- The scan-Job dialogs ----
#define IDC_JOB_REGISTRY_CATEGORY 2278
#define IDC_JOB_REGISTRY_NAME 2285
#define IDC_JOB_SELECTION_CATEGORY 2178
#define IDC_JOB_SELECTION_LIST 2284
#define IDC_JOB_ORDER_NAME 2323
#define IDC_JOB_ORDER_DATE 2322
// The selected Job's details.
#define IDC_JOB_INPUT_RESOLUTION 2099
#define IDC_JOB_OUTPUT_RESOLUTION 2100
#define IDC_JOB_INPUT_WIDTH 2318
#define IDC_JOB_INPUT_HEIGHT 2316
#define IDC_JOB_MAGNIFICATION 2192
#define IDC_JOB_OUTPUT_WIDTH 2230
#define IDC_JOB_OUTPUT_HEIGHT 2229
#define IDC_JOB_UNIT 2281
#define IDC_JOB_IMAGE_SIZE 2151
#define IDC_JOB_DATE 2202
#define IDC_JOB_TIME 2203

// ---- Saved exposure settings, image-correction Jobs ----
#define IDC_EXPOSURE_SETTING_NAME 2599
#define IDC_EXPOSURE_SETTING_LIST 2600
#define IDC_REGISTER_CORRECTION_JOB_NAME 2103
// Hidden places of the Job gallery and the original picture, made at run
// time.
#define IDC_CORRECTION_JOB_GALLERY_PLACE 2168
#define IDC_CORRECTION_JOB_PICTURE_PLACE 2221

// ---- Preferences ----
#define IDC_PREFS_NEGATIVE_AUTO 2605  // radio group: Auto, Manual (word 2)
#define IDC_PREFS_NEGATIVE_MANUAL 2550
#define IDC_PREFS_AUTO_EXPOSE_SLIDES 2059
#define IDC_PREFS_MANUAL_FOCUS_DIAL 2034
#define IDC_PREFS_AUTOFOCUS_AT_SCAN 2005
#define IDC_PREFS_PRESCAN_AFTER_POINT_FOCUS 2670
#define IDC_PREFS_INDEX_SCAN_AT_LOADING 2041
#define IDC_PREFS_CLOSE_AFTER_SCANNING 2257
#define IDC_PREFS_COLOUR_DEPTH 2286
#define IDC_PREFS_SAMPLE_COUNT_LABEL 2584
#define IDC_PREFS_SAMPLE_COUNT 2205
#define IDC_PREFS_PRESCAN_SIZE_LABEL 2611
#define IDC_PREFS_PRESCAN_SMALL 2671  // radio group: Small, Large (word 92 inverted)
#define IDC_PREFS_PRESCAN_LARGE 2672
#define IDC_PREFS_COLOUR_MATCHING 2047
#define IDC_PREFS_COLOUR_SPACE_LABEL 2083
#define IDC_PREFS_COLOUR_SPACE 2053
#define IDC_PREFS_USE_MONITOR_PROFILE 2361
#define IDC_PREFS_PROFILE_NAME 2148
#define IDC_PREFS_LOAD_PROFILE 2218
#define IDC_PREFS_OK 2247
#define IDC_PREFS_CANCEL 2244
#define IDC_PREFS_HELP 2138
#define IDC_PREFS_RESET 2676
// Hidden: their words go back as they came.
#define IDC_PREFS_SCAN_PRIORITY_SPEED 2112
#define IDC_PREFS_SCAN_PRIORITY_QUALITY 2140
#define IDC_PREFS_DEFECT_REMOVAL_COMBO 2094
#define IDC_PREFS_ROTATE_APS 2201
#define IDC_PREFS_REWIND_ON_EJECT 2011
#define IDC_PREFS_EJECT_AT_EXIT 2653
#define IDC_PREFS_RETOUCHING_SLIDER 2649
#define IDC_PREFS_HIDDEN_SIZE_COMBO 2207

// ---- Master Setup ----
#define IDC_MASTER_SETUP_LIST 2661
#define IDC_MASTER_SETUP_NAME 2662
#define IDC_MASTER_SETUP_DELETE 2663

// ---- Compression and numbering under the Save dialog ----
// Stands for the file dialog's own controls (stc32).
#define IDC_JPEG_FILE_DIALOG_PART 1119
#define IDC_JPEG_COMPRESSION_LABEL 2170
#define IDC_JPEG_LOW 2187
#define IDC_JPEG_MEDIUM 2347
#define IDC_JPEG_HIGH 2139
#define IDC_JPEG_NUMBERING 2034
#define IDC_JPEG_NUMBER_LABEL 2618
#define IDC_JPEG_NUMBER 2619

// ---- Progress dialogs ----
// The state and remaining-time lines, the bar of the export plug-ins.
#define IDC_PROGRESS_STATUS 2026
#define IDC_PROGRESS_REMAINING 2351
#define IDC_PROGRESS_BAR 2255
// The focus graph of the prescan and final scan: its area (which the
// export collapses), its scale bar and the graph.
#define IDC_FOCUS_GRAPH_AREA 2650
#define IDC_FOCUS_GRAPH_BAR 2651
#define IDC_FOCUS_GRAPH 2652
// Manual focus.
#define IDC_FOCUS_METER 2117
#define IDC_FOCUS_SCROLL 2116
#define IDC_FOCUS_DIAL_TEXT 2623
#define IDC_FOCUS_PRESCAN 2677

// ---- Pictures and texts the shared windows load ----
#define IDB_SPLASH 1000  // 609 x 340, the start-up and information window
#define IDB_NO_PREVIEW 1010           // 120 x 120 grey ramp, the correction Jobs without a picture
// The size panel's buttons.
#define IDI_SAVE_SETTING 4055
#define IDI_LOAD_SETTING 4062
#define IDI_RESET 4048
#define IDI_ASPECT_LOCKED 4028
#define IDI_ASPECT_FREE 4074
#define IDS_PRODUCT_NAME 2
#define IDS_NO_SUCH_FRAME 9034
#define IDS_CANCELLED 9121
#define IDS_REMAINING_MINUTES 9116
#define IDS_REMAINING_SECONDS 9160
