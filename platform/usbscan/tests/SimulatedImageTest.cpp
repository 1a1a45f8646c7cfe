// The simulated scanner's image data: the film rows of the window at its
// resolutions, multi-sampling, repeated focus strips and the lens's focus,
// index reads along the strip, the film each holder carries, and the pace of
// the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "DeviceExchange.h"
#include "SimCommands.h"
#include "SimHooks.h"
#include "SyntheticFilm.h"
#include "UsbScan.h"

namespace tvx::usbscan {
namespace {

// An image window as the long SET WINDOW block carries it.
struct Window {
  uint16_t xRes = 1350, yRes = 1350;
  uint32_t x = 0, y = 0;       // pixels and lines at the resolutions
  uint32_t width = 64, lines = 8;
  bool infrared = false;
  uint8_t bits = 12;           // block byte 34: 8 (one byte a sample) or 12
  uint8_t samples = 1;         // multi-sampling when above 1
  uint8_t stripCount = 0;      // a repeated strip when above 0
  bool index = false;

  int channels() const { return infrared ? 4 : 3; }
  uint32_t sampleBytes() const { return bits == 8 ? 1 : 2; }
  uint32_t colourBytes() const { return width * 3 * sampleBytes(); }
  uint32_t lineBytes() const { return infrared ? 2 * colourBytes() : colourBytes(); }
};

std::vector<uint8_t> Block(const Window& w) {
  std::vector<uint8_t> b(72);
  b[7] = 62;
  StoreBE16(&b[10], w.xRes);
  StoreBE16(&b[12], w.yRes);
  StoreBE32(&b[14], w.x * 5400 / w.xRes);
  StoreBE32(&b[18], w.y * 5400 / w.yRes);
  b[34] = w.bits;
  StoreBE16(&b[53], uint16_t(w.colourBytes()));
  StoreBE16(&b[55], uint16_t(w.lines));
  b[65] = uint8_t(0x10 | (w.infrared ? 0x01 : 0) | (w.samples > 1 ? 0x02 : 0) |
                  (w.stripCount ? 0x04 : 0) | (w.index ? 0x40 : 0));
  b[66] = w.stripCount;
  b[69] = w.samples > 1 ? w.samples : 0;
  return b;
}

// A line of device data back to interleaved samples (red, green, blue and
// infrared), 16-bit, or the high byte of 8-bit lines shifted up. The
// infrared part's two unused samples of every three must be zero.
std::vector<uint16_t> Decode(const Window& w, const uint8_t* line) {
  std::vector<uint16_t> px(size_t(w.width) * w.channels());
  const uint8_t* colour = line + (w.infrared ? w.colourBytes() : 0);
  auto at = [&](const uint8_t* p, size_t i) {
    return w.bits == 8 ? uint16_t(p[i] << 8) : LoadLE16(p + 2 * i);
  };
  for (uint32_t p = 0; p < w.width; ++p) {
    for (int c = 0; c < 3; ++c) px[size_t(p) * w.channels() + c] = at(colour, size_t(p) * 3 + c);
    if (w.infrared) {
      px[size_t(p) * 4 + 3] = at(line, size_t(p) * 3);
      EXPECT_EQ(at(line, size_t(p) * 3 + 1) | at(line, size_t(p) * 3 + 2), 0) << "pixel " << p;
    }
  }
  return px;
}

// The same samples as the film library makes them, high bytes only for
// 8-bit windows.
std::vector<uint16_t> Expected(const Window& w, const std::vector<uint16_t>& film) {
  std::vector<uint16_t> v = film;
  if (w.bits == 8)
    for (uint16_t& s : v) s = uint16_t(s & 0xFF00);
  return v;
}

// Sum of |2 s[k] - s[k-1] - s[k+1]| over one channel of a line: what the
// host's focus search maximises.
double Sharpness(const std::vector<uint16_t>& px, int channels, int channel) {
  const size_t n = px.size() / channels;
  double sum = 0;
  for (size_t k = 1; k + 1 < n; ++k)
    sum += std::fabs(2.0 * px[k * channels + channel] - px[(k - 1) * channels + channel] -
                     px[(k + 1) * channels + channel]);
  return sum;
}

class SimulatedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    Open();
  }
  void TearDown() override {
    device_.Reset();
    for (const char* name : {"QS_SIMULATED_HOLDER", "QS_SIMULATED_FILM", "QS_SIMULATED_FADING",
                             "QS_SIMULATED_DEFECTS", "QS_SIMULATED_USB_PACE",
                             "QS_SIMULATED_BEST_FOCUS", "QS_SIMULATED_SCENES",
                             "QS_SIMULATED_EXPOSURE", "QS_SIMULATED_BASE_DENSITY", "QS_SIMULATED_SHADING",
                             "QS_SIMULATED_EXPOSURE_TIME", "QS_SIMULATED_DEVICES"})
      SetEnvironmentVariableA(name, nullptr);
    sim::Reset();
  }
  // The simulator configured afresh from the environment, the device open.
  void Open() {
    device_.Reset();
    sim::Reset();
    device_.Reset(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ | GENERIC_WRITE, 0));
    ASSERT_TRUE(device_.valid());
  }
  void Move(uint8_t frame) {
    ASSERT_EQ(SendOut(device_.get(), {0x2A, 0, 0x87, 0, 0, 0, 0, 0, 8}, {1, frame, 0, 0, 0, 0, 0, 0}), 0);
    while (Send(device_.get(), {0x00}, 0).status == 0x08) {}
  }
  void Start(const Window& w) {
    ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, Block(w)), 0);
    Scan();
  }
  // RESERVE UNIT and SCAN of the window set.
  void Scan() {
    ASSERT_EQ(Send(device_.get(), {0x16}, 0).status, 0);
    ASSERT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  }
  // `bytes` of the scan's stream, in READs of at most `piece` bytes.
  std::vector<uint8_t> Read(uint64_t bytes, uint32_t piece = 1u << 20) {
    std::vector<uint8_t> data;
    while (bytes) {
      const uint32_t n = uint32_t(std::min<uint64_t>(bytes, piece));
      Exchange e = ReadImage(device_.get(), n);
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(e.dataBytes, n);
      data.insert(data.end(), e.data.begin(), e.data.end());
      bytes -= n;
    }
    return data;
  }
  void Focus(int position) {
    std::vector<uint8_t> data(8);
    StoreBE16(data.data(), uint16_t(std::abs(position)));
    if (position > 0) data[0] |= 0x80;
    ASSERT_EQ(SendOut(device_.get(), {0x2A, 0, 0x88, 0, 0, 0, 0, 0, 8}, data), 0);
  }
  // The film in the holder and a window of it as the device frames it: a
  // 35 mm holder lays its frame (5184 x 7776 CCD units) in the middle of the
  // 5328 x 7920 area scanned for it, 72 units in on every side; an index
  // read steps along the film at its own pitch.
  const film::SyntheticFilm& Film() const {
    return sim::FilmOf(sim::HolderFilmSpec(sim::Film(), sim::Snapshot(0)));
  }
  film::FilmWindow Rows(const Window& w, int32_t ccdOffset = 0) const {
    film::WindowSpec spec;
    spec.resolution = w.xRes;
    spec.yResolution = w.yRes;
    spec.x0 = w.x;
    spec.width = w.width;
    spec.channels = w.channels();
    spec.ccdOffset = ccdOffset;
    if (Film().spec().holder != film::HolderKind::Aps) {
      EXPECT_EQ(Film().frameWidth5400(), 5184u);
      EXPECT_EQ(Film().frameHeight5400(), 7776u);
      spec.frameU = 72;
      spec.frameV = w.index ? 0 : 72;
    }
    return film::FilmWindow(Film(), spec);
  }
  std::vector<uint16_t> FilmRow(film::FilmWindow& rows, int frame, uint32_t y, uint32_t sample,
                                float blur = 0) const {
    std::vector<uint16_t> row(size_t(rows.width()) * rows.channels());
    film::RowOptions o;
    o.sampleIndex = sample;
    o.blur = blur;
    rows.Rows(frame, y, y + 1, o, row.data());
    return row;
  }

  DeviceFile device_;
};

