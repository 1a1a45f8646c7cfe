#include "SavedImageCheck.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>

#include "SimCommands.h"
#include "SimHooks.h"
#include "SyntheticFilm.h"

namespace session {

namespace sim = tvx::usbscan::sim;
namespace film = tvx::film;

SavedImage ReadSavedTiff(const std::string& path) {
  SavedImage image;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    image.error = "not a TIFF file";
    return image;
  }
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, channels = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
  if (channels != 3 || (bits != 8 && bits != 16) || width == 0 || height == 0) {
    image.error = "not an RGB image of 8 or 16 bits: " + std::to_string(channels) + " samples of " +
                  std::to_string(bits) + " bits";
    TIFFClose(tif);
    return image;
  }
  image.width = int(width);
  image.height = int(height);
  image.bits = bits;
  image.samples.resize(size_t(width) * height * 3);
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
      image = SavedImage{};
      image.error = "row " + std::to_string(y) + " cannot be read";
      break;
    }
    double* out = &image.samples[size_t(y) * width * 3];
    for (size_t i = 0; i < size_t(width) * 3; ++i)
      out[i] = bits == 8 ? row[i] : double(reinterpret_cast<const uint16_t*>(row.data())[i]);
  }
  TIFFClose(tif);
  return image;
}

namespace {

// A coordinate rounded to the nearest whole pixel (halves away from zero,
// as lround) and clamped to [low, high]. Below 0.5 every coordinate rounds
// to 0 or less and so clamps to `low` (never below 0); above, v + 0.5 is
// exact up to its truncation, so the cast is lround without its call.
inline int PixelAt(double v, int low, int high) {
  const int rounded = v < 0.5 ? 0 : int(v + 0.5);
  return std::clamp(rounded, low, high);
}

struct Area {
  double x, y, w, h;
};

// Summed-area tables of a picture's three colours, for the mean of any
// rectangle in four look-ups.
class AreaSums {
public:
  AreaSums() = default;
  AreaSums(const AreaSums&) = delete;
  AreaSums& operator=(const AreaSums&) = delete;

