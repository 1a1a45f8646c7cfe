/*
 * Writes a scan area's geometry as a tagged text job file and reads such a file back into an area.
 * Writing goes line by line through the tag helpers, each of which ends in WriteLine. Reading
 * loads the whole file, strips its comments and only then looks for the name and the values, so
 * nothing is parsed from a file that was read in part. The language tag picked from the country
 * resource ties both directions together: the name is written under it and looked up by it. Crop
 * words are at full resolution in the file and are converted on the way in or out when the area
 * works at half resolution.
 */
#include "ScanJobFile.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ScanJobText.h"
#include "ScannerBase.h"
#include "ScanningStrings.h"
#include "TextUtilities.h"

namespace {

struct LanguageTag {
  const char* country;
  const char* tag;
};
const LanguageTag kLanguageTags[] = {
    {"JP", "<Japanese>"}, {"US", "<English>"}, {"FR", "<Francais>"},
    {"DE", "<Deutsch>"},  {"ES", "<Espanol>"}, {"CH", "<Chinese>"},
};

const char* const kUnitNames[] = {"pixel", "mm", "cm", "inch", "pica", "point"};  // units 1 to 6

constexpr char kHeader[] = "<!-- TVXJOB Win Version 1.0 -->";
constexpr char kJobName[] = "<JobName>";
constexpr char kScanSetting[] = "<ScanSetting>";

// The whole file as text; false when it could not be read completely.
bool ReadWholeFile(CFile& file, CString& text) {
  try {
    const ULONGLONG length = file.GetLength();
    // The limit also keeps the later casts of the length to UINT and int free of loss.
    if (length > 16u * 1024 * 1024) return false;  // no job file is anywhere near this
    // The extra byte keeps the buffer non-empty and zero-terminated even for a file of length 0.
    std::vector<char> bytes(size_t(length) + 1, '\0');
    UINT got = 0;
    // Read may deliver less than was asked for, so it is repeated from the position reached. A
    // read of 0 bytes before the full length means the file ended early and counts as a failure.
    while (got < length) {
      const UINT n = file.Read(bytes.data() + got, UINT(length) - got);
      if (n == 0) return false;
      got += n;
    }
    text = CString(bytes.data(), int(length));
  } catch (const CFileException&) {
    return false;
  }
  return true;
}

}  // namespace

CString GetJobLanguageTag() {
  CString country;
  country.LoadString(IDS_COUNTRY_CODE);
  for (const LanguageTag& entry : kLanguageTags)
    if (country == entry.country) return entry.tag;
  // A country without an entry gives an empty tag; WriteFile then leaves the name line out.
  return CString();
}

CString StripTagComments(const CString& text) {
  std::string out(static_cast<const char*>(text), size_t(text.GetLength()));
  StripJobComments(out);
  return CString(out.data(), int(out.size()));
}

CString MakeClosingTag(const char* tag) { return CString(JobClosingTag(tag ? tag : "").c_str()); }

// ---- Writer ----------------------------------------------------------------

void CJobFileWriter::WriteLine(CFile& file, const char* text) {
  const CString line = CString(text) + "\n";
  // The length excludes the terminating zero, so only the text and its newline reach the file.
  file.Write(static_cast<const char*>(line), UINT(line.GetLength()));
}

void CJobFileWriter::WriteTagLine(CFile& file, const char* tag, const char* text) {
  WriteLine(file, CString(tag) + text + MakeClosingTag(tag));
}

void CJobFileWriter::WriteIntTag(CFile& file, const char* tag, int value) {
  CString text;
  text.Format("%d", value);
  WriteTagLine(file, tag, text);
}

void CJobFileWriter::WriteUIntTag(CFile& file, const char* tag, unsigned value) {
  CString text;
  text.Format("%u", value);
  WriteTagLine(file, tag, text);
}

// Two decimals are kept, so a size of 36.128 is stored as 36.13 and comes back as that.
void CJobFileWriter::WriteRealTag(CFile& file, const char* tag, double value) {
  CString text;
  text.Format("%2.2f", value);
  WriteTagLine(file, tag, text);
}