// After SET WINDOW and SCAN the reads deliver the synthetic film's rows of
// that window, pixels at the x resolution and rows at the y resolution, in
// the holder's current frame, as one stream however the host cuts it.
TEST_F(SimulatedImage, DeliversTheFilmRowsOfTheWindow) {
  struct Case {
    const char* name;
    uint8_t frame;  // 0: no move (the first frame)
    Window w;
    uint32_t firstRead;  // bytes of the first READ
  };
  auto window = [](uint16_t xRes, uint16_t yRes, uint32_t x, uint32_t y, uint32_t width,
                   uint32_t lines, bool infrared, uint8_t bits) {
    Window w;
    w.xRes = xRes, w.yRes = yRes, w.x = x, w.y = y, w.width = width, w.lines = lines;
    w.infrared = infrared, w.bits = bits;
    return w;
  };
  const Case cases[] = {
      {"colour, first frame", 0, window(900, 900, 30, 12, 200, 21, false, 12), 7001},
      {"infrared, frame 3, odd origin", 3, window(2700, 2700, 1001, 803, 97, 18, true, 12), 97 * 12 * 5 + 3},
      {"x and y resolutions differ", 2, window(2700, 1350, 100, 500, 300, 10, false, 12), 1800 * 3 + 1},
      {"8-bit with infrared", 5, window(675, 675, 20, 40, 101, 6, true, 8), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.frame) Move(c.frame);
    Start(c.w);
    std::vector<uint8_t> data = Read(c.firstRead);
    const std::vector<uint8_t> rest = Read(uint64_t(c.w.lines) * c.w.lineBytes() - c.firstRead);
    data.insert(data.end(), rest.begin(), rest.end());

    film::FilmWindow rows = Rows(c.w);
    size_t mismatches = 0;
    for (uint32_t l = 0; l < c.w.lines; ++l) {
      const auto got = Decode(c.w, &data[size_t(l) * c.w.lineBytes()]);
      const auto want = Expected(c.w, FilmRow(rows, c.frame ? c.frame : 1, c.w.y + l, 0));
      for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != want[i];
    }
    EXPECT_EQ(mismatches, 0u);
    // The picture is not flat: the comparison means something.
    const auto first = Decode(c.w, &data[0]);
    const auto last = Decode(c.w, &data[size_t(c.w.lines - 1) * c.w.lineBytes()]);
    EXPECT_NE(first, last);
    ASSERT_EQ(Send(device_.get(), {0x17}, 0).status, 0);
  }
}

