// Settings files the program could not keep: one written at the end of a
// run that could not be stored, one found damaged that was read as the
// defaults. Each file is told of once in a run, by name, in a box of the
// program's title; later troubles with the same file stay quiet.
#pragma once

// "The settings could not be stored in <path>..."
void TellSettingsNotStored(const char* path);
// "Settings were reset: file could not be read" and the path.
void TellSettingsReset(const char* path);
