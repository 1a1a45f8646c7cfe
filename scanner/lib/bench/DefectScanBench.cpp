// Speed of a final scan with infrared defect removal through the scanner
// library: the whole 35 mm frame at 5400 dpi (5328 x 7920) through
// TVXAction (action 0x2000), once with defect removal at level 10 and once
// with every option off, each as the second scan of its frame (the frame's
// statistics prescan is read by the first, untimed). Prints the delivered
// MB/s of both, the base library's own read of the frame with and without
// infrared (what the scans cannot be faster than) and the cost of the
// infrared masking of every strip of the frame. The engine's own time on
// a frame of that size is dvex_bench's (run beside: dvex_bench 5328 7920).
//
// With --quality 1 it measures instead what defect removal does to a
// dusty colour negative: the same scan of the film without dust (the clean
// picture, through the same path), with dust and defect removal off, and
// with dust and defect removal at level 10; the dust pixels are those where
// the dusty scan differs from the clean one. The image the library hands
// the engine for the clean film is taken from the library's own dump
// ("RGBDRaw"), so that the clean film through the same read without the
// engine is known, as it is and through the density round trip alone.
// Prints the mean error per sample inside the dust, and outside it, near
// the dust and beyond, at 5400 dpi, at 1200 dpi (the quarter-resolution
// read and its resampling) and on a prescan, each over the whole frame.
// The device applies the base library's shading correction, as a scanner
// does (--shading 0: the simulated device's raw CCD data, whose pixels'
// response pattern stripes the infrared by about 1 %).
//
//   scanlib_defect_bench [--runs N] [--frame N] [--quality 0|1] [--shading 0|1]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CSDCCoreBase.h"
#include "DefectResample.h"
#include "HomePath.h"
#include "InfraredMask.h"
#include "BenchHost.h"
#include "ScannerLibraryDll.h"
#include "SimHooks.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace {

using namespace tvx::scanlib::bench;

constexpr int32_t kWidth = 5328;
constexpr int32_t kHeight = 7920;
constexpr double kRowBytes = kWidth * 3 * 2;

struct Count {
  uint64_t rows = 0;
  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (s->hasData) reinterpret_cast<Count*>(user)->rows += uint64_t(s->lineCount);
    return 0;
  }
};

TVXScanParams WholeFrame(int16_t frame, bool defects) {
  TVXScanParams p{};
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.width = kWidth;
  p.height = kHeight;
  p.resolution = 5400;
  p.bytesPerSample = 2;
  p.sampleCount = 1;
  if (defects) {
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    p.defectRemovalLevel = 10;
  }
  return p;
}

// Seconds for the whole action; 0 when it failed.
double Scan(tvx::scanlib::testing::ScannerLibraryDll& lib, int16_t frame, bool defects) {
  TVXScanParams p = WholeFrame(frame, defects);
  Count count;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, Count::Callback, reinterpret_cast<intptr_t>(&count)};
  const double start = Now();
  const int32_t result = lib.action(0, &action);
  const double seconds = Now() - start;
  if (result != 0 || count.rows != uint64_t(kHeight)) {
    std::printf("  scan failed: result %d, %llu rows\n", int(result), static_cast<unsigned long long>(count.rows));
    return 0.0;
  }
  return seconds;
}

// One 16-bit scan into an image.
struct Image {
  std::vector<uint16_t> samples;
  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    const auto* s = static_cast<const TVXStatusRecord*>(record);
    if (!s->hasData) return 0;
    auto* image = reinterpret_cast<Image*>(user);
    const auto* px = static_cast<const uint16_t*>(s->pixels);
    const size_t n = size_t(s->pixelsPerLine) * s->lineCount * s->channels;
    const size_t at = size_t(s->firstLine) * s->pixelsPerLine * s->channels;
    if (image->samples.size() < at + n) image->samples.resize(at + n);
    std::copy(px, px + n, image->samples.begin() + ptrdiff_t(at));
    return 0;
  }
};