// With the shading correction on (the default), once the host
// has sent its correction tables (SEND data type 0x82) every image sample is
// corrected as a shading-corrected CCD delivers it: the
// pixel's dark level subtracted (never below 0), times its white gain
// (16384 = 1.0) to the nearest level, limited to 16 bits; 8-bit windows get
// the high byte of the corrected sample. With the infrared channel each
// table holds two values a pixel, the infrared part's (the red tables carry
// the infrared values) before the colour part's. Pixels beyond a short
// table stay as the sensor gave them.
TEST_F(SimulatedImage, CorrectsImageDataWithTheTablesTheHostSent) {
  struct Case {
    const char* name;
    Window w;
    uint32_t tableValues;  // values in each of the six tables
    bool shading = true;   // false: the device leaves the data raw
  };
  auto window = [](uint32_t x, uint32_t width, bool infrared, uint8_t bits) {
    Window w;
    w.xRes = w.yRes = 1350;
    w.x = x, w.y = 700, w.width = width, w.lines = 6;
    w.infrared = infrared, w.bits = bits;
    return w;
  };
  const Case cases[] = {
      {"colour", window(40, 120, false, 12), 120},
      {"infrared: two values a pixel", window(300, 90, true, 12), 180},
      {"8-bit", window(10, 101, false, 8), 101},
      {"table shorter than the window", window(500, 100, false, 12), 60},
      {"correction off: the tables are taken, the data stays raw", window(40, 120, false, 12), 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("QS_SIMULATED_SHADING", c.shading ? nullptr : "0");
    Open();
    ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, Block(c.w)), 0);
    // Qualifiers 0-2 white gains, 3-5 dark levels; the patterns reach dark
    // levels above the sensor's own and gains that overflow 16 bits.
    std::vector<uint16_t> tables[6];
    for (int q = 0; q < 6; ++q) {
      tables[q].resize(c.tableValues);
      for (uint32_t i = 0; i < c.tableValues; ++i)
        tables[q][i] = q < 3 ? uint16_t(12000 + (i * 53 + q * 211) % 45000)
                             : uint16_t(300 + (i * 37 + q * 101) % 900);
      std::vector<uint8_t> bytes(tables[q].size() * 2);
      for (size_t i = 0; i < tables[q].size(); ++i) StoreLE16(&bytes[2 * i], tables[q][i]);
      const uint32_t n = uint32_t(bytes.size());
      ASSERT_EQ(SendOut(device_.get(),
                        {0x2A, 0, 0x82, 0, 0, uint8_t(q), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)},
                        bytes),
                0);
    }
    ASSERT_EQ(Send(device_.get(), {0x16}, 0).status, 0);
    ASSERT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
    const std::vector<uint8_t> data = Read(uint64_t(c.w.lines) * c.w.lineBytes());

    film::FilmWindow rows = Rows(c.w);
    const bool twoParts = c.w.infrared;
    const int channels = c.w.channels();
    size_t mismatches = 0, changed = 0;
    for (uint32_t l = 0; l < c.w.lines; ++l) {
      const auto got = Decode(c.w, &data[size_t(l) * c.w.lineBytes()]);
      std::vector<uint16_t> want = FilmRow(rows, 1, c.w.y + l, 0);
      const std::vector<uint16_t> raw = Expected(c.w, want);
      for (uint32_t p = 0; p < c.w.width; ++p) {
        for (int ch = 0; ch < channels; ++ch) {
          const bool infrared = ch == 3;
          const uint32_t at = infrared ? p : (twoParts ? c.w.width : 0) + p;
          if (at >= c.tableValues || !c.shading) continue;
          const int q = infrared ? 0 : ch;
          uint16_t& v = want[size_t(p) * channels + ch];
          const int64_t level = std::max<int64_t>(int64_t(v) - tables[3 + q][at], 0);
          const int64_t corrected = (level * tables[q][at] + 8192) >> 14;
          v = uint16_t(std::min<int64_t>(corrected, 65535));
        }
      }
      want = Expected(c.w, want);
      for (size_t i = 0; i < got.size(); ++i) {
        mismatches += got[i] != want[i];
        changed += got[i] != raw[i];
      }
    }
    EXPECT_EQ(mismatches, 0u);
    if (c.shading) {
      EXPECT_GT(changed, size_t(c.w.lines) * c.w.width);  // the tables did act
    } else {
      EXPECT_EQ(changed, 0u);
    }
    ASSERT_EQ(Send(device_.get(), {0x17}, 0).status, 0);
  }
}

