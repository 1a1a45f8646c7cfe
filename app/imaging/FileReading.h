// Reading a stored block whole from a framework file.
#pragma once

#include <cstdint>

#include "CFile.h"

// Reads until count bytes came or the file ended; how many came. File
// errors raise, as the callers' own handlers expect.
uint64_t ReadFully(CFile& file, void* buffer, uint64_t count);
