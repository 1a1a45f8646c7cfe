// The frame-setting record's checks on bytes: what a damaged ScanInfo cache
// or Job file gives a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "ByteOrder.h"
#include "FrameSettingRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the crop page leaves it: a colour negative strip frame,
// zoomed, exposure adjusted, its own restoration levels.
FrameSettingFields AFrame() {
  FrameSettingFields f;
  f.exposureAreaCheck = 1;
  f.exposureMeasured = 1;
  f.autoCropMode = 2;
  f.scanOriginX = 310;
  f.scanOriginY = 44;
  // Negative, so that a decoder losing the sign would show.
  f.manualFocusPosition = -12;
  f.zoomPreview = 1;
  f.zoomX = 120;
  f.zoomY = 80;
  // The last value sits exactly on the lower limit of -2, which has to come back unchanged.
  const double exposure[4] = {0.5, -0.3, 1.2, -2.0};
  std::memcpy(f.exposure, exposure, sizeof exposure);
  const int32_t levels[5] = {3, 40, 61, 7, 130};
  std::memcpy(f.levels, levels, sizeof levels);
  f.sampleMode = 1;
  GeometryRequest& g = f.area.geometry;
  g.outputLock = 1;
  g.filmFormatBit = 1;
  g.filmKind = 6;
  g.pixelWidth = 3888;
  g.pixelHeight = 2592;
  g.mode = 2;
  g.inputResolution = 2700;
  g.cropSize[0] = 400;
  g.cropSize[1] = 600;
  g.inputSize[0] = 36.0;
  g.inputSize[1] = 24.0;
  g.sizeMm[0] = 36.0;
  // Three bytes per pixel: 3888 x 2592 x 3 = 30233088.
  g.dataSize = 3888u * 2592u * 3u;
  f.area.measure[2] = 90;
  return f;
}

Bytes Encoded(const FrameSettingFields& f, FrameRecordForm form) {
  // The encoder gets only a pointer and no length, so the buffer must have the form's full size
  // beforehand.
  Bytes record(FrameRecordBytes(form));
  EncodeFrameSettingRecord(f, form, record.data());
  return record;
}

// Checks fixed offsets as well as the round trip, because an encoder and decoder that moved a
// field together would still agree with each other.
TEST(FrameSettingRecord, EveryStoredFieldComesBackAtItsPlace) {
  for (const FrameRecordForm form : {FrameRecordForm::WithRestoration, FrameRecordForm::Plain}) {
    const bool levels = form == FrameRecordForm::WithRestoration;
    SCOPED_TRACE(levels ? "with restoration" : "plain");
    const FrameSettingFields frame = AFrame();
    const Bytes record = Encoded(frame, form);
    // Both forms share the first 58 bytes and the closing 104-byte area. The restoration form puts
    // 14 more between them: five 16-bit levels from 58 and the sample mode at 68. That makes 176
    // against 162.
    ASSERT_EQ(record.size(), levels ? 176u : 162u);
    // The places other readers of these files rely on.
    EXPECT_EQ(tvx::LoadLE16(&record[8]), 310);
    EXPECT_EQ(int32_t(tvx::LoadLE32(&record[18])), 120);
    EXPECT_EQ(tvx::LoadLEDouble(&record[26 + 16]), 1.2);
    if (levels) {
      EXPECT_EQ(tvx::LoadLE16(&record[58 + 8]), 130);
      EXPECT_EQ(tvx::LoadLE32(&record[68]), 1u);
    }
    // Counted from the end, so it fits both forms: 72 with restoration, 58 without.
    const size_t area = record.size() - 104;
    EXPECT_EQ(int32_t(tvx::LoadLE32(&record[area + 8])), 6) << "film kind";
    EXPECT_EQ(tvx::LoadLE16(&record[area + 100]), 90) << "measure width";

    FrameSettingFields back;
    back.levels[0] = 9;  // what the plain form does not hold stays
    back.area.geometry.scannerType = 77;
    ASSERT_TRUE(DecodeFrameSettingRecord(record.data(), record.size(), form, &back));
    // Equal bytes say nothing about fields the form does not store, which is why the level and the
    // scanner type are checked separately below.
    EXPECT_EQ(Encoded(back, form), record);
    EXPECT_EQ(back.levels[0], levels ? 3 : 9);
    EXPECT_EQ(back.area.geometry.scannerType, 77u) << "not stored, kept";
    EXPECT_EQ(back.manualFocusPosition, -12);
  }
}

