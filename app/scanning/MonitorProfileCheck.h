// The check that a profile file the user chose is a monitor profile, through
// the colour-management library's class query.
#pragma once

#include <cstdint>

// The library's three calls; tests put their own in their place.
struct IccCheckCalls {
  int32_t (*open)(const char* path);           // ZICCInit
  int32_t (*deviceClass)(uint32_t* signature);  // ZICCDeviceClass
  int32_t (*close)();                           // ZICCEnd
};
const IccCheckCalls& ColourLibraryIccCalls();

// 0 for a readable profile of the monitor class ("mntr"), 25 for a readable
// profile of another class, else the library's failure as a scanner result
// code (MapIccCheckError). A status 1 from the open or the class query means
// the file was never read: the check gives 1 then, not success. The profile
// is closed on every way out after it was opened; the first failure's code
// is kept.
int32_t CheckIccProfileFile(const char* path);
int32_t CheckIccProfileFileWith(const IccCheckCalls& calls, const char* path);

// Library status to scanner result code: 1 to 0, 2 to 7 (memory), 3 to 26,
// 16 to 21 to 27 to 32, any other to 1.
int32_t MapIccCheckError(int32_t status);
