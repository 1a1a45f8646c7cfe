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
