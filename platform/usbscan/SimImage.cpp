// Image data reads (READ(10) data type 0x00): the rows of the synthetic film
// that the window last set by SET WINDOW covers, in the holder's current
// frame, as raw CCD data. Every line holds the window's width of pixels,
// red, green and blue samples interleaved (16 bits, least significant byte
// first; for 8-bit windows one byte, the high one, or what the host's tone
// tables make of it when it sent them for the window). With the infrared
// channel on, every line comes as an infrared part (the infrared sample
// first of every three) followed by the colour part, as the host's infrared
// merge expects. The data of one scan is one stream: a READ continues where
// the previous READ after SCAN stopped.
//
// The stream is a sequence of line deliveries. With multi-sampling every
// line is delivered the window's sample count of times in succession, each
// with fresh sensor noise, for the host to average. A repeated strip (focus
// reads) delivers each of its lines the strip count of times, then starts
// the strip again, for as long as the host reads. An index read steps along
// the whole strip at the index pitch, frame after frame. The lens's distance
// from the best focus blurs every line.
//
// With the shading correction on (DeviceModel), once the host has sent its
// correction tables (SEND data type 0x82) the device corrects every sample
// of an image line as a shading-corrected CCD does: the pixel's dark level
// subtracted, the rest times the pixel's white gain (16384 = 1.0), limited
// to 16 bits. Before any table was sent the data is the raw sensor data.
// With the exposure time on, the window's percents set the light each
// channel gathers.
//
// A READ's image data is made outside the state lock: under the lock the
// device file takes a copy of what the bytes depend on (TakeImagePiece), and
// makes them once the lock is let go (MakeImagePiece), so that other threads
// looking at the device meanwhile do not wait for the film to be made.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteOrder.h"
#include "SimCommands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx::usbscan::sim {
namespace {

// The batch cache of image data and the list of films: image data is made
// outside the state lock. Static initialisers, so no first-use guard.
SRWLOCK g_imageLock = SRWLOCK_INIT;
SRWLOCK g_filmsLock = SRWLOCK_INIT;

class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
  ~ExclusiveLock() { ReleaseSRWLockExclusive(lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SRWLOCK* lock_;
};

// Deliveries made at a time; the last batch is kept because the host
// fetches the stream in pieces of any size.
constexpr uint32_t kBatchDeliveries = 16;

// Defocus per focus step away from the best focus, in CCD pixels of blur
// radius: the far end of the focus range smears some five CCD pixels, and
// twenty steps off the best focus already halve a strip's sharpness, so a
// coarse search sees the slope from anywhere in the range.
constexpr float kBlurPerFocusStep = 0.025f;

// The APS adapter puts its film's left edge over CCD pixel 552.
constexpr int32_t kApsCcdOffset = 552;

// The area the scanner scans for a frame of 35 mm film, in CCD units
// across and along the film: a little larger than the frame, which the strip
// and slide holders lay in its middle.
constexpr float kFrameArea35[2] = {5328, 7920};

// Index reads at 675 lines per inch: every frame takes 660 lines, then the
// gap to the next frame (10 lines on strips and APS film, 387 between
// mounted slides). The host cuts its thumbnails at this pitch.
struct IndexPitch {
  double period, frameLines;
};
constexpr double kIndexResolution = 675;
IndexPitch IndexPitchOf(const DeviceState& device) {
  return device.holderState == 3 ? IndexPitch{1047, 660} : IndexPitch{670, 660};
}

film::HolderKind HolderKindOf(const DeviceState& device) {
  switch (device.holderState) {
    case 1: return film::HolderKind::Aps;
    case 3: return film::HolderKind::MountedSlides;
    default: return film::HolderKind::Strip35;
  }
}

film::FilmType FilmTypeOf(FilmKind kind) {
  switch (kind) {
    case FilmKind::kPositive: return film::FilmType::Positive;
    case FilmKind::kMonochrome: return film::FilmType::Monochrome;
    case FilmKind::kColourNegative: break;
  }
  return film::FilmType::ColourNegative;
}

film::SceneChoice SceneChoiceOf(Scenes scenes) {
  switch (scenes) {
    case Scenes::kChart: return film::SceneChoice::Chart;
    case Scenes::kPhotos: return film::SceneChoice::Photos;
    case Scenes::kMixed: break;
  }
  return film::SceneChoice::Mixed;
}

// The batch of deliveries last made, as the bytes the device sends.
struct ImageCache {
  uint32_t generation = 0;
  uint64_t first = 0;      // delivery index of the batch's first line
  uint32_t lineBytes = 0;
  bool valid = false;
  std::unique_ptr<film::FilmWindow> window;
  // The film the window looks at, and its settings: FilmOf keeps only a
  // few films, so the one the window holds may have been let go and made
  // again since.
  const film::SyntheticFilm* film = nullptr;
  film::FilmSpec spec;
  std::vector<uint16_t> samples;  // one line of film samples
  std::vector<uint8_t> bytes;
  // Per sample of a line (R, G, B and, with it, infrared) the dark level
  // and white gain of the correction tables; empty when none was sent.
  std::vector<uint16_t> dark, gain;
  // The tone tables of an 8-bit window, by colour channel (empty: the
  // sample's high byte).
  std::vector<uint16_t> tone[3];
};

// The value of a correction table for device pixel `pixel` of the window:
// with the infrared channel the host sends two values a pixel, the infrared
// part's (in the red tables) before the colour part's. A pixel the table
// does not reach keeps `none`.
uint16_t TableValue(const CorrectionTables& tables, int qualifier, bool infraredPart,
                    uint32_t pixel, const DeviceState& device, uint16_t none) {
  if (!(tables.taken & (1u << qualifier))) return none;
  const uint32_t values = tables.values[qualifier];
  const bool twoParts = device.windowInfrared && values >= 2 * device.windowWidth;
  if (infraredPart && !twoParts) return none;
  const uint32_t at = (twoParts && !infraredPart ? device.windowWidth : 0) + pixel;
  return at < values ? tables.table[qualifier][at] : none;
}

// The dark levels and white gains of the tables the device holds, per pixel
// and channel of the window, laid out as the window's samples are (the
// infrared fourth where the window has it).
// The tables are read under the state lock: a SEND may replace them.
void TakeCorrection(const ImagePiece& piece, int channels, ImageCache& cache) {
  cache.dark.clear();
  cache.gain.clear();
  if (!piece.model.shading) return;
  SimState* state = State();
  if (!state) return;
  StateLock lock(state);
  const DeviceState& device = piece.device;
  const CorrectionTables& tables = state->correction[piece.deviceIndex];
  if (!tables.taken) return;
  constexpr uint16_t kUnitGain = 16384;
  const uint32_t width = device.windowWidth;
  cache.dark.resize(size_t(width) * channels);
  cache.gain.resize(size_t(width) * channels);
  for (uint32_t p = 0; p < width; ++p) {
    uint16_t* gain = &cache.gain[size_t(p) * channels];
    uint16_t* dark = &cache.dark[size_t(p) * channels];
    for (int c = 0; c < 3; ++c) {
      gain[c] = TableValue(tables, c, false, p, device, kUnitGain);
      dark[c] = TableValue(tables, 3 + c, false, p, device, 0);
    }
    if (channels == 4) {
      gain[3] = TableValue(tables, 0, true, p, device, kUnitGain);
      dark[3] = TableValue(tables, 3, true, p, device, 0);
    }
  }
}

// The tone tables the device holds for an 8-bit window. Read under the
// state lock: a SEND may replace them.
void TakeTones(const ImagePiece& piece, ImageCache& cache) {
  for (auto& tone : cache.tone) tone.clear();
  if (piece.device.windowBits != 8) return;
  SimState* state = State();
  if (!state) return;
  StateLock lock(state);
  const ToneTables& tables = state->tone[piece.deviceIndex];
  for (int c = 0; c < 3; ++c)
    if (tables.taken & (1u << c)) cache.tone[c].assign(tables.table[c], tables.table[c] + kToneEntries);
}

// A 16-bit sample through a tone table to 8 bits: the device interpolates
// between the entry of the sample's high byte and the next one, and keeps
// the high byte. The last entry holds to the top (the entries past it are
// padding, whatever way the table runs).
uint8_t ToneOf(const std::vector<uint16_t>& tone, uint16_t sample) {
  const uint32_t i = sample >> 8, f = sample & 0xFF;
  const uint32_t next = tone[i < 255 ? i + 1 : i];
  const uint32_t v = (uint32_t(tone[i]) * (256 - f) + next * f) >> 8;
  return uint8_t(v >> 8);
}

// The light each channel gathers against its saturation exposure. The
// device exposes the colour channels for one time: a channel whose percent
// the window gives is exposed for that share of its own saturation time,
// and the channels without a factor (0xFFFF) share the time of the first
// that has one, in their own saturation times. A window without percents
// (0: not given) is exposed as the reference reads are, every channel at
// its saturation time.
void ChannelExposure(const DeviceState& device, const DeviceModel& model, float out[4]) {
  auto given = [](uint16_t percent) { return percent != 0 && percent != 0xFFFF; };
  if (!model.exposureTime) {
    for (int c = 0; c < 4; ++c) out[c] = 1.0f;
    return;
  }
  const uint16_t* percent = device.windowPercent;
  int reference = -1;
  for (int c = 0; c < 3 && reference < 0; ++c)
    if (given(percent[c])) reference = c;
  for (int c = 0; c < 3; ++c) {
    if (reference < 0) out[c] = 1.0f;
    else if (given(percent[c])) out[c] = float(percent[c]) / 100.0f;
    else out[c] = float(kSaturationTimes[reference]) * float(percent[reference]) / 100.0f /
                  float(kSaturationTimes[c]);
  }
  out[3] = device.windowInfraredPercent ? float(device.windowInfraredPercent) / 100.0f : 1.0f;
}

// (raw - dark) x gain / 16384 to the nearest level, within 0..65535, for
// every sample of a line.
void CorrectLine(const ImageCache& cache, uint16_t* px) {
  const uint16_t* dark = cache.dark.data();
  const uint16_t* gain = cache.gain.data();
  const size_t n = std::min(cache.dark.size(), cache.samples.size());
  size_t i = 0;
#if defined(__SSE2__)
  // Eight samples at a time, integer for integer what the loop below does:
  // the level's subtraction saturates at 0, the products are whole 32-bit
  // ones, and the result (below 2^18) is limited and packed through the
  // signed range.
  const __m128i round = _mm_set1_epi32(8192), top = _mm_set1_epi32(65535);
  auto limited = [&](__m128i product) {
    const __m128i v = _mm_srli_epi32(_mm_add_epi32(product, round), 14);
    const __m128i over = _mm_cmpgt_epi32(v, top);
    return _mm_sub_epi32(_mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v)),
                         _mm_set1_epi32(32768));
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i level = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + i)));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i));
    const __m128i lo = _mm_mullo_epi16(level, g), hi = _mm_mulhi_epu16(level, g);
    const __m128i packed = _mm_packs_epi32(limited(_mm_unpacklo_epi16(lo, hi)),
                                           limited(_mm_unpackhi_epi16(lo, hi)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i),
                     _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000))));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t level = px[i] > dark[i] ? uint32_t(px[i] - dark[i]) : 0u;
    px[i] = uint16_t(std::min<uint32_t>((level * gain[i] + 8192) >> 14, 65535));
  }
}

