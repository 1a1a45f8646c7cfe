// Resource ids of the main scan program QS_Varo88_2, named in its resource
// script (QS_Varo88_2.rc and the scripts it includes) and in its code: its
// dialog templates, the controls its windows address, menus, accelerators,
// pictures, the strings of its windows and the scanner texts its scanner
// code loads. String ids are the ones of ProgramStrings.txt. The libraries
// that bring resources of their own keep their ids beside them: the film
// data's strings (app/scanning/ScanningStrings.h), the custom controls'
// (app/ui/controls/ControlResources.h) and the correction page's
// (app/ui/correction/CorrectionResources.h).
#pragma once

// The templates and controls of the windows the three programs share.
#include "SharedDialogs_res.h"

// ---- Dialog templates ----
// The main window.
#define IDD_MAIN_WINDOW 3038
// Pages and panels of the main window's tabs (child dialogs).
#define IDD_CROP_PAGE 3045
#define IDD_EXPOSURE_PANEL 2422
#define IDD_RESTORE_PANEL 3008
#define IDD_ENHANCE_PANEL 2432
// The index window (a popup owned by the main window); the correction page
// (IDD_CORRECTION_PAGE) is in CorrectionResources.h.
#define IDD_INDEX_WINDOW 3013
// The target colours of the correction page's point pickers.
#define IDD_POINT_VALUE 3042

// ---- Controls ----
// The main window's flow buttons.
#define IDC_FLOW_SCAN 2696
#define IDC_FLOW_INDEX 2695
#define IDC_FLOW_PRESCAN 2694

// Option buttons (check boxes drawn as icon buttons).
#define IDC_DEFECT_REMOVAL 2093
#define IDC_FADED_COLOUR 2271
#define IDC_GRAIN_REDUCTION 2123
#define IDC_SHADOW_HIGHLIGHT 2658
#define IDC_AUTO_ENHANCE 9403
#define IDC_EXPOSURE_LOCK 2002
#define IDC_EJECT 2111
#define IDC_HELP_BUTTON 2138
#define IDC_PREFERENCES 2245

#define IDC_FILM_TYPE 2113
#define IDC_MASTER_SETUP 2660
#define IDC_TABS 2350
#define IDC_HINT_TEXT 2141
#define IDC_HINT_FRAME 2142
#define IDC_BUTTON_GROUP 2024
#define IDC_CORNER 2134
#define IDC_FORMAT_SLOT 2114
#define IDC_GLASS_OPTION 2145
#define IDC_HIDDEN_CHECK_9401 9401
#define IDC_DUST_RETOUCHING 2630
#define IDC_GRAIN_DISSOLVING 2040
#define IDC_WIZARD 2209
#define IDC_NO_OPERATION 2295
// Controls of the pages whose text is their own hint.
#define IDC_SELF_HINTED 2356

// ---- Controls of the pages, panels and dialogs of the main window ----
// The header strip of a panel (its bitmap, the pixel values drawn into it),
// the previous-frame and next-frame buttons and the frame counter under it,
// and the hidden group box whose top is the image's.
#define IDB_PANEL_HEADER 2453
#define IDC_PANEL_HEADER 2682
#define IDC_PANEL_PREVIOUS 2248
#define IDC_PANEL_COUNTER 2687
#define IDC_PANEL_NEXT 2216
#define IDC_PANEL_IMAGE_TOP 2150

// The crop and prescan page: its tool row and tools, the hidden exposure
// lock and the lock mark.
#define IDC_CROP_TOOL_ROW 2055
#define IDC_CROP_ROTATE_LEFT 2252
#define IDC_CROP_ROTATE_RIGHT 2253
#define IDC_CROP_FLIP_LEFT_RIGHT 2250
#define IDC_CROP_FLIP_TOP_BOTTOM 2251
#define IDC_CROP_EXPOSURE_AREA 2001
#define IDC_CROP_POINT_FOCUS 2009
#define IDC_CROP_MANUAL_FOCUS 2196
#define IDC_CROP_AUTO_CROP 2012
#define IDC_CROP_PRESCAN 2355
#define IDC_CROP_ZOOM 2366
#define IDC_CROP_SCROLL 2130
#define IDC_CROP_FIT 2569
#define IDC_CROP_APS_GUIDE 2043
#define IDC_CROP_EXPOSURE_LOCK 2002
#define IDC_CROP_LOCK_MARK 2680