bool ScanImage(tvx::scanlib::testing::ScannerLibraryDll& lib, int32_t code, TVXScanParams p, Image* image) {
  image->samples.clear();
  const TVXActionRecord action{code, &p, Image::Callback, reinterpret_cast<intptr_t>(image)};
  return lib.action(0, &action) == 0 && !image->samples.empty();
}

// The library's own diagnostic dumps ("RGBDRaw" in the ini of the data
// folder) give the image each defect-removal run was handed: the bench
// points the data folder at a folder of its own while it measures quality
// and puts the previous one back afterwards.
class DumpFolder {
 public:
  DumpFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    home_ = std::string(temp) + "scanlib_defect_bench";
    CreateDirectoryA(home_.c_str(), nullptr);
    CreateDirectoryA((home_ + "\\Prefs").c_str(), nullptr);
    WritePrivateProfileStringA("TVXLib", "RGBDRaw", "2", (home_ + "\\QS_Varo88_2.ini").c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, tvx::kProductKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return;
    char old[MAX_PATH + 1] = {};
    DWORD bytes = MAX_PATH, type = 0;
    hadHome_ = RegQueryValueExA(key, "HomePath", nullptr, &type, reinterpret_cast<BYTE*>(old), &bytes) == ERROR_SUCCESS;
    if (hadHome_) oldHome_.assign(old, strnlen(old, bytes));
    ready_ = RegSetValueExA(key, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(home_.c_str()),
                            DWORD(home_.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    GetCurrentDirectoryA(MAX_PATH, previous_);
    ready_ = ready_ && SetCurrentDirectoryA(home_.c_str());
    Clear();
  }
  ~DumpFolder() {
    Clear();
    SetCurrentDirectoryA(previous_);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, tvx::kProductKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      if (hadHome_)
        RegSetValueExA(key, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(oldHome_.c_str()),
                       DWORD(oldHome_.size() + 1));
      else
        RegDeleteValueA(key, "HomePath");
      RegCloseKey(key);
    }
  }
  bool ready() const { return ready_; }
  // Removes the dumps of earlier runs.
  void Clear() {
    for (int n = 0; n < 100; ++n)
      for (const char* pattern : {"RGBD%04d.raw", "Size%04d.txt"}) DeleteFileA(Name(pattern, n).c_str());
  }
  // The R, G, B samples of the last dump of `width` x `height` pixels.
  bool Last(uint32_t width, uint32_t height, std::vector<uint16_t>* rgb) {
    const size_t pixels = size_t(width) * height;
    for (int n = 99; n >= 0; --n) {
      std::FILE* f = std::fopen(Name("RGBD%04d.raw", n).c_str(), "rb");
      if (!f) continue;
      std::vector<uint16_t> rgbi(pixels * 4);
      const bool whole = std::fread(rgbi.data(), 8, pixels, f) == pixels && std::fgetc(f) == EOF;
      std::fclose(f);
      if (!whole) continue;
      rgb->resize(pixels * 3);
      for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) (*rgb)[3 * i + c] = rgbi[4 * i + c];
      return true;
    }
    return false;
  }

 private:
  std::string Name(const char* pattern, int n) const {
    char name[32];
    std::snprintf(name, sizeof name, pattern, n);
    return home_ + "\\" + name;
  }
  std::string home_, oldHome_;
  bool hadHome_ = false, ready_ = false;
  char previous_[MAX_PATH] = {};
};

// The density round trip of the defect-removal library alone: a linear
// sample into the library's density scale, rounded to its density index
// as the conversion back rounds, and back to a linear sample.
class DensityRoundTrip {
 public:
  DensityRoundTrip() {
    SDCCoreParams block{};
    block.bits = 16;
    ready_ = core_.Init(block) == 1;
  }
  ~DensityRoundTrip() { core_.Release(); }
  bool ready() const { return ready_; }
  uint16_t operator()(uint16_t v) const {
    const float d = core_.DensityTable()[v];
    const int32_t i = std::min<int32_t>(std::max<int32_t>(int32_t(d + 0.5f), 0), core_.TableTop());
    return core_.SampleTable()[i];
  }