// Writes every byte of the line: the infrared part's two unused samples of
// every three as zeros.
void PutLine(const DeviceState& device, const ImageCache& cache, const uint16_t* px, int channels,
             uint8_t* line) {
  const bool eight = device.windowBits == 8;
  const uint32_t sampleBytes = eight ? 1 : 2;
  const uint32_t width = device.windowWidth;
  const size_t colourBytes = size_t(width) * 3 * sampleBytes;
  uint8_t* colour = line + (device.windowInfrared ? colourBytes : 0);
  if (eight) {
    for (uint32_t p = 0; p < width; ++p, px += channels) {
      for (int c = 0; c < 3; ++c) {
        colour[size_t(p) * 3 + c] = cache.tone[c].empty() ? uint8_t(px[c] >> 8) : ToneOf(cache.tone[c], px[c]);
      }
      if (device.windowInfrared) {
        line[size_t(p) * 3] = uint8_t(px[3] >> 8);
        line[size_t(p) * 3 + 1] = line[size_t(p) * 3 + 2] = 0;
      }
    }
  } else if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    // The samples' own bytes are the device's order. Every pixel goes as
    // one 8-byte store whose last two bytes the next pixel's store covers:
    // the infrared part first, its last pixel's spare bytes falling on the
    // colour part written after it, and the colour part's last pixel alone.
    if (width == 0) return;
    if (device.windowInfrared)
      for (uint32_t p = 0; p < width; ++p) {
        const uint64_t infrared = px[size_t(p) * channels + 3];
        std::memcpy(line + size_t(p) * 6, &infrared, 8);
      }
    for (uint32_t p = 0; p + 1 < width; ++p, px += channels) std::memcpy(colour + size_t(p) * 6, px, 8);
    std::memcpy(colour + size_t(width - 1) * 6, px, 6);
  } else {
    for (uint32_t p = 0; p < width; ++p, px += channels) {
      for (int c = 0; c < 3; ++c) StoreLE16(colour + (size_t(p) * 3 + c) * 2, px[c]);
      if (device.windowInfrared) {
        StoreLE16(line + size_t(p) * 6, px[3]);
        StoreLE16(line + size_t(p) * 6 + 2, 0);
        StoreLE16(line + size_t(p) * 6 + 4, 0);
      }
    }
  }
}

