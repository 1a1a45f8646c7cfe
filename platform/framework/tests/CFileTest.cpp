/*
 * Checks CFile against real files in a temporary folder, both the data it moves and the way it
 * reports errors. Open answers with a result and fills in the exception object it is given, while
 * the constructor, Write, Seek, SetLength, Remove and Rename raise CFileException. Tests that look
 * into a raised exception run the operation through RaisedBy and then check the system error code,
 * and in places the path, of the copy it returns.
 */
#include "CFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test framework makes a new fixture object for each test, so no test sees the files of
// another.
class CFileTest : public testing::Test {
protected:
  TempFolder m_folder;
};

// Runs the operation and returns the file exception it raised.
template <class Operation>
CFileException RaisedBy(Operation operation) {
  try {
    operation();
  } catch (const CFileException& e) {
    // Returned by value, so the caller can check the fields after the handler has ended.
    return e;
  }
  // A missing exception fails the test without stopping it; the caller then goes on with a default
  // exception. Exceptions of other types are not caught here.
  ADD_FAILURE() << "no CFileException raised";
  return CFileException();
}

TEST_F(CFileTest, OpenFailureIsAResultWithErrorAndPath) {
  CString path = m_folder.File("missing.dat");
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(path, CFile::modeRead, &error));
  EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), error.m_lOsError);
  EXPECT_STREQ(path, error.m_strFileName);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(nullptr, file.GetHandle());

  CFileException raised = RaisedBy([&] { CFile opened(path, CFile::modeRead); });
  EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), raised.m_lOsError);
}

TEST_F(CFileTest, ShortReadReportsItsCount) {
  CString path = m_folder.File("ten.dat");
  WriteWholeFile(path, "0123456789");
  CFile file(path, CFile::modeRead);
  char buffer[64] = {};
  EXPECT_EQ(4u, file.Read(buffer, 4));
  // Asks for 64 bytes with 6 left after the first 4: a short read is a result, not an error, and
  // the next read, at the end of the file, gives 0.
  EXPECT_EQ(6u, file.Read(buffer, sizeof buffer));
  EXPECT_EQ("456789", std::string(buffer, 6));
  EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));
}

TEST_F(CFileTest, WriteAndSetLengthOnAReadOnlyHandleRaise) {
  CString path = m_folder.File("readonly.dat");
  WriteWholeFile(path, "abc");
  CFile file(path, CFile::modeRead);

  CFileException write = RaisedBy([&] { file.Write("x", 1); });
  EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), write.m_lOsError);
  EXPECT_STREQ(path, write.m_strFileName);

  CFileException length = RaisedBy([&] { file.SetLength(100); });
  EXPECT_NE(0, length.m_lOsError);
  // The refused SetLength must leave the file at its 3 bytes and the handle usable.
  EXPECT_EQ(3u, file.GetLength());
}

TEST_F(CFileTest, SetLengthBeyondWhatTheDiskHoldsRaises) {
  CFile file(m_folder.File("huge.dat"), CFile::modeCreate | CFile::modeReadWrite);
  // 2 to the power of 62 is still positive as a signed 64-bit length, so it is refused for its
  // size and not as a negative number.
  CFileException raised = RaisedBy([&] { file.SetLength(1ull << 62); });
  EXPECT_NE(0, raised.m_lOsError);
}

TEST_F(CFileTest, WriteSeekLengthAndTruncation) {
  CString path = m_folder.File("data.dat");
  {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    file.Write("hello world", 11);
    EXPECT_EQ(11u, file.GetPosition());
    // 5 back from the end at 11 is position 6, the "w" of "world"; the write that follows ends at
    // 11 again.
    EXPECT_EQ(6u, file.Seek(-5, CFile::end));
    file.Write("WORLD", 5);
    file.SetLength(20);
    EXPECT_EQ(11u, file.GetPosition());  // SetLength leaves the position
    EXPECT_EQ(20u, file.GetLength());
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    file.Flush();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
  }
  {
    // With modeNoTruncate, modeCreate opens the existing file and keeps its 20 bytes; without it,
    // as in the last block, the file is emptied.
    CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(20u, file.GetLength());
    char buffer[11];
    ASSERT_EQ(11u, file.Read(buffer, 11));
    EXPECT_EQ("hello WORLD", std::string(buffer, 11));
  }
  {
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(0u, file.GetLength());  // created afresh
  }
}

TEST_F(CFileTest, RemoveAndRenameRaiseOnAMissingFile) {
  CString missing = m_folder.File("missing.icj");
  CFileException removed = RaisedBy([&] { CFile::Remove(missing); });
  EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), removed.m_lOsError);
  EXPECT_STREQ(missing, removed.m_strFileName);

  CFileException renamed = RaisedBy([&] { CFile::Rename(missing, m_folder.File("new.icj")); });
  EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), renamed.m_lOsError);
  EXPECT_FALSE(FileExists(m_folder.File("new.icj")));
}

TEST_F(CFileTest, RenameNeverOverwritesAndRemoveDeletes) {
  CString a = m_folder.File("a.icj"), b = m_folder.File("b.icj"), c = m_folder.File("c.icj");
  WriteWholeFile(a, "A");
  WriteWholeFile(b, "B");
  // Both files must survive the refused rename: b is read back to show its old content, and a is
  // still there for the rename to c.
  EXPECT_THROW(CFile::Rename(a, b), CFileException);
  CFile kept(b, CFile::modeRead);
  char byte = 0;
  kept.Read(&byte, 1);
  EXPECT_EQ('B', byte);
  kept.Close();

  CFile::Rename(a, c);
  EXPECT_FALSE(FileExists(a));
  EXPECT_TRUE(FileExists(c));
  CFile::Remove(c);
  EXPECT_FALSE(FileExists(c));
}

TEST_F(CFileTest, StatusGivesTheLastModifiedTime) {
  CString path = m_folder.File("job.txt");
  WriteWholeFile(path, "12345");
  SYSTEMTIME set = {};
  set.wYear = 2004;
  set.wMonth = 2;
  set.wDay = 29;
  set.wHour = 13;
  set.wMinute = 7;
  set.wSecond = 30;
  FILETIME stamp;
  SystemTimeToFileTime(&set, &stamp);
  // SetFileTime needs no more than the right to write attributes. The handle shares nothing, so it
  // is closed before the status is read.
  HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &stamp));
  CloseHandle(h);

  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path, status));
  EXPECT_EQ(5u, status.m_size);
  EXPECT_EQ(0, CompareFileTime(&stamp, &status.m_mtime));
  SYSTEMTIME local;
  ASSERT_TRUE(status.GetLocalModifiedTime(local));
  // Only the year is compared because the local hour, and even the day, depend on the computer's
  // time zone; 29 February lies in 2004 in all of them.
  EXPECT_EQ(2004, local.wYear);

  EXPECT_FALSE(CFile::GetStatus(m_folder.File("missing.txt"), status));
}

}  // namespace
