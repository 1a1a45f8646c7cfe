/*
 * Checks how the correction record and the auto-enhance word are stored, using memory files. Both
 * have a fixed size, 10480 and 4 bytes, and existing data depends on it. Reads start at the
 * current position, so each test rewinds after writing.
 */
#include "Correction.h"

#include <gtest/gtest.h>

#include "CMemFile.h"

namespace {

TEST(Correction, WritesTheWholeBlockAndReadsItBack) {
  CCorrection c;
  c.m_curves[kToneMaster].count = 5;
  c.m_saturation = -12;
  CMemFile file;
  ASSERT_TRUE(c.Write(file));
  EXPECT_EQ(file.GetLength(), 10480u);
  file.SeekToBegin();
  CCorrection back;
  ASSERT_TRUE(back.Read(file));
  EXPECT_TRUE(back == c);

  CCorrection reset;
  CMemFile plain;
  ASSERT_TRUE(reset.Write(plain));
  plain.SeekToBegin();
  // Reads into a record that still holds the changed values, so defaults must overwrite them too.
  ASSERT_TRUE(back.Read(plain));
  EXPECT_TRUE(back == reset);
}

TEST(Correction, AShortBlockLeavesTheRecordUnchanged) {
  CCorrection stored;
  stored.m_contrast = 77;
  stored.m_hue = 15;
  CMemFile file;
  ASSERT_TRUE(stored.Write(file));
  file.SetLength(10479);
  file.SeekToBegin();
  CCorrection c;
  // A value that is neither the default nor the stored one, so a partial read or a reset would
  // show.
  c.m_brightness = 9;
  const CCorrection before = c;
  EXPECT_FALSE(c.Read(file));
  EXPECT_TRUE(c == before);
}

TEST(Correction, AFullFileMakesWriteFail) {
  BYTE buffer[100];
  // The fixed 100 bytes cannot take the 10480-byte block.
  CMemFile small(buffer, sizeof buffer);
  small.SetLength(0);
  CCorrection c;
  EXPECT_FALSE(c.Write(small));
}

TEST(AutoEnhanceSetting, WordOnDisk) {
  CAutoEnhanceSetting s;
  EXPECT_EQ(s.m_flags, 0x80000000u);
  s.m_flags = 0x412;
  CMemFile file;
  ASSERT_TRUE(s.Write(file));
  EXPECT_EQ(file.GetLength(), 4u);
  file.SeekToBegin();
  CAutoEnhanceSetting back;
  ASSERT_TRUE(back.Read(file));
  EXPECT_EQ(back.m_flags, 0x412u);
  back.Clear();
  EXPECT_EQ(back.m_flags, 0u);
  EXPECT_FALSE(back.Read(file));  // nothing left
  EXPECT_EQ(back.m_flags, 0u);
}

}  // namespace
