#include "SyntheticFilm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FilmNoise.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx::film {
namespace {

#if defined(__SSE2__)
// The four noise values Triangular(h, 0..3) of one hash: lane c from bytes
// 2c and 2c + 1, each sum exact in float, times the same power of two.
inline __m128 Triangular4(uint64_t h) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&h));
  const __m128i lanes = _mm_unpacklo_epi16(bytes, _mm_setzero_si128());  // 32-bit lanes
  const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0xFF));
  const __m128i high = _mm_srli_epi32(lanes, 8);
  const __m128i sum = _mm_sub_epi32(_mm_add_epi32(low, high), _mm_set1_epi32(255));
  return _mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(1.0f / 256.0f));
}

// SensorModel::Raw for four channels at once, operation for operation (no
// fused or reordered arithmetic, so every result is the scalar one): the
// maxima and minima keep std::max's and std::min's operand order, and the
// truncating conversion is the scalar cast's.
inline __m128i Raw4(__m128 dark, __m128 white, __m128 t, __m128 noise) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 signal = _mm_max_ps(zero, _mm_mul_ps(t, white));
  const __m128 sigma = _mm_add_ps(_mm_set1_ps(6.0f), _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sqrt_ps(signal)));
  const __m128 v = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(dark, signal), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.45f), sigma), noise)),
      _mm_set1_ps(0.5f));
  const __m128 limited = _mm_min_ps(_mm_set1_ps(65535.0f), _mm_max_ps(zero, v));
  // 0..65535 as 32-bit integers, moved into the signed 16-bit range to pack
  // and moved back.
  const __m128i whole = _mm_sub_epi32(_mm_cvttps_epi32(limited), _mm_set1_epi32(32768));
  return _mm_xor_si128(_mm_packs_epi32(whole, whole), _mm_set1_epi16(int16_t(0x8000)));
}
#endif

constexpr float kGrainAmplitude = 0.045f;  // relative, at 5400 dpi
constexpr float kDarkestScene = 0.01f;  // exposure that leaves film base

struct Geometry {
  uint32_t width, height, border;
  int frames;
};
// Frame sizes in CCD units (5400 per inch) with the unexposed film (or the
// slide mount) around the picture.
Geometry GeometryOf(HolderKind holder) {
  switch (holder) {
    case HolderKind::MountedSlides: return {5184, 7776, 220, 4};
    case HolderKind::Aps: return {3564, 6426, 50, 40};
    case HolderKind::Strip35: break;
  }
  return {5184, 7776, 60, 6};
}

// Pixels whose centre u = (x0 + x + 0.5) × scale lies in [u0, u1).
void Span(float u0, float u1, float scale, uint32_t x0, uint32_t width, uint32_t* a,
          uint32_t* b) {
  const double lo = std::ceil(double(u0) / scale - 0.5 - x0);
  const double hi = std::ceil(double(u1) / scale - 0.5 - x0);
  *a = uint32_t(std::clamp(lo, 0.0, double(width)));
  *b = uint32_t(std::clamp(hi, 0.0, double(width)));
}

// Fraction of a pixel of size s whose centre is d from the middle of a band
// of half width w that the band covers (1-D box overlap).
inline float BandCoverage(float d, float w, float s) {
  const float lo = std::max(d - 0.5f * s, -w);
  const float hi = std::min(d + 0.5f * s, w);
  return hi > lo ? std::min(1.0f, (hi - lo) / s) : 0.0f;
}

inline float SegmentDistance(float pu, float pv, const float* a, const float* b) {
  const float du = b[0] - a[0], dv = b[1] - a[1];
  const float len2 = du * du + dv * dv;
  float t = len2 > 0 ? ((pu - a[0]) * du + (pv - a[1]) * dv) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float eu = pu - (a[0] + t * du), ev = pv - (a[1] + t * dv);
  return std::sqrt(eu * eu + ev * ev);
}

// The photographs a film's frames may show: none for the chart alone.
std::shared_ptr<const PhotoSet> PhotosOf(const FilmSpec& spec) {
  static const auto kNone = std::make_shared<const PhotoSet>();
  if (spec.scenes == SceneChoice::Chart) return kNone;
  return spec.photos ? spec.photos : InstalledPhotos();
}

// A cell of the chart mark's glyph, as a part of the frame's length.
constexpr float kMarkCell = 0.0115f;

}  // namespace

// The black plate of the chart's mark: 9 glyph cells across the film and 7
// along it.
PictureArea SyntheticFilm::MarkPlate(float W, float H) {
  const float cell = kMarkCell * H;
  const float v0 = 0.876f * H, u0 = 0.1f * W;  // the plate's first corner: left and top as seen
  return {u0, u0 + 9 * cell, v0, v0 + 7 * cell};
}