 private:
  CSDCCoreBase core_;
  bool ready_ = false;
};

// Marks every pixel within `radius` (a square) of a marked pixel.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& mask, int32_t width, int32_t height, int32_t radius) {
  std::vector<uint8_t> rows(mask.size()), out(mask.size());
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* m = &mask[size_t(y) * width];
    uint8_t* r = &rows[size_t(y) * width];
    int32_t last = -1000000;
    for (int32_t x = 0; x < width; ++x) {
      if (m[x]) last = x;
      r[x] = x - last <= radius;
    }
    last = 1000000;
    for (int32_t x = width - 1; x >= 0; --x) {
      if (m[x]) last = x;
      if (last - x <= radius) r[x] = 1;
    }
  }
  for (int32_t x = 0; x < width; ++x) {
    int32_t last = -1000000;
    for (int32_t y = 0; y < height; ++y) {
      if (rows[size_t(y) * width + x]) last = y;
      out[size_t(y) * width + x] = y - last <= radius;
    }
    last = 1000000;
    for (int32_t y = height - 1; y >= 0; --y) {
      if (rows[size_t(y) * width + x]) last = y;
      if (last - y <= radius) out[size_t(y) * width + x] = 1;
    }
  }
  return out;
}

// What one defect-removal run was handed, as the program would receive it
// without the engine: the dumped image as it is and through the density
// round trip, each resampled to the delivered size where the read was at
// a higher resolution.
struct EngineInput {
  std::vector<uint16_t> plain, trip;
};

bool TakeEngineInput(DumpFolder& dumps, const TVXScanParams& p, uint32_t readWidth, uint32_t readHeight,
                     uint16_t readResolution, EngineInput* in) {
  std::vector<uint16_t> image;
  if (!dumps.Last(readWidth, readHeight, &image)) return false;
  const DensityRoundTrip roundTrip;
  if (!roundTrip.ready()) return false;
  std::vector<uint16_t> trip(image.size());
  for (size_t i = 0; i < image.size(); ++i) trip[i] = roundTrip(image[i]);
  if (readWidth == uint32_t(p.width) && readHeight == uint32_t(p.height)) {
    in->plain = std::move(image);
    in->trip = std::move(trip);
    return true;
  }
  for (auto [from, to] : {std::pair{&image, &in->plain}, std::pair{&trip, &in->trip}}) {
    tvx::scanlib::DefectResampler resampler;
    resampler.Begin(readWidth, readHeight, readResolution, uint32_t(p.width), uint32_t(p.height), p.resolution);
    to->assign(size_t(p.width) * (p.height + 1) * 3, 0);
    const uint32_t made = resampler.Feed(from->data(), readHeight, to->data());
    if (made != uint32_t(p.height)) return false;
    to->resize(size_t(p.width) * p.height * 3);
  }
  return true;
}

