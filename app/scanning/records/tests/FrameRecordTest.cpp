// A frame's whole record on bytes: its layouts, and what a damaged
// ScanInfo cache's tail (orientation, names, exposure) gives a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "ByteOrder.h"
#include "FrameRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where the tail starts in a plain-setting layout: after the correction
// block and the 162-byte setting.
constexpr size_t kPlainRecordTail = 10480 + 162;

// Gives the stored fields values that differ from one another, so that a lost or misplaced one
// shows. The exposures lie within -2 to +2 and the rotation is a quarter-turn multiple, so
// decoding leaves them as they are and a round trip can compare bytes.
FrameRecordFields AWholeFrame() {
  FrameRecordFields f;
  f.correction.m_brightness = 17;
  f.setting.area.geometry.filmFormatBit = 1;
  f.setting.area.geometry.filmKind = 6;
  f.flipH = 1;
  f.rotation = 270;
  f.name = "Portrait";
  f.secondName = "Holiday";
  f.nameCategory = 4;
  f.exposure[0] = 0.5;
  f.exposure[3] = -1.2;
  f.exposureFlag = 1;
  f.enhancement = 0x12;
  f.luminance = 77;
  f.conditions[1][0] = 9;
  return f;
}

// Checks the sizes as fixed numbers, since a record is told by its exact length. The launcher's
// 11222 bytes are the plain layout's 10966 and one more name field of 256.
TEST(FrameRecord, EachLayoutHasItsLengthAndRoundTrips) {
  struct Case {
    const FrameRecordLayout* layout;
    size_t bytes;
  } cases[] = {{&kMainFrameRecord, 11737},
               {&kMainFrameRecordWithoutConditions, 10981},
               {&kPlainFrameRecord, 10966},
               {&kLauncherFrameRecord, 11222}};
  for (const Case& c : cases) {
    const Bytes record = EncodeFrameRecord(AWholeFrame(), *c.layout);
    ASSERT_EQ(record.size(), c.bytes);
    FrameRecordFields read;
    ASSERT_TRUE(DecodeFrameRecord(record.data(), record.size(), *c.layout, &read)) << c.bytes;
    // Encoding the decoded fields again compares all that the layout stores at once, without a
    // check per field. The fresh fields read into cannot hide a value that decoding dropped.
    EXPECT_EQ(EncodeFrameRecord(read, *c.layout), record) << c.bytes;
    EXPECT_EQ(read.name, "Portrait");
    EXPECT_EQ(read.secondName, c.layout->secondName ? "Holiday" : "");
    EXPECT_EQ(read.correction.m_brightness, 17);
    EXPECT_EQ(read.rotation, 270);
    // One byte short or long: not this layout's record.
    Bytes longer = record;
    longer.push_back(0);
    EXPECT_FALSE(DecodeFrameRecord(record.data(), record.size() - 1, *c.layout, &read));
    EXPECT_FALSE(DecodeFrameRecord(longer.data(), longer.size(), *c.layout, &read));
  }
  // The launcher's second name follows the first, before the category.
  const Bytes launcher = EncodeFrameRecord(AWholeFrame(), kLauncherFrameRecord);
  // A name field is a length byte and then the characters: 7 for "Holiday". The 12 bytes before
  // the names are the two flip words and the rotation, and each name takes 256 bytes, which puts
  // the category at 12 + 512.
  EXPECT_EQ(launcher[kPlainRecordTail + 12 + 256], 7);
  EXPECT_EQ(0, std::memcmp(&launcher[kPlainRecordTail + 12 + 257], "Holiday", 7));
  EXPECT_EQ(launcher[kPlainRecordTail + 12 + 512], 4);
}

TEST(FrameRecord, ADamagedTailIsHeldOrRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The damage function gets the start of the launcher's tail, where the exposures begin at 12 +
  // 512 + 4 + 8 = 536 and the fourth lies 24 bytes further. For the rotations, -450 plus two turns
  // is 270, but INT32_MIN leaves a remainder of -128, no quarter turn, so that case asks only for
  // some multiple of 90 from 0 to 270.
  struct Case {
    const char* what;
    std::function<void(uint8_t* tail)> damage;
    bool taken;
    std::function<bool(const FrameRecordFields&)> holds;
  } cases[] = {
      {"flip words of 0x7F7F7F7F and 2 read as 1",
       [](uint8_t* t) { tvx::StoreLE32(t, 0x7F7F7F7Fu), tvx::StoreLE32(t + 4, 2); }, true,
       [](const FrameRecordFields& f) { return f.flipH == 1 && f.flipV == 1; }},
      {"a rotation of -450 is a whole turn less a quarter",
       [](uint8_t* t) { tvx::StoreLE32(t + 8, uint32_t(-450)); }, true,
       [](const FrameRecordFields& f) { return f.rotation == 270; }},
      {"a rotation of INT32_MIN stays a quarter turn",
       [](uint8_t* t) { tvx::StoreLE32(t + 8, 0x80000000u); }, true,
       [](const FrameRecordFields& f) { return f.rotation % 90 == 0 && f.rotation >= 0 && f.rotation < 360; }},
      {"an exposure past the controls is held to +2 EV",
       [](uint8_t* t) { tvx::StoreLEDouble(t + 12 + 512 + 4 + 8, 1e300); }, true,
       [](const FrameRecordFields& f) { return f.exposure[0] == 2.0; }},
      {"an exposure that is no number refuses the record",
       [nan](uint8_t* t) { tvx::StoreLEDouble(t + 12 + 512 + 4 + 8 + 24, nan); }, false, nullptr},
  };
  for (const Case& c : cases) {
    // A new record for each case, so that one damage does not carry over into the next.
    Bytes record = EncodeFrameRecord(AWholeFrame(), kLauncherFrameRecord);
    c.damage(record.data() + kPlainRecordTail);
    FrameRecordFields read;
    // A marker that differs from the record's category of 4: if a refused record had been partly
    // copied, it would be gone.
    read.nameCategory = -5;
    EXPECT_EQ(DecodeFrameRecord(record.data(), record.size(), kLauncherFrameRecord, &read), c.taken) << c.what;
    if (c.taken)
      EXPECT_TRUE(c.holds(read)) << c.what;
    else
      EXPECT_EQ(read.nameCategory, -5) << c.what << ": the fields changed";
  }
  // A setting the setting's own checks refuse (a film kind of no film).
  Bytes record = EncodeFrameRecord(AWholeFrame(), kLauncherFrameRecord);
  // Fills just the setting, bytes 10480 to 10641. The correction block before it and the tail
  // behind it stay intact, so the refusal comes from the setting.
  std::memset(&record[10480], 0x7F, 162);
  FrameRecordFields read;
  EXPECT_FALSE(DecodeFrameRecord(record.data(), record.size(), kLauncherFrameRecord, &read));
}

}  // namespace
