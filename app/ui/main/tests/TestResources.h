// Resources of the window tests beside the program's own.
#pragma once

#define IDD_TEST_PROGRESS 100