// An 8-bit window goes through the tone tables the host sent for it (SEND
// data type 0x81, 260 entries a channel): each colour sample the high byte
// of the entry of its own high byte, interpolated toward the next entry by
// its low byte (the last entry holds to the top); a channel without a table
// keeps the sample's high byte, and the next window starts without tables.
TEST_F(SimulatedImage, An8BitWindowGoesThroughTheHostsToneTables) {
  Window w;
  w.x = 300, w.y = 700, w.width = 80, w.lines = 3;
  w.bits = 8;
  // Red inverted, green a steep curve; no blue table.
  std::vector<uint16_t> tables[2];
  for (int q = 0; q < 2; ++q) {
    tables[q].resize(260, 0xFF00);
    for (int i = 0; i < 256; ++i)
      tables[q][size_t(i)] = q == 0 ? uint16_t((255 - i) * 256) : uint16_t(std::sqrt(i / 255.0) * 65280.0);
  }
  auto expect = [&](uint16_t raw, int c, bool tablesOn) {
    if (!tablesOn || c == 2) return uint16_t(raw & 0xFF00);
    const std::vector<uint16_t>& t = tables[c];
    const uint32_t i = raw >> 8, f = raw & 0xFF;
    const uint32_t v = (t[i] * (256 - f) + t[i < 255 ? i + 1 : i] * f) >> 8;
    return uint16_t(v & 0xFF00);
  };
  for (const bool tablesOn : {true, false}) {
    SCOPED_TRACE(tablesOn ? "tables sent" : "a new window");
    ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, Block(w)), 0);
    for (int q = 0; q < 2 && tablesOn; ++q) {
      std::vector<uint8_t> bytes(520);
      for (size_t i = 0; i < 260; ++i) StoreLE16(&bytes[2 * i], tables[q][i]);
      ASSERT_EQ(SendOut(device_.get(), {0x2A, 0, 0x81, 0, 0, uint8_t(q), 0, 0x02, 0x08}, bytes), 0);
    }
    Scan();
    const std::vector<uint8_t> data = Read(uint64_t(w.lines) * w.lineBytes());
    film::FilmWindow rows = Rows(w);
    size_t mismatches = 0;
    for (uint32_t l = 0; l < w.lines; ++l) {
      const auto got = Decode(w, &data[size_t(l) * w.lineBytes()]);
      const std::vector<uint16_t> raw = FilmRow(rows, 1, w.y + l, 0);
      for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != expect(raw[i], int(i % 3), tablesOn);
    }
    EXPECT_EQ(mismatches, 0u);
    ASSERT_EQ(Send(device_.get(), {0x17}, 0).status, 0);
  }
}

// With the exposure time on (the default) the window's
// percents set the light each channel gathers: a channel with a percent is
// exposed for that share of its own saturation time; the channels without a
// factor (0xFFFF) share that time, counted in their own saturation times
// (red 1200, green 1100, blue 1000); the infrared percent is its own. A
// window without percents, or the setting off, exposes every channel at its
// saturation time.
TEST_F(SimulatedImage, TheWindowsPercentsSetTheExposure) {
  struct Case {
    const char* name;
    const char* setting;
    uint16_t percent[3];
    uint8_t infrared;
    float light[4];  // against the saturation exposure: R, G, B, infrared
  };
  const Case cases[] = {
      {"blue's factor for all", "1", {0xFFFF, 0xFFFF, 80}, 100, {0.8f * 1000 / 1200, 0.8f * 1000 / 1100, 0.8f, 1}},
      {"green's factor for all", "1", {0xFFFF, 150, 0xFFFF}, 50, {1.5f * 1100 / 1200, 1.5f, 1.5f * 1100 / 1000, 0.5f}},
      {"every channel its own", "1", {70, 90, 120}, 100, {0.7f, 0.9f, 1.2f, 1}},
      {"no percents", "1", {0, 0, 0}, 0, {1, 1, 1, 1}},
      {"setting off", "0", {0xFFFF, 0xFFFF, 80}, 60, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE_TIME", c.setting);
    Open();
    Window w;
    w.xRes = w.yRes = 1350;
    w.x = 200, w.y = 900, w.width = 150, w.lines = 4;
    w.infrared = true;
    std::vector<uint8_t> block = Block(w);
    block[58] = c.infrared;
    for (int ch = 0; ch < 3; ++ch) StoreBE16(&block[59 + 2 * ch], c.percent[ch]);
    ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, block), 0);
    Scan();
    const std::vector<uint8_t> data = Read(uint64_t(w.lines) * w.lineBytes());

    film::FilmWindow rows = Rows(w);
    size_t mismatches = 0;
    for (uint32_t l = 0; l < w.lines; ++l) {
      film::RowOptions o;
      std::copy(c.light, c.light + 4, o.exposure);
      std::vector<uint16_t> want(size_t(w.width) * 4);
      rows.Rows(1, w.y + l, w.y + l + 1, o, want.data());
      const auto got = Decode(w, &data[size_t(l) * w.lineBytes()]);
      for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != want[i];
    }
    EXPECT_EQ(mismatches, 0u);
    ASSERT_EQ(Send(device_.get(), {0x17}, 0).status, 0);
  }
}