// The chart's mark: a white "F" on a black plate, which reads as a letter
// only the way up the chart was laid, in the picture's upright view (its
// rows along the film, as the programs show it): every turn and mirror of
// the chart shows it changed. It lies beyond the grey wedge along the film,
// where the chart keeps nothing else of its own (its random shapes may lie
// under it), and inside the picture of every holder. Cell (column, row) of
// the glyph, columns along the film and rows across it, is a square of
// `cell` CCD units.
void SyntheticFilm::AddChartMark(float W, float H, std::vector<Shape>* shapes) {
  static const char* const kGlyph[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  const PictureArea plate = MarkPlate(W, H);
  const float cell = kMarkCell * H;
  const float u0 = plate.u0, v0 = plate.v0;
  const float black[3] = {0.01f, 0.01f, 0.01f};
  shapes->push_back({Shape::Rect, u0, v0, plate.u1, plate.v1, {black[0], black[1], black[2]}});
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 5; ++column) {
      if (kGlyph[row][column] != '#') continue;
      const float u = u0 + (row + 1) * cell, v = v0 + (column + 1) * cell;
      shapes->push_back({Shape::Rect, u, v, u + cell, v + cell, {0.9f, 0.9f, 0.9f}});
    }
}

FilmSpec GroundTruthOf(FilmSpec spec) {
  spec.grain = 0;
  spec.fading = 0;
  spec.defects = false;
  return spec;
}

bool SameFilmSpec(const FilmSpec& a, const FilmSpec& b) {
  for (int i = 0; i < kExposurePattern; ++i) {
    const FrameExposure &x = a.exposure[i], &y = b.exposure[i];
    if (x.ev != y.ev || x.cast[0] != y.cast[0] || x.cast[1] != y.cast[1] || x.cast[2] != y.cast[2])
      return false;
  }
  return a.holder == b.holder && a.type == b.type && a.seed == b.seed &&
         a.frameCount == b.frameCount && a.grain == b.grain && a.fading == b.fading &&
         a.defects == b.defects && a.sensorSeed == b.sensorSeed && a.scenes == b.scenes &&
         a.photos == b.photos && a.baseDensity == b.baseDensity;
}

