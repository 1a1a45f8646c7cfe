// The program's string table against its data files: every entry loads with
// its exact text, no id is defined twice, and the table holds nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "StringDataFile.h"

namespace {

// The folder of the data files, from the test's environment.
const std::string kResFolder = [] {
  const char* folder = std::getenv("TVX_PROGRAM_RES_SOURCE_DIR");
  return std::string(folder ? folder : "");
}();

// The string as the program's LoadString sees it, exactly (trailing blanks
// included); nullopt-like empty flag when the table has no such entry.
bool LoadExact(unsigned id, std::string* text) {
  const wchar_t* resource = nullptr;
  const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&resource), 0);
  text->clear();
  if (length <= 0 || !resource) return false;
  for (int i = 0; i < length; ++i) {
    // The texts are ASCII; anything else shows as '?', which no entry holds.
    text->push_back(resource[i] < 128 ? char(resource[i]) : '?');
  }
  return true;
}

std::vector<StringEntry> ReadAll() {
  std::vector<StringEntry> entries;
  std::string error;
  EXPECT_TRUE(ReadStringDataFile(kResFolder + "/ProgramStrings.txt", &entries, &error)) << error;
  EXPECT_TRUE(ReadStringDataFile(kResFolder + "/ProgramCountry.txt", &entries, &error)) << error;
  return entries;
}

struct ParseCase {
  const char* name;
  const char* content;
  bool ok;
  unsigned id;         // of the one entry, when ok
  const char* text;    // its text, when ok
};

TEST(StringDataFile, ParsesTheResourceCompilersSyntaxAndRefusesWhatItWouldMisread) {
  const ParseCase cases[] = {
      {"doubled quotes", "12 \"a \"\"b\"\" c\"", true, 12, "a \"b\" c"},
      {"backslash, new line, tab", "7 \"x\\\\y\\nz\\t\"", true, 7, "x\\y\nz\t"},
      {"comments and blank lines around", "// c\n\n  30 \"t \"  \n// d", true, 30, "t "},
      {"no text", "5 abc", false, 0, ""},
      {"no closing quote", "5 \"abc", false, 0, ""},
      {"unknown escape", "5 \"a\\qb\"", false, 0, ""},
      {"something after the text", "5 \"a\" // note", false, 0, ""},
      {"no id", "\"a\"", false, 0, ""},
      {"id too large", "70000 \"a\"", false, 0, ""},
  };
  for (const ParseCase& c : cases) {
    std::vector<StringEntry> entries;
    std::string error;
    EXPECT_EQ(c.ok, ParseStringData(c.content, &entries, &error)) << c.name << ": " << error;
    if (!c.ok) continue;
    ASSERT_EQ(1u, entries.size()) << c.name;
    EXPECT_EQ(c.id, entries[0].id) << c.name;
    EXPECT_EQ(c.text, entries[0].text) << c.name;
  }
}

TEST(StringDataFile, NamesEveryIdDefinedMoreThanOnce) {
  std::vector<StringEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseStringData("1 \"a\"\n2 \"b\"\n1 \"c\"\n3 \"d\"\n3 \"e\"\n3 \"f\"", &entries, &error)) << error;
  EXPECT_EQ((std::vector<unsigned>{1, 3}), DuplicateIds(entries));
}

TEST(ProgramStrings, NoIdIsDefinedTwiceInTheDataFiles) {
  const std::vector<StringEntry> entries = ReadAll();
  ASSERT_GT(entries.size(), 200u);
  EXPECT_TRUE(DuplicateIds(entries).empty()) << "id " << DuplicateIds(entries).front() << " defined twice";
}

TEST(ProgramStrings, EveryEntryLoadsWithItsExactText) {
  for (const StringEntry& entry : ReadAll()) {
    std::string loaded;
    EXPECT_TRUE(LoadExact(entry.id, &loaded)) << "string " << entry.id << " is missing";
    EXPECT_EQ(entry.text, loaded) << "string " << entry.id;
  }
}

TEST(ProgramStrings, TheCountryCodeStandsAloneInItsOwnFile) {
  std::vector<StringEntry> country;
  std::string error;
  ASSERT_TRUE(ReadStringDataFile(kResFolder + "/ProgramCountry.txt", &country, &error)) << error;
  ASSERT_EQ(1u, country.size());
  EXPECT_EQ(27u, country[0].id);
  EXPECT_EQ("US", country[0].text);
}

// Code 22 of the scanner's results has no text on purpose: its box shows the
// code line alone.
TEST(ProgramStrings, ResultCode22HasNoText) {
  std::string loaded;
  EXPECT_FALSE(LoadExact(9042, &loaded)) << loaded;
  for (const StringEntry& entry : ReadAll()) EXPECT_NE(9042u, entry.id) << "line " << entry.line;
}

// Every string the program holds comes from the data files, or is one of the
// framework's prompts (61712 and up): no second table slips in beside them.
BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<unsigned>*>(blocks)->push_back(unsigned(ULONG_PTR(name)));
  return TRUE;
}

TEST(ProgramStrings, TheTableHoldsNothingButTheDataFilesAndTheFrameworksPrompts) {
  std::set<unsigned> known;
  for (const StringEntry& entry : ReadAll()) known.insert(entry.id);
  std::vector<unsigned> blocks;
  ASSERT_TRUE(::EnumResourceNamesW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(6), CollectBlock,
                                   reinterpret_cast<LONG_PTR>(&blocks)));
  size_t loaded = 0;
  for (unsigned block : blocks) {
    for (unsigned id = (block - 1) * 16; id < block * 16; ++id) {
      std::string text;
      if (!LoadExact(id, &text)) continue;
      ++loaded;
      EXPECT_TRUE(known.count(id) || (id >= 61712 && id <= 61721)) << "string " << id << " \"" << text
                                                                    << "\" is not in the data files";
    }
  }
  EXPECT_GE(loaded, known.size());
}

}  // namespace
