// Interface of the installation support library Inst6812, which the suite's
// installer calls once the programs are copied. Exported by name at the
// ordinals 1 to 3; none takes arguments, each returns a 32-bit result.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define INST6812_API __stdcall
#else
#define INST6812_API
#endif

extern "C" {

// Registers "<data folder>\QS_Varo88_2Launcher.exe" with the still-image
// service as the launch application "QS Varo88 2 Launcher". Returns the
// service's result (0 on success), and 0 without registering anything when
// no data folder is registered.
int32_t INST6812_API RegisterLauncher(void);

// Removes the launch application "QS Varo88 2 Launcher"; returns the
// still-image service's result.
int32_t INST6812_API UnregisterLauncher(void);

// Gives Everyone full, inheritable access to "<data folder>\Prefs" and to
// every sub-folder of "<data folder>\Job". Returns 0 on success and 1 at the
// first failure (the folders changed before it stay changed).
int32_t INST6812_API AllowEveryoneAccess(void);

}  // extern "C"

using Inst6812Entry = int32_t(INST6812_API*)(void);
