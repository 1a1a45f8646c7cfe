/*
 * Checks CString's printf-style formatting, loading from the string table, substrings, searches,
 * trimming and comparison. The last two tests repeat case changes and searches under a Japanese
 * code page, where the second byte of a character can equal an ASCII letter or a backslash.
 * Positions and lengths count bytes, and a search that finds nothing gives -1.
 */
#include "CString.h"
#include "Mbcs.h"
#include "TestStrings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CStringFormat, FormatsLikePrintf) {
  struct Case {
    const char* expected;
    CString text;
  };
  CString a, b, c, d, e;
  // The precision in %4.4d pads with zeros, so 17 becomes 0017.
  a.Format("%s%4.4d.%s", "C:\\Scans\\Image", 17, "tif");
  b.Format("%2.1f", -0.5);
  c.Format("%d/%02d/%02d %2d:%02d:%02d", 2026, 3, 7, 9, 5, 0);
  d.Format("Error = %d\n", -10004);
  e.Format("%s (%s)|%s|", "TIFF", "*.TIF", "*.TIF");
  const Case cases[] = {
      {"C:\\Scans\\Image0017.tif", a}, {"-0.5", b}, {"2026/03/07  9:05:00", c},
      {"Error = -10004\n", d},         {"TIFF (*.TIF)|*.TIF|", e},
  };
  for (const Case& item : cases) EXPECT_STREQ(item.expected, item.text);
}

TEST(CStringFormat, ResultLongerThanAnyFixedBuffer) {
  std::string long_text(5000, 'x');
  CString text;
  text.Format("<%s>%d", long_text.c_str(), 42);
  // 5000 letters, two brackets and the two digits of 42.
  ASSERT_EQ(5004, text.GetLength());
  EXPECT_EQ("<" + long_text + ">42", text.Str());
}

TEST(CStringLoad, ReadsTheModuleStringTable) {
  CString text;
  ASSERT_TRUE(text.LoadString(IDS_TEST_PLAIN));
  EXPECT_STREQ("Could not find necessary library.", text);

  ASSERT_TRUE(text.LoadString(IDS_TEST_TWO_LINES));
  EXPECT_STREQ("Unknown error. \nConfirm all other software is closed.", text);

  CString format, formatted;
  ASSERT_TRUE(format.LoadString(IDS_TEST_FORMAT));
  // The loaded entry serves as the format, and the result goes into a second object so the format
  // stays intact while it is read.
  formatted.Format(format, 2, 6);
  EXPECT_STREQ("Scanning 2/6...", formatted);
}

TEST(CStringLoad, LongEntryLoadsWhole) {
  CString text;
  ASSERT_TRUE(text.LoadString(IDS_TEST_LONG));
  EXPECT_EQ(744, text.GetLength());
  EXPECT_EQ(0, text.Find("Line 00 "));
  // The last line starts 62 bytes before the end, at 682; twelve lines of 62 bytes, 00 to 11, make
  // the 744.
  EXPECT_EQ(text.GetLength() - 62, text.Find("Line 11 "));
}

TEST(CStringLoad, MissingEntryGivesFalseAndEmpty) {
  CString text("previous");
  EXPECT_FALSE(text.LoadString(IDS_TEST_MISSING));
  // The old text must not survive a failed load, or a caller that ignores the result would show a
  // stale string.
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringParts, MidLeftRightClampToTheString) {
  const CString s("abcdef");
  struct Case {
    CString got;
    const char* expected;
  };
  // A negative start counts as 0 without shortening the count, so Mid(-3, 2) gives "ab". Counts
  // past the end are cut, and a start past the end or a negative count gives an empty string.
  const Case cases[] = {
      {s.Mid(2), "cdef"},     {s.Mid(2, 3), "cde"},  {s.Mid(4, 10), "ef"}, {s.Mid(-3, 2), "ab"},
      {s.Mid(9), ""},         {s.Mid(1, -1), ""},    {s.Left(2), "ab"},    {s.Left(99), "abcdef"},
      {s.Left(-1), ""},       {s.Right(2), "ef"},    {s.Right(99), "abcdef"}, {s.Right(0), ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, c.got);
}

TEST(CStringParts, FindAndReverseFind) {
  const CString path("C:\\a.b\\file.tif");
  EXPECT_EQ(2, path.Find('\\'));
  EXPECT_EQ(6, path.Find('\\', 3));
  EXPECT_EQ(6, path.ReverseFind('\\'));
  EXPECT_EQ(11, path.ReverseFind('.'));
  EXPECT_EQ(7, path.Find("file"));
  // The match begins at 7, so a search from 8 misses it.
  EXPECT_EQ(-1, path.Find("file", 8));
  EXPECT_EQ(-1, path.Find('x'));
  EXPECT_EQ(-1, path.ReverseFind('x'));
}

TEST(CStringCase, TrimCompareAndConcatenate) {
  CString text(" \t tag value \r\n");
  EXPECT_STREQ("tag value", text.Trim());
  CString left("  x "), right("  x ");
  EXPECT_STREQ("x ", left.TrimLeft());
  EXPECT_STREQ("  x", right.TrimRight());

  EXPECT_EQ(0, CString("TIF").CompareNoCase("tif"));
  EXPECT_GT(CString("b").Compare("a"), 0);
  EXPECT_TRUE(CString("abc") == "abc");
  EXPECT_TRUE(CString("abc") != CString("abd"));
  EXPECT_TRUE(CString("abc") < CString("abd"));
  EXPECT_STREQ("a\\b.tif", CString("a") + '\\' + "b" + CString(".tif"));
}

class CStringDoubleByte : public JapaneseCodePage {};

TEST_F(CStringDoubleByte, UpperCasingKeepsDoubleByteCharacters) {
  // 0x82 0x61 is a full-width letter whose second byte is 'a'; 0x95 0x5C is a
  // character whose second byte is a backslash.
  CString text("ab\x82\x61z\x95\x5C" "c");
  // A loop over single bytes would turn the 0x61 behind 0x82 into 0x41 and so change the
  // character.
  text.MakeUpper();
  EXPECT_EQ(std::string("AB\x82\x61Z\x95\x5C" "C"), text.Str());
  text.MakeLower();
  EXPECT_EQ(std::string("ab\x82\x61z\x95\x5C" "c"), text.Str());
}

TEST_F(CStringDoubleByte, SearchesSkipSecondBytes) {
  const CString path("C:\\\x95\x5C\\x\x82\x61");
  EXPECT_EQ(5, path.ReverseFind('\\'));
  EXPECT_EQ(2, path.Find('\\'));
  // Bytes 3 and 4 form one character whose second byte is 0x5C; a plain byte search would stop at
  // 4 instead of 5.
  EXPECT_EQ(5, path.Find('\\', 3));
  EXPECT_EQ(-1, path.Find('a'));
  EXPECT_EQ(-1, CString("\x95\x5C").ReverseFind('\\'));
  EXPECT_EQ(0, CString("\x82\x61").CompareNoCase("\x82\x61"));
  // The second bytes differ as 'a' and 'A' do, so folding case byte by byte would wrongly call
  // these equal.
  EXPECT_NE(0, CString("\x82\x61").CompareNoCase("\x82\x41"));
}

}  // namespace
