// Shared by the plug-ins' tests: loading a plug-in from the build's
// "Exporter" folder, test images of every pixel type in every row order and
// row length, the three ways a host hands pixels over, the four export
// forms, ICC profiles and a temporary folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ExportPlugin.h"
#include "ProcAddress.h"

namespace tvx::exporters::test {

// The folder of the running test executable, with a trailing backslash.
std::string ExeFolder();

class PluginModule {
 public:
  // Loads "<exe folder>\<folder>\<file>".
  PluginModule(const std::string& folder, const std::string& file);
  HMODULE get() const { return module_.get(); }
  template <typename Fn>
  Fn Get(const char* name) const {
    return tvx::ProcAddress<Fn>(module_.get(), name);
  }

 private:
  tvx::Module module_;
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);
// Files in a folder (no subfolders).
int CountFiles(const std::string& folder);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A pixel as a reader should see it: 8-bit values for 8-bit (and palette and
// 5-bit) types, 16-bit values for 16-bit types. Grey pixels have r = g = b.
struct Rgb {
  uint16_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

enum class Handover { kPointer, kMapping, kTempFile };
const char* HandoverName(Handover h);
enum class Form { kMap25, kWithData22, kEx15, kPlain13 };
const char* FormName(Form f);

// An image as a host holds it, in storage order, with padding bytes set to
// 0xCD so that a plug-in reading them shows.
class TestImage {
 public:
  // rowBytes 0: the 4-byte padded length; otherwise that length.
  TestImage(int32_t type, int32_t width, int32_t height, bool bottomUp, int32_t rowBytes = 0,
            bool withPalette = true);

  int32_t type() const { return type_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool bottomUp() const { return bottomUp_; }
  int32_t rowBytes() const { return rowBytes_; }
  int32_t channels() const { return channels_; }
  int32_t bits() const { return bits_; }
  bool grey() const { return grey_; }
  bool sixteen() const { return bits_ == 16; }
  bool palette() const { return type_ >= 1 && type_ <= 8; }
  const RGBQUAD* paletteData() const { return palette_.empty() ? nullptr : palette_.data(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The pixel at (x, y), y = 0 the top row.
  Rgb Expected(int32_t x, int32_t y) const;
  // Its palette index (palette types).
  unsigned Index(int32_t x, int32_t y) const;

 private:
  int32_t type_, width_, height_;
  bool bottomUp_;
  int32_t rowBytes_ = 0, channels_ = 0, bits_ = 0;
  bool grey_ = false;
  std::vector<RGBQUAD> palette_;
  std::vector<uint8_t> bytes_;
};

// How a host's call is made. `icc` may be null.
struct ExportCall {
  Form form = Form::kMap25;
  Handover handover = Handover::kPointer;
  float xDpi = 300.0f;
  float yDpi = 300.0f;
  int32_t quality = 100;
  const void* icc = nullptr;
  uint32_t iccSize = 0;
  ExportProgressProc progress = nullptr;
};

// Calls the plug-in as a host would and returns its result; the image's
// pixels are handed over as `call.handover` says.
uint32_t Export(const PluginModule& plugin, const std::string& path, const TestImage& image,
                const ExportCall& call);

// A well-formed ICC profile of `size` bytes (at least 256) for the colour
// space "RGB " or "GRAY": header, a few tags and one large tone curve.
std::vector<uint8_t> MakeIccProfile(const char colourSpace[4], uint32_t size);
// The block the main program hands a JPEG export: the APP2 header, then the
// profile.
std::vector<uint8_t> WrapForJpeg(const std::vector<uint8_t>& profile);

// Every type code the plug-ins write.
std::vector<int32_t> WrittenTypes();

// Writes the image's pixels as PNM (P5/P6, 8 or 16 bits) for the outside
// readers to compare with; 16-bit values when `sixteen`.
bool WriteExpectedPnm(const std::string& path, const TestImage& image, bool sixteen);

// Counts the progress calls and cancels on the n-th (0: never).
struct ProgressProbe {
  static void Reset(int cancelAt);
  static uint32_t __cdecl Callback(int32_t position, int32_t range);
  static int calls;
  static int cancelAt;
  static std::vector<int32_t> positions;
  static bool rangeAlways100;
};

}  // namespace tvx::exporters::test
