#include "SavedImageCheck.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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
  if ((channels != 3 && channels != 1) || (bits != 8 && bits != 16) || width == 0 || height == 0) {
    image.error = "not an RGB or grey image of 8 or 16 bits: " + std::to_string(channels) + " samples of " +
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
    for (size_t i = 0; i < size_t(width) * 3; ++i) {
      const size_t at = channels == 3 ? i : i / 3;
      out[i] = bits == 8 ? row[at] : double(reinterpret_cast<const uint16_t*>(row.data())[at]);
    }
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

// The blocks of an area, columns x rows (at most kMaxBlocks each), in a
// picture of width x height: block (i, j) is [left[i], right[i]) x
// [top[j], bottom[j]), its real coordinates rounded to whole pixels, at
// least one pixel; neighbours share their edge's rounding.
constexpr int kMaxBlocks = 48;
struct BlockEdges {
  int left[kMaxBlocks], right[kMaxBlocks], top[kMaxBlocks], bottom[kMaxBlocks];

  BlockEdges(const Area& area, int columns, int rows, int width, int height) {
    for (int i = 0; i < columns; ++i) {
      left[i] = PixelAt(area.x + area.w * i / columns, 0, width - 1);
      right[i] = PixelAt(area.x + area.w * (i + 1) / columns, left[i] + 1, width);
    }
    for (int j = 0; j < rows; ++j) {
      top[j] = PixelAt(area.y + area.h * j / rows, 0, height - 1);
      bottom[j] = PixelAt(area.y + area.h * (j + 1) / rows, top[j] + 1, height);
    }
  }
};

// Summed-area tables of a picture's three colours, for the mean of any
// rectangle in four look-ups. A grey picture (its three colours the same
// everywhere) may be summed as one colour: every mean and every score made
// of them is then the one its three colours would each give.
class AreaSums {
public:
  AreaSums() = default;
  AreaSums(const AreaSums&) = delete;
  AreaSums& operator=(const AreaSums&) = delete;

  // Of a picture given sample by sample: any values, summed in a fixed order.
  template <class At>
  AreaSums(int width, int height, int channels, At at) {
    Start(width, height, channels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
          Sum(x + 1, y + 1, c) = at(x, y, c) + Sum(x, y + 1, c) + Sum(x + 1, y, c) - Sum(x, y, c);
  }

  // Of a picture of 16-bit samples given a few columns at a time, in order
  // from the first (AddColumns, three colours). The memory of an earlier
  // picture as large is reused: its pages are present already.
  void Start(int width, int height, int channels = 3) {
    m_width = width;
    m_height = height;
    m_channels = channels;
    const size_t size = size_t(width + 1) * (height + 1) * size_t(channels);
    if (size > m_capacity) {
      m_sums.reset(new double[size]);
      m_capacity = size;
    }
    for (int x = 0; x <= width; ++x)
      for (int c = 0; c < channels; ++c) Sum(x, 0, c) = 0;
    for (int y = 0; y <= height; ++y)
      for (int c = 0; c < channels; ++c) Sum(0, y, c) = 0;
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
  int Channels() const { return m_channels; }

  // Block means of an area (BlockEdges), colour after colour:
  // means[(c * rows + j) * columns + i].
  void Blocks(const Area& area, int columns, int rows, double* means) const {
    const BlockEdges edges(area, columns, rows, m_width, m_height);
    const int* left = edges.left;
    const int* right = edges.right;
    const int* top = edges.top;
    const int* bottom = edges.bottom;
    const int channels = m_channels;
    const size_t plane = size_t(columns) * rows, stride = size_t(m_width + 1) * size_t(channels);
    for (int j = 0; j < rows; ++j) {
      const double* upper = &m_sums[top[j] * stride];
      const double* lower = &m_sums[bottom[j] * stride];
      for (int i = 0; i < columns; ++i) {
        const int a = left[i] * channels, e = right[i] * channels;
        const double pixels = double((right[i] - left[i]) * (bottom[j] - top[j]));
        double* out = means + size_t(j) * columns + i;
        for (int c = 0; c < channels; ++c)
          out[c * plane] = (lower[e + c] - lower[a + c] - upper[e + c] + upper[a + c]) / pixels;
      }
    }
  }

private:
  double& Sum(int x, int y, int c) { return m_sums[(size_t(y) * (m_width + 1) + x) * size_t(m_channels) + c]; }
  int m_width = 0, m_height = 0, m_channels = 3;
  std::unique_ptr<double[]> m_sums;  // not cleared: every sum is written before it is read
  size_t m_capacity = 0;
};

std::vector<double> Blocks(const AreaSums& sums, const Area& area, int columns, int rows) {
  std::vector<double> means(size_t(columns) * rows * size_t(sums.Channels()));
  sums.Blocks(area, columns, rows, means.data());
  return means;
}

// The same means of a saved image's blocks, summed from its samples: they
// are whole numbers, so the sums are exact in any order and the means those
// of the image's summed-area tables, without the tables' memory.
std::vector<double> ImageBlocks(const SavedImage& image, const Area& area, int columns, int rows) {
  const BlockEdges edges(area, columns, rows, image.width, image.height);
  const size_t plane = size_t(columns) * rows;
  std::vector<double> means(plane * 3);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      double sum[3] = {0, 0, 0};
      for (int y = edges.top[j]; y < edges.bottom[j]; ++y) {
        const double* p = &image.samples[(size_t(y) * image.width + size_t(edges.left[i])) * 3];
        for (int x = edges.left[i]; x < edges.right[i]; ++x, p += 3)
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
      }
      const double pixels = double((edges.right[i] - edges.left[i]) * (edges.bottom[j] - edges.top[j]));
      for (int c = 0; c < 3; ++c) means[c * plane + size_t(j) * columns + i] = sum[c] / pixels;
    }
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
// same sums made afresh per area. Scored against sums of as many colours as
// the target has (one for a grey picture's).
class Target {
public:
  Target(std::vector<double> values, int columns, int rows)
      : m_values(std::move(values)), m_columns(columns), m_rows(rows), m_n(size_t(columns) * rows),
        m_channels(int(m_values.size() / m_n)), m_centred(m_values.size()), m_film(m_n * 3), m_rowsOfFit(m_n) {
    for (int c = 0; c < m_channels; ++c) {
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
    if (film.Channels() != m_channels) return -2;
    film.Blocks(area, m_columns, m_rows, m_film.data());
    double worst = 1;
    for (int c = 0; c < m_channels; ++c) {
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
    if (film.Channels() != 3 || m_channels != 3) return ColourFit{};
    film.Blocks(area, m_columns, m_rows, m_film.data());
    return Fit(m_film.data(), fullScale);
  }
  ColourFit Fit(const double* filmMeans, double fullScale);

private:
  static constexpr int kTerms = 10;
  std::vector<double> m_values;
  int m_columns, m_rows;
  size_t m_n;
  int m_channels;
  double m_squares[3];
  std::vector<double> m_centred;
  std::vector<double> m_film;                         // an area's film block means
  std::vector<std::array<double, kTerms>> m_rowsOfFit;  // the fit's terms per block
};

// Every whole level of 0 to 65535 gamma-encoded, (level / 65535)^(1 / 2.2),
// and one entry more (1) for the straight line above the last.
const std::vector<double>& EncodedLevels() {
  static const std::vector<double> table = [] {
    std::vector<double> t(65537);
    for (size_t v = 0; v < t.size(); ++v) t[v] = std::pow(std::min(1.0, double(v) / 65535.0), 1 / 2.2);
    return t;
  }();
  return table;
}

// A level of 0 to 65535 gamma-encoded, from the table of the whole levels,
// between them on the straight line: the fit is made thousands of times a
// search, and pow over its blocks cost more than the rest of the search.
double Encoded(double level) {
  const std::vector<double>& table = EncodedLevels();
  const size_t below = size_t(level);
  const double part = level - double(below);
  return table[below] + (table[below + 1] - table[below]) * part;
}

ColourFit Target::Fit(const double* film, double fullScale) {
  const size_t n = m_n;
  std::vector<std::array<double, kTerms>>& rows = m_rowsOfFit;
  for (size_t k = 0; k < n; ++k) {
    rows[k][0] = 1;
    for (int c = 0; c < 3; ++c) {
      const double level = std::clamp(film[c * n + k], 0.0, 65535.0), linear = level / 65535.0;
      const double t = Encoded(level);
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

// A window of the whole frame width in red, green and blue.
film::WindowSpec ColourWindow(uint32_t resolution) {
  film::WindowSpec window;
  window.resolution = resolution;
  window.channels = 3;
  return window;
}

struct Candidate {
  Area area;
  double score;
};

// The best areas of a search over widths and positions (fractions of the
// picture's width) at the aspect ratio; around an area, `reach` steps of
// `shift` (at least a pixel) each way from its corner.
std::vector<Candidate> Search(const AreaSums& film, Target& target, double aspect, double w0, double w1,
                              double wStep, const Area* around, double shift, bool byFit = false, int reach = 6) {
  std::vector<Candidate> found;
  const double fw = film.Width(), fh = film.Height();
  for (double wf = w0; wf <= w1 + 1e-9; wf += wStep) {
    const double w = wf * fw, h = w / aspect;
    if (w < 8 || h < 8 || w > fw + 0.5 || h > fh + 0.5) continue;
    double xFrom = 0, xTo = fw - w, yFrom = 0, yTo = fh - h;
    const double step = std::max(1.0, w * shift);
    if (around) {
      xFrom = std::max(0.0, around->x - reach * step);
      xTo = std::min(fw - w, around->x + reach * step);
      yFrom = std::max(0.0, around->y - reach * step);
      yTo = std::min(fh - h, around->y + reach * step);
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

// A scene's brightness with the weights a monochrome film's emulsion gives
// the three colours.
double Brightness(double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; }

}  // namespace

FilmMatch MatchWithFilm(const SavedImage& image, int frame) {
  // The film the program's simulator scans: the same settings from the
  // same environment.
  sim::Reset();
  return MatchWithFilm(image, sim::HolderFilm(0).spec(), frame);
}

FilmMatch MatchWithFilm(const SavedImage& image, const film::FilmSpec& scanned, int frame) {
  FilmMatch match;
  if (image.width <= 0 || image.height <= 0) {
    match.error = "no image";
    return match;
  }
  // The scanned film without grain, fading or dust.
  const film::FilmSpec spec = film::GroundTruthOf(scanned);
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
    film::FilmWindow lines(truth, ColourWindow(kResolution));
    film::RowOptions options;
    options.defects = false;
    options.sensor = false;
    // A colour negative holds the picture inverted and toned by its dyes and
    // mask, which no smooth fit of the colours turns back into the positive
    // the program saves: there the picture compared is the scene the
    // negative recorded, its light as the camera saw it. A positive's own
    // transmittance is its picture.
    options.scene = spec.type == film::FilmType::ColourNegative || spec.type == film::FilmType::Monochrome;
    // A monochrome negative recorded the scene's brightness.
    const bool grey = spec.type == film::FilmType::Monochrome;
    // Lines across the film become the picture's columns: its rows run
    // along the film, as the program turns the scanner's blocks.
    const int across = int(lines.width()), along = int(truth.FrameSizeAt(kResolution).height);
    // The gamma encoding below, of every 16-bit level once.
    static const std::vector<uint16_t> encoded = [] {
      std::vector<uint16_t> table(65536);
      for (size_t v = 0; v < table.size(); ++v) table[v] = uint16_t(std::lround(65535.0 * EncodedLevels()[v]));
      return table;
    }();
    kept.sums.Start(along, across);
    std::vector<uint16_t> some(size_t(AreaSums::kMaxColumnsAdded) * across * 3);
    for (int x = 0; x < along; x += AreaSums::kMaxColumnsAdded) {
      const int count = std::min(AreaSums::kMaxColumnsAdded, along - x);
      lines.Rows(frame, uint32_t(x), uint32_t(x + count), options, some.data());
      // The scene's light gamma-encoded as the program saves a negative's
      // picture: its levels then follow the saved ones closely enough for
      // the search's correlation, also where the negative's shadows end
      // in black.
      if (options.scene)
        for (size_t i = 0; i < size_t(count) * across * 3; i += 3) {
          if (grey)
            some[i] = some[i + 1] = some[i + 2] = uint16_t(std::lround(Brightness(some[i], some[i + 1], some[i + 2])));
          for (size_t c = i; c < i + 3; ++c) some[c] = encoded[some[c]];
        }
      kept.sums.AddColumns(x, count, some.data());
    }
    kept.spec = spec;
    kept.frame = frame;
    kept.made = true;
  }
  const AreaSums& film = kept.sums;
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
  Target coarse(ImageBlocks(image, whole, 12, 8), 12, 8);
  std::vector<Candidate> best = Search(film, coarse, aspect, 0.15, 1.0, 0.025, nullptr, 1.0 / 16);
  Target fine(ImageBlocks(image, whole, 24, 16), 24, 16);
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

// ---- Bitmaps ----

SavedImage ReadSavedBitmap(const std::string& path) {
  SavedImage image;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    image.error = "not a bitmap file";
    return image;
  }
  const uint32_t offset = u32(10), header = u32(14);
  const int32_t width = int32_t(u32(18)), rawHeight = int32_t(u32(22));
  const uint32_t bits = u16(28), compression = u32(30);
  const uint32_t height = uint32_t(rawHeight < 0 ? -int64_t(rawHeight) : rawHeight);
  if (width <= 0 || height == 0 || compression != 0 || (bits != 8 && bits != 24 && bits != 32) ||
      width > 100000 || height > 100000) {
    image.error = "not a plain bitmap of 8, 24 or 32 bits";
    return image;
  }
  const size_t stride = (size_t(width) * bits / 8 + 3) / 4 * 4;
  uint32_t colours = bits == 8 ? u32(46) : 0;
  if (bits == 8 && colours == 0) colours = 256;
  const size_t palette = 14 + size_t(header);
  if (offset > bytes.size() || stride * height > bytes.size() - offset ||
      (bits == 8 && (colours > 256 || palette + size_t(colours) * 4 > bytes.size()))) {
    image.error = "the bitmap is cut short";
    return image;
  }
  image.width = width;
  image.height = int(height);
  image.bits = 8;
  image.samples.resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &bytes[offset + stride * (rawHeight < 0 ? y : height - 1 - y)];
    double* out = &image.samples[size_t(y) * width * 3];
    for (int32_t x = 0; x < width; ++x, out += 3) {
      const uint8_t* bgr = bits == 8 ? &bytes[palette + size_t(std::min<uint32_t>(row[x], colours - 1)) * 4]
                                     : row + size_t(x) * (bits / 8);
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
  return image;
}

SavedImage ReadSavedPicture(const std::string& path) {
  char magic[2] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(magic, 2);
  if (magic[0] == 'B' && magic[1] == 'M') return ReadSavedBitmap(path);
  return ReadSavedTiff(path);
}

// ---- The acceptance check ----

namespace {

// A picture of doubles, red, green and blue per pixel, rows from the top.
struct Plane {
  int width = 0, height = 0;
  std::vector<double> v;
  double At(int x, int y, int c) const { return v[(size_t(y) * width + x) * 3 + c]; }
};

// The picture reduced by whole boxes to at most `longest` pixels on its
// longer side (each output pixel the mean of the input pixels under it).
Plane Reduced(const Plane& in, int longest) {
  const int factor = std::max(1, (std::max(in.width, in.height) + longest - 1) / longest);
  if (factor == 1) return in;
  Plane out;
  out.width = std::max(1, in.width / factor);
  out.height = std::max(1, in.height / factor);
  out.v.assign(size_t(out.width) * out.height * 3, 0.0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int j = 0; j < factor; ++j)
          for (int i = 0; i < factor; ++i) sum += in.At(x * factor + i, y * factor + j, c);
        out.v[(size_t(y) * out.width + x) * 3 + c] = sum / (factor * factor);
      }
  return out;
}

// Where a point of a picture of w x h (continuous coordinates) lies in the
// picture laid by `layout`: mirrored left-right first for layouts 4 to 7,
// then turned right (layout % 4) times.
void LayPoint(int layout, double w, double h, double* x, double* y) {
  if (layout >= 4) *x = w - *x;
  for (int k = 0; k < layout % 4; ++k) {
    const double nx = h - *y, ny = *x;
    *x = nx;
    *y = ny;
    std::swap(w, h);
  }
}

Plane Laid(const Plane& in, int layout) {
  Plane out;
  const bool turned = layout % 2 == 1;
  out.width = turned ? in.height : in.width;
  out.height = turned ? in.width : in.height;
  out.v.resize(in.v.size());
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      double px = x + 0.5, py = y + 0.5;
      LayPoint(layout, in.width, in.height, &px, &py);
      for (int c = 0; c < 3; ++c) out.v[(size_t(int(py)) * out.width + int(px)) * 3 + c] = in.At(x, y, c);
    }
  return out;
}

// Monochrome film sees the brightness alone: every channel becomes it.
void ToGrey(Plane* p) {
  for (size_t i = 0; i < p->v.size(); i += 3)
    p->v[i] = p->v[i + 1] = p->v[i + 2] = Brightness(p->v[i], p->v[i + 1], p->v[i + 2]);
}

// The photograph (or the chart) as its frame framed it, upright: its
// colours averaged in linear light to at most 320 pixels on the longer
// side, then gamma-encoded as a picture's levels are; and where the chart's
// wedge steps lie in it, as fractions of its width and height.
struct Reference {
  std::string scene;
  Plane picture;
  struct Step {
    double x0, y0, x1, y1;
    double light;  // the scene's light in it, 0..1 of the white
  };
  std::vector<Step> wedge;
  bool hasMark = false;
  Step mark{};  // the chart's mark plate (light unused)
};

Reference ReferenceOf(const film::SyntheticFilm& film, int frame) {
  Reference ref;
  const film::PictureArea picture = film.Picture();
  const double along = picture.v1 - picture.v0, across = picture.u1 - picture.u0;
  const int photo = film.PhotoOf(frame);
  Plane full;
  if (photo >= 0) {
    // The photograph itself, cropped about its centre to the picture's
    // aspect (the picture lies along the film: its width is along).
    const film::Photo& p = film.photos()[size_t(photo)];
    ref.scene = p.name;
    const double aspect = along / across;
    double cropW = p.width, cropH = p.height;
    if (cropW / cropH > aspect) cropW = cropH * aspect;
    else cropH = cropW / aspect;
    const int x0 = int(std::lround((p.width - cropW) / 2)), y0 = int(std::lround((p.height - cropH) / 2));
    full.width = std::max(1, int(std::lround(cropW)));
    full.height = std::max(1, int(std::lround(cropH)));
    full.v.resize(size_t(full.width) * full.height * 3);
    for (int y = 0; y < full.height; ++y)
      for (int x = 0; x < full.width; ++x) {
        const uint16_t* rgb = &p.rgb[(size_t(std::min<int>(y + y0, int(p.height) - 1)) * p.width +
                                      size_t(std::min<int>(x + x0, int(p.width) - 1))) * 3];
        for (int c = 0; c < 3; ++c) full.v[(size_t(y) * full.width + x) * 3 + c] = rgb[c] / 65535.0;
      }
  } else {
    // The chart as the film's scene, its rows along the film (the chart's
    // upright view, in which its mark reads), made at 1,350 dpi so that
    // its finest bars average out as a scan's pixels average them.
    ref.scene = "chart";
    constexpr uint32_t kResolution = 1350;
    film::FilmWindow lines(film, ColourWindow(kResolution));
    film::RowOptions options;
    options.scene = true;
    const double unit = double(film::kCcdPixels) / kResolution;
    const int u0 = int(std::ceil(picture.u0 / unit)), u1 = int(picture.u1 / unit);
    const int v0 = int(std::ceil(picture.v0 / unit)), v1 = int(picture.v1 / unit);
    full.width = v1 - v0;
    full.height = u1 - u0;
    full.v.resize(size_t(full.width) * full.height * 3);
    std::vector<uint16_t> row(size_t(lines.width()) * 3);
    for (int v = v0; v < v1; ++v) {
      lines.Rows(frame, uint32_t(v), uint32_t(v + 1), options, row.data());
      for (int u = u0; u < u1; ++u)
        for (int c = 0; c < 3; ++c)
          full.v[(size_t(u - u0) * full.width + (v - v0)) * 3 + c] = row[size_t(u) * 3 + c] / 65535.0;
    }
    // The fine bars as one even light: a scan's pixels alias them as they
    // fall, which tells nothing of the picture's orientation. That light is
    // what a scan's pixels show of them: their mean not in the scene but on
    // the film (its transmittance, which a scan averages), taken back to
    // the scene through the film's curve. On negative film the bars' clear
    // (dark) half outweighs the dense one, and they look dark where their
    // mean scene light is light; on slide film the light half outweighs.
    // The curve, a power of the light as the film's log-exposure line is,
    // is fitted per colour to the bars' own pixels, scene against film, so
    // the frame's exposure is in it.
    const film::SyntheticFilm::WedgeStep bars = film.ChartBars(frame);
    const int barV0 = std::max(v0, int(bars.v0 / unit)), barV1 = std::min(v1, int(std::ceil(bars.v1 / unit)));
    const int barU0 = std::max(u0, int(bars.u0 / unit)), barU1 = std::min(u1, int(std::ceil(bars.u1 / unit)));
    double barLight[3] = {bars.light, bars.light, bars.light};
    if (barV1 > barV0 && barU1 > barU0) {
      film::RowOptions onFilm;
      onFilm.defects = false;
      onFilm.sensor = false;
      std::vector<uint16_t> filmRow(size_t(lines.width()) * 3);
      double n = 0, meanT[3] = {}, sx[3] = {}, sy[3] = {}, sxx[3] = {}, sxy[3] = {};
      for (int v = barV0; v < barV1; ++v) {
        lines.Rows(frame, uint32_t(v), uint32_t(v + 1), onFilm, filmRow.data());
        for (int u = barU0; u < barU1; ++u) {
          n += 1;
          for (int c = 0; c < 3; ++c) {
            const double t = std::max(1.0, double(filmRow[size_t(u) * 3 + c])) / 65535.0;
            const double x = std::log(std::max(1e-4, full.v[(size_t(u - u0) * full.width + (v - v0)) * 3 + c]));
            const double y = std::log(t);
            meanT[c] += t, sx[c] += x, sy[c] += y, sxx[c] += x * x, sxy[c] += x * y;
          }
        }
      }
      for (int c = 0; c < 3; ++c) {
        const double spread = n * sxx[c] - sx[c] * sx[c];
        if (spread <= 0) continue;
        const double slope = (n * sxy[c] - sx[c] * sy[c]) / spread, offset = (sy[c] - slope * sx[c]) / n;
        if (slope != 0) barLight[c] = std::clamp(std::exp((std::log(meanT[c] / n) - offset) / slope), 0.0, 1.0);
      }
    }
    for (int v = barV0; v < barV1; ++v)
      for (int u = barU0; u < barU1; ++u)
        for (int c = 0; c < 3; ++c) full.v[(size_t(u - u0) * full.width + (v - v0)) * 3 + c] = barLight[c];
    for (const film::SyntheticFilm::WedgeStep& s : film.ChartWedge(frame))
      ref.wedge.push_back({(s.v0 - picture.v0) / along, (s.u0 - picture.u0) / across, (s.v1 - picture.v0) / along,
                           (s.u1 - picture.u0) / across, s.light});
    const film::PictureArea m = film.ChartMark();
    ref.hasMark = true;
    ref.mark = {(m.v0 - picture.v0) / along, (m.u0 - picture.u0) / across, (m.v1 - picture.v0) / along,
                (m.u1 - picture.u0) / across, 0};
  }
  if (film.spec().type == film::FilmType::Monochrome) ToGrey(&full);
  ref.picture = Reduced(full, 320);
  for (double& v : ref.picture.v) v = std::pow(std::max(0.0, v), 1 / 2.2);
  return ref;
}

// The image in 8-bit levels (its brightness alone on monochrome film),
// reduced as Reduced reduces a picture, without the copy of the whole image
// in levels first: a final scan's samples are hundreds of megabytes. Each
// output sample adds the same levels in the same order as Reduced.
Plane ReducedLevelsOf(const SavedImage& image, bool grey, int longest) {
  const int factor = std::max(1, (std::max(image.width, image.height) + longest - 1) / longest);
  const double scale = image.bits == 16 ? 255.0 / 65535.0 : 1.0;
  Plane out;
  out.width = std::max(1, image.width / factor);
  out.height = std::max(1, image.height / factor);
  out.v.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          const double* s = &image.samples[(size_t(y * factor + j) * image.width + size_t(x * factor + i)) * 3];
          double level[3] = {scale * s[0], scale * s[1], scale * s[2]};
          if (grey) level[0] = level[1] = level[2] = Brightness(level[0], level[1], level[2]);
          for (int c = 0; c < 3; ++c) sum[c] += level[c];
        }
      for (int c = 0; c < 3; ++c) out.v[(size_t(y) * out.width + x) * 3 + c] = sum[c] / (factor * factor);
    }
  return out;
}

// The brightness replaced by its rank among the picture's pixels (ties
// share theirs), as a fraction, in every channel: any tone curve that keeps
// the order of the levels gives the same picture, so a scan whose exposure
// is far off (a fault the wedge's checks report) still shows where its
// edges run.
Plane Equalized(Plane p) {
  ToGrey(&p);
  const size_t n = p.v.size() / 3;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p.v[a * 3] < p.v[b * 3]; });
  std::vector<double> rank(n);
  for (size_t k = 0; k < n;) {
    size_t end = k;
    while (end + 1 < n && p.v[order[end + 1] * 3] == p.v[order[k] * 3]) ++end;
    for (size_t m = k; m <= end; ++m) rank[order[m]] = (double(k) + double(end)) / 2 / double(n);
    k = end + 1;
  }
  for (size_t i = 0; i < n; ++i) p.v[i * 3] = p.v[i * 3 + 1] = p.v[i * 3 + 2] = rank[i];
  return p;
}

// A picture's sums, of its three colours or, of a grey picture, of one.
std::unique_ptr<AreaSums> SumsOf(const Plane& p, bool grey) {
  return std::make_unique<AreaSums>(p.width, p.height, grey ? 1 : 3, [&](int x, int y, int c) { return p.At(x, y, c); });
}

// A frame's reference laid out every way, as sums of its levels and of
// their ranks, kept for further checks of the same frame of the same film: a
// session checks a frame's final scan, its prescan and its thumbnail, and
// the chart's reference is made from a scan of the film of its own. The last
// six frames are kept, a strip's (some 18 MB each: a session checks the
// final scans and prescans of a few frames, then every frame's thumbnail);
// a check holds its own reference while another check may replace the kept
// ones.
struct LaidReference {
  film::FilmSpec spec;
  int frame = 0;
  Reference ref;
  std::unique_ptr<AreaSums> levels[kLayouts], ranks[kLayouts];
};

std::shared_ptr<const LaidReference> LaidReferenceOf(const film::SyntheticFilm& film, int frame) {
  constexpr size_t kKept = 6;
  static std::mutex lock;
  static std::vector<std::shared_ptr<const LaidReference>> kept;  // the last used first
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i]->frame == frame && film::SameFilmSpec(kept[i]->spec, film.spec())) {
        std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
        return kept.front();
      }
  }
  auto made = std::make_shared<LaidReference>();
  made->spec = film.spec();
  made->frame = frame;
  made->ref = ReferenceOf(film, frame);
  const Plane ranks = Equalized(made->ref.picture);
  const bool grey = film.spec().type == film::FilmType::Monochrome;  // the reference is grey (ReferenceOf)
  for (int l = 0; l < kLayouts; ++l) {
    made->levels[l] = SumsOf(Laid(made->ref.picture, l), grey);
    made->ranks[l] = SumsOf(Laid(ranks, l), true);
  }
  const std::lock_guard<std::mutex> hold(lock);
  kept.insert(kept.begin(), made);
  if (kept.size() > kKept) kept.resize(kKept);
  return made;
}

// Pearson's correlation of the differences between neighbouring blocks
// (across and down) of an area of one picture and of another, the worst of
// the colours in which the second (the saved picture) has edges: a colour
// that a faulty exposure clipped flat tells nothing of the orientation.
double EdgeCorrelation(const AreaSums& a, const Area& areaA, const AreaSums& b, const Area& areaB, int columns,
                       int rows) {
  const std::vector<double> ma = Blocks(a, areaA, columns, rows), mb = Blocks(b, areaB, columns, rows);
  const size_t plane = size_t(columns) * rows;
  const int channels = std::min(a.Channels(), b.Channels());
  std::vector<double> da[3], db[3];
  double strength[3] = {0, 0, 0};
  for (int c = 0; c < channels; ++c) {
    const double* pa = &ma[c * plane];
    const double* pb = &mb[c * plane];
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const size_t k = size_t(j) * columns + i;
        if (i + 1 < columns) da[c].push_back(pa[k + 1] - pa[k]), db[c].push_back(pb[k + 1] - pb[k]);
        if (j + 1 < rows) da[c].push_back(pa[k + columns] - pa[k]), db[c].push_back(pb[k + columns] - pb[k]);
      }
    for (double d : db[c]) strength[c] += d * d;
  }
  const double strongest = std::max({strength[0], strength[1], strength[2]});
  double worst = 1;
  for (int c = 0; c < channels; ++c)
    if (strength[c] >= 0.05 * strongest) worst = std::min(worst, Pearson(da[c].data(), db[c].data(), da[c].size()));
  return worst;
}

// The image's inner part that is compared: its edges may show the film
// around the picture (the base or the mount), which the photograph lacks.
constexpr double kInnerPart = 0.8;

struct Placement {
  Area area{0, 0, 0, 0};  // in the laid reference, where the image's inner part lies
  double score = -2;
};

// The area of a laid reference that the image's inner part shows best,
// coarse over every size and place, then finer around the best few.
Placement Place(const AreaSums& laid, const AreaSums& image, int imageWidth, int imageHeight) {
  const bool tall = imageHeight > imageWidth;
  const int coarseColumns = tall ? 8 : 12, coarseRows = tall ? 12 : 8;
  const int columns = tall ? 16 : 24, rows = tall ? 24 : 16;
  const Area inner{imageWidth * (1 - kInnerPart) / 2, imageHeight * (1 - kInnerPart) / 2, imageWidth * kInnerPart,
                   imageHeight * kInnerPart};
  const double aspect = double(imageWidth) / imageHeight;
  Target coarse(Blocks(image, inner, coarseColumns, coarseRows), coarseColumns, coarseRows);
  std::vector<Candidate> best = Search(laid, coarse, aspect, 0.2, 1.0, 0.04, nullptr, 1.0 / 12);
  Target fine(Blocks(image, inner, columns, rows), columns, rows);
  if (best.size() > 3) best.resize(3);
  // Each finer level moves the corner by whole pixels at the least, as far
  // as the step of the level before and its own change of width can have
  // left it off: the 3-pixel steps of the first fine level, then a pixel.
  struct Level {
    double span;  // of the width, each way
    int reach;    // steps each way
  };
  for (const Level level : {Level{0.05, 6}, Level{0.01, 4}, Level{0.003, 2}}) {
    const double span = level.span;
    std::vector<Candidate> next;
    for (const Candidate& c : best) {
      const double wf = c.area.w / laid.Width();
      for (const Candidate& r : Search(laid, span > 0.02 ? coarse : fine, aspect, std::max(0.05, wf - span),
                                       wf + span, span / 3, &c.area, span / 4, false, level.reach))
        next.push_back(r);
    }
    std::sort(next.begin(), next.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (next.size() > 3) next.resize(3);
    if (!next.empty()) best = next;
  }
  // Scored by the picture's edges: the differences between neighbouring
  // blocks, over twice as many blocks each way. A turned or mirrored
  // picture may find an area whose plain levels follow the picture's (wide
  // areas of one colour, bars that look alike both ways up), but its edges
  // run elsewhere or change their sign.
  Placement placement;
  if (!best.empty()) {
    placement.area = best.front().area;
    placement.score = EdgeCorrelation(laid, placement.area, image, inner, 2 * columns, 2 * rows);
  }
  return placement;
}

// The least a match must score, and by how much it must lead the next best
// layout: a picture as taken scores some 0.8 to 0.95 (an index thumbnail of
// 132 pixels some 0.75), the other layouts' best areas below 0.2 on a
// photograph or the whole chart.
constexpr double kScoreNeeded = 0.6;
constexpr double kMarginNeeded = 0.2;
// A final scan's wedge against its prescan's, in 8-bit levels.
constexpr double kPrescanAllowed = 8;
// The scene light below which a colour negative's wedge step may be black.
// The negative's tone curve puts black where the film lets through 3.85
// times the light it lets through at the grey it aims at (density codes 12
// and 12 + 70 x 228 / 255 of its characteristic, transmittances x^-0.65 less
// the 0.012 it takes off: 0.187 against 0.0486), and the analysis aims that
// grey at the frame's middle tones, on the chart its 30 % step. On film of
// contrast about 0.6 a transmittance 3.85 times higher is some 9 times less
// light: black falls near 0.033 of the white, between the 3 % step (on the
// film some 0.13 stop below it: black, as the curve makes it) and the 7 %
// step, which must show. Steps below this light may read 0 and need not
// rise; every step above it must rise and be off 0.
constexpr double kNegativeBlackLight = 0.04;
// The level the white step of a monochrome picture reaches at least (slide
// film gives 253, colour negative 255).
constexpr double kMonoWhiteNeeded = 245;

}  // namespace

const char* LayoutName(int layout) {
  static const char* const kNames[kLayouts] = {"as taken",
                                               "turned right",
                                               "upside down",
                                               "turned left",
                                               "mirrored left-right",
                                               "mirrored across the other diagonal",
                                               "mirrored top-bottom",
                                               "mirrored across its diagonal"};
  return layout >= 0 && layout < kLayouts ? kNames[layout] : "not found";
}

std::string Acceptance::Summary() const {
  if (!done) return "not checked: " + error;
  char text[512];
  int second = -1;
  for (int l = 0; l < kLayouts; ++l)
    if (l != best && (second < 0 || score[l] > score[second])) second = l;
  std::snprintf(text, sizeof text, "%s: best layout %s (score %.3f), next %s (%.3f), margin %.3f", scene.c_str(),
                LayoutName(best), best >= 0 ? score[best] : 0.0, LayoutName(second),
                second >= 0 ? score[second] : 0.0, margin);
  std::string out = text;
  if (wedgeSteps > 0) {
    out += "; wedge";
    for (int i = 0; i < 8; ++i) {
      if (!stepSeen[i]) continue;
      std::snprintf(text, sizeof text, " %d:%.0f/%.0f/%.0f", i + 1, step[i][0], step[i][1], step[i][2]);
      out += text;
    }
    std::snprintf(text, sizeof text, ", widest channel spread %.1f (allowed %.0f)", widestSpread, spreadAllowed);
    out += text;
  }
  if (markPlaced) {
    std::snprintf(text, sizeof text, "; the mark %s, margins left %.0f, top %.0f, right %.0f, bottom %.0f px",
                  MarkWhole() ? "whole" : "CUT", markMargin[0], markMargin[1], markMargin[2], markMargin[3]);
    out += text;
  }
  out += failures.empty() ? "; passes" : "; FAILS";
  return out;
}

Acceptance CheckSavedPicture(const SavedImage& image, const film::SyntheticFilm& film, int frame,
                             double spreadAllowed) {
  Acceptance result;
  if (image.width <= 0 || image.height <= 0 || image.samples.size() != size_t(image.width) * image.height * 3) {
    result.error = image.error.empty() ? "no picture" : image.error;
    return result;
  }
  if (frame < 1 || frame > film.frameCount()) {
    result.error = "no frame " + std::to_string(frame) + " on the film";
    return result;
  }
  const std::shared_ptr<const LaidReference> laid = LaidReferenceOf(film, frame);
  const Reference& ref = laid->ref;
  result.scene = ref.scene;
  const tvx::film::FilmSpec& spec = film.spec();
  result.film = spec.type == tvx::film::FilmType::Positive     ? "positive"
                : spec.type == tvx::film::FilmType::Monochrome ? "mono"
                                                               : "negative";
  result.holder = spec.holder == tvx::film::HolderKind::MountedSlides ? "slide"
                  : spec.holder == tvx::film::HolderKind::Aps         ? "aps"
                                                                      : "strip";
  const bool mono = film.spec().type == tvx::film::FilmType::Monochrome;
  const Plane small = ReducedLevelsOf(image, mono, 320);
  // Each layout scored twice, the better score counting: by the levels as
  // they are, and by their ranks (a picture whose exposure is far off keeps
  // the order of its levels, not their steps).
  const std::unique_ptr<AreaSums> savedSums = SumsOf(small, mono);
  const std::unique_ptr<AreaSums> savedRanks = SumsOf(Equalized(small), true);
  Placement placed[kLayouts];
  for (int l = 0; l < kLayouts; ++l) {
    placed[l] = Place(*laid->levels[l], *savedSums, small.width, small.height);
    const Placement ranked = Place(*laid->ranks[l], *savedRanks, small.width, small.height);
    if (ranked.score > placed[l].score) placed[l] = ranked;
    result.score[l] = placed[l].score;
  }
  result.best = int(std::max_element(result.score, result.score + kLayouts) - result.score);
  double next = -1;
  for (int l = 0; l < kLayouts; ++l)
    if (l != result.best) next = std::max(next, result.score[l]);
  result.margin = result.score[result.best] - next;
  result.done = true;
  result.upright = result.best == 0 && result.score[0] >= kScoreNeeded && result.margin >= kMarginNeeded;
  char text[256];
  if (result.best != 0) {
    std::snprintf(text, sizeof text, "the picture shows the %s %s, not as taken (score %.3f against %.3f)",
                  ref.scene.c_str(), LayoutName(result.best), result.score[result.best], result.score[0]);
    result.orientationFailures.push_back(text);
  } else if (result.score[0] < kScoreNeeded || result.margin < kMarginNeeded) {
    std::snprintf(text, sizeof text,
                  "the picture does not clearly show the %s as taken: score %.3f (needs %.2f), margin %.3f (needs %.2f)",
                  ref.scene.c_str(), result.score[0], kScoreNeeded, result.margin, kMarginNeeded);
    result.orientationFailures.push_back(text);
  }

  result.failures = result.orientationFailures;

  // The wedge, where the best layout puts it, each step's middle part.
  if (ref.wedge.empty()) return result;
  const bool negative = film.spec().type == tvx::film::FilmType::ColourNegative;
  result.spreadAllowed = spreadAllowed > 0 ? spreadAllowed : negative ? 12 : 8;
  const Area& area = placed[result.best].area;
  const double toSaved = double(image.width) / small.width;  // the small picture's pixels in the image's
  const double innerX = small.width * (1 - kInnerPart) / 2, innerY = small.height * (1 - kInnerPart) / 2;
  const double scale = small.width * kInnerPart / area.w;
  const double full = image.bits == 16 ? 65535.0 : 255.0;
  // A rectangle of the reference (fractions of its picture) in the image's
  // pixels, its corners laid as the picture lies.
  auto inImage = [&](double x0, double y0, double x1, double y1, double* left, double* top, double* right,
                     double* bottom) {
    const double xs[2] = {x0 * ref.picture.width, x1 * ref.picture.width};
    const double ys[2] = {y0 * ref.picture.height, y1 * ref.picture.height};
    *left = *top = 1e18, *right = *bottom = -1e18;
    for (double x : xs)
      for (double y : ys) {
        double px = x, py = y;
        LayPoint(result.best, ref.picture.width, ref.picture.height, &px, &py);
        const double sx = (innerX + (px - area.x) * scale) * toSaved, sy = (innerY + (py - area.y) * scale) * toSaved;
        *left = std::min(*left, sx), *right = std::max(*right, sx), *top = std::min(*top, sy);
        *bottom = std::max(*bottom, sy);
      }
  };
  if (ref.hasMark && result.upright) {
    double left, top, right, bottom;
    inImage(ref.mark.x0, ref.mark.y0, ref.mark.x1, ref.mark.y1, &left, &top, &right, &bottom);
    result.markPlaced = true;
    result.markMargin[0] = left;
    result.markMargin[1] = top;
    result.markMargin[2] = image.width - right;
    result.markMargin[3] = image.height - bottom;
  }
  for (size_t i = 0; i < ref.wedge.size() && i < 8; ++i) {
    const Reference::Step& s = ref.wedge[i];
    // The step's middle part (a fifth off each side), its corners laid.
    const double mx = (s.x1 - s.x0) / 5, my = (s.y1 - s.y0) / 5;
    double left, top, right, bottom;
    inImage(s.x0 + mx, s.y0 + my, s.x1 - mx, s.y1 - my, &left, &top, &right, &bottom);
    if (left < 0 || top < 0 || right > image.width || bottom > image.height || right - left < 2 || bottom - top < 2)
      continue;  // the step lies outside the picture saved
    double sum[3] = {0, 0, 0};
    size_t pixels = 0, clipped = 0;
    for (int y = int(top); y < int(bottom); ++y)
      for (int x = int(left); x < int(right); ++x, ++pixels) {
        const double* p = &image.samples[(size_t(y) * image.width + x) * 3];
        bool end = false;
        for (int c = 0; c < 3; ++c) {
          sum[c] += p[c];
          end |= p[c] <= 0 || p[c] >= full;
        }
        clipped += end;
      }
    result.stepSeen[i] = true;
    ++result.wedgeSteps;
    for (int c = 0; c < 3; ++c) result.step[i][c] = sum[c] / double(pixels) * 255.0 / full;
    const double* l = result.step[i];
    const double spread = std::max({l[0], l[1], l[2]}) - std::min({l[0], l[1], l[2]});
    result.widestSpread = std::max(result.widestSpread, spread);
    if (spread > result.spreadAllowed) {
      std::snprintf(text, sizeof text, "wedge step %zu is not neutral: %.1f/%.1f/%.1f, channels %.1f levels apart (allowed %.0f)",
                    i + 1, l[0], l[1], l[2], spread, result.spreadAllowed);
      result.AddToneFailure(text);
    }
    if (i != 0 && i != 7 && clipped * 2 > pixels && !(negative && s.light < kNegativeBlackLight)) {
      std::snprintf(text, sizeof text, "wedge step %zu is clipped at 0 or full scale (%.1f/%.1f/%.1f)", i + 1, l[0],
                    l[1], l[2]);
      result.AddToneFailure(text);
    }
  }
  // Monochrome film reaches white: the wedge's white step (the chart's
  // white) must not stay grey.
  if (mono && result.stepSeen[7]) {
    const double* l = result.step[7];
    const double white = (l[0] + l[1] + l[2]) / 3;
    if (white < kMonoWhiteNeeded) {
      std::snprintf(text, sizeof text, "the wedge's white step stays grey: %.1f (needs %.0f)", white, kMonoWhiteNeeded);
      result.AddToneFailure(text);
    }
  }
  // Each step lighter than the one before. (On slide film the two darkest
  // steps lie close: the film's own maximum density crushes them. On colour
  // negative film the steps below its curve's black point are all black.)
  int previous = -1;
  for (int i = 0; i < 8; ++i) {
    if (!result.stepSeen[i]) continue;
    if (previous >= 0) {
      const double* a = result.step[previous];
      const double* b = result.step[i];
      const bool black = negative && ref.wedge[size_t(i)].light < kNegativeBlackLight;
      if (!black && (b[0] + b[1] + b[2]) / 3 <= (a[0] + a[1] + a[2]) / 3) {
        std::snprintf(text, sizeof text, "wedge step %d (%.1f/%.1f/%.1f) is not lighter than step %d (%.1f/%.1f/%.1f)",
                      i + 1, b[0], b[1], b[2], previous + 1, a[0], a[1], a[2]);
        result.AddToneFailure(text);
      }
    }
    previous = i;
  }
  return result;
}

Acceptance CheckSavedPicture(const SavedImage& image, int frame, double spreadAllowed) {
  // The film the program's simulator scans: the same settings from the
  // same environment.
  sim::Reset();
  return CheckSavedPicture(image, sim::HolderFilm(0), frame, spreadAllowed);
}

namespace {

// Whether a list of known tone faults holds the row.
template <size_t N>
bool Listed(const ExpectedToneFault (&rows)[N], const std::string& program, const std::string& film,
            const std::string& holder) {
  for (const ExpectedToneFault& row : rows)
    if (program == row.program && film == row.film && holder == row.holder) return true;
  return false;
}

}  // namespace

bool ToneFaultExpected(const std::string& program, const std::string& film, const std::string& holder) {
  return Listed(kExpectedToneFaults, program, film, holder);
}

bool ThumbnailTonesPass(const Acceptance& a, const std::string& program) {
  if (!a.done || a.film != "negative" || a.toneFailures.empty()) return true;
  if (!Listed(kExpectedThumbnailToneFaults, program, a.film, a.holder)) return false;
  std::printf("expected thumbnail tone fault (%s, %s, %s): %zu failure(s), first: %s\n", program.c_str(),
              a.film.c_str(), a.holder.c_str(), a.toneFailures.size(), a.toneFailures.front().c_str());
  return true;
}

bool PassesForRow(const Acceptance& a, const std::string& program) {
  if (!a.done || !a.orientationFailures.empty()) return false;
  if (a.toneFailures.empty()) return true;
  if (!ToneFaultExpected(program, a.film, a.holder)) return false;
  std::printf("expected tone fault (%s, %s, %s): %zu failure(s), first: %s\n", program.c_str(), a.film.c_str(),
              a.holder.c_str(), a.toneFailures.size(), a.toneFailures.front().c_str());
  return true;
}

void RequireMarkWhole(Acceptance* picture) {
  if (!picture->done || picture->scene != "chart" || picture->MarkWhole()) return;
  if (!picture->markPlaced) {
    picture->AddOrientationFailure("the chart's mark could not be placed: the picture is not upright");
    return;
  }
  const double* m = picture->markMargin;
  char text[200];
  std::snprintf(text, sizeof text,
                "the chart's mark is cut: margins left %.0f, top %.0f, right %.0f, bottom %.0f px (none may be below 0)",
                m[0], m[1], m[2], m[3]);
  // The picture's framing, counted as its orientation is: always.
  picture->AddOrientationFailure(text);
}

double CompareWithPrescan(Acceptance* finalScan, const Acceptance& prescan) {
  double largest = -1;
  for (int i = 0; i < 8; ++i) {
    if (!finalScan->stepSeen[i] || !prescan.stepSeen[i]) continue;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(finalScan->step[i][c] - prescan.step[i][c]));
  }
  if (largest > kPrescanAllowed) {
    char text[128];
    std::snprintf(text, sizeof text, "the wedge lies up to %.1f levels from the prescan's (allowed %.0f)", largest,
                  kPrescanAllowed);
    finalScan->AddToneFailure(text);
  }
  return largest;
}