  // Of a picture given sample by sample: any values, summed in a fixed order.
  template <class At>
  AreaSums(int width, int height, At at) {
    Start(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          Sum(x + 1, y + 1, c) = at(x, y, c) + Sum(x, y + 1, c) + Sum(x + 1, y, c) - Sum(x, y, c);
  }

  // Of a picture of 16-bit samples given a few columns at a time, in order
  // from the first (AddColumns). The memory of an earlier picture as large
  // is reused: its pages are present already.
  void Start(int width, int height) {
    m_width = width;
    m_height = height;
    const size_t size = size_t(width + 1) * (height + 1) * 3;
    if (size > m_capacity) {
      m_sums.reset(new double[size]);
      m_capacity = size;
    }
    for (int x = 0; x <= width; ++x)
      for (int c = 0; c < 3; ++c) Sum(x, 0, c) = 0;
    for (int y = 0; y <= height; ++y)
      for (int c = 0; c < 3; ++c) Sum(0, y, c) = 0;
  }
  // Columns [x0, x0 + count), count at most kMaxColumnsAdded: column
  // x0 + k's samples top to bottom, colours interleaved, at
  // lines + k * Height() * 3. Every sum is a whole number below 2^53 (65535
  // times the pixels), exact in any order of adding, so the tables are the
  // sample-by-sample form's; row by row they are written in place.
  static constexpr int kMaxColumnsAdded = 32;
  void AddColumns(int x0, int count, const uint16_t* lines) {
    double running[kMaxColumnsAdded * 3] = {};  // each column's sums down to the row
    const size_t stride = size_t(m_width + 1) * 3, line = size_t(m_height) * 3;
    for (int y = 0; y < m_height; ++y) {
      double* sums = &m_sums[(y + 1) * stride + size_t(x0) * 3];
      for (int k = 0; k < count; ++k) {
        const uint16_t* in = lines + k * line + size_t(y) * 3;
        for (int c = 0; c < 3; ++c) {
          running[k * 3 + c] += in[c];
          sums[(k + 1) * 3 + c] = sums[k * 3 + c] + running[k * 3 + c];
        }
      }
    }
  }

  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Block means of an area, columns x rows (at most kMaxBlocks each),
  // colour after colour: means[(c * rows + j) * columns + i]. A block is
  // [x0, x1) x [y0, y1) in real coordinates, whole pixels after rounding and
  // at least one pixel; neighbours share their edge's rounding.
  static constexpr int kMaxBlocks = 24;
  void Blocks(const Area& area, int columns, int rows, double* means) const {
    int left[kMaxBlocks], right[kMaxBlocks], top[kMaxBlocks], bottom[kMaxBlocks];
    for (int i = 0; i < columns; ++i) {
      left[i] = PixelAt(area.x + area.w * i / columns, 0, m_width - 1);
      right[i] = PixelAt(area.x + area.w * (i + 1) / columns, left[i] + 1, m_width);
    }
    for (int j = 0; j < rows; ++j) {
      top[j] = PixelAt(area.y + area.h * j / rows, 0, m_height - 1);
      bottom[j] = PixelAt(area.y + area.h * (j + 1) / rows, top[j] + 1, m_height);
    }
    const size_t plane = size_t(columns) * rows, stride = size_t(m_width + 1) * 3;
    for (int j = 0; j < rows; ++j) {
      const double* upper = &m_sums[top[j] * stride];
      const double* lower = &m_sums[bottom[j] * stride];
      for (int i = 0; i < columns; ++i) {
        const int a = left[i] * 3, e = right[i] * 3;
        const double pixels = double((right[i] - left[i]) * (bottom[j] - top[j]));
        double* out = means + size_t(j) * columns + i;
        for (int c = 0; c < 3; ++c)
          out[c * plane] = (lower[e + c] - lower[a + c] - upper[e + c] + upper[a + c]) / pixels;
      }
    }
  }

private:
  double& Sum(int x, int y, int c) { return m_sums[(size_t(y) * (m_width + 1) + x) * 3 + c]; }
  int m_width = 0, m_height = 0;
  std::unique_ptr<double[]> m_sums;  // not cleared: every sum is written before it is read
  size_t m_capacity = 0;
};

std::vector<double> Blocks(const AreaSums& sums, const Area& area, int columns, int rows) {
  std::vector<double> means(size_t(columns) * rows * 3);
  sums.Blocks(area, columns, rows, means.data());
  return means;
}

double Pearson(const double* a, const double* b, size_t n) {
  double ma = 0, mb = 0;
  for (size_t k = 0; k < n; ++k) {
    ma += a[k];
    mb += b[k];
  }
  ma /= double(n);
  mb /= double(n);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t k = 0; k < n; ++k) {
    sab += (a[k] - ma) * (b[k] - mb);
    saa += (a[k] - ma) * (a[k] - ma);
    sbb += (b[k] - mb) * (b[k] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

std::vector<double> Ranks(const double* v, size_t n) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return v[l] < v[r]; });
  std::vector<double> rank(n);
  for (size_t k = 0; k < n;) {
    size_t end = k;
    while (end + 1 < n && v[order[end + 1]] == v[order[k]]) ++end;
    for (size_t m = k; m <= end; ++m) rank[order[m]] = (double(k) + double(end)) / 2;
    k = end + 1;
  }
  return rank;
}

// The worst colour's Spearman correlation of two block-mean lists.
double WorstRankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size() / 3;
  double worst = 1;
  for (int c = 0; c < 3; ++c) {
    const std::vector<double> ra = Ranks(&a[c * n], n), rb = Ranks(&b[c * n], n);
    worst = std::min(worst, Pearson(ra.data(), rb.data(), n));
  }
  return worst;
}

// How well the saved block means follow from the film's: each saved colour
// is fitted from the three film colours, each linear, gamma-encoded and the
// square of that (the scan's tone curve and the colour matching's mixing of
// the colours), by least squares over the blocks, and the fit
// is scored by its R squared, the worst of the three colours, and by its
// residual in percent of the full scale.
struct ColourFit {
  double r2 = 0;
  double residualPercent = 100;
};