SyntheticFilm::SyntheticFilm(const FilmSpec& spec)
    : spec_(spec),
      sensor_(spec.sensorSeed ? spec.sensorSeed : Hash(spec.seed, 0x5E50)),
      photos_(PhotosOf(spec)) {
  const Geometry g = GeometryOf(spec.holder);
  width5400_ = g.width;
  height5400_ = g.height;
  border_ = float(g.border);
  frameCount_ = spec.frameCount > 0 ? spec.frameCount : g.frames;
  BuildTables();

  scenes_.resize(size_t(frameCount_));
  // Photographs in their fixed order from a place the seed picks; with mixed
  // scenes the first frame keeps the chart.
  const size_t photoCount = photos_->size();
  const uint64_t firstPhoto = photoCount ? Hash(spec.seed, 0x5CE7E) % photoCount : 0;
  const int chartFrames = spec.scenes == SceneChoice::Photos ? 0 : 1;
  for (int f = chartFrames; f < frameCount_ && photoCount; ++f)
    scenes_[size_t(f)].photo = int((firstPhoto + uint64_t(f - chartFrames)) % photoCount);

  // Every frame's chart and defects are laid out, whatever it shows: the
  // defects, and so the ground truth, stay the same for a given seed.
  const float W = float(width5400_), H = float(height5400_);
  for (int f = 0; f < frameCount_; ++f) {
    FrameScene& s = scenes_[size_t(f)];
    SceneRandom rnd(Hash(spec.seed, uint64_t(f + 1), 0xF7A3E));
    for (int c = 0; c < 3; ++c) {
      s.gradient[c][0] = float(rnd.Uniform(0.06, 0.35));
      s.gradient[c][1] = float(rnd.Uniform(-0.15, 0.5));
      s.gradient[c][2] = float(rnd.Uniform(-0.15, 0.5));
    }
    // Hard-edged objects of random colour.
    for (int i = rnd.Int(3, 5); i > 0; --i) {
      const float w = float(rnd.Uniform(0.08, 0.3)) * W, h = float(rnd.Uniform(0.06, 0.25)) * H;
      const float u = float(rnd.Uniform(0, W - w)), v = float(rnd.Uniform(0, H - h));
      s.shapes.push_back({Shape::Rect, u, v, u + w, v + h,
                          {float(rnd.Uniform(0.02, 0.95)), float(rnd.Uniform(0.02, 0.95)),
                           float(rnd.Uniform(0.02, 0.95))}});
    }
    for (int i = rnd.Int(1, 3); i > 0; --i) {
      const float r = float(rnd.Uniform(0.05, 0.15)) * W;
      s.shapes.push_back({Shape::Disc, float(rnd.Uniform(r, W - r)),
                          float(rnd.Uniform(r, H - r)), r, 0,
                          {float(rnd.Uniform(0.02, 0.95)), float(rnd.Uniform(0.02, 0.95)),
                           float(rnd.Uniform(0.02, 0.95))}});
    }
    // Saturated patches: red, green, blue, cyan, magenta, yellow.
    static const float kPatch[6][3] = {{0.85f, 0.03f, 0.03f}, {0.03f, 0.85f, 0.03f},
                                       {0.03f, 0.03f, 0.85f}, {0.03f, 0.85f, 0.85f},
                                       {0.85f, 0.03f, 0.85f}, {0.85f, 0.85f, 0.03f}};
    const float pv = float(rnd.Uniform(0.08, 0.2)) * H, pw = 0.11f * W, ph = 0.08f * H;
    const float pu = float(rnd.Uniform(0.05, 0.3)) * W;
    for (int i = 0; i < 6; ++i)
      s.shapes.push_back({Shape::Rect, pu + i * pw, pv, pu + (i + 1) * pw - 0.01f * W,
                          pv + ph, {kPatch[i][0], kPatch[i][1], kPatch[i][2]}});
    // A grey wedge of eight steps.
    s.wedge = s.shapes.size();
    static const float kWedge[8] = {0.01f, 0.03f, 0.07f, 0.15f, 0.3f, 0.5f, 0.7f, 0.95f};
    const float wv = float(rnd.Uniform(0.72, 0.8)) * H;
    for (int i = 0; i < 8; ++i)
      s.shapes.push_back({Shape::Rect, 0.1f * W + i * 0.1f * W, wv, 0.1f * W + (i + 1) * 0.1f * W,
                          wv + 0.07f * H, {kWedge[i], kWedge[i], kWedge[i]}});
    // Fine detail: bars whose period sweeps from 3 to 24 CCD pixels.
    const float su = float(rnd.Uniform(0.1, 0.6)) * W, sv = float(rnd.Uniform(0.35, 0.55)) * H;
    s.shapes.push_back({Shape::Stripes, su, sv, su + 0.3f * W, sv + 0.15f * H, {0.9f, 0.9f, 0.9f}});
    AddChartMark(W, H, &s.shapes);

    if (!spec.defects) continue;
    for (int i = rnd.Int(25, 60); i > 0; --i) {
      Defect d;
      d.kind = Defect::Speck;
      // Dust on film is some 10 to 100 um across, and a CCD pixel is 4.7 um:
      // specks of 14 to 94 um, and one in twelve or so of 70 to 100 um.
      d.radius = float(rnd.Uniform(0, 1) < 0.08 ? rnd.Uniform(7.5, kLargestSpeckRadius)
                                                : rnd.Uniform(1.5, 10));
      d.opacity = float(rnd.Uniform(0.85, 1.0));
      d.points = {float(rnd.Uniform(0, W)), float(rnd.Uniform(0, H))};
      s.defects.push_back(std::move(d));
    }
    for (int i = rnd.Int(2, 5); i > 0; --i) {
      Defect d;
      d.kind = Defect::Hair;
      d.radius = float(rnd.Uniform(0.8, 2.4));
      d.opacity = float(rnd.Uniform(0.9, 1.0));
      float u = float(rnd.Uniform(0, W)), v = float(rnd.Uniform(0, H));
      double angle = rnd.Uniform(0, 6.283185307179586);
      d.points = {u, v};
      for (int k = rnd.Int(10, 60); k > 0; --k) {
        angle += rnd.Uniform(-0.25, 0.25);
        u += float(40 * std::cos(angle));
        v += float(40 * std::sin(angle));
        d.points.push_back(u);
        d.points.push_back(v);
      }
      s.defects.push_back(std::move(d));
    }
    for (Defect& d : s.defects) {
      d.minU = d.maxU = d.points[0];
      d.minV = d.maxV = d.points[1];
      for (size_t k = 0; k < d.points.size(); k += 2) {
        d.minU = std::min(d.minU, d.points[k]);
        d.maxU = std::max(d.maxU, d.points[k]);
        d.minV = std::min(d.minV, d.points[k + 1]);
        d.maxV = std::max(d.maxV, d.points[k + 1]);
      }
      d.minU -= d.radius;
      d.maxU += d.radius;
      d.minV -= d.radius;
      d.maxV += d.radius;
    }
  }
}