// Each damage a full disk, a crash or a stray write leaves: the record is
// refused whole and the frame keeps what it had.
TEST(FrameSettingRecord, ARecordHoldingWhatNoControlSetsIsRefusedWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Apart from the two fills and the two length cases, each damage changes a single field of a
  // valid record, so a refusal can be traced to that field's check.
  struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
  };
  // The area's offset in the restoration form, 72, the form used for all the cases here.
  const size_t area = 176 - 104;
  const Damage damages[] = {
      {"0xFF fill", [](Bytes& r) { std::fill(r.begin(), r.end(), 0xFF); }},
      {"0x7F fill", [](Bytes& r) { std::fill(r.begin(), r.end(), 0x7F); }},
      {"a measured flag of 2", [](Bytes& r) { r[4] = 2; }},
      {"a focus flag of 2", [](Bytes& r) { r[5] = 2; }},
      {"a fourth crop mode", [](Bytes& r) { r[6] = 3; }},
      {"a zoom flag of 2", [](Bytes& r) { tvx::StoreLE32(&r[14], 2); }},
      {"an exposure that is no number", [&](Bytes& r) { tvx::StoreLEDouble(&r[26 + 8], nan); }},
      {"an unknown format bit", [&](Bytes& r) { tvx::StoreLE32(&r[area + 4], 3); }},
      {"an unknown film kind", [&](Bytes& r) { tvx::StoreLE32(&r[area + 8], 7); }},
      {"a lock byte of 2", [&](Bytes& r) { r[area] = 2; }},
      {"a size that is no number", [&](Bytes& r) { tvx::StoreLEDouble(&r[area + 52], HUGE_VAL); }},
      {"one byte short", [](Bytes& r) { r.pop_back(); }},
      {"empty", [](Bytes& r) { r.clear(); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes record = Encoded(AFrame(), FrameRecordForm::WithRestoration);
    d.apply(record);
    // The 5 differs from the record's zoom of 120, so a decoder that wrote fields before refusing
    // would be caught. Comparing whole encodings extends this to every field the form stores.
    FrameSettingFields kept;
    kept.zoomX = 5;
    EXPECT_FALSE(DecodeFrameSettingRecord(record.data(), record.size(), FrameRecordForm::WithRestoration, &kept));
    EXPECT_EQ(Encoded(kept, FrameRecordForm::WithRestoration),
              Encoded([] { FrameSettingFields f; f.zoomX = 5; return f; }(), FrameRecordForm::WithRestoration));
  }
}

// A finite exposure out of range is pulled to the nearer limit and the record is still taken,
// unlike one that is no number, which has it refused.
TEST(FrameSettingRecord, ExposureValuesOutsideTheControlsAreHeldToThem) {
  struct Case {
    double stored, read;
  };
  // Covers both limits, a value just inside, one just outside and far ones: 1.95 stays, 2.05
  // becomes 2.0 and -7.3 becomes -2.0.
  const Case cases[] = {{2.0, 2.0}, {-2.0, -2.0}, {1.95, 1.95}, {2.05, 2.0}, {-7.3, -2.0}, {1e300, 2.0}};
  for (const Case& c : cases) {
    FrameSettingFields f = AFrame();
    // Only the fourth exposure varies. The first keeps its 0.5, which shows that holding one value
    // leaves its neighbour alone.
    f.exposure[3] = c.stored;
    const Bytes record = Encoded(f, FrameRecordForm::Plain);
    FrameSettingFields back;
    ASSERT_TRUE(DecodeFrameSettingRecord(record.data(), record.size(), FrameRecordForm::Plain, &back)) << c.stored;
    EXPECT_DOUBLE_EQ(back.exposure[3], c.read) << c.stored;
    EXPECT_DOUBLE_EQ(back.exposure[0], 0.5);
  }
}

}  // namespace