void Quality(tvx::scanlib::testing::ScannerLibraryDll& lib, DumpFolder& dumps, const char* name, int32_t code,
             TVXScanParams p, uint32_t readWidth, uint32_t readHeight, uint16_t readResolution) {
  namespace sim = tvx::usbscan::sim;
  const auto film = sim::Film();
  auto clean = film;
  clean.defects = 0;
  // The clean film plainly and through defect removal, then the dusty film
  // both ways; the image the engine was handed for the clean film.
  Image reference, cleanOn, off, on;
  EngineInput input;
  Image* images[4] = {&reference, &cleanOn, &off, &on};
  for (int i = 0; i < 4; ++i) {
    sim::SetFilm(i < 2 ? clean : film);
    p.optionFlags = i % 2 ? uint32_t(TVX_OPTION_DEFECT_REMOVAL) : 0u;
    p.defectRemovalLevel = i % 2 ? 10 : 0;
    dumps.Clear();
    if (!ScanImage(lib, code, p, images[i]) || images[i]->samples.size() != reference.samples.size() ||
        (i == 1 && (!TakeEngineInput(dumps, p, readWidth, readHeight, readResolution, &input) ||
                    input.plain.size() != reference.samples.size()))) {
      std::printf("%s: a scan or its dump failed\n", name);
      sim::SetFilm(film);
      return;
    }
  }
  dumps.Clear();
  sim::SetFilm(film);
  const int32_t width = p.width;
  const int32_t height = int32_t(reference.samples.size() / (3 * size_t(width)));
  // A pixel is dust where the dusty scan leaves the clean one by more than
  // 2,000 levels summed over the channels.
  constexpr uint32_t kDustLevel = 2000;
  std::vector<uint8_t> dust(size_t(width) * height);
  for (size_t i = 0; i < dust.size(); ++i) {
    uint32_t d = 0;
    for (int c = 0; c < 3; ++c) d += uint32_t(std::abs(int(off.samples[3 * i + c]) - int(reference.samples[3 * i + c])));
    dust[i] = d > kDustLevel;
  }
  // The dust's faint rim and the fill's reach: 12 pixels at 5400 dpi, fewer
  // at lower resolutions, at least 3.
  const int32_t radius = std::max(3, int32_t(12 * p.resolution / 5400));
  const std::vector<uint8_t> nearDust = Dilate(dust, width, height, radius);
  // Errors per pixel, summed over the channels: against the plain scan
  // (reference), and against the clean film through the same read without
  // the engine (its dumped input, `plain`, and that through the round trip,
  // `trip`).
  struct Sums {
    double before = 0, plain = 0, after = 0, trip = 0, clean = 0;
    uint64_t pixels = 0, changed = 0;
  } in, out, rim, beyond;
  for (size_t i = 0; i < dust.size(); ++i) {
    double eBefore = 0, ePlain = 0, eAfter = 0, eTrip = 0, eClean = 0;
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
      const size_t s = 3 * i + c;
      eBefore += std::abs(int(off.samples[s]) - int(reference.samples[s]));
      ePlain += std::abs(int(on.samples[s]) - int(reference.samples[s]));
      eAfter += std::abs(int(on.samples[s]) - int(input.plain[s]));
      eTrip += std::abs(int(input.trip[s]) - int(input.plain[s]));
      const int engine = std::abs(int(cleanOn.samples[s]) - int(input.trip[s]));
      eClean += engine;
      changed = changed || engine > 1;
    }
    Sums* groups[2] = {dust[i] ? &in : &out, dust[i] ? nullptr : nearDust[i] ? &rim : &beyond};
    for (Sums* g : groups) {
      if (!g) continue;
      g->before += eBefore, g->plain += ePlain, g->after += eAfter, g->trip += eTrip, g->clean += eClean;
      ++g->pixels;
      g->changed += changed;
    }
  }
  const auto mean = [](double sum, uint64_t n) { return n ? sum / double(3 * n) : 0.0; };
  std::printf("%s: %llu dust pixels of %llu; mean error per sample inside %.0f -> %.0f (%.2f)\n", name,
              static_cast<unsigned long long>(in.pixels), static_cast<unsigned long long>(in.pixels + out.pixels),
              mean(in.before, in.pixels), mean(in.after, in.pixels),
              in.before > 0 ? in.after / in.before : 0.0);
  // Outside the dust, split into the rim within `radius` pixels of it and
  // the rest: the error against the clean film through the same read
  // without the engine, what the density round trip alone makes of that
  // film, what the engine does to the clean film beyond its round trip
  // (pixels changed: any channel by more than one level), and the error
  // against the plain scan, which also holds what the read for defect
  // removal does differently (its own shading correction and exposure,
  // at 1200 dpi a read at 1350 dpi resampled).
  const std::pair<const char*, const Sums*> parts[] = {{"rim", &rim}, {"beyond the rim", &beyond}};
  for (const auto& [label, part] : parts) {
    const Sums& g = *part;
    std::printf("  outside, %s of %d px (%llu pixels): error %.1f (round trip alone %.2f); the clean film's own "
                "change %.1f, %.2f %% of pixels; against the plain scan %.1f\n",
                label, int(radius), static_cast<unsigned long long>(g.pixels), mean(g.after, g.pixels),
                mean(g.trip, g.pixels), mean(g.clean, g.pixels),
                g.pixels ? 100.0 * double(g.changed) / double(g.pixels) : 0.0, mean(g.plain, g.pixels));
  }
}