// Line-sequential colour: the device line holds one line of each colour,
// red, then green, then blue, each `width` samples. The lagging colour's
// line was seen `offset` lines after the leading colour's, green half way:
// delivery k carries the leading colour of line k, green of line k -
// offset / 2 and the lagging colour of line k - offset (the first lines of
// a read, before the lagging colours reach the window, repeat the window's
// first line; the host drops them).
struct SequentialLayout {
  bool on = false;
  uint32_t delay[3] = {};  // deliveries each colour trails the delivery's own line
};

SequentialLayout SequentialLayoutOf(const ImagePiece& piece) {
  SequentialLayout layout;
  const DeviceState& device = piece.device;
  if (!piece.model.lineSequential || device.windowInfrared) return layout;
  layout.on = true;
  const uint32_t repeats =
      std::max<uint32_t>(1, device.windowSamples) * (device.windowStrip ? std::max<uint32_t>(1, device.windowStripCount) : 1);
  const uint32_t offset = LineSequentialOffset(device.windowYRes);
  const bool blueLeads = piece.model.lineSequential == 2;
  const uint32_t lines[3] = {blueLeads ? offset : 0, offset / 2, blueLeads ? 0 : offset};
  for (int c = 0; c < 3; ++c) layout.delay[c] = lines[c] * repeats;
  return layout;
}

