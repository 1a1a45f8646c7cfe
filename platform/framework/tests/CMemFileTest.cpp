/*
 * Checks an in-memory CFile that grows as it is written, one that works inside a caller's fixed
 * buffer, and one attached to a global memory block. ReadAll rewinds and then reads the full
 * length, so it leaves the position at the end, and a test that overwrites bytes afterwards seeks
 * first. Detach hands the contents over as a vector: a growing file is empty afterwards, and a
 * global block loses its lock at once.
 */
#include "CMemFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string ReadAll(CFile& file) {
  file.SeekToBegin();
  std::string bytes(size_t(file.GetLength()), '\0');
  EXPECT_EQ(bytes.size(), file.Read(&bytes[0], UINT(bytes.size())));
  return bytes;
}

TEST(CMemFile, GrowsAndDetachesItsBytes) {
  CMemFile file(1024);
  std::string expected;
  // Ten pieces of 2 bytes, 90 of 3 and 200 of 4 make 1090 bytes, more than the 1024 given to the
  // constructor.
  for (int i = 0; i < 300; ++i) {
    std::string piece = std::to_string(i) + ";";
    file.Write(piece.data(), UINT(piece.size()));
    expected += piece;
  }
  EXPECT_EQ(expected.size(), file.GetLength());
  EXPECT_EQ(expected, ReadAll(file));

  // A write past the end leaves zeros in the gap.
  file.Seek(4, CFile::end);
  file.Write("!", 1);
  expected += std::string(4, '\0') + "!";
  EXPECT_EQ(expected, ReadAll(file));

  std::vector<BYTE> bytes = file.Detach();
  EXPECT_EQ(expected, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(0u, file.GetLength());
  EXPECT_EQ(0u, file.GetPosition());
}

TEST(CMemFile, WorksThroughTheFileInterface) {
  std::unique_ptr<CFile> stream(new CMemFile(16));
  stream->SetLength(0);
  stream->Write("BM", 2);
  // Lengthening from 2 to 10 adds eight zeros and leaves the position at 2.
  stream->SetLength(10);
  EXPECT_EQ(10u, stream->GetLength());
  EXPECT_EQ(2u, stream->GetPosition());
  stream->SeekToBegin();
  char buffer[32];
  EXPECT_EQ(10u, stream->Read(buffer, sizeof buffer));
  EXPECT_EQ(std::string("BM") + std::string(8, '\0'), std::string(buffer, 10));
  // The read left the position at 10, so -11 would land before the start.
  EXPECT_THROW(stream->Seek(-11, CFile::current), CFileException);
  EXPECT_EQ(nullptr, stream->GetHandle());
  EXPECT_FALSE(stream->Open("x", CFile::modeRead));
}

TEST(CMemFile, CallersBufferIsReadAndNeverOverrun) {
  BYTE buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  {
    // Only six of the eight bytes are handed over; 'g' and 'h' stand guard behind them.
    CMemFile file(buffer, 6);
    EXPECT_EQ("abcdef", ReadAll(file));
    file.Seek(4, CFile::begin);
    file.Write("XY", 2);
    EXPECT_THROW(file.Write("Z", 1), CFileException);
    EXPECT_THROW(file.SetLength(7), CFileException);
    std::vector<BYTE> copy = file.Detach();
    EXPECT_EQ("abcdXY", std::string(copy.begin(), copy.end()));
  }
  EXPECT_EQ("abcdXYgh", std::string(buffer, buffer + 8));
}

TEST(CMemFile, GlobalBlockStaysLockedWhileAttached) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 12);
  ASSERT_NE(nullptr, block);
  char* bytes = static_cast<char*>(GlobalLock(block));
  // The 12 bytes are the 11 characters and their terminating zero.
  std::copy_n("packed DIB!", 12, bytes);
  GlobalUnlock(block);
  {
    CMemFile file;
    ASSERT_TRUE(file.AttachGlobal(block));
    EXPECT_EQ(1u, GlobalFlags(block) & GMEM_LOCKCOUNT);
    EXPECT_EQ(std::string("packed DIB!", 12), ReadAll(file));
  }
  EXPECT_EQ(0u, GlobalFlags(block) & GMEM_LOCKCOUNT);
  {
    CMemFile file;
    ASSERT_TRUE(file.AttachGlobal(block));
    // The lock must go here already, since the file object still exists at the next check.
    file.Detach();
    EXPECT_EQ(0u, GlobalFlags(block) & GMEM_LOCKCOUNT);
  }
  GlobalFree(block);
  CMemFile file;
  EXPECT_FALSE(file.AttachGlobal(nullptr));
}

}  // namespace
