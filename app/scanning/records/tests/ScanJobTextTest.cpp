// The scan-job text reader on damaged texts: comments without end or
// without number, values that are no numbers.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "ScanJobText.h"

namespace {

const char kJob[] =
    "<!-- TVXJOB Win Version 1.0 -->\n<JobName>\n<English>Portrait</English>\n</JobName>\n"
    "<ScanSetting>\n<inputRes>2700</inputRes>\n<inputSizeW>1.40</inputSizeW>\n<inputSizeH>0.95</inputSizeH>\n"
    "<outputSizeW>6.00</outputSizeW>\n<GUIxOffset>22</GUIxOffset>\n<xLength>3780</xLength>\n</ScanSetting>\n";

TEST(ScanJobText, CommentsGoAndAnOpeningWithoutEndLosesItsMark) {
  struct Case {
    std::string text, stripped;
  };
  const Case cases[] = {
      {"<!-- head -->\n<a>1</a>", "\n<a>1</a>"},
      {"<a>1<!-- x -->2</a><!---->", "<a>12</a>"},
      {"<a>1</a><!-- never ended", "<a>1</a>-- never ended"},
      {"<!<!-- a -->-- b -->c", "c"},  // a comment the first removal makes goes too
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_TRUE(StripJobComments(text)) << c.text;
    EXPECT_EQ(text, c.stripped) << c.text;
  }
}

// Each removal copies the rest of the text: a damaged file of a million
// comments would keep the reader for hours. More than a job carries is a
// damaged file.
TEST(ScanJobText, MoreCommentsThanAJobCarriesAreRefused) {
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "<!--x-->";
  EXPECT_FALSE(StripJobComments(many));
  std::string unended(400000, '-');
  for (size_t i = 0; i < unended.size(); i += 8) unended.replace(i, 4, "<!--");
  EXPECT_FALSE(StripJobComments(unended));
  std::string job = kJob;
  EXPECT_TRUE(StripJobComments(job));
}

TEST(ScanJobText, ValuesAsTheFileHoldsThemAndSizesThatAreNoNumbersUnset) {
  std::string job = kJob;
  ASSERT_TRUE(StripJobComments(job));
  EXPECT_EQ(ParseScanJobName(job, "<English>"), "Portrait");
  EXPECT_EQ(ParseScanJobName(job, "<Deutsch>"), "");
  ScanJobValues v = ParseScanJobValues(job);
  EXPECT_EQ(v.inputResolution, uint16_t(2700));
  EXPECT_EQ(v.cropOrigin[1], uint16_t(22)) << "the x offset is the second origin word";
  EXPECT_FALSE(v.cropOrigin[0].has_value());
  EXPECT_EQ(v.pixelWidth, 3780u);
  EXPECT_DOUBLE_EQ(v.inputSize[0].value_or(0), 1.40);
  EXPECT_FALSE(v.outputSize[1].has_value());

  for (const char* bad : {"1e999", "-1e999"}) {
    const std::string text = std::string("<ScanSetting><inputSizeW>") + bad + "</inputSizeW><outputSizeH>" + bad +
                             "</outputSizeH><xLength>99999999999</xLength></ScanSetting>";
    v = ParseScanJobValues(text);
    EXPECT_FALSE(v.inputSize[0].has_value()) << bad;
    EXPECT_FALSE(v.outputSize[1].has_value()) << bad;
    EXPECT_EQ(v.pixelWidth, 2147483647u) << "held to the 32-bit range";
  }
}

// A Job as the program writes it holds every value; one that lost a line
// (cut short, a line overwritten) or holds a zero size is not whole, and
// its reader must not take what is left.
TEST(ScanJobText, AWholeScanSettingHoldsEveryValueTheProgramWrites) {
  const std::string lines[] = {
      "<inputLock>OFF</inputLock>",     "<outputLock>ON</outputLock>",   "<inputRes>2700</inputRes>",
      "<outputRes>72</outputRes>",      "<times>100</times>",            "<unit>pixel</unit>",
      "<inputSizeW>1.40</inputSizeW>",  "<inputSizeH>1.05</inputSizeH>", "<outputSizeW>640.00</outputSizeW>",
      "<outputSizeH>480.00</outputSizeH>", "<trimmingSizeW>1400</trimmingSizeW>",
      "<trimmingSizeH>1050</trimmingSizeH>", "<GUIxOffset>22</GUIxOffset>", "<GUIyOffset>0</GUIyOffset>",
      "<xLength>640</xLength>",         "<yLength>480</yLength>",
  };
  auto job = [&](size_t without, const std::string& replacement) {
    std::string text = "<ScanSetting>\n";
    for (size_t i = 0; i < std::size(lines); ++i) text += (i == without ? replacement : lines[i]) + "\n";
    return text + "</ScanSetting>\n";
  };
  EXPECT_TRUE(HoldsWholeScanSetting(ParseScanJobValues(job(std::size(lines), ""))));
  for (size_t i = 0; i < std::size(lines); ++i)
    EXPECT_FALSE(HoldsWholeScanSetting(ParseScanJobValues(job(i, "")))) << "without " << lines[i];
  const struct {
    size_t line;
    const char* value;
  } unusable[] = {
      {2, "<inputRes>0</inputRes>"}, {3, "<outputRes>0</outputRes>"}, {4, "<times>0</times>"},
      {5, "<unit>furlong</unit>"},   {14, "<xLength>0</xLength>"},    {15, "<yLength>0</yLength>"},
  };
  for (const auto& u : unusable)
    EXPECT_FALSE(HoldsWholeScanSetting(ParseScanJobValues(job(u.line, u.value)))) << u.value;
  // Cut in the middle, as a full disk leaves it.
  const std::string whole = job(std::size(lines), "");
  EXPECT_FALSE(HoldsWholeScanSetting(ParseScanJobValues(whole.substr(0, whole.size() / 2))));
  EXPECT_FALSE(HoldsWholeScanSetting(ParseScanJobValues("")));
}

}  // namespace
