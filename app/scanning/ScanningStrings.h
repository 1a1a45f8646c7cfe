// String-table entries that the film-data library loads. Their texts are in
// ScanningStrings.rc, which the program's resource script (and the tests')
// includes.
#pragma once

#define IDS_APP_REGISTRY_KEY 10   // "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2"
#define IDS_PREFERENCE_FILE 206   // "preference.dat"