// Density per channel as a function of scene exposure (0..1), turned into
// transmittance tables. Negatives carry the orange mask (film base densest
// in blue); positives go from a clear base to deep black; monochrome is a
// neutral silver negative. Fading lowers the dye densities above the base,
// the cyan dye (red channel) fastest.
void SyntheticFilm::BuildTables() {
  static const float kFade[3] = {0.55f, 0.25f, 0.4f};
  float dmin[3], gamma[3], irLeak, irBase;
  switch (spec_.type) {
    case FilmType::Positive:
      for (int c = 0; c < 3; ++c) dmin[c] = 0.12f, gamma[c] = 1.8f;
      irLeak = 0.04f, irBase = 0.1f;  // dense dyes: keep the leakage small
      break;
    case FilmType::Monochrome:
      for (int c = 0; c < 3; ++c) dmin[c] = 0.25f, gamma[c] = 0.65f;
      irLeak = 1.0f, irBase = 0.0f;  // silver is opaque to infrared too
      break;
    case FilmType::ColourNegative:
    default:
      // The orange mask: thin in red, dense in green and blue, so that
      // behind the scanner's negative factors the film base lands below
      // full scale in every channel, as it does on real film.
      dmin[0] = 0.25f, dmin[1] = 0.6f, dmin[2] = 0.85f;
      // The dye layers' contrasts as a scanner's red, green and blue see
      // them: close to one another, as negative film is made (a grey scale
      // exposed under or over still prints grey with one filtration), the
      // yellow layer a little steeper than the cyan.
      gamma[0] = 0.59f, gamma[1] = 0.61f, gamma[2] = 0.63f;
      irLeak = 0.08f, irBase = 0.08f;
      break;
  }
  irLeak_ = irLeak;
  // A denser base (a different emulsion or support) darkens everything.
  for (float& d : dmin) d += std::max(0.0f, spec_.baseDensity);
  const float fading = std::clamp(spec_.fading, 0.0f, 1.0f);
  for (auto& t : lut_) t.resize(kLutSize);
  for (int i = 0; i < kLutSize; ++i) {
    float e = std::max(float(i) / kLutSteps, kDarkestScene);
    if (spec_.type == FilmType::Positive) e = std::min(e, 1.0f);
    // The exposure's logarithm, the same for the three dyes.
    const float logE = spec_.type == FilmType::Positive ? std::log10(e) : std::log10(e / kDarkestScene);
    for (int c = 0; c < 3; ++c) {
      float dye;
      if (spec_.type == FilmType::Positive) dye = std::min(3.1f, -gamma[c] * logE);
      else dye = gamma[c] * logE;
      dye *= 1.0f - fading * kFade[spec_.type == FilmType::Monochrome ? 1 : c];
      lut_[c][i] = std::pow(10.0f, -(dmin[c] + dye));
      if (c == 0) {
        const float irDensity = spec_.type == FilmType::Monochrome ? dmin[0] + dye
                                                                   : irBase + irLeak * dye;
        lut_[3][i] = std::pow(10.0f, -irDensity);
      }
    }
  }
}

FrameSize SyntheticFilm::FrameSizeAt(uint32_t resolution) const {
  return {uint32_t(uint64_t(width5400_) * resolution / kCcdPixels),
          uint32_t(uint64_t(height5400_) * resolution / kCcdPixels)};
}

const SyntheticFilm::FrameScene& SyntheticFilm::Scene(int frame) const {
  const int i = std::clamp(frame, 1, frameCount_) - 1;
  return scenes_[size_t(i)];
}

PictureArea SyntheticFilm::Picture() const {
  return {border_, float(width5400_) - border_, border_, float(height5400_) - border_};
}

std::vector<SyntheticFilm::WedgeStep> SyntheticFilm::ChartWedge(int frame) const {
  const FrameScene& scene = Scene(frame);
  std::vector<WedgeStep> steps;
  for (size_t i = scene.wedge; i < scene.wedge + 8 && i < scene.shapes.size(); ++i) {
    const Shape& s = scene.shapes[i];
    steps.push_back({s.u0, s.v0, s.u1, s.v1, s.rgb[0]});
  }
  return steps;
}

SyntheticFilm::WedgeStep SyntheticFilm::ChartBars(int frame) const {
  for (const Shape& s : Scene(frame).shapes)
    if (s.kind == Shape::Stripes) return {s.u0, s.v0, s.u1, s.v1, 0.46f};
  return {0, 0, 0, 0, 0};
}

PictureArea SyntheticFilm::ChartMark() const {
  return MarkPlate(float(width5400_), float(height5400_));
}