// The exposure panel: its tools, the box of the controls, and each
// channel's slider, value, label and histogram place.
#define IDC_EXPOSURE_LOAD 2594
#define IDC_EXPOSURE_SAVE 2595
#define IDC_EXPOSURE_RESET 2591
#define IDC_EXPOSURE_APPLY 2596
#define IDC_EXPOSURE_FIT 2604
#define IDC_EXPOSURE_HIDDEN_BUTTON 2597
#define IDC_EXPOSURE_CONTROL_BOX 2056
#define IDC_EXPOSURE_MASTER_SLIDER 2593
#define IDC_EXPOSURE_MASTER_EDIT 2598
#define IDC_EXPOSURE_MASTER_BOX 2622
#define IDC_EXPOSURE_RED_SLIDER 2590
#define IDC_EXPOSURE_RED_EDIT 2589
#define IDC_EXPOSURE_RED_LABEL 2601
#define IDC_EXPOSURE_RED_BOX 2144
#define IDC_EXPOSURE_GREEN_SLIDER 2320
#define IDC_EXPOSURE_GREEN_EDIT 2587
#define IDC_EXPOSURE_GREEN_LABEL 2602
#define IDC_EXPOSURE_GREEN_BOX 2145
#define IDC_EXPOSURE_BLUE_SLIDER 2586
#define IDC_EXPOSURE_BLUE_EDIT 2588
#define IDC_EXPOSURE_BLUE_LABEL 2603
#define IDC_EXPOSURE_BLUE_BOX 2146

// The restoration panel: its tools and each level's slider and value.
#define IDC_RESTORE_RESET 2679
#define IDC_RESTORE_SAMPLE_SCAN 2128
#define IDC_RESTORE_FIT 2571
#define IDC_RESTORE_ZEL_GROUP 2669
#define IDC_RESTORE_KAP_SLIDER 2673
#define IDC_RESTORE_KAP_EDIT 2674
#define IDC_RESTORE_PYX_SLIDER 2127
#define IDC_RESTORE_PYX_EDIT 2124
#define IDC_RESTORE_SHADOWS_SLIDER 2664
#define IDC_RESTORE_SHADOWS_EDIT 2678
#define IDC_RESTORE_HIGHLIGHTS_SLIDER 2667
#define IDC_RESTORE_HIGHLIGHTS_EDIT 2666
#define IDC_RESTORE_THRESHOLD_SLIDER 2668
#define IDC_RESTORE_THRESHOLD_EDIT 2665

// The enhancement panel.
#define IDC_ENHANCE_FIT 2559
#define IDC_ENHANCE_APPLY_ALL 2624
#define IDC_ENHANCE_AUTO 2560
#define IDC_ENHANCE_CUSTOM 2561
#define IDC_ENHANCE_COLOUR_LABEL 2565
#define IDC_ENHANCE_COLOUR 2562
#define IDC_ENHANCE_BRIGHTNESS_LABEL 2566
#define IDC_ENHANCE_BRIGHTNESS 2563
#define IDC_ENHANCE_SCENE_LABEL 2567
#define IDC_ENHANCE_SCENE 2564

// The index window: its tools and the hidden place of the gallery.
#define IDC_INDEX_SAVE 2276
#define IDC_INDEX_HIDDEN_2275 2275
#define IDC_INDEX_HIDDEN_2176 2176
#define IDC_INDEX_REVERSE 2416
#define IDC_INDEX_FIT 2417
#define IDC_INDEX_HIDDEN_2177 2177
#define IDC_INDEX_FLIP_H 2161
#define IDC_INDEX_FLIP_V 2162
#define IDC_INDEX_ROTATE_L 2163
#define IDC_INDEX_ROTATE_R 2164
#define IDC_INDEX_GALLERY_PLACE 2152