// Multi-sampling: each line comes the window's count of times in
// succession, each with fresh sensor noise around the same picture, so the
// host's average is the same picture with less noise.
TEST_F(SimulatedImage, MultiSamplingDeliversEachLineWithFreshNoise) {
  Window w;
  w.xRes = w.yRes = 1350;
  w.x = 200, w.y = 1500, w.width = 512, w.lines = 6;
  w.samples = 8;
  Start(w);
  // The host reads lines × bytes per line × samples.
  const std::vector<uint8_t> data = Read(uint64_t(w.lines) * w.lineBytes() * w.samples, 12345);

  film::FilmWindow rows = Rows(w);
  double d1 = 0, d4 = 0, m4 = 0;
  size_t n = 0;
  for (uint32_t l = 0; l < w.lines; ++l) {
    std::vector<std::vector<uint16_t>> s;
    for (uint32_t j = 0; j < w.samples; ++j) {
      s.push_back(Decode(w, &data[(size_t(l) * w.samples + j) * w.lineBytes()]));
      ASSERT_EQ(s.back(), FilmRow(rows, 1, w.y + l, j)) << "line " << l << " sample " << j;
    }
    EXPECT_NE(s[0], s[1]);
    for (size_t i = 0; i < s[0].size(); ++i, ++n) {
      const double one = double(s[0][i]) - s[1][i];
      const double four = (double(s[0][i]) + s[1][i] + s[2][i] + s[3][i] - s[4][i] - s[5][i] -
                           s[6][i] - s[7][i]) / 4;
      d1 += one * one;
      d4 += four * four;
      m4 += four;
    }
  }
  // Averages of four differ by half as much as single samples (a quarter in
  // variance), and not systematically.
  EXPECT_GT(d4 / d1, 0.15);
  EXPECT_LT(d4 / d1, 0.4);
  EXPECT_LT(std::fabs(m4 / n), 0.05 * std::sqrt(d1 / n));
  // The stream continues with the lines after the window's.
  const std::vector<uint8_t> after = Read(w.lineBytes());
  EXPECT_EQ(Decode(w, after.data()), FilmRow(rows, 1, w.y + w.lines, 0));
}

// A repeated strip (focus reads): each strip line comes the strip count of
// times, then the strip starts again, for as long as the host reads; every
// delivery has fresh noise.
TEST_F(SimulatedImage, RepeatedStripNeverRunsOut) {
  Window w;
  w.xRes = w.yRes = 2700;
  w.x = 400, w.y = 2000, w.width = 256, w.lines = 4;
  w.stripCount = 3;
  Start(w);
  const uint32_t perPass = w.lines * w.stripCount;
  const uint32_t deliveries = perPass * 12 + 5;  // far past the strip's own data
  const std::vector<uint8_t> data = Read(uint64_t(deliveries) * w.lineBytes(), 7 * w.lineBytes() + 11);

  film::FilmWindow rows = Rows(w);
  for (uint32_t k = 0; k < deliveries; k += 7) {
    SCOPED_TRACE(k);
    const uint32_t line = (k / w.stripCount) % w.lines;
    const uint32_t sample = k / perPass * w.stripCount + k % w.stripCount;
    ASSERT_EQ(Decode(w, &data[size_t(k) * w.lineBytes()]), FilmRow(rows, 1, w.y + line, sample));
  }
  EXPECT_NE(Decode(w, &data[0]), Decode(w, &data[size_t(perPass) * w.lineBytes()]))
      << "a new pass, new noise";
}