// One colour of a made line into its place in a line-sequential delivery:
// `interleaved` is the line as PutLine writes it.
void PutSequentialColour(const DeviceState& device, const uint8_t* interleaved, int colour, uint8_t* line) {
  const uint32_t sampleBytes = device.windowBits == 8 ? 1 : 2;
  const uint32_t width = device.windowWidth;
  uint8_t* plane = line + size_t(colour) * width * sampleBytes;
  for (uint32_t p = 0; p < width; ++p)
    std::memcpy(plane + size_t(p) * sampleBytes, interleaved + (size_t(p) * 3 + colour) * sampleBytes, sampleBytes);
}

void MakeBatch(const ImagePiece& piece, uint64_t first, ImageCache& cache) {
  const DeviceState& device = piece.device;
  const film::FilmSpec spec = HolderFilmSpec(piece.film, device);
  const film::SyntheticFilm& film = FilmOf(spec);
  if (!cache.valid || cache.generation != device.imageGeneration || cache.film != &film ||
      !film::SameFilmSpec(cache.spec, spec)) {
    cache.window.reset();
    cache.window = std::make_unique<film::FilmWindow>(film, ImageWindow(device, film));
    cache.film = &film;
    cache.spec = spec;
    cache.generation = device.imageGeneration;
  }
  film::FilmWindow& window = *cache.window;
  const int channels = window.channels();
  cache.first = first;
  cache.lineBytes = DeliveryBytes(device);
  cache.valid = true;
  cache.samples.resize(size_t(window.width()) * channels);
  // Every line of a batch is written whole (a window without width has no
  // bytes), so the buffer is cleared only when its size changes.
  const size_t batchBytes = size_t(cache.lineBytes) * kBatchDeliveries;
  if (cache.bytes.size() != batchBytes) cache.bytes.assign(batchBytes, 0);
  TakeCorrection(piece, channels, cache);
  TakeTones(piece, cache);
  film::RowOptions options;
  options.blur = FocusBlur(device);
  ChannelExposure(device, piece.model, options.exposure);
  auto makeLine = [&](uint64_t delivery, uint8_t* out) {
    const Delivery d = LocateDelivery(device, film, delivery);
    options.sampleIndex = d.sample;
    if (d.atPitch) window.RowAt(d.frame, d.v, d.row, options, cache.samples.data());
    else window.Rows(d.frame, d.row, d.row + 1, options, cache.samples.data());
    if (!cache.dark.empty()) CorrectLine(cache, cache.samples.data());
    PutLine(device, cache, cache.samples.data(), channels, out);
  };
  const SequentialLayout sequential = SequentialLayoutOf(piece);
  std::vector<uint8_t> interleaved(sequential.on ? cache.lineBytes : 0);
  for (uint32_t i = 0; i < kBatchDeliveries; ++i) {
    uint8_t* out = cache.bytes.data() + size_t(i) * cache.lineBytes;
    if (!sequential.on) {
      makeLine(first + i, out);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      const uint64_t delivery = first + i;
      makeLine(delivery >= sequential.delay[c] ? delivery - sequential.delay[c] : 0, interleaved.data());
      PutSequentialColour(device, interleaved.data(), c, out);
    }
  }
}

