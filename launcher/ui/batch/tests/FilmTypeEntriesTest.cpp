// The logic of the batch settings without a window: the film-type list's
// mapping between entries and positions, and the launcher's rule for base
// names.
#include <gtest/gtest.h>

#include "BatchSettingsDlg.h"

namespace film_type_entries_test {
namespace {

// A slot list with unnamed positions before and between named ones.
int32_t GappedIds(int slot, int position) {
  static const int32_t kIds[] = {0, 102, 0, 0, 104, 105, 0, 101};
  return slot == 3 && position >= 0 && position < 8 ? kIds[position] : 0;
}

TEST(FilmTypeEntries, EachListedEntryStandsForItsOwnPosition) {
  const launcher::FilmTypeEntries list(3, 8, &GappedIds);
  ASSERT_EQ(list.Count(), 4);
  const struct {
    int entry, position;
    int32_t id;
  } cases[] = {{0, 1, 102}, {1, 4, 104}, {2, 5, 105}, {3, 7, 101}};
  for (const auto& c : cases) {
    EXPECT_EQ(list.PositionOf(c.entry), c.position) << c.entry;
    EXPECT_EQ(list.EntryOf(c.position), c.entry) << c.position;
    EXPECT_EQ(list.StringIdOf(c.entry), c.id) << c.entry;
  }
  // Unnamed positions have no entry; entries past the list no position.
  for (int position : {0, 2, 3, 6, 8, -1}) EXPECT_EQ(list.EntryOf(position), -1) << position;
  for (int entry : {-1, 4}) EXPECT_EQ(list.PositionOf(entry), -1) << entry;
}

TEST(FilmTypeEntries, OnlyThePositionsAskedForAreListed) {
  const launcher::FilmTypeEntries list(3, 5, &GappedIds);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.EntryOf(7), -1);
  EXPECT_EQ(launcher::FilmTypeEntries(2, 8, &GappedIds).Count(), 0);
}

TEST(BaseNameRule, TenCharactersAreRefusedAndASemicolonIsAllowed) {
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"ScanImage", false}, {"a;b", false},  {"Roll 12.1", false}, {"", false},  {"a\\b", true},
      {"a/b", true},        {"a:b", true},   {"a,b", true},        {"a*b", true}, {"a?b", true},
      {"a\"b", true},       {"a<b", true},   {"a>b", true},        {"a|b", true}, {";:", true},
  };
  for (const auto& c : cases) EXPECT_EQ(launcher::HasInvalidFileNameChar(c.name) != FALSE, c.refused) << c.name;
}

}  // namespace
}  // namespace film_type_entries_test
