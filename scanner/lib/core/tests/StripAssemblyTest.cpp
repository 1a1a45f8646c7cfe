/*
 * Feeds hand-made scan lines to StripAssembler and LineCollector and checks what lands in the
 * caller's memory. A strip begins with StartStrip, which gets a buffer and the first line's
 * record. AddLine then copies or refuses each line, and FinishStrip yields the StripItem once
 * StripComplete says so. Buffers are prefilled with 0xEEEE or 0xEE, so a sample written out of
 * place shows up as a changed marker.
 */
#include "StripAssembly.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::scanlib {
namespace {

// A line as the base library hands it: one line of `width` pixels of 16-bit
// RGB whose samples all carry the line's index.
struct Line {
  // The record points into this object's own samples, so a copied Line would still point at the
  // original's. Use it in place, and keep it alive while its record is in use.
  Line(int32_t index, uint32_t width, bool last = false) : samples(size_t(width) * 3, uint16_t(index)) {
    record.state = TVX_STATE_SCANNING;
    record.hasData = 1;
    record.lastBlock = last ? 1 : 0;
    record.firstLine = index;
    record.pixels = samples.data();
    record.pixelsPerLine = int32_t(width);
    record.lineCount = 1;
    record.bytesPerSample = 2;
    record.channels = 3;
  }
  std::vector<uint16_t> samples;
  TVXStatusRecord record{};
};

// The width is fixed at 5 pixels, which gives the 15 samples per line used as the stride in the
// checks below.
StripLayout Layout(uint32_t lines, uint32_t perStrip, bool keepReversed = false) {
  StripLayout l;
  l.width = 5;
  l.windowLines = lines;
  l.linesPerStrip = perStrip;
  l.keepReversed = keepReversed;
  return l;
}

// Feeds the lines in order and collects the strips, each from its own
// buffer.
std::vector<StripItem> Assemble(StripAssembler& a, const std::vector<int32_t>& order, uint32_t width,
                                std::vector<std::vector<uint16_t>>& buffers) {
  std::vector<StripItem> items;
  for (size_t n = 0; n < order.size(); ++n) {
    Line line(order[n], width, n + 1 == order.size());
    if (a.AtStripStart()) {
      // Room for 64 lines, more than any strip here, so the marker after the last line can be
      // read. When the outer vector grows it moves the inner ones, whose storage stays put, so
      // buffer pointers in earlier items remain valid.
      buffers.emplace_back(64 * 3 * width, 0xEEEE);
      a.StartStrip(reinterpret_cast<uint8_t*>(buffers.back().data()), line.record);
    }
    EXPECT_EQ(a.AddLine(line.record), 0) << "line " << order[n];
    // A strip ends when full or at the line flagged last: ten lines at four per strip give 4, 4
    // and 2.
    if (a.StripComplete(line.record)) items.push_back(a.FinishStrip(line.record));
  }
  return items;
}

TEST(StripAssembly, LinesMakeStripsAndTheLastStripTakesTheRest) {
  StripAssembler a(Layout(10, 4));
  std::vector<std::vector<uint16_t>> buffers;
  const auto items = Assemble(a, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, buffers);
  ASSERT_EQ(items.size(), 3u);
  const uint32_t lines[] = {4, 4, 2}, first[] = {0, 4, 8};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].lines, lines[i]);
    EXPECT_EQ(items[i].firstLine, first[i]);
    EXPECT_EQ(items[i].reversed, 0);
    EXPECT_EQ(items[i].record.firstLine, int32_t(first[i] + lines[i] - 1)) << "the last line's record";
    const auto* s = reinterpret_cast<const uint16_t*>(items[i].buffer);
    // The first sample of each line holds its index: in the second strip s[15] is 5.
    for (uint32_t l = 0; l < lines[i]; ++l) EXPECT_EQ(s[l * 15], first[i] + l);
    EXPECT_EQ(s[lines[i] * 15], 0xEEEE) << "nothing written past the strip's lines";
  }
  EXPECT_EQ(items[2].record.lastBlock, 1);
}

TEST(StripAssembly, LinesFromTheBottomUpAreMarkedReversed) {
  for (bool keep : {false, true}) {
    StripAssembler a(Layout(6, 4, keep));
    std::vector<std::vector<uint16_t>> buffers;
    // The strips take 5, 4, 3, 2 and then 1, 0, hence the smallest indices 2 and 0.
    const auto items = Assemble(a, {5, 4, 3, 2, 1, 0}, 5, buffers);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].firstLine, 2u) << "the smallest index of the strip";
    EXPECT_EQ(items[1].firstLine, 0u);
    EXPECT_EQ(items[0].reversed, keep ? 1 : 0) << "only when the processing reads the flag";
  }
}

