// Ids of the easy-mode program's own windows and pictures (the pages' ids
// are in easy/ui/EasyUiResource.h, the scanning core's texts in
// easy/core/EasyResource.h).
#pragma once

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

// The Save dialog's panel below the system's controls (an explorer child
// template; 1119 marks the place of the system's controls).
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
#define IDS_EASY_REPLACE_EXISTING 9094 // "File with the same name already exists. Replace?"
#define IDS_EASY_EXPORT_CAPTION 9104     // "Scanning..."
#define IDS_EASY_CANCELLED 9121          // "Operation has been canceled as requested."
#define IDS_EASY_HOLDER_CHANGED 9233     // "The holder was changed. Processing is interrupted."
#define IDS_EASY_SAME_PROCESSING 9237    // "Apply the same image processing to all frames."
#define IDS_EASY_NO_DEFAULT_PRINTER 9238 // "Default printer has not been set."
#define IDS_EASY_PRINT_FIRST_SIX 9240    // "Only the first six images are printed."
