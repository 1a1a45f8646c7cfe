// Synthetic film for the simulated scanner. Every frame is a deterministic
// scene on film of the holder's kind and the chosen film type: a test chart
// made from the film's seed and the frame number (smooth gradients, hard
// edges, saturated colour patches, a grey wedge and fine detail), or one of
// the photographs set-up installs (ScenePhotos.h), fitted to the frame
// (PhotoFit.h). Either goes through the same film: characteristic curve,
// orange mask, grain, optional fading, and dust specks and hairs that block
// light in all four channels.
// The infrared channel sees through the dyes: it stays near the film base's
// level apart from a little leakage of the red (cyan) dye, except on
// monochrome film, whose silver blocks infrared as it blocks visible light.
//
// Rows are made on demand, any rows of any frame in any order:
//   SyntheticFilm film(spec);
//   FilmWindow window(film, {resolution, x0, width, channels});
//   window.Rows(frame, y0, y1, options, out);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PhotoFit.h"
#include "ScenePhotos.h"
#include "SensorModel.h"

namespace tvx::film {

enum class HolderKind { Strip35, MountedSlides, Aps };
enum class FilmType { ColourNegative, Positive, Monochrome };

// What the frames show. Mixed: frame 1 the test chart, which exact checks
// rely on, and the later frames photographs; Chart or Photos: every frame.
// Without photographs every frame shows the chart.
enum class SceneChoice : uint8_t { Mixed = 0, Chart, Photos };

// How one frame was exposed against the film's nominal exposure: an offset
// in EV (+1 twice the light) and a colour cast, in EV per channel (R, G, B)
// on top of it.
struct FrameExposure {
  float ev = 0.0f;
  float cast[3] = {0.0f, 0.0f, 0.0f};
};
constexpr int kExposurePattern = 6;  // frames 7, 8, ... repeat frames 1, 2, ...

struct FilmSpec {
  HolderKind holder = HolderKind::Strip35;
  FilmType type = FilmType::ColourNegative;
  uint64_t seed = 1;
  int frameCount = 0;      // 0: the holder's usual count (6, 4 or 40)
  float grain = 1.0f;      // 0 none, 1 a typical ISO 200 film
  float fading = 0.0f;     // 0 fresh, 1 badly faded dyes
  bool defects = true;     // dust and hairs on the film
  uint64_t sensorSeed = 0; // the CCD's pattern; 0: derived from the film's seed
  SceneChoice scenes = SceneChoice::Mixed;
  // Exposure of frames 1 to 6 (all nominal by default), and density added to
  // the film base in every channel (0: the film type's own base).
  FrameExposure exposure[kExposurePattern];
  float baseDensity = 0.0f;
  // The photographs, in a fixed order that starts where the seed says;
  // null: those set-up installed.
  std::shared_ptr<const PhotoSet> photos;
};

// The same film without grain, fading or defects: the ground truth that
// defect removal, grain reduction and restoration are measured against.
FilmSpec GroundTruthOf(FilmSpec spec);

// Whether two specs make the same film.
bool SameFilmSpec(const FilmSpec& a, const FilmSpec& b);

// Frame size at a resolution, in pixels and lines.
struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The radius of the largest dust speck, in CCD pixels: 100 um across.
constexpr float kLargestSpeckRadius = 10.6f;

// A dust speck or a hair, in CCD pixel units (5400 per inch) of the frame.
struct Defect {
  enum Kind { Speck, Hair } kind = Speck;
  float opacity = 1.0f;
  float radius = 0;              // specks: radius; hairs: half thickness
  std::vector<float> points;     // speck: centre (u, v); hair: polyline u, v, u, v ...
  float minU = 0, maxU = 0, minV = 0, maxV = 0;
};

class SyntheticFilm {
 public:
  explicit SyntheticFilm(const FilmSpec& spec);

  const FilmSpec& spec() const { return spec_; }
  int frameCount() const { return frameCount_; }
  // The frame in CCD units (5400 per inch) and at a resolution.
  FrameSize FrameSizeAt(uint32_t resolution) const;
  uint32_t frameWidth5400() const { return width5400_; }
  uint32_t frameHeight5400() const { return height5400_; }
  const SensorModel& sensor() const { return sensor_; }

  // The defects of a frame (1-based), for tests that measure their removal.
  const std::vector<Defect>& Defects(int frame) const;
  // Film base transmittance per channel (red, green, blue, infrared): what
  // the gap between frames shows.
  void BaseTransmittance(float out[4]) const;
  // The photograph a frame shows, as an index into photos(); -1: the chart.
  int PhotoOf(int frame) const { return Scene(frame).photo; }
  // The film's photographs (none when every frame shows the chart).
  const PhotoSet& photos() const { return *photos_; }
  // The picture area of every frame, in CCD units: the film base (or the
  // slide mount) lies around it.
  PictureArea Picture() const;
  // The grey wedge of a frame's test chart: eight steps from the darkest
  // up, each a rectangle of the frame in CCD units and the scene's light in
  // it (the same in red, green and blue).
  struct WedgeStep {
    float u0, v0, u1, v1;
    float light;
  };
  std::vector<WedgeStep> ChartWedge(int frame) const;
  // The chart's fine bars (a rectangle of the frame in CCD units): what a
  // scan shows of them depends on how its pixels fall on them.
  WedgeStep ChartBars(int frame) const;
  // The black plate of the chart's mark (its "F"), in CCD units of the
  // frame: the same on every chart frame.
  PictureArea ChartMark() const;

