#include "ScanJobFile.h"

#include <cstdlib>
#include <vector>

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
    if (length > 16u * 1024 * 1024) return false;  // no job file is anywhere near this
    std::vector<char> bytes(size_t(length) + 1, '\0');
    UINT got = 0;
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

// Walks the tags of a text from position; the body of each is handed to fn
// with the tag until fn returns false.
template <class Fn>
void WalkTags(const CString& text, Fn fn) {
  int position = 0;
  while (position >= 0 && position < text.GetLength()) {
    CString tag;
    position = ReadTag(text, position, tag);
    if (position < 0) break;
    if (!fn(tag, position)) break;
  }
}

// The low 16 bits of a number read from the file (not clamped, unlike the
// geometry's words elsewhere in this folder).
uint16_t LowWord16(int value) { return uint16_t(value); }

}  // namespace

CString GetJobLanguageTag() {
  CString country;
  country.LoadString(IDS_COUNTRY_CODE);
  for (const LanguageTag& entry : kLanguageTags)
    if (country == entry.country) return entry.tag;
  return CString();
}

CString StripTagComments(const CString& text) {
  CString out = text;
  int start = 0;
  while ((start = out.Find("<!--", start)) >= 0) {
    const int end = out.Find("-->", start + 4);
    if (end < 0) {
      out = out.Left(start) + out.Mid(start + 2);
      continue;
    }
    out = out.Left(start) + out.Mid(end + 3);
    start = 0;
  }
  return out;
}

CString MakeClosingTag(const char* tag) {
  const CString t(tag);
  if (t == "<!--") return CString("-->");
  return CString("</") + (t.GetLength() > 0 ? t.Mid(1) : CString());
}

// ---- Writer ----------------------------------------------------------------

void CJobFileWriter::WriteLine(CFile& file, const char* text) {
  const CString line = CString(text) + "\n";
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

void CJobFileWriter::WriteRealTag(CFile& file, const char* tag, double value) {
  CString text;
  text.Format("%2.2f", value);
  WriteTagLine(file, tag, text);
}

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

CString CJobFileReader::ParseName(const CString& text) {
  const CString language = GetJobLanguageTag();
  CString name;
  WalkTags(text, [&](const CString& tag, int& position) {
    if (tag != kJobName) return true;
    CString body;
    ReadElementText(text, position, MakeClosingTag(kJobName), body);
    WalkTags(body, [&](const CString& sub, int& at) {
      CString value;
      at = ReadElementText(body, at, MakeClosingTag(sub), value);
      if (!language.IsEmpty() && sub == language) {
        name = value;
        return false;
      }
      return true;
    });
    return false;
  });
  return name;
}

void CJobFileReader::ParseValues(const CString& text, CScanArea& area, BOOL halfResolution) {
  GeometryRequest& g = area.Geometry();
  // The crop words this file carried: only those come at full resolution
  // and are halved; the others are the area's own and stay as they are.
  bool read[4] = {false, false, false, false};
  WalkTags(text, [&](const CString& tag, int& position) {
    if (tag != kScanSetting) return true;
    CString body;
    position = ReadElementText(text, position, MakeClosingTag(kScanSetting), body);
    WalkTags(body, [&](const CString& field, int& at) {
      CString value;
      at = ReadElementText(body, at, MakeClosingTag(field), value);
      const int number = std::atoi(value);
      const double real = std::atof(value);
      if (field == "<inputLock>") g.inputLock = value == "OFF" ? 0 : 1;
      else if (field == "<outputLock>") g.outputLock = value == "OFF" ? 0 : 1;
      else if (field == "<inputRes>") g.inputResolution = LowWord16(number);
      else if (field == "<outputRes>") g.outputResolution = LowWord16(number);
      else if (field == "<times>") g.magnification = LowWord16(number);
      else if (field == "<unit>") {
        for (int u = 0; u < 6; ++u)
          if (value == kUnitNames[u]) g.unit = uint16_t(u + 1);
      } else if (field == "<inputSizeW>") g.inputSize[0] = real;
      else if (field == "<inputSizeH>") g.inputSize[1] = real;
      else if (field == "<outputSizeW>") g.outputSize[0] = real;
      else if (field == "<outputSizeH>") g.outputSize[1] = real;
      else if (field == "<trimmingSizeW>") g.cropSize[0] = LowWord16(number), read[0] = true;
      else if (field == "<trimmingSizeH>") g.cropSize[1] = LowWord16(number), read[1] = true;
      else if (field == "<GUIxOffset>") g.cropOrigin[1] = LowWord16(number), read[2] = true;
      else if (field == "<GUIyOffset>") g.cropOrigin[0] = LowWord16(number), read[3] = true;
      else if (field == "<xLength>") g.pixelWidth = uint32_t(number);
      else if (field == "<yLength>") g.pixelHeight = uint32_t(number);
      return true;
    });
    return true;
  });
  uint16_t* const words[4] = {&g.cropSize[0], &g.cropSize[1], &g.cropOrigin[1], &g.cropOrigin[0]};
  if (halfResolution)
    for (int i = 0; i < 4; ++i)
      if (read[i]) *words[i] = LowWord16(HalveForHighResModel(*words[i]));
}

int CJobFileReader::ReadFile(CScanArea& area, CFile& file, CString& name, BOOL halfResolution) {
  CString text;
  if (!ReadWholeFile(file, text)) return 0;
  text = StripTagComments(text);
  name = ParseName(text);
  ParseValues(text, area, halfResolution);
  return 1;
}

CString CJobFileReader::ReadName(CFile& file) {
  CString text;
  if (!ReadWholeFile(file, text)) return CString();
  return ParseName(StripTagComments(text));
}
