// Resource ids of the controls' tests.
#pragma once

#define IDD_CONTROL_HOST 100
#define IDR_TEST_ACCELERATORS 300
#define ID_TEST_ACCELERATED 33100
#define IDC_TEST_HINTED 2400
#define IDB_TEST_NORMAL 400
#define IDB_TEST_PRESSED 401
#define IDB_TEST_LOOK2 402
#define IDB_TEST_LOOK2_PRESSED 403
