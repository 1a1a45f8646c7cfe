// The easy-mode program's stored frame setting: 162 bytes, the main
// program's record without the restoration levels.
#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "CMemFile.h"
#include "EasyTestSupport.h"
#include "FrameSetting.h"
#include "ScanArea.h"

namespace {

class EasyRecords : public testing::Test {
protected:
  EasyGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
};

TEST_F(EasyRecords, AFrameSettingIsStoredIn162Bytes) {
  ASSERT_NE(OpenEasyScanner(), nullptr);
  CFrameSetting frame(kFormat35mm, 1, kFilmColourNegative, 4);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(frame.ToneTable(c)[i], i);
  frame.m_exposureAreaCheck = 0x01020304;
  frame.m_exposureMeasured = 1;
  frame.m_focusDone = 1;
  frame.m_scanOriginX = 0x1122;
  frame.m_scanOriginY = 0x3344;
  frame.m_zoomPreview = 1;
  frame.m_zoomY = 7;
  frame.m_zoomX = 9;
  frame.m_exposure.m_master = -1.5;
  // Levels the plain form must not carry.
  frame.m_grainLevel = 99;

  CMemFile file;
  ASSERT_TRUE(frame.Write(file, FrameRecordForm::Plain));
  const std::vector<BYTE> bytes = file.Detach();
  ASSERT_EQ(bytes.size(), 162u);
  tvx::ByteReader in(bytes.data(), bytes.size());
  EXPECT_EQ(in.LE32(), 0x01020304u);
  EXPECT_EQ(in.U8(), 1);
  EXPECT_EQ(in.U8(), 1);
  EXPECT_EQ(in.U8(), 0);
  EXPECT_EQ(in.U8(), 0);
  EXPECT_EQ(in.LE16(), 0x1122);
  EXPECT_EQ(in.LE16(), 0x3344);
  EXPECT_EQ(in.LE16(), 0);
  EXPECT_EQ(in.LE32(), 1u);
  EXPECT_EQ(in.LE32(), 9u);  // the zoom words in the main program's record order
  EXPECT_EQ(in.LE32(), 7u);
  for (double ev : {0.0, 0.0, 0.0, -1.5}) EXPECT_EQ(in.LEDouble(), ev);
  // The scan area follows at once.
  uint8_t area[CScanArea::kRecordBytes];
  frame.m_area.Encode(area);
  EXPECT_EQ(std::memcmp(bytes.data() + 58, area, sizeof area), 0);

  // Read back: everything stored comes back; the levels stay the reader's.
  CFrameSetting read(kFormat35mm, 1, kFilmColourPositive, 4);
  CMemFile source(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
  ASSERT_TRUE(read.Read(source, FrameRecordForm::Plain));
  EXPECT_EQ(read.m_exposureAreaCheck, 0x01020304);
  EXPECT_EQ(read.m_scanOriginY, 0x3344);
  EXPECT_EQ(read.m_zoomX, 9);
  EXPECT_EQ(read.m_area.GetFilmType(), kFilmColourNegative);
  EXPECT_EQ(read.m_grainLevel, 50);
}

TEST_F(EasyRecords, AShortPlainRecordChangesNothing) {
  ASSERT_NE(OpenEasyScanner(), nullptr);
  CFrameSetting frame(kFormat35mm, 1, kFilmColourPositive, 2);
  frame.m_scanOriginX = 77;
  std::vector<BYTE> bytes(161, 0xFF);
  CMemFile source(bytes.data(), UINT(bytes.size()));
  EXPECT_FALSE(frame.Read(source, FrameRecordForm::Plain));
  EXPECT_EQ(frame.m_scanOriginX, 77);
}

}  // namespace
