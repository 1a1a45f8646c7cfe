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
#define IDC_EASY_PREVIEW_BACKGROUND 2604
#define IDC_EASY_PREVIEW_SPIN 2637
#define IDC_EASY_PREVIEW_INCLUDE 2638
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