 private:
  friend class FilmWindow;
  struct Shape {
    enum Kind { Rect, Disc, Stripes } kind;
    float u0, v0, u1, v1;  // bounds (disc: centre u0, v0, radius u1)
    float rgb[3];
  };
  static PictureArea MarkPlate(float W, float H);
  static void AddChartMark(float W, float H, std::vector<Shape>* shapes);
  struct FrameScene {
    float gradient[3][3];  // per channel: a + b·u + c·v over the frame in 0..1
    std::vector<Shape> shapes;
    std::vector<Defect> defects;
    size_t wedge = 0;  // the first of the wedge's eight steps in shapes
    int photo = -1;  // the photograph shown instead of the chart
  };
  const FrameScene& Scene(int frame) const;
  void BuildTables();

  FilmSpec spec_;
  int frameCount_;
  uint32_t width5400_, height5400_;
  float border_;  // film base (strips, APS) or mount (slides) around the picture
  SensorModel sensor_;
  std::shared_ptr<const PhotoSet> photos_;
  std::vector<FrameScene> scenes_;
  // Transmittance by scene luminance index, per channel, and the infrared
  // transmittance by the red index: kLutSteps entries per unit of exposure,
  // up to kLatitude times the scene's white, which an over-exposed frame
  // puts on a negative (a slide is clear beyond its white).
  static constexpr int kLutSteps = 4095;
  static constexpr int kLatitude = 4;
  static constexpr int kLutSize = kLutSteps * kLatitude + 1;
  std::vector<float> lut_[4];
  // Infrared density per unit of cyan dye density: how much of the red
  // image, and so of its grain, the infrared channel sees.
  float irLeak_ = 0.0f;
};

struct WindowSpec {
  uint32_t resolution = 5400;  // device dots per inch across the line (x)
  uint32_t x0 = 0;             // first pixel, at the resolution
  uint32_t width = 0;          // pixels; 0: the whole frame width from x0
  int channels = 4;            // 3 RGB or 4 RGBI
  uint32_t yResolution = 0;    // lines per inch along the film; 0: as x
  // CCD pixel under the frame's left edge; negative: the frame centred on
  // the CCD. The scanner's own windows count from CCD pixel 0 (552 for the
  // APS adapter), which the host's per-pixel calibration relies on.
  int32_t ccdOffset = -1;
  // CCD units from the window's origin to the frame's first corner, across
  // the film (u) and along it (v, for Rows): where the holder lays the frame
  // inside the area the scanner scans for it.
  float frameU = 0, frameV = 0;
};

struct RowOptions {
  bool defects = true;      // false: the clean picture
  bool sensor = true;       // true: raw CCD data (dark + t × white + noise);
                            // false: transmittance × 65535, noiseless
  uint32_t sampleIndex = 0; // multi-samples of one line get fresh noise
  float blur = 0;           // defocus: box radius in CCD pixels across the line
  // Light the sensor gathers per channel (R, G, B, infrared) against its
  // saturation exposure: the white level is reached at 1.
  float exposure[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The scene's light (0..1 as 0..65535 in red, green and blue, infrared 0)
  // instead of the film, before the frame's exposure, 0 outside the
  // picture: the picture the frame was made from, for checks that compare
  // a scan with it. Noiseless and without defects (sensor and defects are
  // not looked at).
  bool scene = false;
};

// Makes rows of one window of a film. Holds its per-column tables, one row
// of work space and, once a photograph frame is asked for, that
// photograph's fit, so it allocates nothing per row; one per thread.
class FilmWindow {
 public:
  FilmWindow(const SyntheticFilm& film, const WindowSpec& window);

  uint32_t width() const { return width_; }
  int channels() const { return channels_; }
  // Rows [y0, y1) of frame `frame` (1-based), interleaved 16-bit samples,
  // width × channels per row. Rows past the frame show film base (or the
  // slide mount).
  void Rows(int frame, uint32_t y0, uint32_t y1, const RowOptions& options,
            uint16_t* out);
  // One row whose centre lies `v` CCD units (5400 per inch) below the
  // frame's top edge, for devices that step along the film at their own
  // pitch; `noiseRow` picks the row's sensor noise.
  void RowAt(int frame, float v, uint32_t noiseRow, const RowOptions& options,
             uint16_t* out);

 private:
  void FilmLight(int frame, float v, const RowOptions& options);
  void Blur(float radius);
  // The window's pixels whose centre lies in [u0, u1) of the frame.
  void PixelSpan(float u0, float u1, uint32_t* a, uint32_t* b) const;
  PhotoFit& FitOf(int photo, uint32_t a, uint32_t b);

  const SyntheticFilm& film_;
  uint32_t resolution_, x0_, width_;
  int channels_;
  float frameU_, frameV_;  // the frame's corner in the window, CCD units
  float scale_;   // CCD units per pixel
  float yScale_;  // CCD units per line
  std::vector<float> columnU_;
  std::vector<uint64_t> grainColumn_;  // the grain's column coordinate, in the hash's high half
  // Per pixel the dark and white level of each channel (R, G, B, infrared),
  // interleaved as the transmittance is, so that a pixel's four sensor
  // samples are made together.
  std::vector<float> columnDark_, columnWhite_;
  std::vector<float> rgb_;      // scene radiance, 3 per pixel
  std::vector<float> coverage_; // defect coverage, 1 per pixel
  std::vector<float> light_;    // transmittance, 4 per pixel, for the defocus blur
  // What light_ holds: the film's transmittance of the last row made, before
  // the sensor. Another sample of that row (multi-sampling, a repeated
  // strip) differs only in its sensor noise and starts from it.
  struct LightKey {
    bool valid = false;
    int frame = 0;
    uint32_t v = 0, blur = 0;  // the floats' bits
    bool defects = false;
    bool scene = false;
  } lightKey_;
  std::vector<double> sums_;    // running sums of one channel of light_
  std::vector<std::unique_ptr<PhotoFit>> fits_;  // by photograph, made on first use
};

}  // namespace tvx::film
