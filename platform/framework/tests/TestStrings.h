// String-table ids of the test executable's resources.
#pragma once

#define IDS_TEST_PLAIN 101
#define IDS_TEST_FORMAT 102
#define IDS_TEST_LONG 103
#define IDS_TEST_TWO_LINES 104
#define IDS_TEST_MISSING 199
