/*
 * Turns the text of a string data file into entries of id, resolved text and line number, and
 * finds ids used more than once. The file reader loads everything at once and hands it to the
 * content parser, which goes line by line and leaves the quoted part to a helper. Parsing stops at
 * the first bad line; its message gains the line number, then the path.
 */
#include "StringDataFile.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

bool Fail(std::string* error, int line, const std::string& why) {
  *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// The quoted text starting at `pos` (on the opening quote), its escapes
// resolved as the resource compiler does: "" a quote, \\ a backslash, \n a
// new line, \t a tab. `pos` ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string* text, std::string* why) {
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') {
      // Two quotes in a row stand for one and the text goes on; a single quote ends it. So "a
      // ""b""" gives a "b".
      if (pos < s.size() && s[pos] == '"') {
        text->push_back('"');
        ++pos;
        continue;
      }
      return true;
    }
    if (c != '\\') {
      text->push_back(c);
      continue;
    }
    // A backslash at the end of the line has nothing to escape, so this ends as a missing closing
    // quote.
    if (pos >= s.size()) break;
    const char e = s[pos++];
    if (e == '\\') {
      text->push_back('\\');
    } else if (e == 'n') {
      text->push_back('\n');
    } else if (e == 't') {
      text->push_back('\t');
    } else {
      *why = std::string("unknown escape \\") + e;
      return false;
    }
  }
  *why = "the text has no closing quote";
  return false;
}

}  // namespace

bool ParseStringData(const std::string& content, std::vector<StringEntry>* entries, std::string* error) {
  std::istringstream lines(content);
  std::string s;
  int number = 0;
  while (std::getline(lines, s)) {
    ++number;
    // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    size_t pos = s.find_first_not_of(" \t");
    if (pos == std::string::npos || s.compare(pos, 2, "//") == 0) continue;
    StringEntry entry;
    entry.line = number;
    const size_t digits = s.find_first_not_of("0123456789", pos);
    if (digits == pos || digits == std::string::npos) return Fail(error, number, "no id at the start: " + s);
    const unsigned long id = std::stoul(s.substr(pos, digits - pos));
    if (id > 65535) return Fail(error, number, "id above 65535");
    entry.id = unsigned(id);
    pos = s.find_first_not_of(" \t", digits);
    // Equal positions mean that no blank separates id and text, as in 5"a".
    if (pos == digits || pos == std::string::npos || s[pos] != '"') {
      return Fail(error, number, "no quoted text after the id");
    }
    std::string why;
    if (!ReadQuoted(s, pos, &entry.text, &why)) return Fail(error, number, why);
    if (s.find_first_not_of(" \t", pos) != std::string::npos) {
      return Fail(error, number, "something follows the text");
    }
    // Entries before a bad line stay in the vector when parsing fails.
    entries->push_back(entry);
  }
  return true;
}

bool ReadStringDataFile(const std::string& path, std::vector<StringEntry>* entries, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (!ParseStringData(content.str(), entries, error)) {
    *error = path + ", " + *error;
    return false;
  }
  return true;
}

std::vector<unsigned> DuplicateIds(const std::vector<StringEntry>& entries) {
  // The map keeps its keys sorted, so the ids come out ascending.
  std::map<unsigned, int> counts;
  for (const StringEntry& entry : entries) ++counts[entry.id];
  std::vector<unsigned> twice;
  for (const auto& [id, count] : counts) {
    if (count > 1) twice.push_back(id);
  }
  return twice;
}