// The saved block means a search scores film areas against, with what
// depends on them alone worked out once: per colour the mean, the
// differences from it and their sum of squares. Pearson's and the colour
// fit's sums keep their order, so a score is the same to the bit as the
// same sums made afresh per area.
class Target {
public:
  Target(std::vector<double> values, int columns, int rows)
      : m_values(std::move(values)), m_columns(columns), m_rows(rows), m_n(size_t(columns) * rows),
        m_centred(m_values.size()), m_film(m_values.size()), m_rowsOfFit(m_n) {
    for (int c = 0; c < 3; ++c) {
      const double* b = &m_values[c * m_n];
      double mean = 0;
      for (size_t k = 0; k < m_n; ++k) mean += b[k];
      mean /= double(m_n);
      double squares = 0;
      for (size_t k = 0; k < m_n; ++k) {
        m_centred[c * m_n + k] = b[k] - mean;
        squares += (b[k] - mean) * (b[k] - mean);
      }
      m_squares[c] = squares;
    }
  }
  const std::vector<double>& Values() const { return m_values; }

  // The worst colour's Pearson correlation of the area's film block means
  // with the target's.
  double Correlation(const AreaSums& film, const Area& area) {
    film.Blocks(area, m_columns, m_rows, m_film.data());
    double worst = 1;
    for (int c = 0; c < 3; ++c) {
      const double* a = &m_film[c * m_n];
      const double* db = &m_centred[c * m_n];
      double ma = 0;
      for (size_t k = 0; k < m_n; ++k) ma += a[k];
      ma /= double(m_n);
      double sab = 0, saa = 0;
      for (size_t k = 0; k < m_n; ++k) {
        sab += (a[k] - ma) * db[k];
        saa += (a[k] - ma) * (a[k] - ma);
      }
      worst = std::min(worst, saa > 0 && m_squares[c] > 0 ? sab / std::sqrt(saa * m_squares[c]) : 0);
    }
    return worst;
  }

  // The colour fit of the target from the area's film block means, in
  // percent of `fullScale`.
  ColourFit Fit(const AreaSums& film, const Area& area, double fullScale) {
    film.Blocks(area, m_columns, m_rows, m_film.data());
    return Fit(m_film.data(), fullScale);
  }
  ColourFit Fit(const double* filmMeans, double fullScale);

private:
  static constexpr int kTerms = 10;
  std::vector<double> m_values;
  int m_columns, m_rows;
  size_t m_n;
  double m_squares[3];
  std::vector<double> m_centred;
  std::vector<double> m_film;                         // an area's film block means
  std::vector<std::array<double, kTerms>> m_rowsOfFit;  // the fit's terms per block
};

