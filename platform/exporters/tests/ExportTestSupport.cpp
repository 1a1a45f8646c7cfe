/*
 * Supplies the exporter tests with synthetic pictures, ICC profiles, temporary folders and the
 * calls into a plug-in. A TestImage lays out its pixels from small formulas of x and y, and its
 * Expected method answers from the same formulas, so no reference pictures are stored. Export
 * hands such an image over by pointer, file mapping or temporary file and calls the entry point
 * that the chosen form names. ProgressProbe records the progress calls in static members, because
 * its callback receives no context; Reset has to run before an export whose calls are to be
 * counted.
 */
#include "ExportTestSupport.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"

namespace tvx::exporters::test {

std::string ExeFolder() {
  char buffer[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
  std::string path(buffer, n);
  // The + 1 keeps the trailing backslash, so callers append a name directly.
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// The path is built from the test program's folder, so the current directory doesn't matter. A
// failed load isn't reported here; a test has to check get().
PluginModule::PluginModule(const std::string& folder, const std::string& file) {
  module_.Load((ExeFolder() + folder + "\\" + file).c_str());
}

TempFolder::TempFolder() {
  char base[MAX_PATH];
  GetTempPathA(sizeof(base), base);
  static int counter = 0;
  char name[MAX_PATH * 2];
  // Process id and counter together keep apart test programs running at once and several folders
  // within one of them. GetTempPathA ends its result with a backslash, so none is added.
  std::snprintf(name, sizeof(name), "%sexp%lu_%d", base, GetCurrentProcessId(), ++counter);
  CreateDirectoryA(name, nullptr);
  path_ = name;
}

// Deletes the files directly inside and then the folder. RemoveDirectoryA only removes an empty
// folder, so one that still has a subfolder or a file held open stays behind.
TempFolder::~TempFolder() {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path_ + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // Also skips the "." and ".." entries, which are listed as directories.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((path_ + "\\" + data.cFileName).c_str());
    } while (FindNextFileA(find, &data));
    // The search keeps the folder open, so it has to end before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryA(path_.c_str());
}

// True for folders as well as files.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Subfolders aren't counted, and a folder that can't be searched gives 0 just as an empty one
// does.
int CountFiles(const std::string& folder) {
  int count = 0;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return count;
}

// A file that can't be opened gives the same empty result as an empty file.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result also catches data that fails only when flushed. An empty vector succeeds and leaves an
  // empty file.
  return std::fclose(f) == 0 && ok;
}

const char* HandoverName(Handover h) {
  switch (h) {
    case Handover::kPointer: return "Pointer";
    case Handover::kMapping: return "Mapping";
    case Handover::kTempFile: return "TempFile";
  }
  return "?";
}

const char* FormName(Form f) {
  switch (f) {
    case Form::kMap25: return "Map25";
    case Form::kWithData22: return "WithData22";
    case Form::kEx15: return "Ex15";
    case Form::kPlain13: return "Plain13";
  }
  return "?";
}

// 12 and 17 are absent, and TestImage has no layout for them; a type added here needs its cases in
// the constructor and in Expected.
std::vector<int32_t> WrittenTypes() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18}; }

namespace {

uint8_t R8(int x, int y) { return uint8_t(x * 53 + y * 17 + 11); }
uint8_t G8(int x, int y) { return uint8_t(x * 29 + y * 71 + 101); }
uint8_t B8(int x, int y) { return uint8_t(x * 97 + y * 43 + 201); }
// The high byte equals the 8-bit formula and the low byte varies on its own, so both a lost low
// byte and swapped bytes show. At (2, 1) R8 is 106 + 17 + 11 = 134, or 0x86, the low byte is 31,
// and the result is 0x861F.
uint16_t R16(int x, int y) { return uint16_t(R8(x, y) << 8 | uint8_t(x * 13 + y * 5)); }
uint16_t G16(int x, int y) { return uint16_t(G8(x, y) << 8 | uint8_t(x * 3 + y * 19 + 1)); }
uint16_t B16(int x, int y) { return uint16_t(B8(x, y) << 8 | uint8_t(x * 23 + y * 2 + 7)); }
uint8_t Grey8(int x, int y) { return uint8_t(x * 37 + y * 91 + 5); }
uint16_t Grey16(int x, int y) { return uint16_t(Grey8(x, y) << 8 | uint8_t(x * 11 + y * 7)); }
unsigned R5(int x, int y) { return unsigned(x * 3 + y * 5 + 1) & 31; }
unsigned G5(int x, int y) { return unsigned(x * 7 + y * 2 + 4) & 31; }
unsigned B5(int x, int y) { return unsigned(x * 11 + y * 13 + 9) & 31; }
// Repeats the top three bits at the bottom, so 31 becomes 255 and 20 becomes 160 | 5 = 165.
uint16_t Expand5(unsigned v) { return uint16_t((v << 3) | (v >> 2)); }

}  // namespace