// CCD units from the corner of the area scanned for a frame to the frame's
// corner, across the film (u) and along it (v): a 35 mm holder lays the frame
// in the middle of its area; the APS adapter's frames start with theirs.
struct FrameCorner {
  float u = 0, v = 0;
};
FrameCorner FrameCornerOf(const DeviceState& device, const film::SyntheticFilm& film) {
  if (device.holderState == 1) return {};
  return {(kFrameArea35[0] - float(film.frameWidth5400())) / 2, (kFrameArea35[1] - float(film.frameHeight5400())) / 2};
}

}  // namespace

film::FilmSpec HolderFilmSpec(const FilmSettings& settings, const DeviceState& device) {
  film::FilmSpec spec;
  spec.holder = HolderKindOf(device);
  spec.type = FilmTypeOf(settings.kind);
  spec.seed = settings.seed;
  spec.frameCount = device.frameCount;  // 0: the holder's usual count
  spec.fading = float(std::min<uint8_t>(settings.fadingPercent, 100)) / 100.0f;
  spec.defects = settings.defects != 0;
  spec.scenes = SceneChoiceOf(settings.scenes);
  spec.sensorSeed = kSensorSeed;
  for (int i = 0; i < film::kExposurePattern; ++i) {
    spec.exposure[i].ev = settings.exposureEv[i];
    for (int c = 0; c < 3; ++c) spec.exposure[i].cast[c] = settings.castEv[i][c];
  }
  spec.baseDensity = settings.baseDensity;
  return spec;
}

const film::SyntheticFilm& FilmOf(const film::FilmSpec& spec) {
  // A few films are kept, so that a window a test still holds on one film
  // outlives a scan of another.
  constexpr size_t kFilmsKept = 8;
  static std::vector<std::unique_ptr<film::SyntheticFilm>> films;
  // Image data is made outside the state lock, so the list has a lock of
  // its own.
  ExclusiveLock hold(&g_filmsLock);
  for (const auto& f : films)
    if (film::SameFilmSpec(f->spec(), spec)) return *f;
  if (films.size() == kFilmsKept) films.erase(films.begin());
  films.push_back(std::make_unique<film::SyntheticFilm>(spec));
  return *films.back();
}

const film::SyntheticFilm& HolderFilm(int device) {
  film::FilmSpec spec;
  if (SimState* s = State()) {
    StateLock lock(s);
    spec = HolderFilmSpec(s->film, s->devices[device >= 0 && device < kDeviceFiles ? device : 0]);
  }
  return FilmOf(spec);
}

film::WindowSpec ImageWindow(const DeviceState& device, const film::SyntheticFilm& film) {
  film::WindowSpec spec;
  spec.resolution = device.windowXRes;
  spec.yResolution = device.windowYRes;
  spec.x0 = device.windowXRes ? uint32_t(uint64_t(device.windowX5400) * device.windowXRes / 5400) : 0;
  spec.width = device.windowWidth;
  spec.channels = device.windowInfrared ? 4 : 3;
  spec.ccdOffset = device.holderState == 1 ? kApsCcdOffset : 0;
  const FrameCorner corner = FrameCornerOf(device, film);
  spec.frameU = corner.u;
  // An index read steps along the film at its own pitch (LocateDelivery).
  spec.frameV = device.windowIndex ? 0 : corner.v;
  return spec;
}

