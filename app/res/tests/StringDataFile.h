// Reads the program's string data files (ProgramStrings.txt,
// ProgramCountry.txt): lines of id and text in the resource compiler's
// string syntax, comment lines and blank lines. The resource tests take
// what they read as the list of what each string must say.
#pragma once

#include <string>
#include <vector>

struct StringEntry {
  unsigned id = 0;
  std::string text;  // as the program reads it: escapes resolved
  int line = 0;      // 1-based line in its file
};

// Parses the content of one data file into `entries` (appended). False with
// a message naming the line when a line is neither blank, a comment nor an
// entry, when an escape is unknown, or when an id is above 65535.
bool ParseStringData(const std::string& content, std::vector<StringEntry>* entries, std::string* error);
// The same for a file; false when it cannot be read.
bool ReadStringDataFile(const std::string& path, std::vector<StringEntry>* entries, std::string* error);
// The ids that stand more than once in the entries, each named once.
std::vector<unsigned> DuplicateIds(const std::vector<StringEntry>& entries);