const std::vector<Defect>& SyntheticFilm::Defects(int frame) const {
  return Scene(frame).defects;
}

void SyntheticFilm::BaseTransmittance(float out[4]) const {
  // Unexposed negative film, or the clearest part of a positive.
  const int i = spec_.type == FilmType::Positive ? kLutSteps : 0;
  for (int c = 0; c < 4; ++c) out[c] = lut_[c][size_t(i)];
}

FilmWindow::FilmWindow(const SyntheticFilm& film, const WindowSpec& w)
    : film_(film),
      resolution_(std::clamp<uint32_t>(w.resolution, 1, kCcdPixels)),
      x0_(w.x0),
      channels_(w.channels == 3 ? 3 : 4),
      frameU_(w.frameU),
      frameV_(w.frameV) {
  scale_ = float(kCcdPixels) / float(resolution_);
  yScale_ = w.yResolution ? float(kCcdPixels) / float(std::clamp<uint32_t>(w.yResolution, 1, kCcdPixels))
                          : scale_;
  const uint32_t frameWidth = film.FrameSizeAt(resolution_).width;
  width_ = w.width != 0 ? w.width : (frameWidth > x0_ ? frameWidth - x0_ : 0);
  columnU_.resize(width_);
  grainColumn_.resize(width_);
  const uint32_t ccdOffset =
      w.ccdOffset >= 0 ? uint32_t(w.ccdOffset) : (kCcdPixels - film.frameWidth5400()) / 2;
  const uint32_t h = std::max<uint32_t>(1, uint32_t(scale_ + 0.5f));
  columnDark_.resize(size_t(width_) * 4);
  columnWhite_.resize(size_t(width_) * 4);
  for (uint32_t x = 0; x < width_; ++x) {
    columnU_[x] = (float(x0_ + x) + 0.5f) * scale_ - frameU_;
    grainColumn_[x] = uint64_t(uint32_t(columnU_[x])) << 32;
    // The device bins h CCD pixels into one at lower resolutions.
    const uint32_t p0 = ccdOffset + uint32_t(float(x0_ + x) * scale_);
    for (int c = 0; c < 4; ++c) {
      float d = 0, wh = 0;
      for (uint32_t k = 0; k < h; ++k) {
        const uint32_t p = std::min(p0 + k, kCcdPixels - 1);
        d += film.sensor().dark(c, p);
        wh += film.sensor().white(c, p);
      }
      columnDark_[size_t(x) * 4 + c] = d / h;
      columnWhite_[size_t(x) * 4 + c] = wh / h;
    }
  }
  rgb_.resize(size_t(width_) * 3);
  coverage_.resize(width_);
  light_.resize(size_t(width_) * 4);
  sums_.resize(size_t(width_) + 1);
}

void FilmWindow::PixelSpan(float u0, float u1, uint32_t* a, uint32_t* b) const {
  Span(u0 + frameU_, u1 + frameU_, scale_, x0_, width_, a, b);
}

PhotoFit& FilmWindow::FitOf(int photo, uint32_t a, uint32_t b) {
  if (fits_.size() <= size_t(photo)) fits_.resize(size_t(photo) + 1);
  std::unique_ptr<PhotoFit>& fit = fits_[size_t(photo)];
  if (!fit) {
    const float W = float(film_.width5400_), H = float(film_.height5400_);
    const float border = film_.border_;
    fit = std::make_unique<PhotoFit>(film_.photos()[size_t(photo)],
                                     PictureArea{border, W - border, border, H - border},
                                     columnU_, a, b, scale_, yScale_);
  }
  return *fit;
}

void FilmWindow::Rows(int frame, uint32_t y0, uint32_t y1, const RowOptions& options,
                      uint16_t* out) {
  for (uint32_t y = y0; y < y1; ++y, out += size_t(width_) * channels_)
    RowAt(frame, (float(y) + 0.5f) * yScale_ - frameV_, y, options, out);
}

