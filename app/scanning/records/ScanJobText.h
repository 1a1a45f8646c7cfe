// The scan-job text files as text: tag lines ("<inputRes>2700</inputRes>")
// inside a <JobName> and a <ScanSetting> element, with comments
// ("<!-- ... -->") anywhere. The reader's parts with no file in between, so
// that they are tested and fuzzed on their own; the files and the scan area
// they fill are in ScanJobFile.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The tag at `position`: the text up to and including the next '>',
// appended to `tag`, which is then trimmed of white space. The position
// after the '>', or -1 when there is none (or position is negative).
long ReadJobTag(const std::string& text, long position, std::string& tag);
// The text of an element up to its closing tag, appended to `content` (other
// tags stay in it), then trimmed. The position after the closing tag; the
// text's end when it has none; -1 for a tag cut off by the end.
long ReadJobElementText(const std::string& text, long position, const std::string& closingTag,
                        std::string& content);
// "</" and the tag after its first character; "-->" for "<!--".
std::string JobClosingTag(const std::string& tag);

// Removes every "<!-- ... -->"; an opening without an end loses its "<!".
// False, with the text as far as it got, for more comments than a job file
// has reason to carry: each removal copies the text.
bool StripJobComments(std::string& text);

// The name under the language tag ("<English>") in the first <JobName>;
// empty when there is none or the tag is empty.
std::string ParseScanJobName(const std::string& text, const std::string& languageTag);

// The values of the <ScanSetting> elements as the file holds them (the
// crop at full resolution, the x offset the crop's second origin word);
// what the file does not carry, or carries as no finite number, is unset.
struct ScanJobValues {
  std::optional<uint8_t> inputLock, outputLock;
  std::optional<uint16_t> inputResolution, outputResolution, magnification, unit;
  std::optional<double> inputSize[2], outputSize[2];
  std::optional<uint16_t> cropSize[2], cropOrigin[2];
  std::optional<uint32_t> pixelWidth, pixelHeight;
};
ScanJobValues ParseScanJobValues(const std::string& text);
// Whether the values are every one a Job is written with, the resolutions,
// magnification and pixel counts above 0: what a Job that the program
// itself wrote always holds, and a cut or overwritten one does not.
bool HoldsWholeScanSetting(const ScanJobValues& values);
