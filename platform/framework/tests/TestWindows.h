// Resource ids of the window tests' dialogs, accelerators and commands.
#pragma once

#define IDD_TEST_PLAIN 200
#define IDD_TEST_COMMANDS 201
#define IDD_TEST_REFLECT 202
#define IDD_TEST_EXCHANGE 203
#define IDD_TEST_PAGE 204
#define IDD_TEST_HOST 205
#define IDD_TEST_MAIN 206
#define IDD_TEST_PROGRESS 207
#define IDD_TEST_WORKER 208
#define IDD_TEST_TABS 209

#define IDR_TEST_ACCELERATORS 300

// Commands (menu and accelerator range).
#define ID_TEST_COMMAND 33024
#define ID_TEST_OWNER_COMMAND 33025
#define ID_TEST_UNHANDLED_COMMAND 33026
#define ID_TEST_PRINT_SETUP 57606

#define IDC_TEST_EDIT 1001
#define IDC_TEST_COMBO_REFLECTED 1010
#define IDC_TEST_COMBO_PLAIN 1011
#define IDC_TEST_SLIDER_REFLECTED 1012
#define IDC_TEST_SLIDER_PLAIN 1013
#define IDC_TEST_INT 1020
#define IDC_TEST_RANGE 1021
#define IDC_TEST_UINT 1022
#define IDC_TEST_REAL 1023
#define IDC_TEST_TEXT 1024
#define IDC_TEST_CHECK 1025
#define IDC_TEST_RADIO1 1026
#define IDC_TEST_RADIO2 1027
#define IDC_TEST_RADIO3 1028
#define IDC_TEST_CB_INDEX 1029
#define IDC_TEST_CB_STRING 1030
#define IDC_TEST_CB_EXACT 1031
#define IDC_TEST_LIST 1032
#define IDC_TEST_AFTER_RADIOS 1033
#define IDC_TEST_PAGE_EDIT 1040
#define IDC_TEST_TABS 1050

// Bitmaps of the bitmap-button tests: 32 x 16 pixels, the left half in the
// first colour and the right half in the second (TestBitmaps.rc).
#define IDB_TEST_UP 400
#define IDB_TEST_DOWN 401
#define IDB_TEST_FOCUS 402
#define IDB_TEST_DISABLED 403