// A box of `radius` pixels each side (fractional: the outermost taps weigh
// the fraction), edges replicated, through running sums of each channel.
void FilmWindow::Blur(float radius) {
  const int n = int(width_);
  const int whole = int(radius);
  const double frac = double(radius) - whole;
  const double norm = 1.0 / (2.0 * double(radius) + 1.0);
  auto at = [n](int x) { return std::clamp(x, 0, n - 1); };
  for (int c = 0; c < 4; ++c) {
    double* sum = sums_.data();
    sum[0] = 0;
    for (int x = 0; x < n; ++x) sum[x + 1] = sum[x] + light_[size_t(x) * 4 + c];
    // Sum of light over pixels [a, b] with replicated edges.
    auto range = [&](int a, int b) {
      double s = 0;
      if (a < 0) {
        s += double(-a) * light_[size_t(c)];
        a = 0;
      }
      if (b > n - 1) {
        s += double(b - (n - 1)) * light_[size_t(n - 1) * 4 + c];
        b = n - 1;
      }
      return a <= b ? s + sum[b + 1] - sum[a] : s;
    };
    // The radiance buffer is free by now: it takes the blurred channel.
    float* blurred = rgb_.data();
    for (int x = 0; x < n; ++x) {
      double v = range(x - whole, x + whole);
      if (frac > 0)
        v += frac * (light_[size_t(at(x - whole - 1)) * 4 + c] + light_[size_t(at(x + whole + 1)) * 4 + c]);
      blurred[x] = float(v * norm);
    }
    for (int x = 0; x < n; ++x) light_[size_t(x) * 4 + c] = blurred[x];
  }
}

void FilmWindow::RowAt(int frame, float v, uint32_t noiseRow, const RowOptions& options,
                       uint16_t* out) {
  if (width_ == 0) return;
  const FilmSpec& spec = film_.spec_;
  const float* light = light_.data();
  LightKey key;
  key.valid = true;
  key.frame = frame;
  std::memcpy(&key.v, &v, sizeof v);
  std::memcpy(&key.blur, &options.blur, sizeof options.blur);
  key.defects = options.defects;
  key.scene = options.scene;
  if (!(lightKey_.valid && lightKey_.frame == key.frame && lightKey_.v == key.v &&
        lightKey_.blur == key.blur && lightKey_.defects == key.defects && lightKey_.scene == key.scene)) {
    lightKey_.valid = false;
    FilmLight(frame, v, options);
    lightKey_ = key;
  }

  // The sensor: dark + t × white + noise, or the plain transmittance.
  const uint64_t noiseKey = Hash(spec.seed ^ 0xA0153, uint64_t(frame), noiseRow, options.sampleIndex);
#if defined(__SSE2__)
  if (options.sensor && !options.scene) {
    const __m128 exposure4 = _mm_loadu_ps(options.exposure);
    const float* dark = columnDark_.data();
    const float* white = columnWhite_.data();
    auto raw = [&](uint32_t x) {
      const size_t at = size_t(x) * 4;
      const __m128 t = _mm_mul_ps(_mm_loadu_ps(light + at), exposure4);
      return Raw4(_mm_loadu_ps(dark + at), _mm_loadu_ps(white + at), t,
                  Triangular4(Mix64(noiseKey + x)));
    };
    if (channels_ == 4) {
      for (uint32_t x = 0; x < width_; ++x)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * 4), raw(x));
      return;
    }
    // Three samples a pixel: each pixel's four values stored whole, the
    // fourth overwritten by the next pixel; the last pixel's three alone.
    const uint32_t last = width_ - 1;
    for (uint32_t x = 0; x < last; ++x)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * 3), raw(x));
    const __m128i end = raw(last);
    uint16_t* o = out + size_t(last) * 3;
    o[0] = uint16_t(_mm_extract_epi16(end, 0));
    o[1] = uint16_t(_mm_extract_epi16(end, 1));
    o[2] = uint16_t(_mm_extract_epi16(end, 2));
    return;
  }
#endif
  for (uint32_t x = 0; x < width_; ++x) {
    const float* t = light + size_t(x) * 4;
    uint16_t* o = out + size_t(x) * channels_;
    if (options.sensor && !options.scene) {
      const uint64_t n = Mix64(noiseKey + x);
      for (int c = 0; c < channels_; ++c)
        o[c] = SensorModel::Raw(columnDark_[size_t(x) * 4 + c], columnWhite_[size_t(x) * 4 + c],
                                t[c] * options.exposure[c], Triangular(n, c));
    } else {
      for (int c = 0; c < channels_; ++c)
        o[c] = uint16_t(std::clamp(t[c] * 65535.0f + 0.5f, 0.0f, 65535.0f));
    }
  }
}

