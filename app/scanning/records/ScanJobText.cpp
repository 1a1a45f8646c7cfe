/*
 * Turns tagged job text into a name or a set of optional values by plain string searches. Each
 * parser walks the text for one element, collects its body as a string, then walks that body and
 * pairs each tag with its closing tag. A position passes from call to call, and -1, for a tag cut
 * off by the end, stops a walk. The walks do not know comments: one left inside a body would be
 * taken for a tag with no closing tag and swallow the fields after it, so StripJobComments has to
 * run first.
 */
#include "ScanJobText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kUnitNames[] = {"pixel", "mm", "cm", "inch", "pica", "point"};  // units 1 to 6

constexpr char kJobName[] = "<JobName>";
constexpr char kScanSetting[] = "<ScanSetting>";
// A job file written by the program carries one comment, its header.
constexpr int kMostComments = 64;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f'; }

void Trim(std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsBlank(text[start])) ++start;
  text = text.substr(start, end - start);
}

// Walks the tags of a text from its start; the body of each is handed to
// fn with the tag until fn returns false.
template <class Fn>
void WalkTags(const std::string& text, Fn fn) {
  // fn gets the position by reference and may move it past an element it has read. If it leaves it
  // alone, the walk goes on right behind the tag and so enters the element.
  long position = 0;
  while (position >= 0 && size_t(position) < text.size()) {
    std::string tag;
    position = ReadJobTag(text, position, tag);
    if (position < 0) break;
    if (!fn(tag, position)) break;
  }
}

// A number's low 16 bits (not clamped, unlike the geometry's words) or
// its 32 bits, as the C library's atoi gives them for the numbers a job
// holds; a number past the 32-bit range reads as its nearest end.
int32_t Integer(const std::string& value) {
  // Text without digits gives 0. "3000000000" becomes 2147483647 here, whose low 16 bits are
  // 65535, while "70000" fits and a caller that keeps 16 bits gets 4464.
  const long long n = std::strtoll(value.c_str(), nullptr, 10);
  return int32_t(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
}

}  // namespace

long ReadJobTag(const std::string& text, long position, std::string& tag) {
  if (position < 0) return -1;
  const size_t close = text.find('>', size_t(position));
  if (close == std::string::npos) return -1;
  // The tag starts at the position, not at the next '<'. Trimming drops the line break between two
  // elements, but other text before the '<' stays in the tag and keeps it from matching a name.
  tag += text.substr(size_t(position), close - size_t(position) + 1);
  Trim(tag);
  return long(close + 1);
}

long ReadJobElementText(const std::string& text, long position, const std::string& closingTag,
                        std::string& content) {
  if (position < 0) return position;
  for (;;) {
    const size_t open = text.find('<', size_t(position));
    if (open == std::string::npos) {
      if (size_t(position) < text.size()) content += text.substr(size_t(position));
      position = long(text.size());
      break;
    }
    content += text.substr(size_t(position), open - size_t(position));
    std::string tag;
    position = ReadJobTag(text, long(open), tag);
    // The content gathered before the cut-off tag is still trimmed and handed back, so a caller
    // can see a partial value together with -1.
    if (position < 0) break;
    if (tag == closingTag) break;
    content += tag;
  }
  Trim(content);
  return position;
}

std::string JobClosingTag(const std::string& tag) {
  if (tag == "<!--") return "-->";
  return "</" + (tag.empty() ? std::string() : tag.substr(1));
}

bool StripJobComments(std::string& text) {
  size_t start = 0;
  for (int removed = 0; (start = text.find("<!--", start)) != std::string::npos; ++removed) {
    if (removed == kMostComments) return false;
    // The search starts behind the opening's own dashes, so "<!-->" does not close itself.
    const size_t end = text.find("-->", start + 4);
    if (end == std::string::npos) {
      // What remains starts with "--", so the same opening is not found again. It still counts
      // towards the limit.
      text.erase(start, 2);
      continue;
    }
    text.erase(start, end + 3 - start);
    // Back to the beginning, because a removal can join its two sides into a new opening: "<!-<!--
    // x -->- y -->" becomes "<!-- y -->", which starts before the place just erased.
    start = 0;
  }
  return true;
}

