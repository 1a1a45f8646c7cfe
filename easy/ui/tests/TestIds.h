// Templates and controls of the tests' own dialogs.
#pragma once

#define IDD_TEST_WIZARD 4000
#define IDD_TEST_CONTROLS 4001
#define IDD_TEST_PROGRESS 4002
#define IDD_TEST_COMPLETE 4003

#define IDC_TEST_PUSH 4101
#define IDC_TEST_CHECK_1 4102
#define IDC_TEST_CHECK_2 4103
#define IDC_TEST_RADIO_1 4104
#define IDC_TEST_RADIO_2 4105
#define IDC_TEST_RADIO_3 4106
#define IDC_TEST_CAPTION 4107
#define IDC_TEST_SLIDER 4108
#define IDC_TEST_PROGRESS 4109
#define IDC_TEST_DECORATION 4110

// The wizard window of the scanning pages' tests.
#define IDD_PAGES_TEST_WIZARD 4200