// The base library's own read of the whole frame (image-read action
// 0x1000, calibration and exposure included), with infrared as a read for
// defect removal and without, taken through the base library the scanner
// library has loaded, between two of its actions: the read that a scan
// with defect removal cannot be faster than. Seconds; 0 when it failed.
double BaseRead(int16_t frame, bool infrared) {
  HMODULE base = GetModuleHandleA("TVXBaseLib6813.dll");
  const FARPROC entry = base ? GetProcAddress(base, "TVXBaseAction") : nullptr;
  const auto action = reinterpret_cast<PFN_TVXBaseAction>(reinterpret_cast<void (*)()>(entry));
  if (!action) return 0.0;
  TVXImageReadParams p{};
  p.readKind = TVX_READ_FINAL;
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.width = kWidth;
  p.height = kHeight;
  p.resolution = 5400;
  p.bytesPerSample = 2;
  p.channelMode = infrared ? TVX_CHANNELS_RGB_INFRARED : TVX_CHANNELS_RGB;
  p.multiSampleCount = 1;
  for (int c = 0; c < 4; ++c) {
    p.exposureFactor[c] = 1.0;
    p.exposureLimit[c] = 10.0;
  }
  p.focusPosition = TVX_FOCUS_DEFAULT;
  p.defectRemoval = infrared ? 1 : 0;
  Count count;
  const TVXActionRecord read{TVX_ACTION_IMAGE_READ, &p, Count::Callback, reinterpret_cast<intptr_t>(&count)};
  const double start = Now();
  const int32_t result = action(0, &read);
  const double seconds = Now() - start;
  if (result != 0 || count.rows != uint64_t(kHeight)) {
    std::printf("  base read failed: result %d, %llu rows\n", int(result), static_cast<unsigned long long>(count.rows));
    return 0.0;
  }
  return seconds;
}