ColourFit Target::Fit(const double* film, double fullScale) {
  const size_t n = m_n;
  std::vector<std::array<double, kTerms>>& rows = m_rowsOfFit;
  for (size_t k = 0; k < n; ++k) {
    rows[k][0] = 1;
    for (int c = 0; c < 3; ++c) {
      const double linear = std::max(0.0, film[c * n + k]) / 65535.0, t = std::pow(linear, 1 / 2.2);
      rows[k][1 + 3 * c] = linear;
      rows[k][2 + 3 * c] = t;
      rows[k][3 + 3 * c] = t * t;
    }
  }
  // Normal equations: the terms' products are the same for the three
  // colours, only the right-hand sides differ; each sum runs over the
  // blocks in order.
  double normal[kTerms][kTerms] = {}, right[3][kTerms] = {};
  for (size_t k = 0; k < n; ++k) {
    const std::array<double, kTerms>& r = rows[k];
    for (int i = 0; i < kTerms; ++i) {
      for (int j = i; j < kTerms; ++j) normal[i][j] += r[i] * r[j];
      for (int c = 0; c < 3; ++c) right[c][i] += r[i] * m_values[c * n + k];
    }
  }
  for (int i = 0; i < kTerms; ++i)
    for (int j = 0; j < i; ++j) normal[i][j] = normal[j][i];
  ColourFit fit;
  fit.r2 = 1;
  double worstResidual = 0;
  for (int c = 0; c < 3; ++c) {
    // Solved by elimination with partial pivoting.
    double a[kTerms][kTerms + 1];
    for (int i = 0; i < kTerms; ++i) {
      for (int j = 0; j < kTerms; ++j) a[i][j] = normal[i][j];
      a[i][kTerms] = right[c][i];
    }
    for (int i = 0; i < kTerms; ++i) a[i][i] += 1e-9;  // keeps a flat colour solvable
    for (int i = 0; i < kTerms; ++i) {
      int pivot = i;
      for (int r = i + 1; r < kTerms; ++r)
        if (std::abs(a[r][i]) > std::abs(a[pivot][i])) pivot = r;
      for (int j = 0; j <= kTerms; ++j) std::swap(a[i][j], a[pivot][j]);
      for (int r = 0; r < kTerms; ++r) {
        if (r == i || a[i][i] == 0) continue;
        const double f = a[r][i] / a[i][i];
        for (int j = i; j <= kTerms; ++j) a[r][j] -= f * a[i][j];
      }
    }
    double coefficient[kTerms];
    for (int i = 0; i < kTerms; ++i) coefficient[i] = a[i][i] != 0 ? a[i][kTerms] / a[i][i] : 0;
    const double* saved = &m_values[c * n];
    double residual = 0;
    for (size_t k = 0; k < n; ++k) {
      double model = 0;
      for (int i = 0; i < kTerms; ++i) model += coefficient[i] * rows[k][i];
      residual += (saved[k] - model) * (saved[k] - model);
    }
    const double total = m_squares[c];
    fit.r2 = std::min(fit.r2, total > 0 ? 1 - residual / total : 0.0);
    worstResidual = std::max(worstResidual, std::sqrt(residual / double(n)));
  }
  fit.residualPercent = 100 * worstResidual / fullScale;
  return fit;
}

// The clean picture of a frame as summed-area tables, kept for a further
// check of the same frame of the same film (the tests check a frame more
// than once), and its memory for another frame: the tables' 46 MB of fresh
// pages cost more than the search in them. Checks take turns with it.
struct FilmPicture {
  std::mutex lock;
  bool made = false;
  film::FilmSpec spec;
  int frame = 0;
  AreaSums sums;
};

FilmPicture& KeptFilmPicture() {
  static FilmPicture picture;
  return picture;
}

struct Candidate {
  Area area;
  double score;
};