std::string ParseScanJobName(const std::string& text, const std::string& languageTag) {
  std::string name;
  WalkTags(text, [&](const std::string& tag, long& position) {
    if (tag != kJobName) return true;
    std::string body;
    ReadJobElementText(text, position, JobClosingTag(kJobName), body);
    WalkTags(body, [&](const std::string& sub, long& at) {
      std::string value;
      at = ReadJobElementText(body, at, JobClosingTag(sub), value);
      if (!languageTag.empty() && sub == languageTag) {
        name = value;
        return false;
      }
      return true;
    });
    // Only the first name element counts, even when it lacks the language asked for.
    return false;
  });
  return name;
}

ScanJobValues ParseScanJobValues(const std::string& text) {
  ScanJobValues v;
  WalkTags(text, [&](const std::string& tag, long& position) {
    if (tag != kScanSetting) return true;
    std::string body;
    // Moving the position past the element keeps the outer walk out of the fields that the inner
    // walk reads.
    position = ReadJobElementText(text, position, JobClosingTag(kScanSetting), body);
    WalkTags(body, [&](const std::string& field, long& at) {
      std::string value;
      at = ReadJobElementText(body, at, JobClosingTag(field), value);
      const int32_t number = Integer(value);
      const uint16_t word = uint16_t(number);
      const double real = std::atof(value.c_str());
      // A size that is no number (a damaged file) leaves the area's own.
      const std::optional<double> size = std::isfinite(real) ? std::optional<double>(real) : std::nullopt;
      // Anything other than exactly "OFF", even an empty value, reads as locked.
      if (field == "<inputLock>") v.inputLock = value == "OFF" ? 0 : 1;
      else if (field == "<outputLock>") v.outputLock = value == "OFF" ? 0 : 1;
      else if (field == "<inputRes>") v.inputResolution = word;
      else if (field == "<outputRes>") v.outputResolution = word;
      else if (field == "<times>") v.magnification = word;
      else if (field == "<unit>") {
        // The stored unit is the table index plus 1, so "mm" gives 2. An unknown name leaves the
        // unit unset.
        for (int u = 0; u < 6; ++u)
          if (value == kUnitNames[u]) v.unit = uint16_t(u + 1);
      } else if (field == "<inputSizeW>") { if (size) v.inputSize[0] = size; }
      else if (field == "<inputSizeH>") { if (size) v.inputSize[1] = size; }
      else if (field == "<outputSizeW>") { if (size) v.outputSize[0] = size; }
      else if (field == "<outputSizeH>") { if (size) v.outputSize[1] = size; }
      else if (field == "<trimmingSizeW>") v.cropSize[0] = word;
      else if (field == "<trimmingSizeH>") v.cropSize[1] = word;
      else if (field == "<GUIxOffset>") v.cropOrigin[1] = word;
      else if (field == "<GUIyOffset>") v.cropOrigin[0] = word;
      else if (field == "<xLength>") v.pixelWidth = uint32_t(number);
      else if (field == "<yLength>") v.pixelHeight = uint32_t(number);
      return true;
    });
    // The walk goes on after an element, so a field repeated in a later one overwrites the earlier
    // value.
    return true;
  });
  return v;
}

bool HoldsWholeScanSetting(const ScanJobValues& v) {
  // Locks, sizes and crop words need only be present, since 0 is a value they can hold. The unit
  // needs no range check because the parser sets only 1 to 6.
  const auto above0 = [](const auto& value) { return value && *value > 0; };
  return v.inputLock && v.outputLock && above0(v.inputResolution) && above0(v.outputResolution) &&
         above0(v.magnification) && v.unit && v.inputSize[0] && v.inputSize[1] && v.outputSize[0] &&
         v.outputSize[1] && v.cropSize[0] && v.cropSize[1] && v.cropOrigin[0] && v.cropOrigin[1] &&
         above0(v.pixelWidth) && above0(v.pixelHeight);
}