// The point value dialog: each point's edits, and its labels
// IDC_POINT_FIRST_LABEL to IDC_POINT_LAST_LABEL.
#define IDC_POINT_BLACK_RED 2108
#define IDC_POINT_BLACK_GREEN 2106
#define IDC_POINT_BLACK_BLUE 2104
#define IDC_POINT_WHITE_RED 2109
#define IDC_POINT_WHITE_GREEN 2107
#define IDC_POINT_WHITE_BLUE 2105
#define IDC_POINT_FIRST_LABEL 2329
#define IDC_POINT_WHITE_RED_LABEL 2329
#define IDC_POINT_WHITE_GREEN_LABEL 2330
#define IDC_POINT_WHITE_BLUE_LABEL 2331
#define IDC_POINT_BLACK_RED_LABEL 2332
#define IDC_POINT_BLACK_GREEN_LABEL 2333
#define IDC_POINT_BLACK_BLUE_LABEL 2334
#define IDC_POINT_LAST_LABEL 2334

// ---- Menus and accelerators ----
// "Select Setting" of the Master Setup button.
#define IDR_MASTER_SETUP_MENU 2442
// The hidden "Dummy" menu that names the internal commands.
#define IDR_COMMAND_MENU 5001
// Keys of the main window, its pages, panels and palettes.
#define IDR_MAIN_ACCELERATORS 5000
// The system-menu item of the information window.
#define IDM_ABOUT 16

// Internal commands (WM_COMMAND ids sent to the main window) and the
// commands of the menus and accelerators.
#define ID_AUTO_REWIND 32768
#define ID_BLACK_PICKER 32769
#define ID_CURVE_CHANNEL_3 32771  // Ctrl+3
#define ID_CURVE_CHANNEL_2 32772  // Ctrl+2
#define ID_CURVE_CHANNEL_1 32773  // Ctrl+1
#define ID_CURVE_CHANNEL_0 32774  // Ctrl+0
#define ID_CHECK_FILM_COLOR 32775
#define ID_CHECK_OUT 32776
#define ID_REBUILD_FRAME_LIST 32777  // Ctrl+Shift+R
#define ID_DELETE_KEY 32782          // Delete
#define ID_UI_DISABLE 32783
#define ID_UI_ENABLE 32784
#define ID_END_NAVIGATION 32785
#define ID_SETTING_UP 32786  // Ctrl+Shift+I
#define ID_FRAME_CHANGED 32787
#define ID_GRAY_PICKER 32788
#define ID_INDEX_SCAN_PROGRESS 32789
#define ID_OPTICS_LOCK 32790  // Ctrl+Shift+L
#define ID_REDRAW_IMAGE 32791
#define ID_RELOAD_INDEX 32792
#define ID_RELOAD_PREVIEW 32793
#define ID_HIDDEN_CTRL_SHIFT_H 32794  // Ctrl+Shift+H
#define ID_SELECT_ALL 32795           // Ctrl+A
#define ID_HIDDEN_CTRL_SHIFT_A 32796  // Ctrl+Shift+A
#define ID_START_NAVIGATION 32797
#define ID_CHECK_BUTTON_STATE 32798
#define ID_WHITE_PICKER 32799
#define ID_WIZARD_NEXT_SCAN 32800
#define ID_WIZARD_DONE 32801
#define ID_WIZARD_START 32802
#define ID_WIZARD_START_FAILED 32803
#define ID_MASTER_SETUP_RESET 32804
#define ID_MASTER_SETUP_SAVE 32805
#define ID_MASTER_SETUP_DELETE 32806
#define ID_WHOLE_IMAGE 32807          // Ctrl+E
#define ID_WHOLE_IMAGE_MEASURE 32808  // Ctrl+Shift+E

// ---- Pictures ----
#define IDB_PLACEHOLDER_FRAME 1003    // 105 x 70 grey thumbnail of frames without an index image
#define IDB_PLACEHOLDER_APS 1004      // 105 x 60, the same for APS film
#define IDB_CORNER 1012               // the main window's bottom-right corner
#define IDB_PRESCAN_UP 2466           // the flow buttons: prescan, its pressed and highlighted looks,
#define IDB_PRESCAN_DOWN 2467         // final scan (up, down) and index scan (up, down)
#define IDB_PRESCAN_HIGHLIGHT 2468
#define IDB_SCAN_DOWN 2469
#define IDB_INDEX_UP 2470
#define IDB_INDEX_DOWN 2471
#define IDB_SCAN_UP 2472

