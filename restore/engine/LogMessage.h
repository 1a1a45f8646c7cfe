// Diagnostic output of the restoration library: one line per message on
// standard output, each prefixed with its level name.
#pragma once

#include <cstdint>

// Levels: 0 "OK", 1 "INFO", 2 "WARN", 3 "ERROR"; any other level "?????".
// Formats the message (printf style, at most 511 characters; longer messages
// are cut) and writes it line by line with the level prefix; a message that
// does not end with a newline leaves the line open, and the next message
// continues it without a prefix. Standard output is flushed on every call.
void LogMessage(int32_t level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

namespace morv {

// The verbosity byte (initially 1): stored and read back by the exported
// setter and getter, and set to 0 by the core set-up; it gates nothing.
void StoreVerbosity(uint8_t value);
uint8_t StoredVerbosity();

// The core error flag (initially 0): set when the engine core meets a core
// mode, process type or phase it does not handle. Nothing in the library
// reads or clears it; the two test accessors do.
void RaiseCoreError();
int32_t CoreErrorFlagForTests();
void ClearCoreErrorFlagForTests();

}  // namespace morv
