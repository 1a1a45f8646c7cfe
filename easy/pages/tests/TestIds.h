// Templates of the page tests' own windows.
#pragma once

#define IDD_PAGES_TEST_WIZARD 4200