// Returns 1 when every line was written and 0 when a write threw CFileException; lines already
// written by then are not taken back here.
int CJobFileWriter::WriteFile(const CScanArea& area, CFile& file, const char* name, BOOL halfResolution) {
  const GeometryRequest& g = area.Geometry();
  try {
    WriteLine(file, kHeader);
    WriteLine(file, kJobName);
    const CString language = GetJobLanguageTag();
    if (!language.IsEmpty()) WriteTagLine(file, language, name);
    WriteLine(file, MakeClosingTag(kJobName));
    WriteLine(file, kScanSetting);
    WriteTextTag(file, "<inputLock>", g.inputLock ? "ON" : "OFF");
    WriteTextTag(file, "<outputLock>", g.outputLock ? "ON" : "OFF");
    WriteUIntTag(file, "<inputRes>", g.inputResolution);
    WriteUIntTag(file, "<outputRes>", g.outputResolution);
    WriteUIntTag(file, "<times>", g.magnification);
    // The range check guards the table index: unit 2 takes entry 1, "mm". A unit outside 1 to 6
    // gets no line at all.
    if (g.unit >= 1 && g.unit <= 6) WriteTextTag(file, "<unit>", kUnitNames[g.unit - 1]);
    WriteRealTag(file, "<inputSizeW>", g.inputSize[0]);
    WriteRealTag(file, "<inputSizeH>", g.inputSize[1]);
    WriteRealTag(file, "<outputSizeW>", g.outputSize[0]);
    WriteRealTag(file, "<outputSizeH>", g.outputSize[1]);
    // The crop is held at half resolution in that mode; the file always
    // holds full-resolution values.
    auto crop = [&](const char* tag, uint16_t value) {
      if (halfResolution)
        WriteIntTag(file, tag, int16_t(CScannerBase::DoubleForHighResModel(value)));
      else
        WriteUIntTag(file, tag, value);
    };
    crop("<trimmingSizeW>", g.cropSize[0]);
    crop("<trimmingSizeH>", g.cropSize[1]);
    // The two offsets cross over, in every writer and reader of the format.
    crop("<GUIxOffset>", g.cropOrigin[1]);
    // With a crop origin of {10, 20} at full resolution, the x tag receives 20 and this one 10.
    crop("<GUIyOffset>", g.cropOrigin[0]);
    WriteIntTag(file, "<xLength>", int32_t(g.pixelWidth));
    WriteIntTag(file, "<yLength>", int32_t(g.pixelHeight));
    WriteLine(file, MakeClosingTag(kScanSetting));
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

// ---- Reader ----------------------------------------------------------------

namespace {

// Passing the length keeps text behind an embedded zero byte, which a plain conversion from the
// pointer would cut off.
std::string Text(const CString& text) { return std::string(static_cast<const char*>(text), size_t(text.GetLength())); }

}  // namespace

CString CJobFileReader::ParseName(const CString& text) {
  const std::string name = ParseScanJobName(Text(text), Text(GetJobLanguageTag()));
  return CString(name.data(), int(name.size()));
}

void CJobFileReader::ParseValues(const CString& text, CScanArea& area, BOOL halfResolution) {
  const ScanJobValues v = ParseScanJobValues(Text(text));
  GeometryRequest& g = area.Geometry();
  // Copies a value only when the file carried it; a missing tag leaves the area's present setting
  // alone.
  auto take = [](auto& into, const auto& value) {
    if (value) into = *value;
  };
  take(g.inputLock, v.inputLock);
  take(g.outputLock, v.outputLock);
  take(g.inputResolution, v.inputResolution);
  take(g.outputResolution, v.outputResolution);
  take(g.magnification, v.magnification);
  take(g.unit, v.unit);
  for (int i = 0; i < 2; ++i) {
    take(g.inputSize[i], v.inputSize[i]);
    take(g.outputSize[i], v.outputSize[i]);
  }
  take(g.pixelWidth, v.pixelWidth);
  take(g.pixelHeight, v.pixelHeight);
  // The crop words this file carried come at full resolution and are
  // halved in that mode; the others are the area's own and stay.
  const std::optional<uint16_t>* read[4] = {&v.cropSize[0], &v.cropSize[1], &v.cropOrigin[0], &v.cropOrigin[1]};
  // Must list the words in the same order as the array above, since both are walked with one
  // index.
  uint16_t* const words[4] = {&g.cropSize[0], &g.cropSize[1], &g.cropOrigin[0], &g.cropOrigin[1]};
  for (int i = 0; i < 4; ++i) {
    if (!*read[i]) continue;
    *words[i] = halfResolution ? uint16_t(HalveForHighResModel(**read[i])) : **read[i];
  }
}

namespace {

// Returns 0 before name or area is touched, so a rejected file leaves both as they were. With
// whole set, the values are parsed once for the completeness check and again when they are
// applied.
int ReadJob(CScanArea& area, CFile& file, CString& name, BOOL halfResolution, bool whole) {
  CString text;
  if (!ReadWholeFile(file, text)) return 0;
  std::string plain = Text(text);
  // A file of more comments than a job carries is damaged; it changes
  // nothing.
  if (!StripJobComments(plain)) return 0;
  if (whole && !HoldsWholeScanSetting(ParseScanJobValues(plain))) return 0;
  text = CString(plain.data(), int(plain.size()));
  name = CJobFileReader::ParseName(text);
  CJobFileReader::ParseValues(text, area, halfResolution);
  return 1;
}

}  // namespace

int CJobFileReader::ReadFile(CScanArea& area, CFile& file, CString& name, BOOL halfResolution) {
  return ReadJob(area, file, name, halfResolution, false);
}

int CJobFileReader::ReadCompleteFile(CScanArea& area, CFile& file, CString& name, BOOL halfResolution) {
  return ReadJob(area, file, name, halfResolution, true);
}

// Gives an empty name when the file cannot be read completely or its comments cannot be stripped,
// so a caller cannot tell these two cases apart.
CString CJobFileReader::ReadName(CFile& file) {
  CString text;
  if (!ReadWholeFile(file, text)) return CString();
  std::string plain = Text(text);
  if (!StripJobComments(plain)) return CString();
  return ParseName(CString(plain.data(), int(plain.size())));
}