TEST(StripAssembly, LinesThatDoNotFitThePlanAreRefused) {
  const struct {
    const char* name;
    void (*spoil)(TVXStatusRecord&);
  } cases[] = {
      {"a longer line", [](TVXStatusRecord& r) { r.pixelsPerLine += 1; }},
      {"a shorter line", [](TVXStatusRecord& r) { r.pixelsPerLine -= 1; }},
      {"another sample size", [](TVXStatusRecord& r) { r.bytesPerSample = 1; }},
      {"four channels", [](TVXStatusRecord& r) { r.channels = 4; }},
      {"an index past the window", [](TVXStatusRecord& r) { r.firstLine = 10; }},
      {"a negative index", [](TVXStatusRecord& r) { r.firstLine = -1; }},
      {"no pixels", [](TVXStatusRecord& r) { r.pixels = nullptr; }},
      {"two lines at once", [](TVXStatusRecord& r) { r.lineCount = 2; }},
  };
  for (const auto& c : cases) {
    StripAssembler a(Layout(10, 4));
    std::vector<uint16_t> buffer(4 * 15, 0xEEEE);
    Line line(3, 8);  // eight pixels: more than the plan's five
    // The record now fits the plan, so each case breaks just one field. The spare pixels back the
    // longer line's claim of six.
    line.record.pixelsPerLine = 5;
    c.spoil(line.record);
    a.StartStrip(reinterpret_cast<uint8_t*>(buffer.data()), line.record);
    EXPECT_EQ(a.AddLine(line.record), TVX_ERR_PARAMETER) << c.name;
    EXPECT_EQ(buffer, std::vector<uint16_t>(4 * 15, 0xEEEE)) << c.name << ": nothing copied";
  }
  // More lines than the window.
  StripAssembler a(Layout(2, 4));
  // The buffer holds four lines but the window only two, so the third is refused by the window,
  // not by a full strip. Repeating index 0 keeps the index itself valid.
  std::vector<uint16_t> buffer(4 * 15, 0xEEEE);
  Line line(0, 5);
  a.StartStrip(reinterpret_cast<uint8_t*>(buffer.data()), line.record);
  EXPECT_EQ(a.AddLine(line.record), 0);
  EXPECT_EQ(a.AddLine(line.record), 0);
  EXPECT_EQ(a.AddLine(line.record), TVX_ERR_PARAMETER);
  EXPECT_EQ(buffer[2 * 15], 0xEEEE);
}

TEST(LineCollector, KeepsLinesOrTheirHighBytesWithinTheBuffer) {
  Line line(0x1234, 4);
  // The high byte equals the sample's position and the low byte is constant: sample 5 is 0x0534,
  // kept as 5.
  for (size_t i = 0; i < line.samples.size(); ++i) line.samples[i] = uint16_t(0x0100 * i + 0x34);
  std::vector<uint8_t> narrow(24, 0xEE);
  // One line takes 12 bytes here, so two fill the 24 although three lines are allowed.
  LineCollector eight(narrow.data(), 24, 3, true);
  EXPECT_EQ(eight.AddLine(line.record), 0);
  EXPECT_EQ(eight.AddLine(line.record), 0);
  EXPECT_EQ(eight.AddLine(line.record), TVX_ERR_PARAMETER) << "a third line would not fit 24 bytes";
  for (int i = 0; i < 12; ++i) EXPECT_EQ(narrow[i], i);
  EXPECT_EQ(eight.lines(), 2u);

  std::vector<uint8_t> wide(100, 0xEE);
  // Here the line limit decides: 100 bytes would hold four lines of 24.
  LineCollector sixteen(wide.data(), wide.size(), 1, false);
  EXPECT_EQ(sixteen.AddLine(line.record), 0);
  EXPECT_EQ(sixteen.AddLine(line.record), TVX_ERR_PARAMETER) << "more lines than asked for";
  EXPECT_EQ(wide[24], 0xEE);
  // Samples stay little-endian: sample 1, 0x0134, has its high byte at offset 3.
  EXPECT_EQ(wide[1], 0x00);
  EXPECT_EQ(wide[3], 0x01);
}

}  // namespace
}  // namespace tvx::scanlib
