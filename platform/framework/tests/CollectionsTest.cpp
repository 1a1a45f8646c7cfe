/*
 * Checks the framework's arrays and its map from strings to objects. The arrays fill new elements
 * with zeros or null when they grow, and the tested calls with a bad index or size throw
 * std::out_of_range and leave the contents unchanged. The pointer arrays and the map hold raw
 * pointers to objects that the tests own.
 */
#include "Collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

std::vector<DWORD> Items(const CDWordArray& array) { return {array.begin(), array.end()}; }

TEST(FrameworkArray, InsertRemoveAndSetSize) {
  CDWordArray array;
  EXPECT_EQ(0, array.Add(10));
  EXPECT_EQ(1, array.Add(30));
  array.InsertAt(1, 20);
  // The third argument is a repeat count, so two 5s go in front.
  array.InsertAt(0, 5, 2);
  EXPECT_EQ((std::vector<DWORD>{5, 5, 10, 20, 30}), Items(array));

  // Removes two elements from index 1 on, a 5 and the 10.
  array.RemoveAt(1, 2);
  EXPECT_EQ((std::vector<DWORD>{5, 20, 30}), Items(array));
  EXPECT_EQ(2, array.GetUpperBound());

  // Inserting past the end fills the gap with zeros.
  array.InsertAt(5, 7);
  EXPECT_EQ((std::vector<DWORD>{5, 20, 30, 0, 0, 7}), Items(array));

  array.SetSize(2);
  EXPECT_EQ((std::vector<DWORD>{5, 20}), Items(array));
  // The second argument does not affect the size, which becomes 4 and not 16.
  array.SetSize(4, 16);
  EXPECT_EQ((std::vector<DWORD>{5, 20, 0, 0}), Items(array));
  // Index 5 lies past the four elements, so the array grows to six and index 4 is filled with
  // zero.
  array.SetAtGrow(5, 9);
  EXPECT_EQ((std::vector<DWORD>{5, 20, 0, 0, 0, 9}), Items(array));
  array[1] = 21;
  array.SetAt(2, 22);
  EXPECT_EQ(21u, array.GetAt(1));
  EXPECT_EQ(22u, array.ElementAt(2));

  array.RemoveAll();
  EXPECT_TRUE(array.IsEmpty());
}

TEST(FrameworkArray, IndexOutsideTheArrayRaises) {
  CStringArray names;
  names.Add("35mm");
  EXPECT_THROW(names.GetAt(1), std::out_of_range);
  EXPECT_THROW(names.GetAt(-1), std::out_of_range);
  EXPECT_THROW(names.SetAt(1, "APS"), std::out_of_range);
  // One element exists and two are to go: the call is refused whole and "35mm" stays.
  EXPECT_THROW(names.RemoveAt(0, 2), std::out_of_range);
  EXPECT_THROW(names.InsertAt(-1, "x"), std::out_of_range);
  EXPECT_THROW(names.SetSize(-1), std::out_of_range);
  EXPECT_STREQ("35mm", names[0]);
  EXPECT_EQ(1, names.GetSize());
}

TEST(FrameworkArray, PointerArraysHoldWithoutOwning) {
  auto object = std::make_unique<CObject>();
  int value = 0;
  CObArray objects;
  CPtrArray pointers;
  objects.Add(object.get());
  pointers.Add(&value);
  objects.SetSize(3);
  EXPECT_EQ(object.get(), objects[0]);
  EXPECT_EQ(nullptr, objects[2]);
  EXPECT_EQ(&value, pointers[0]);
  objects.RemoveAll();  // the object itself stays alive
  EXPECT_NE(nullptr, object.get());
}

TEST(StringToObjectMap, LookupIsCaseSensitiveAndWalksEveryEntry) {
  CObject base, button, slider;
  CMapStringToOb map;
  map.SetAt("BASE", &base);
  // Indexing with a key the map lacks adds the entry, and the assignment fills it.
  map["BTN_OK"] = &button;
  map.SetAt("SLD", &slider);
  map.SetAt("BASE", &slider);  // replaces

  CObject* found = nullptr;
  ASSERT_TRUE(map.Lookup("BASE", found));
  EXPECT_EQ(&slider, found);
  EXPECT_FALSE(map.Lookup("base", found));
  EXPECT_EQ(3, map.GetCount());

  int walked = 0;
  CString key;
  CObject* value = nullptr;
  // GetNextAssoc moves pos on and sets it to null after the last entry. The order of entries is
  // left open, so each pair is checked through Lookup.
  for (POSITION pos = map.GetStartPosition(); pos;) {
    map.GetNextAssoc(pos, key, value);
    CObject* direct = nullptr;
    ASSERT_TRUE(map.Lookup(key, direct));
    EXPECT_EQ(direct, value);
    ++walked;
  }
  EXPECT_EQ(3, walked);

  EXPECT_TRUE(map.RemoveKey("SLD"));
  EXPECT_FALSE(map.RemoveKey("SLD"));
  EXPECT_EQ(2, map.GetCount());
  map.RemoveAll();
  EXPECT_EQ(nullptr, map.GetStartPosition());
}

}  // namespace