// The ASCII85 and run-length decoding are PostScript's filters of those
// names.
SavedImage ReadPrintedPage(const std::string& job) {
  SavedImage image;
  const size_t header = job.find("/ImageType 1");
  const size_t data = job.find("\nimage\n", header);
  if (header == std::string::npos || data == std::string::npos) {
    image.error = "no image in the job";
    return image;
  }
  unsigned width = 0, height = 0, bits = 0, matrixWidth = 0, matrixHeight = 0, matrixTop = 0;
  const std::string fields = job.substr(header, data - header);
  const size_t widthAt = fields.find("/Width "), heightAt = fields.find("/Height "),
               bitsAt = fields.find("/BitsPerComponent "), matrixAt = fields.find("/ImageMatrix [");
  if (widthAt == std::string::npos || heightAt == std::string::npos || bitsAt == std::string::npos ||
      matrixAt == std::string::npos || std::sscanf(fields.c_str() + widthAt, "/Width %u", &width) != 1 ||
      std::sscanf(fields.c_str() + heightAt, "/Height %u", &height) != 1 ||
      std::sscanf(fields.c_str() + bitsAt, "/BitsPerComponent %u", &bits) != 1 ||
      std::sscanf(fields.c_str() + matrixAt, "/ImageMatrix [%u 0 0 -%u 0 %u]", &matrixWidth, &matrixHeight,
                  &matrixTop) != 3) {
    image.error = "the image's header is not the driver's";
    return image;
  }
  if (bits != 8 || fields.find("/Decode [0 1 0 1 0 1]") == std::string::npos ||
      fields.find("/ASCII85Decode filter /RunLengthDecode filter") == std::string::npos || matrixWidth != width ||
      matrixHeight != height || matrixTop != height || job.find("1 -1 scale") > header || width == 0 ||
      height == 0 || width > 20000 || height > 20000) {
    image.error = "the image is not an 8-bit RGB image of the driver's form";
    return image;
  }
  // ASCII85 to bytes.
  const size_t end = job.find("~>", data);
  if (end == std::string::npos) {
    image.error = "the image's data has no end";
    return image;
  }
  std::string packed;
  packed.reserve((end - data) * 4 / 5 + 4);
  uint32_t group = 0;
  int count = 0;
  for (size_t at = data + 7; at < end; ++at) {
    const char c = job[at];
    if (c == 'z' && count == 0) {
      packed.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') continue;
    group = group * 85 + uint32_t(c - '!');
    if (++count == 5) {
      for (int shift = 24; shift >= 0; shift -= 8) packed.push_back(char(group >> shift));
      group = 0;
      count = 0;
    }
  }
  if (count > 1) {
    const int kept = count - 1;
    for (; count < 5; ++count) group = group * 85 + 84;
    for (int i = 0; i < kept; ++i) packed.push_back(char(group >> (24 - 8 * i)));
  }
  // Run-length to samples.
  const size_t wanted = size_t(width) * height * 3;
  std::string samples;
  samples.reserve(wanted);
  for (size_t at = 0; at < packed.size() && samples.size() < wanted;) {
    const int length = uint8_t(packed[at++]);
    if (length == 128) break;
    if (length < 128) {
      const size_t n = std::min<size_t>(size_t(length) + 1, packed.size() - at);
      samples.append(packed, at, n);
      at += n;
    } else if (at < packed.size()) {
      samples.append(size_t(257 - length), packed[at++]);
    }
  }
  if (samples.size() < wanted) {
    image.error = "the image's data is short";
    return image;
  }
  image.width = int(width);
  image.height = int(height);
  image.bits = 8;
  image.samples.resize(wanted);
  const size_t rowBytes = size_t(width) * 3;
  for (unsigned y = 0; y < height; ++y)
    for (size_t i = 0; i < rowBytes; ++i)
      image.samples[y * rowBytes + i] = uint8_t(samples[(height - 1 - y) * rowBytes + i]);
  return image;
}

}  // namespace session
