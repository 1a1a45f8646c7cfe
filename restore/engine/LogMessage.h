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