// The masking of every 50-line strip of the frame, with a border on every
// side (the worst case: every strip has columns and rows to blank).
double MaskingSeconds() {
  using namespace tvx::scanlib;
  FilmBorderRecord b;
  for (auto& s : b.side) s = {40, 38, 0.01, 1, {}};
  MaskWindow w;
  w.areaWidth = kWidth;
  w.areaHeight = kHeight;
  w.width = kWidth;
  w.height = kHeight;
  std::vector<uint16_t> strip(size_t(kWidth) * 50 * 4, 40000);
  const double start = Now();
  FilmEdges edges;
  DeriveFilmEdges(b, w, &edges);
  for (uint32_t y = 0; y < uint32_t(kHeight); y += 50)
    MaskInfrared(strip.data(), kWidth, y, std::min<uint32_t>(50, kHeight - y), edges);
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1, frame = 2, quality = 0, shading = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = v;
    else if (!std::strcmp(argv[i], "--frame")) frame = v;
    else if (!std::strcmp(argv[i], "--quality")) quality = v;
    else if (!std::strcmp(argv[i], "--shading")) shading = v;
  }
  UseBenchScanner();
  // Scans run on the data a scanner delivers: the device applies
  // the shading correction the base library sends (--shading 0: the raw
  // CCD data the simulated device gives by default, with its pixels'
  // response pattern). The dumps' data folder is set before the scanner
  // is opened, which reads the ini.
  tvx::usbscan::sim::DeviceModel model = tvx::usbscan::sim::GetDeviceModel();
  model.shading = shading ? 1 : 0;
  tvx::usbscan::sim::SetDeviceModel(model);
  std::unique_ptr<DumpFolder> dumps;
  if (quality) {
    dumps = std::make_unique<DumpFolder>();
    if (!dumps->ready()) {
      std::printf("the data folder for the library's dumps could not be set\n");
      return 1;
    }
  }
  tvx::scanlib::testing::ScannerLibraryDll lib;
  const TVXHostCallbacks& host = HostCallbacks();
  if (!lib.Load()) {
    std::printf("TVXLib6813.dll or its exports not found\n");
    return 1;
  }
  const int32_t started = lib.libInit();
  const int32_t opened = started == 0 && lib.totalScanner() > 0 ? lib.newScanner(0, &host) : -1;
  if (opened != 0) {
    std::printf("the scanner library did not start (%d) or open the scanner (%d)\n", int(started), int(opened));
    return 1;
  }
  if (quality) {
    auto film = tvx::usbscan::sim::Film();
    film.defects = 1;
    tvx::usbscan::sim::SetFilm(film);
    {
      std::printf("device shading correction %s\n", shading ? "on (as a scanner delivers its data)" : "off (raw CCD data)");
      Quality(lib, *dumps, "5400 dpi, whole frame", TVX_ACTION_FINAL_SCAN, WholeFrame(int16_t(frame), false), kWidth,
              kHeight, 5400);
      TVXScanParams low = WholeFrame(int16_t(frame), false);
      low.width = 1184;
      low.height = 1760;
      low.resolution = 1200;
      Quality(lib, *dumps, "1200 dpi, whole frame", TVX_ACTION_FINAL_SCAN, low, 1332, 1980, 1350);
      TVXScanParams prescan = WholeFrame(int16_t(frame), false);
      prescan.width = 666;
      prescan.height = 990;
      prescan.resolution = 675;
      Quality(lib, *dumps, "prescan", TVX_ACTION_PRESCAN, prescan, 666, 990, 675);
    }
    lib.deleteScanner(0);
    lib.libEnd();
    return 0;
  }
  std::printf("whole 35 mm frame %d at 5400 dpi, %d x %d, 16-bit RGB, 4 MB strip budget, device shading correction %s\n",
              frame, kWidth, kHeight, shading ? "on" : "off");
  const double megabytes = kHeight * kRowBytes / 1e6;
  // The first scan with defect removal reads the frame's statistics.
  std::printf("first scan with defect removal (statistics prescan, untimed): %.2f s\n",
              Scan(lib, int16_t(frame), true));
  for (int run = 0; run < runs; ++run) {
    const double plain = Scan(lib, int16_t(frame), false);
    const double defects = Scan(lib, int16_t(frame), true);
    if (plain <= 0 || defects <= 0) return 1;
    const double readRgb = BaseRead(int16_t(frame), false);
    const double readRgbi = BaseRead(int16_t(frame), true);
    std::printf("run %d: plain final scan %.2f s (%.1f MB/s); with defect removal %.2f s (%.1f MB/s); ratio %.2f\n",
                run + 1, plain, megabytes / plain, defects, megabytes / defects, defects / plain);
    std::printf("       the base library's read alone: RGB %.2f s, RGB and infrared for defect removal %.2f s; "
                "defect removal scan / infrared read %.2f\n",
                readRgb, readRgbi, readRgbi > 0 ? defects / readRgbi : 0.0);
  }
  const double mask = MaskingSeconds();
  std::printf("infrared masking of the frame in 50-line strips: %.1f ms\n", mask * 1e3);
  lib.deleteScanner(0);
  lib.libEnd();
  return 0;
}
