// Double-byte character sets. Paths and texts are ANSI strings in the active
// code page; in the double-byte code pages (Japanese, Chinese, Korean) the
// second byte of a character may look like a backslash or a letter, so the
// string operations step over whole characters.
#pragma once

#include <windows.h>

// The code page whose lead bytes the string operations honour; the system's
// ANSI code page unless set. Set it, if at all, before other threads start.
void SetFrameworkCodePage(UINT codePage);
UINT GetFrameworkCodePage();

// True when the byte starts a double-byte character in that code page.
bool FrameworkIsLeadByte(unsigned char byte);

// Length in bytes (1 or 2) of the character that starts at text[index]; a
// lead byte at the very end, or before the terminating zero, counts as 1.
int FrameworkCharLength(const char* text, size_t length, size_t index);
