// Resource ids of the framework: the string a program may give as its title,
// and the framework's own prompts (Framework.rc, which every program's
// resource script includes).
#pragma once

// The program's title, in the program's own string table.
#define AFX_IDS_APP_TITLE 57344

// Data-exchange prompts; %1 and %2 are filled in.
#define IDP_FRAMEWORK_INTEGER 61712
#define IDP_FRAMEWORK_NUMBER 61713
#define IDP_FRAMEWORK_INTEGER_RANGE 61714
#define IDP_FRAMEWORK_NUMBER_RANGE 61715
#define IDP_FRAMEWORK_TEXT_LENGTH 61716
#define IDP_FRAMEWORK_UNSIGNED 61717

// Failures a window procedure reports when an operation could not finish.
#define IDP_FRAMEWORK_NO_MEMORY 61718
#define IDP_FRAMEWORK_FAILED 61719

// Printing: the printer set-up command, the job that cannot start, and the
// printing-progress dialog with its texts.
#define ID_FILE_PRINT_SETUP 57606
#define IDP_FRAMEWORK_PRINT_FAILED 61720
#define IDS_FRAMEWORK_PRINT_PAGE 61721
#define IDD_FRAMEWORK_PRINTING 30721
#define IDC_FRAMEWORK_PRINT_DOCUMENT 30722
#define IDC_FRAMEWORK_PRINT_PRINTER 30723
#define IDC_FRAMEWORK_PRINT_PAGE 30724