uint32_t DeliveryBytes(const DeviceState& device) {
  const uint32_t sampleBytes = device.windowBits == 8 ? 1 : 2;
  const uint32_t colour = device.windowWidth * 3 * sampleBytes;
  return device.windowInfrared ? 2 * colour : colour;
}

float FocusBlur(const DeviceState& device) {
  return float(std::abs(int(device.focusPosition) - int(device.bestFocus))) * kBlurPerFocusStep;
}

int ImageFrame(const DeviceState& device) {
  return device.holderPosition ? int(device.holderPosition) : 1;
}

Delivery LocateDelivery(const DeviceState& device, const film::SyntheticFilm& film,
                        uint64_t delivery) {
  const uint32_t samples = std::max<uint32_t>(1, device.windowSamples);
  const uint32_t repeats = samples * (device.windowStrip ? std::max<uint32_t>(1, device.windowStripCount) : 1);
  uint64_t line = delivery / repeats;
  uint64_t sample = delivery % repeats;
  if (device.windowStrip && device.windowHeight) {
    // Every pass over the strip brings new noise.
    sample += line / device.windowHeight * repeats;
    line %= device.windowHeight;
  }
  const uint32_t yRes = std::max<uint32_t>(1, device.windowYRes);
  const uint32_t firstRow = uint32_t(uint64_t(device.windowY5400) * yRes / 5400);
  Delivery d{};
  d.row = firstRow + uint32_t(line);
  d.sample = uint32_t(sample);
  d.frame = ImageFrame(device);
  if (device.windowIndex) {
    const IndexPitch pitch = IndexPitchOf(device);
    const double at = (double(d.row) + 0.5) * kIndexResolution / yRes;  // in index lines
    const double frame = std::floor(at / pitch.period);
    const double within = at - frame * pitch.period;
    const double height = film.frameHeight5400();
    d.atPitch = true;
    d.frame = int(std::min<double>(frame, film.frameCount() - 1)) + 1;
    // A 35 mm frame's index lines cover the area scanned for it, the frame
    // in its middle as every other read lays it; an APS frame fills its
    // lines. Past the last frame, and in the gaps, the film base shows.
    const double v = device.holderState == 1 ? within / pitch.frameLines * height
                                             : within / pitch.frameLines * kFrameArea35[1] - FrameCornerOf(device, film).v;
    d.v = frame < film.frameCount() && within < pitch.frameLines ? float(v) : float(height + 1);
  }
  return d;
}

bool TakeImagePiece(SimState& state, int deviceIndex, const uint8_t* cdb, uint32_t offset,
                    uint32_t n, ImagePiece* piece) {
  if (cdb[0] != kRead10 || cdb[2] != kReadImageData) return false;
  DeviceState& device = state.devices[deviceIndex];
  piece->device = device;
  piece->deviceIndex = deviceIndex;
  piece->film = state.film;
  piece->model = state.deviceModel;
  piece->at = device.imageBytes + offset;
  piece->n = n;
  // The stream moves on when the READ's last byte is taken.
  const uint32_t length = LoadBE24(cdb + 6);
  if (device.scanning && DeliveryBytes(device) && offset + n >= length) device.imageBytes += length;
  return true;
}

void MakeImagePiece(const ImagePiece& piece, uint8_t* out) {
  const uint32_t lineBytes = DeliveryBytes(piece.device);
  uint32_t n = piece.n;
  if (!piece.device.scanning || !lineBytes) {
    std::memset(out, 0, n);
    return;
  }
  // One batch cache a module: two device files read at once take turns.
  static ImageCache cache;
  ExclusiveLock hold(&g_imageLock);
  uint64_t at = piece.at;
  while (n) {
    const uint64_t delivery = at / lineBytes;
    const uint32_t within = uint32_t(at % lineBytes);
    const uint64_t batch = delivery - delivery % kBatchDeliveries;
    if (!cache.valid || cache.first != batch || cache.lineBytes != lineBytes ||
        cache.generation != piece.device.imageGeneration)
      MakeBatch(piece, batch, cache);
    const size_t from = size_t(delivery - batch) * lineBytes + within;
    const uint32_t take = uint32_t(std::min<size_t>(n, cache.bytes.size() - from));
    std::memcpy(out, cache.bytes.data() + from, take);
    out += take;
    at += take;
    n -= take;
  }
}

}  // namespace tvx::usbscan::sim