// The film's transmittance of the row at `v`, 4 per pixel in light_: the
// scene, the frame's exposure through the film's curves, its grain and
// defects, and the lens's defocus.
void FilmWindow::FilmLight(int frame, float v, const RowOptions& options) {
  const SyntheticFilm::FrameScene& scene = film_.Scene(frame);
  const float W = float(film_.width5400_), H = float(film_.height5400_);
  const float border = film_.border_;
  const bool slides = film_.spec_.holder == HolderKind::MountedSlides;
  const bool rowInPicture = v >= border && v < H - border;
  uint32_t pa = 0, pb = 0;  // pixels of the picture (the rest is base or mount)
  if (rowInPicture) PixelSpan(border, W - border, &pa, &pb);

  // Scene radiance: the photograph, or the chart's gradient with its shapes
  // painted over it.
  float* rgb = rgb_.data();
  if (pb > pa && scene.photo >= 0) {
    FitOf(scene.photo, pa, pb).Row(v, rgb);
  } else if (pb > pa) {
    const float vn = v / H;
    for (int c = 0; c < 3; ++c) {
      const float a = scene.gradient[c][0] + scene.gradient[c][2] * vn;
      const float b = scene.gradient[c][1] / W;
      for (uint32_t x = pa; x < pb; ++x)
        rgb[size_t(x) * 3 + c] = std::min(std::max(a + b * columnU_[x], 0.005f), 1.0f);
    }
    for (const SyntheticFilm::Shape& s : scene.shapes) {
      uint32_t a, b;
      if (s.kind == SyntheticFilm::Shape::Disc) {
        const float dv = v - s.v0;
        if (std::fabs(dv) >= s.u1) continue;
        const float half = std::sqrt(s.u1 * s.u1 - dv * dv);
        PixelSpan(s.u0 - half, s.u0 + half, &a, &b);
      } else {
        if (v < s.v0 || v >= s.v1) continue;
        PixelSpan(s.u0, s.u1, &a, &b);
      }
      a = std::max(a, pa);
      b = std::min(b, pb);
      if (s.kind == SyntheticFilm::Shape::Stripes) {
        const float period = 3.0f + 21.0f * (v - s.v0) / (s.v1 - s.v0);
        for (uint32_t x = a; x < b; ++x) {
          const float g = (int((columnU_[x] - s.u0) / period) & 1) ? 0.9f : 0.02f;
          rgb[size_t(x) * 3] = rgb[size_t(x) * 3 + 1] = rgb[size_t(x) * 3 + 2] = g;
        }
      } else {
        for (uint32_t x = a; x < b; ++x)
          for (int c = 0; c < 3; ++c) rgb[size_t(x) * 3 + c] = s.rgb[c];
      }
    }
  }

  // The scene alone: its light where the picture is, nothing around it.
  if (options.scene) {
    std::fill(light_.begin(), light_.end(), 0.0f);
    for (uint32_t x = pa; x < pb; ++x)
      for (int c = 0; c < 3; ++c) light_[size_t(x) * 4 + c] = rgb[size_t(x) * 3 + c];
    return;
  }

  // Dust and hairs, as the fraction of each pixel they cover.
  bool anyDefect = false;
  if (options.defects) {
    const float reach = std::max(scale_, yScale_);
    for (const Defect& d : scene.defects) {
      if (v < d.minV - reach || v > d.maxV + reach) continue;
      if (!anyDefect) {
        std::fill(coverage_.begin(), coverage_.end(), 0.0f);
        anyDefect = true;
      }
      const size_t segments = d.kind == Defect::Speck ? 1 : d.points.size() / 2 - 1;
      for (size_t k = 0; k < segments; ++k) {
        const float* p = &d.points[2 * k];
        const float* q = d.kind == Defect::Speck ? p : p + 2;
        if (v < std::min(p[1], q[1]) - d.radius - reach ||
            v > std::max(p[1], q[1]) + d.radius + reach)
          continue;
        uint32_t a, b;
        PixelSpan(std::min(p[0], q[0]) - d.radius - reach, std::max(p[0], q[0]) + d.radius + reach,
                  &a, &b);
        for (uint32_t x = a; x < b; ++x) {
          const float dist = SegmentDistance(columnU_[x], v, p, q);
          const float cov = d.opacity * BandCoverage(dist, d.radius, scale_);
          coverage_[x] = std::max(coverage_[x], cov);
        }
      }
    }
  }

  // Film: transmittance per channel, grain, defects.
  const FilmSpec& spec = film_.spec_;
  const bool mono = spec.type == FilmType::Monochrome;
  const float grain = kGrainAmplitude * std::max(0.0f, spec.grain) / std::max(1.0f, scale_);
  // Dye clouds are nearly transparent to infrared: a colour film's infrared
  // grain is the cyan dye's own grain seen through its small infrared
  // density (the leak), the same clouds as the red channel's at a fraction
  // of their strength. Silver is opaque to infrared (a leak of 1): on
  // black-and-white film the infrared shows the grain in full.
  const float irGrain = grain * film_.irLeak_;
  const uint64_t grainKey = Hash(spec.seed, uint64_t(frame), 0x6A41);
  const uint32_t vGrain = uint32_t(std::max(v, 0.0f));
  const float steps = float(SyntheticFilm::kLutSteps);
  const float* lut[4] = {film_.lut_[0].data(), film_.lut_[1].data(), film_.lut_[2].data(),
                         film_.lut_[3].data()};
  // The frame's exposure: the light that reached the film, as a factor per
  // channel on the scene's radiance.
  const FrameExposure& exposure = spec.exposure[(std::max(frame, 1) - 1) % kExposurePattern];
  float factor[3];
  bool exposed = false;
  for (int c = 0; c < 3; ++c) {
    factor[c] = std::exp2(exposure.ev + exposure.cast[c]);
    exposed |= factor[c] != 1.0f;
  }
  // A negative keeps what an over-exposed frame brings, up to its
  // latitude; a slide is clear beyond its white.
  const float brightest = spec.type == FilmType::Positive ? 1.0f : float(SyntheticFilm::kLatitude);
  if (exposed)
    for (uint32_t x = pa; x < pb; ++x)
      for (int c = 0; c < 3; ++c) rgb[size_t(x) * 3 + c] = std::min(rgb[size_t(x) * 3 + c] * factor[c], brightest);
  float* light = light_.data();
  const uint64_t* grainColumn = grainColumn_.data();
  const float* coverage = anyDefect ? coverage_.data() : nullptr;
#if defined(__SSE2__)
  const __m128 grain4 = _mm_setr_ps(grain, grain, grain, irGrain);
#endif
  // Pixel x of film from the table indices of its three dyes (infrared
  // follows the red): grain, then dust and hairs.
  auto film = [&](uint32_t x, int i0, int i1, int i2) {
    float* t = light + size_t(x) * 4;
    const float keep = coverage ? 1.0f - coverage[x] : 1.0f;
#if defined(__SSE2__)
    // The pixel's four values made in one register and stored once: four
    // single stores read back as one vector would stall every pixel.
    __m128 v = _mm_setr_ps(lut[0][i0], lut[1][i1], lut[2][i2], lut[3][i0]);
    if (grain > 0) {
      // The red noise for infrared (and every channel of monochrome film).
      const __m128 tri = Triangular4(Mix64(grainKey ^ (grainColumn[x] | vGrain)));
      const __m128 noise = mono ? _mm_shuffle_ps(tri, tri, _MM_SHUFFLE(0, 0, 0, 0))
                                : _mm_shuffle_ps(tri, tri, _MM_SHUFFLE(0, 2, 1, 0));
      v = _mm_mul_ps(v, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(grain4, noise)));
    }
    if (keep < 1.0f) v = _mm_mul_ps(v, _mm_set1_ps(keep));
    _mm_storeu_ps(t, v);
#else
    t[0] = lut[0][i0], t[1] = lut[1][i1], t[2] = lut[2][i2], t[3] = lut[3][i0];
    if (grain > 0) {
      const uint64_t g = Mix64(grainKey ^ (grainColumn[x] | vGrain));
      for (int c = 0; c < 3; ++c) t[c] *= 1.0f + grain * Triangular(g, mono ? 0 : c);
      t[3] *= 1.0f + irGrain * Triangular(g, 0);
    }
    if (keep < 1.0f)
      for (int c = 0; c < 4; ++c) t[c] *= keep;
#endif
  };
  // Around the picture: the mount, which blocks all light, or unexposed
  // film, the darkest scene.
  auto around = [&](uint32_t from, uint32_t to) {
    if (slides) std::fill(light + size_t(from) * 4, light + size_t(to) * 4, 0.0f);
    else
      for (uint32_t x = from; x < to; ++x) film(x, 0, 0, 0);
  };
  around(0, pa);
  around(pb, width_);
  if (mono) {
    for (uint32_t x = pa; x < pb; ++x) {
      const float* e = rgb + size_t(x) * 3;
      const float l = 0.3f * e[0] + 0.59f * e[1] + 0.11f * e[2];
      const int i = int(l * steps + 0.5f);
      film(x, i, i, i);
    }
  } else {
    for (uint32_t x = pa; x < pb; ++x) {
      const float* e = rgb + size_t(x) * 3;
      film(x, int(e[0] * steps + 0.5f), int(e[1] * steps + 0.5f), int(e[2] * steps + 0.5f));
    }
  }

  // Two passes of a box make a tent: a defocused lens softens every fine
  // pattern the more the further it is off, where one box would bring some
  // stripe periods back out of phase.
  if (options.blur > 0) {
    // Beyond a few line widths every pixel sees the whole line alike.
    const float radius = std::min(options.blur * 0.7f / scale_, 4.0f * float(width_));
    Blur(radius);
    Blur(radius);
  }

}

}  // namespace tvx::film
