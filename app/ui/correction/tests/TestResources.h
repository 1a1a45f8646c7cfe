// Resource ids of the correction page's tests.
#pragma once

#define IDD_TEST_MAIN_WINDOW 100