// A rowBytes of 0 selects rows padded to 4 bytes. Another value is used as given and must hold a
// full row, since the pixel loop doesn't check it.
TestImage::TestImage(int32_t type, int32_t width, int32_t height, bool bottomUp, int32_t rowBytes,
                     bool withPalette)
    : type_(type), width_(width), height_(height), bottomUp_(bottomUp) {
  // Bits one pixel takes in memory, while bits_ is the depth of one channel; the 5-bit types store
  // 16 and leave the top bit clear.
  int storedBits = 0;
  if (type >= 1 && type <= 8) {
    channels_ = 1;
    bits_ = type;
    storedBits = type;
    // With no palette, Expected reads the indices as a grey ramp instead.
    if (withPalette) {
      palette_.resize(size_t(1) << type);
      for (size_t i = 0; i < palette_.size(); ++i)
        palette_[i] = RGBQUAD{uint8_t(i * 29 + 7), uint8_t(i * 67 + 3), uint8_t(i * 113 + 50), 0};
    }
  } else if (type == 9 || type == 15) {
    channels_ = 3;
    bits_ = 5;
    storedBits = 16;
  } else if (type == 10 || type == 14) {
    channels_ = 1;
    bits_ = type == 10 ? 16 : 8;
    storedBits = bits_;
    grey_ = true;
  } else {
    channels_ = 3;
    bits_ = (type == 13 || type == 18) ? 16 : 8;
    storedBits = 3 * bits_;
  }
  // The product is taken in 64 bits so that a large width can't overflow it. Type 3 at width 5 has
  // 15 bits, and 46 / 32 = 1 unit gives 4 bytes.
  int32_t padded = int32_t((int64_t(width) * storedBits + 31) / 32 * 4);
  rowBytes_ = rowBytes ? rowBytes : padded;
  // Row padding keeps this 0xCD, so an exporter that takes padding for pixels gives visibly wrong
  // output.
  bytes_.assign(size_t(rowBytes_) * size_t(height), 0xCD);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bytes_.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(rowBytes_);
    // Packed indices: clear the used bits first, keep the padding's 0xCD.
    if (palette()) std::memset(row, 0, (size_t(width) * storedBits + 7) / 8);
    for (int32_t x = 0; x < width; ++x) {
      switch (type) {
        case 9:
        case 15: {
          unsigned r = R5(x, y), g = G5(x, y), b = B5(x, y);
          // Type 9 has blue in the low bits and type 15 has red there. The pairs 11 and 16, and 13
          // and 18, differ in the same way by byte order.
          unsigned v = type == 9 ? (b | g << 5 | r << 10) : (r | g << 5 | b << 10);
          StoreLE16(row + 2 * x, uint16_t(v));
          break;
        }
        case 10: StoreLE16(row + 2 * x, Grey16(x, y)); break;
        case 14: row[x] = Grey8(x, y); break;
        case 11: row[3 * x] = B8(x, y); row[3 * x + 1] = G8(x, y); row[3 * x + 2] = R8(x, y); break;
        case 16: row[3 * x] = R8(x, y); row[3 * x + 1] = G8(x, y); row[3 * x + 2] = B8(x, y); break;
        case 13:
          StoreLE16(row + 6 * x, B16(x, y));
          StoreLE16(row + 6 * x + 2, G16(x, y));
          StoreLE16(row + 6 * x + 4, R16(x, y));
          break;
        case 18:
          StoreLE16(row + 6 * x, R16(x, y));
          StoreLE16(row + 6 * x + 2, G16(x, y));
          StoreLE16(row + 6 * x + 4, B16(x, y));
          break;
        default: {  // palette: indices packed from the most significant bit
          unsigned index = Index(x, y);
          // An index may straddle two bytes. For type 3, pixel (2, 0) has index 3 and starts at
          // bit 6: its bits 0, 1, 1 leave bit 6 clear, set 0x01 in the first byte and 0x80 in the
          // second.
          size_t bit = size_t(x) * unsigned(bits_);
          for (int b = 0; b < bits_; ++b, ++bit)
            if (index >> (bits_ - 1 - b) & 1) row[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
      }
    }
  }
}

unsigned TestImage::Index(int32_t x, int32_t y) const {
  return unsigned(x * 5 + y * 3 + 1) % (1u << bits_);
}

// Types 10, 13 and 18 answer in the full 16-bit range, the others in 8 bits, with 5-bit channels
// already widened.
Rgb TestImage::Expected(int32_t x, int32_t y) const {
  switch (type_) {
    case 9:
    case 15: return {Expand5(R5(x, y)), Expand5(G5(x, y)), Expand5(B5(x, y))};
    case 10: return {Grey16(x, y), Grey16(x, y), Grey16(x, y)};
    case 14: return {Grey8(x, y), Grey8(x, y), Grey8(x, y)};
    case 11:
    case 16: return {R8(x, y), G8(x, y), B8(x, y)};
    case 13:
    case 18: return {R16(x, y), G16(x, y), B16(x, y)};
    default: {
      unsigned i = Index(x, y);
      if (palette_.empty()) {
        // Spreads the indices evenly over 0 to 255: for type 2, index 2 gives 510 / 3 = 170.
        uint16_t v = uint16_t(i * 255 / ((1u << bits_) - 1));
        return {v, v, v};
      }
      return {palette_[i].rgbRed, palette_[i].rgbGreen, palette_[i].rgbBlue};
    }
  }
}

// Only the kMap25 form passes the mapping and file handles on. The other forms need the pointer
// handover, as they would otherwise deliver nothing but a null pixel pointer.
uint32_t Export(const PluginModule& plugin, const std::string& path, const TestImage& image,
                const ExportCall& call) {
  const void* pixels = image.bytes().data();
  HANDLE mapping = nullptr, file = INVALID_HANDLE_VALUE;
  uint32_t mappingSize = 0;
  if (call.handover == Handover::kMapping) {
    mappingSize = uint32_t(image.bytes().size());
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mappingSize,
                                 nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    std::memcpy(view, image.bytes().data(), mappingSize);
    // The open mapping handle keeps the contents alive without this view.
    UnmapViewOfFile(view);
    pixels = nullptr;
  } else if (call.handover == Handover::kTempFile) {
    char folder[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    GetTempFileNameA(folder, "Raw", 0, name);
    // GetTempFileNameA has already created the file, hence CREATE_ALWAYS. Share mode 0 keeps
    // others from opening it by name, and closing the handle deletes it.
    file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    // Writing leaves the file position at the end of the pixels, so a plug-in has to seek before
    // it reads through this handle.
    WriteFile(file, image.bytes().data(), DWORD(image.bytes().size()), &written, nullptr);
    FlushFileBuffers(file);
    pixels = nullptr;
  }
  // Stays non-zero if no form matches, so it can't pass for the 0 of a successful export.
  uint32_t result = 0xFFFFFFFF;
  const char* p = path.c_str();
  switch (call.form) {
    case Form::kMap25:
      // A missing file goes over as null, not as INVALID_HANDLE_VALUE.
      result = plugin.Get<ImageExportMapProcFn>(kImageExportMapProcName)(
          p, image.type(), pixels, mapping, file == INVALID_HANDLE_VALUE ? nullptr : file,
          mappingSize, image.bottomUp(), image.paletteData(), image.width(), image.height(),
          call.xDpi, call.yDpi, image.rowBytes(), image.channels(), image.bits(), call.quality, 0,
          0, call.icc, call.iccSize, 0, 0, 1, call.progress, 0);
      break;
    case Form::kWithData22:
      result = plugin.Get<ImageExportWithDataProcFn>(kImageExportWithDataProcName)(
          p, image.type(), pixels, image.bottomUp(), image.paletteData(), image.width(),
          image.height(), call.xDpi, call.yDpi, image.rowBytes(), image.channels(), image.bits(),
          call.quality, 0, 0, call.icc, call.iccSize, 0, 0, 1, call.progress, 0);
      break;
    case Form::kEx15:
      result = plugin.Get<ImageExportExProcFn>(kImageExportExProcName)(
          p, image.type(), pixels, image.bottomUp(), image.paletteData(), image.width(),
          image.height(), call.xDpi, call.yDpi, image.rowBytes(), image.channels(), image.bits(),
          call.quality, call.progress, 0);
      break;
    case Form::kPlain13:
      // This form has no argument for row direction or ICC profile and takes the type last, so a
      // bottom-up image can't be announced through it.
      result = plugin.Get<ImageExportProcFn>(kImageExportProcName)(
          p, pixels, image.paletteData(), image.width(), image.height(), call.xDpi, call.yDpi,
          image.rowBytes(), image.channels(), image.bits(), call.quality, call.progress,
          image.type());
      break;
  }
  // Both handles must stay open until the plug-in has returned.
  if (mapping) CloseHandle(mapping);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return result;
}

// Builds a profile of exactly size bytes by stretching the tone curve to fill what the other parts
// leave. The curve needs at least two entries, because its ramp divides by entries - 1; that takes
// 308 bytes for "GRAY" and 428 for other colour spaces, which are treated as three-channel.
std::vector<uint8_t> MakeIccProfile(const char colourSpace[4], uint32_t size) {
  const bool grey = std::memcmp(colourSpace, "GRAY", 4) == 0;
  struct Tag {
    const char* sig;
    std::vector<uint8_t> data;
  };
  auto xyz = [](uint32_t x, uint32_t y, uint32_t z) {
    std::vector<uint8_t> d;
    ByteWriter w(d);
    w.Bytes("XYZ ", 4);
    w.LE32(0);
    w.BE32(x);
    w.BE32(y);
    w.BE32(z);
    return d;
  };
  std::vector<uint8_t> desc;
  {
    ByteWriter w(desc);
    const char text[] = "Test profile";
    w.Bytes("desc", 4);
    w.LE32(0);
    w.BE32(sizeof(text));
    w.Bytes(text, sizeof(text));
    // Empty Unicode and script-code parts, which this tag type carries after its plain text.
    w.Zeros(4 + 4 + 2 + 1 + 67);
    while (desc.size() % 4) w.U8(0);
  }
  std::vector<Tag> tags = {{"desc", desc}, {"wtpt", xyz(0xF6D6, 0x10000, 0xD32D)}};
  if (!grey) {
    tags.push_back({"rXYZ", xyz(0x6FA2, 0x38F5, 0x0390)});
    tags.push_back({"gXYZ", xyz(0x6299, 0xB785, 0x18DA)});
    tags.push_back({"bXYZ", xyz(0x24A0, 0x0F84, 0xB6CF)});
  }
  const char* trcNames[3] = {"rTRC", "gTRC", "bTRC"};
  int trcCount = grey ? 1 : 3;
  // A 4-byte count and 12 bytes per tag: five tags and three curves make 100 bytes.
  size_t tableSize = 4 + 12 * (tags.size() + size_t(trcCount));
  size_t fixed = 128 + tableSize;
  for (const Tag& t : tags) fixed += t.data.size();
  // The 12 are the curve's own header. For a three-channel profile of 1000 bytes, fixed is 412, so
  // 576 bytes remain for 288 entries.
  uint32_t entries = uint32_t((size - fixed - 12) / 2);
  std::vector<uint8_t> curve;
  {
    ByteWriter w(curve);
    w.Bytes("curv", 4);
    w.LE32(0);
    w.BE32(entries);
    for (uint32_t i = 0; i < entries; ++i) w.BE16(uint16_t(uint64_t(i) * 65535 / (entries - 1)));
  }

  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.BE32(size);
  w.LE32(0);
  w.BE32(0x02100000);
  w.Bytes("mntr", 4);
  w.Bytes(colourSpace, 4);
  w.Bytes("XYZ ", 4);
  w.BE16(2026); w.BE16(1); w.BE16(1); w.BE16(0); w.BE16(0); w.BE16(0);
  w.Bytes("acsp", 4);
  w.Bytes("MSFT", 4);
  w.Zeros(4 + 4 + 4 + 8 + 4);
  w.BE32(0xF6D6);
  w.BE32(0x10000);
  w.BE32(0xD32D);
  w.Zeros(4 + 16 + 28);
  w.BE32(uint32_t(tags.size() + size_t(trcCount)));
  uint32_t offset = uint32_t(128 + tableSize);
  for (const Tag& t : tags) {
    w.Bytes(t.sig, 4);
    w.BE32(offset);
    w.BE32(uint32_t(t.data.size()));
    offset += uint32_t(t.data.size());
  }
  const char* grayName = "kTRC";
  // offset isn't advanced here: all the channels' entries point to the one curve stored last.
  for (int i = 0; i < trcCount; ++i) {
    w.Bytes(grey ? grayName : trcNames[i], 4);
    w.BE32(offset);
    w.BE32(uint32_t(curve.size()));
  }
  for (const Tag& t : tags) w.Bytes(t.data.data(), t.data.size());
  w.Bytes(curve.data(), curve.size());
  // Halving drops an odd byte, which is made up with a zero so that the length matches the size in
  // the header.
  out.resize(size, 0);
  return out;
}

// Puts the marker text and "chunk 1 of 1" before the profile. A JPEG segment carries up to 65533
// bytes of data, so the block fits one for profiles of up to 65519 bytes.
std::vector<uint8_t> WrapForJpeg(const std::vector<uint8_t>& profile) {
  static const char kHeader[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  std::vector<uint8_t> block(sizeof(kHeader) + profile.size());
  std::memcpy(block.data(), kHeader, sizeof(kHeader));
  if (!profile.empty()) std::memcpy(block.data() + sizeof(kHeader), profile.data(), profile.size());
  return block;
}

bool WriteExpectedPnm(const std::string& path, const TestImage& image, bool sixteen) {
  bool grey = image.grey();
  std::vector<uint8_t> out;
  char header[64];
  int n = std::snprintf(header, sizeof(header), "P%c\n%d %d\n%d\n", grey ? '5' : '6',
                        image.width(), image.height(), sixteen ? 65535 : 255);
  out.insert(out.end(), header, header + n);
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) {
      Rgb p = image.Expected(x, y);
      uint16_t v[3] = {p.r, p.g, p.b};
      // Expected gives grey pixels three equal channels, so the first is enough.
      for (int c = 0; c < (grey ? 1 : 3); ++c) {
        uint16_t value = v[c];
        // Reduces by dropping the low byte, so 0x861F becomes 0x86 without rounding.
        if (!sixteen && image.sixteen()) value >>= 8;
        // 16-bit PNM samples are stored high byte first.
        if (sixteen) out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
      }
    }
  return WriteWholeFile(path, out);
}

int ProgressProbe::calls = 0;
int ProgressProbe::cancelAt = 0;
std::vector<int32_t> ProgressProbe::positions;
bool ProgressProbe::rangeAlways100 = true;

// A cancel of 0 lets the export run to its end.
void ProgressProbe::Reset(int cancel) {
  calls = 0;
  cancelAt = cancel;
  positions.clear();
  rangeAlways100 = true;
}

uint32_t __cdecl ProgressProbe::Callback(int32_t position, int32_t range) {
  ++calls;
  positions.push_back(position);
  if (range != 100) rangeAlways100 = false;
  // Keeps answering 1 from the chosen call onwards: with cancelAt 3, calls 1 and 2 return 0, and
  // the third and later ones return 1.
  return cancelAt && calls >= cancelAt ? 1 : 0;
}

}  // namespace tvx::exporters::test