// The lens: the image data blurs in proportion to the distance from the best
// focus, so that a search over focus positions finds its peak there. The
// focus sent while a strip is read changes the lines that follow.
TEST_F(SimulatedImage, FocusSearchFindsTheBestFocus) {
  sim::SetBestFocus(0, 40);
  // Eight-bit lines, as the host judges its focus strips, across the most
  // detailed rows of the frame.
  Window w;
  w.xRes = w.yRes = 2700;
  w.x = 100, w.width = 1024, w.lines = 4;
  w.bits = 8;
  w.stripCount = 1;
  {
    film::FilmWindow clean = Rows(w);
    std::vector<uint16_t> row(size_t(w.width) * 3);
    film::RowOptions o;
    o.sensor = false;
    double most = -1;
    for (uint32_t y = 0; y < Film().FrameSizeAt(2700).height; y += 40) {
      clean.Rows(1, y, y + 1, o, row.data());
      const double m = Sharpness(row, 3, 1);
      if (m > most) most = m, w.y = y;
    }
  }
  Start(w);
  const int positions[] = {-150, -80, -20, 0, 20, 40, 60, 100, 150};
  std::vector<double> measure;
  for (int p : positions) {
    Focus(p);
    const std::vector<uint8_t> pass = Read(uint64_t(w.lines) * w.lineBytes());
    double sum = 0;
    for (uint32_t l = 0; l < w.lines; ++l) sum += Sharpness(Decode(w, &pass[size_t(l) * w.lineBytes()]), 3, 1);
    measure.push_back(sum);
  }
  const size_t best = size_t(std::max_element(measure.begin(), measure.end()) - measure.begin());
  EXPECT_EQ(positions[best], 40);
  for (size_t i = 0; i + 1 < measure.size(); ++i) {
    SCOPED_TRACE(positions[i]);
    if (positions[i + 1] <= 40) {
      EXPECT_LT(measure[i], measure[i + 1]);
    } else {
      EXPECT_GT(measure[i], measure[i + 1]);
    }
  }
  EXPECT_EQ(sim::Snapshot(0).focusPosition, 150);

  // At the best focus the picture is the film's own; away from it, the
  // film blurred by 0.025 CCD pixels a step.
  Focus(40);
  Window line = w;
  line.stripCount = 0;
  line.lines = 1;
  line.bits = 12;
  Start(line);
  film::FilmWindow rows = Rows(line);
  EXPECT_EQ(Decode(line, Read(line.lineBytes()).data()), FilmRow(rows, 1, line.y, 0));
  Focus(-60);
  Start(line);
  EXPECT_EQ(Decode(line, Read(line.lineBytes()).data()), FilmRow(rows, 1, line.y, 0, 100 * 0.025f));
}

// An index read steps along the whole strip: every frame in 660 lines at
// 675 lines per inch, then the gap to the next frame (10 lines on strips,
// 387 between mounted slides), the film base or mount in the gaps.
TEST_F(SimulatedImage, IndexReadShowsEveryFrameAtTheIndexPitch) {
  struct Case {
    const char* holder;
    uint32_t period, frames;
  };
  for (const Case c : {Case{"strip", 670, 6}, Case{"slides", 1047, 4}}) {
    SCOPED_TRACE(c.holder);
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", c.holder);
    Open();
    Window w;
    w.xRes = w.yRes = 675;
    w.x = 40, w.width = 200;
    w.lines = c.period * c.frames - (c.period - 660);
    w.index = true;
    Start(w);
    const std::vector<uint8_t> data = Read(uint64_t(w.lines) * w.lineBytes());

    film::FilmWindow rows = Rows(w);
    const double height = Film().frameHeight5400();
    std::vector<uint16_t> want(size_t(w.width) * 3);
    for (uint32_t line = 0; line < w.lines; line += 97) {
      SCOPED_TRACE(line);
      const int frame = int(line / c.period) + 1;
      const double within = line % c.period + 0.5;
      // The frame's 660 lines cover the 7920 CCD units scanned for it, the
      // frame 72 units in.
      const float v = within < 660 ? float(within / 660 * 7920 - 72) : float(height + 1);
      rows.RowAt(frame, v, line, film::RowOptions{}, want.data());
      ASSERT_EQ(Decode(w, &data[size_t(line) * w.lineBytes()]), want);
    }
    // The gap before the second frame shows no picture: a line there looks
    // like the film's (or the mount's) edge, not like the frames around it.
    const auto gap = Decode(w, &data[size_t(c.period - 2) * w.lineBytes()]);
    const uint16_t mid = gap[size_t(w.width / 2) * 3 + 1];
    if (std::string(c.holder) == "slides") {
      EXPECT_LT(mid, 2000);
    } else {
      EXPECT_GT(mid, 2000);
    }
    EXPECT_NE(Decode(w, &data[size_t(330) * w.lineBytes()]),
              Decode(w, &data[size_t(c.period + 330) * w.lineBytes()]));
  }
}