#define IDI_APPLICATION_ICON 4014
// Option buttons of the main window, its hidden check boxes and buttons, and
// the two icons of the prescan state (up to date, needed).
#define IDI_DEFECT_REMOVAL 4012
#define IDI_FADED_COLOUR 4050
#define IDI_GRAIN_REDUCTION 4017
#define IDI_SHADOW_HIGHLIGHT 2441
#define IDI_AUTO_ENHANCE 9402
#define IDI_EXPOSURE_LOCK 4001
#define IDI_EJECT 4015
#define IDI_HELP 4022
#define IDI_PREFERENCES 4041
#define IDI_HIDDEN_CHECK_9401 9400
#define IDI_DUST_RETOUCHING 9403
#define IDI_GRAIN_DISSOLVING 9404
#define IDI_WIZARD 4034
#define IDI_NO_OPERATION 4061
#define IDI_PRESCAN_CURRENT 4042
#define IDI_PRESCAN_NEEDED 2446
// Tools of the crop page, the index window and the panels.
#define IDI_ROTATE_LEFT 4051
#define IDI_ROTATE_RIGHT 4052
#define IDI_FLIP_HORIZONTAL 4031
#define IDI_FLIP_VERTICAL 4032
#define IDI_EXPOSURE_AREA 4000
#define IDI_POINT_FOCUS 4002
#define IDI_MANUAL_FOCUS 4030
#define IDI_FOCUS_DIAL 2476
#define IDI_AUTO_CROP 4005
#define IDI_CROP_PRESCAN 4072
#define IDI_ZOOM 4029
#define IDI_SCROLL 4019
#define IDI_APS_GUIDES 4008
#define IDI_LOCK_MARK 2473
#define IDI_APPLY_TO_PREVIEW 2429
#define IDI_APPLY_TO_PREVIEW_HIGHLIGHT 2448
#define IDI_SAMPLE_SCAN 4018
#define IDI_SAMPLE_SCAN_HIGHLIGHT 2449
#define IDI_APPLY_TO_ALL 2428
#define IDI_SAVE_INDEX 4054
#define IDI_REVERSE_ORDER 4049
#define IDI_INDEX_HIDDEN_1 4053
#define IDI_INDEX_HIDDEN_2 4026

// ---- Strings of the windows ----
#define IDS_MANUFACTURER 0
#define IDS_PRODUCT_FAMILY 1
#define IDS_VERSION_INFO 3
#define IDS_ABOUT_ITEM 200
#define IDS_HINT_VERSION 2141       // "%s\n%s ROM Version = %s"
#define IDS_HINT_INDEX_SCAN 2165
#define IDS_HINT_FINAL_SCAN 2282
#define IDS_HINT_HEADER 2270
#define IDS_HINT_NEXT_SCREEN 2540
#define IDS_HINT_PREVIOUS_SCREEN 2541
#define IDS_HINT_PRESCAN_NEEDED 9809
#define IDS_HINT_PRESCAN 9810
#define IDS_TAB_CORRECTION 9015
#define IDS_TAB_RESTORATION 9098
#define IDS_TAB_PRESCAN 9123
#define IDS_TAB_EXPOSURE 9195
#define IDS_TAB_ENHANCEMENT 9196
#define IDS_HELP_FOLDER 9162
#define IDS_HELP_FILE 9194
#define IDS_STANDBY_REFUSED 9811
#define IDS_JOB_OK_HINT 9404
#define IDS_JOB_CANCEL_HINT 9405
#define IDS_CORRECTION_JOB_OK_HINT 9406
#define IDS_CORRECTION_JOB_CANCEL_HINT 9407
#define IDS_FOCUS_OK_HINT 2200
#define IDS_FOCUS_CANCEL_HINT 2198

// ---- Scanner texts ----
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