// The best areas of a search over widths and positions (fractions of the
// picture's width) at the aspect ratio.
std::vector<Candidate> Search(const AreaSums& film, Target& target, double aspect, double w0, double w1,
                              double wStep, const Area* around, double shift, bool byFit = false) {
  std::vector<Candidate> found;
  const double fw = film.Width(), fh = film.Height();
  for (double wf = w0; wf <= w1 + 1e-9; wf += wStep) {
    const double w = wf * fw, h = w / aspect;
    if (w < 8 || h < 8 || w > fw + 0.5 || h > fh + 0.5) continue;
    double xFrom = 0, xTo = fw - w, yFrom = 0, yTo = fh - h;
    const double step = std::max(1.0, w * shift);
    if (around) {
      xFrom = std::max(0.0, around->x - 6 * step);
      xTo = std::min(fw - w, around->x + 6 * step);
      yFrom = std::max(0.0, around->y - 6 * step);
      yTo = std::min(fh - h, around->y + 6 * step);
    }
    for (double y = yFrom; y <= yTo + 1e-9; y += step) {
      for (double x = xFrom; x <= xTo + 1e-9; x += step) {
        const Area area{x, y, w, h};
        found.push_back({area, byFit ? target.Fit(film, area, 1.0).r2 : target.Correlation(film, area)});
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (found.size() > 6) found.resize(6);
  return found;
}

}  // namespace

FilmMatch MatchWithFilm(const SavedImage& image, int frame) {
  FilmMatch match;
  if (image.width <= 0 || image.height <= 0) {
    match.error = "no image";
    return match;
  }
  // The film the program's simulator scans: the same settings from the
  // same environment, without grain, fading or dust.
  sim::Reset();
  const film::FilmSpec spec = film::GroundTruthOf(sim::HolderFilm(0).spec());
  FilmPicture& kept = KeptFilmPicture();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (!kept.made || kept.frame != frame || !film::SameFilmSpec(kept.spec, spec)) {
    kept.made = false;
    const film::SyntheticFilm truth(spec);
    if (frame < 1 || frame > truth.frameCount()) {
      match.error = "no frame " + std::to_string(frame) + " on the film";
      return match;
    }
    constexpr uint32_t kResolution = 1200;
    film::WindowSpec window;
    window.resolution = kResolution;
    window.channels = 3;
    film::FilmWindow lines(truth, window);
    film::RowOptions options;
    options.defects = false;
    options.sensor = false;
    // Lines across the film become the picture's columns: its rows run
    // along the film, as the program turns the scanner's blocks.
    const int across = int(lines.width()), along = int(truth.FrameSizeAt(kResolution).height);
    kept.sums.Start(along, across);
    std::vector<uint16_t> some(size_t(AreaSums::kMaxColumnsAdded) * across * 3);
    for (int x = 0; x < along; x += AreaSums::kMaxColumnsAdded) {
      const int count = std::min(AreaSums::kMaxColumnsAdded, along - x);
      lines.Rows(frame, uint32_t(x), uint32_t(x + count), options, some.data());
      kept.sums.AddColumns(x, count, some.data());
    }
    kept.spec = spec;
    kept.frame = frame;
    kept.made = true;
  }
  const AreaSums& film = kept.sums;
  const AreaSums saved(image.width, image.height,
                       [&](int x, int y, int c) { return image.samples[(size_t(y) * image.width + x) * 3 + c]; });
  const double aspect = double(image.width) / image.height;
  // The image's inner part: its edges may show the film beyond the frame,
  // which the frame's clean picture does not hold.
  constexpr double kInner = 0.8;
  const Area whole{image.width * (1 - kInner) / 2, image.height * (1 - kInner) / 2, image.width * kInner,
                   image.height * kInner};

  // Coarse over every size and place, then finer and finer around the best
  // few, down to the picture's pixel: by the colours' correlation, and at
  // the last step by the colour fit (scoring by the fit earlier lets the
  // fit's freedom pull the area off on the chart).
  Target coarse(Blocks(saved, whole, 12, 8), 12, 8);
  std::vector<Candidate> best = Search(film, coarse, aspect, 0.15, 1.0, 0.025, nullptr, 1.0 / 16);
  Target fine(Blocks(saved, whole, 24, 16), 24, 16);
  struct Level {
    double widthSpan, widthStep, shift;
    bool byFit;  // scored by the colour fit, else by correlation
  };
  for (const Level level : {Level{0.03, 0.004, 1.0 / 96, false}, Level{0.005, 0.001, 1.0 / 800, true}}) {
    std::vector<Candidate> next;
    for (const Candidate& c : best) {
      const double wf = c.area.w / film.Width();
      for (const Candidate& r : Search(film, fine, aspect, std::max(0.05, wf - level.widthSpan),
                                       wf + level.widthSpan, level.widthStep, &c.area, level.shift,
                                       level.byFit))
        next.push_back(r);
    }
    std::sort(next.begin(), next.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (next.size() > 3) next.resize(3);
    if (!next.empty()) best = next;
  }
  Candidate top = best.empty() ? Candidate{{0, 0, 0, 0}, -2} : best.front();
  if (top.score < -1) {
    match.error = "no area of the frame has the image's shape";
    return match;
  }
  match.done = true;
  const std::vector<double> filmBlocks = Blocks(film, top.area, 24, 16);
  match.correlation = WorstRankCorrelation(filmBlocks, fine.Values());
  const ColourFit fit = fine.Fit(filmBlocks.data(), image.bits == 16 ? 65535.0 : 255.0);
  match.r2 = fit.r2;
  match.residualPercent = fit.residualPercent;
  // The whole image's area, from its inner part's.
  const double w = top.area.w / kInner, h = top.area.h / kInner;
  match.left = (top.area.x - (w - top.area.w) / 2) / film.Width();
  match.top = (top.area.y - (h - top.area.h) / 2) / film.Height();
  match.width = w / film.Width();
  match.height = h / film.Height();
  return match;
}

}  // namespace session