// The holder decides the film's shape and frames; the settings its kind,
// fading and defects. Each holder state the host checks can be put in
// place from the environment (and from the hooks).
TEST_F(SimulatedImage, HoldersFromTheEnvironment) {
  struct Case {
    const char* setting;
    uint8_t status[4];  // device status bytes 0-3
    film::HolderKind shape;
    bool moves;         // the holder takes the film to frame 1
  };
  const Case cases[] = {
      {"strip", {2, 0, 6, 0}, film::HolderKind::Strip35, true},
      {"slides", {3, 0, 4, 0}, film::HolderKind::MountedSlides, true},
      {"aps", {1, 0, 40, 3}, film::HolderKind::Aps, true},
      {"aps-empty", {1, 0, 0, 3}, film::HolderKind::Aps, false},
      {"none", {0xFF, 0, 0, 0}, film::HolderKind::Strip35, false},
      {"2,25", {1, 0, 25, 2}, film::HolderKind::Aps, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", c.setting);
    Open();
    Exchange status = Send(device_.get(), {0x28, 0, 0x87, 0, 0, 0, 0, 0, 8}, 8);
    ASSERT_EQ(status.status, 0);
    EXPECT_EQ(std::vector<uint8_t>(status.data.begin(), status.data.begin() + 4),
              std::vector<uint8_t>(c.status, c.status + 4));
    EXPECT_EQ(sim::HolderFilmSpec(sim::Film(), sim::Snapshot(0)).holder, c.shape);
    const uint8_t moved =
        SendOut(device_.get(), {0x2A, 0, 0x87, 0, 0, 0, 0, 0, 8}, {1, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(moved == 0, c.moves);
  }

  struct FilmCase {
    const char *film, *fading, *defects;
    sim::FilmKind kind;
    uint8_t fadingPercent, withDefects, apsType;
  };
  const FilmCase films[] = {
      {nullptr, nullptr, nullptr, sim::FilmKind::kColourNegative, 0, 1, 3},
      {"positive", "40", "0", sim::FilmKind::kPositive, 40, 0, 2},
      {"MONO", "250", "1", sim::FilmKind::kMonochrome, 100, 1, 1},
  };
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "aps");
  for (const FilmCase& f : films) {
    SCOPED_TRACE(f.film ? f.film : "default");
    SetEnvironmentVariableA("QS_SIMULATED_FILM", f.film);
    SetEnvironmentVariableA("QS_SIMULATED_FADING", f.fading);
    SetEnvironmentVariableA("QS_SIMULATED_DEFECTS", f.defects);
    Open();
    const sim::FilmSettings s = sim::Film();
    EXPECT_EQ(s.kind, f.kind);
    EXPECT_EQ(s.fadingPercent, f.fadingPercent);
    EXPECT_EQ(s.defects, f.withDefects);
    // The APS cartridge tells the host what film it holds.
    EXPECT_EQ(sim::Snapshot(0).holderType, f.apsType);
  }
}

// Per-frame exposure and a denser film base: read from the settings, handed
// to the film; nominal without them.
TEST_F(SimulatedImage, ExposureAndBaseDensitySettings) {
  const struct {
    const char* exposure;
    const char* density;
    float ev[6];
    float cast[6][3];
    float baseDensity;
  } cases[] = {
      {nullptr, nullptr, {}, {}, 0.0f},
      {"-1/0.5,0,-0.5;;1", "0.8", {-1, 0, 1, 0, 0, 0}, {{0.5f, 0, -0.5f}}, 0.8f},
      {"9;0/0,-9", "7", {4, 0, 0, 0, 0, 0}, {{}, {0, -4, 0}}, 3.0f},
      {"x", "-1", {}, {}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exposure ? c.exposure : "default");
    SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE", c.exposure);
    SetEnvironmentVariableA("QS_SIMULATED_BASE_DENSITY", c.density);
    Open();
    const film::FilmSpec spec = sim::HolderFilmSpec(sim::Film(), sim::Snapshot(0));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(spec.exposure[i].ev, c.ev[i]) << i;
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(spec.exposure[i].cast[ch], c.cast[i][ch]) << i;
    }
    EXPECT_EQ(spec.baseDensity, c.baseDensity);
  }
}

// What the holders put in front of the CCD: film base between and around
// negative frames (orange: red passes most, blue least), the opaque mount
// around a slide, and the picture of the chosen film kind.
TEST_F(SimulatedImage, TheHolderAndFilmShapeTheImage) {
  Window w;
  w.xRes = w.yRes = 675;
  w.x = 0, w.y = 0, w.width = 600, w.lines = 1;  // the frame's top edge
  struct Case {
    uint8_t state, frames;
    sim::FilmKind kind;
    void (*check)(const uint16_t* px);  // a pixel in the middle of the line
  };
  const Case cases[] = {
      {2, 6, sim::FilmKind::kColourNegative,
       [](const uint16_t* p) {
         EXPECT_GT(p[0], p[1] + 5000);
         EXPECT_GT(p[1], p[2] + 3000);
       }},
      {3, 4, sim::FilmKind::kColourNegative,
       [](const uint16_t* p) {
         for (int c = 0; c < 3; ++c) EXPECT_LT(p[c], 1500);
       }},
      {2, 6, sim::FilmKind::kPositive,
       [](const uint16_t* p) {
         for (int c = 0; c < 3; ++c) EXPECT_LT(p[c], 1500);
       }},
      {2, 6, sim::FilmKind::kMonochrome,
       [](const uint16_t* p) {
         // Neutral silver: the channels differ by the lamp's colour only.
         EXPECT_NEAR(p[0], p[1], 3000);
         EXPECT_NEAR(p[1], p[2], 3000);
         EXPECT_GT(p[1], 10000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state) * 10 + int(c.kind));
    sim::FilmSettings film = sim::Film();
    film.kind = c.kind;
    sim::SetFilm(film);
    sim::SetHolder(0, c.state, c.frames);
    Start(w);
    const auto px = Decode(w, Read(w.lineBytes()).data());
    c.check(&px[size_t(w.width / 2) * 3]);
  }
}

// Pacing at a USB 2.0 bulk rate: a READ of N bytes takes at least
// N / rate. Off unless asked for.
TEST_F(SimulatedImage, PacedAtTheBusRateWhenAskedFor) {
  struct Case {
    const char* setting;
    double rate;  // bytes per second
  };
  for (const Case c : {Case{"1", 38e6}, Case{"12", 12e6}}) {
    SCOPED_TRACE(c.setting);
    SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", c.setting);
    Open();
    Window w;
    w.width = 1000, w.lines = 200;
    Start(w);
    const uint32_t bytes = w.lines * w.lineBytes();  // 1.2 MB
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Read(bytes, bytes);
    QueryPerformanceCounter(&end);
    const double seconds = double(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    EXPECT_GE(seconds, bytes / c.rate);
  }
}

// What the frames show, from the environment: frame 1 the chart and the
// later frames photographs unless the setting names another choice.
TEST_F(SimulatedImage, ScenesFromTheEnvironment) {
  const struct {
    const char* setting;
    sim::Scenes scenes;
    film::SceneChoice choice;
  } cases[] = {
      {nullptr, sim::Scenes::kMixed, film::SceneChoice::Mixed},
      {"chart", sim::Scenes::kChart, film::SceneChoice::Chart},
      {"Photos", sim::Scenes::kPhotos, film::SceneChoice::Photos},
      {"mixed", sim::Scenes::kMixed, film::SceneChoice::Mixed},
      {"pictures", sim::Scenes::kMixed, film::SceneChoice::Mixed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "default");
    SetEnvironmentVariableA("QS_SIMULATED_SCENES", c.setting);
    Open();
    EXPECT_EQ(sim::Film().scenes, c.scenes);
    const film::SyntheticFilm& film = Film();
    EXPECT_EQ(film.spec().scenes, c.choice);
    // Without the scene files every frame is the chart.
    const bool photos = !film.photos().empty();
    EXPECT_EQ(film.PhotoOf(1) >= 0, photos && c.choice == film::SceneChoice::Photos);
    EXPECT_EQ(film.PhotoOf(2) >= 0, photos && c.choice != film::SceneChoice::Chart);
  }
}

// Image data is made outside the state lock: two device files read at once
// from two threads, in pieces that end mid-line, each get the rows of their
// own window, as when read alone.
TEST_F(SimulatedImage, TwoDeviceFilesReadAtOnceEachGetTheirOwnRows) {
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", "ptz8,ptz8");
  Open();
  DeviceFile second(OpenDevice("\\\\.\\UsbScan1", GENERIC_READ | GENERIC_WRITE, 0));
  ASSERT_TRUE(second.valid());
  Window a, b;
  a.x = 40, a.y = 300, a.width = 150, a.lines = 60;
  b.xRes = b.yRes = 2700, b.x = 900, b.y = 1200, b.width = 120, b.lines = 70, b.infrared = true;
  const HANDLE handles[2] = {device_.get(), second.get()};
  const Window* windows[2] = {&a, &b};
  for (int d = 0; d < 2; ++d) {
    ASSERT_EQ(SendOut(handles[d], {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, Block(*windows[d])), 0);
    ASSERT_EQ(Send(handles[d], {0x16}, 0).status, 0);
    ASSERT_EQ(Send(handles[d], {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  }
  std::vector<uint8_t> data[2];
  std::atomic<bool> failed{false};
  auto reader = [&](int d) {
    uint64_t left = uint64_t(windows[d]->lines) * windows[d]->lineBytes();
    while (left) {
      const uint32_t n = uint32_t(std::min<uint64_t>(left, 997));
      const Exchange e = ReadImage(handles[d], n);
      if (e.status != 0 || e.dataBytes != n) failed = true;
      data[d].insert(data[d].end(), e.data.begin(), e.data.end());
      left -= n;
    }
  };
  std::thread first(reader, 0), other(reader, 1);
  first.join();
  other.join();
  EXPECT_FALSE(failed);
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const Window& w = *windows[d];
    film::FilmWindow rows = Rows(w);
    size_t mismatches = 0;
    for (uint32_t l = 0; l < w.lines; ++l) {
      const auto got = Decode(w, &data[d][size_t(l) * w.lineBytes()]);
      const auto want = Expected(w, FilmRow(rows, 1, w.y + l, 0));
      for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != want[i];
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

}  // namespace
}  // namespace tvx::usbscan
