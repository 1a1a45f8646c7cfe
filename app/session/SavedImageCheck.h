// Checks of the images the programs saved: read back as the plug-in wrote
// them, and compared with what the simulated frame was made from.
//
// The acceptance check (CheckSavedPicture), which the end-to-end tests of
// the three programs share, looks as a user looks: it compares the saved
// picture with the photograph the frame was made from (or the test chart),
// in the photograph's own orientation and cropped as the frame framed it,
// and passes the picture only when
//  - it matches the photograph better than any of the photograph's seven
//    other turns and mirrors, by a clear margin;
//  - on the chart, each step of the neutral grey wedge is neutral without
//    any fitting of the colours: its channels lie within 8 levels of one
//    another (in 8-bit levels) on slide and monochrome film, 12 on colour
//    negative film;
//  - the wedge's steps rise step by step, none clipped at 0 or 255 but the
//    two ends (on colour negative film the steps darker than its tone
//    curve's black point, the 1 % and 3 % steps, may be black);
//  - on monochrome film the wedge's white step reaches 245 or more;
//  - (CompareWithPrescan) a final scan's wedge lies within 8 levels of its
//    own prescan's, step by step.
//  - (RequireMarkWhole, for a picture of the whole frame) the chart's mark
//    lies whole inside the picture; its margins to the four edges are
//    printed with every chart picture.
// MatchWithFilm, the older check, fits the saved colours from the film's
// per channel; its figures are printed, never a pass rule, and the area it
// finds tells whether a picture cropped by hand shows the area cropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::film {
class SyntheticFilm;
struct FilmSpec;
}

namespace session {

// A saved RGB image: samples red, green, blue per pixel, rows from the top.
// A grey image is read with its one sample in all three.
struct SavedImage {
  int width = 0, height = 0, bits = 0;
  std::vector<double> samples;
  std::string error;  // why it could not be read (empty: read)
};
SavedImage ReadSavedTiff(const std::string& path);
// A Windows bitmap of 24 or 32 bits, or of 8 bits with a palette (the
// programs' cache and print bitmaps).
SavedImage ReadSavedBitmap(const std::string& path);
// A TIFF or a bitmap, by the file's first bytes.
SavedImage ReadSavedPicture(const std::string& path);
// The picture of a page printed to a file, read from the job Wine's
// PostScript driver wrote: the first image's samples (an ASCII85-encoded,
// run-length-compressed 8-bit RGB image), rows from the top of the page as
// the program laid it out (the driver's page set-up makes the program's
// page coordinates run downwards, "1 -1 scale", and its image matrix
// [W 0 0 -H 0 H] puts the first row of samples at the bottom of the placed
// image, so the rows are read in reverse). A job in another form gives an
// image with the error set.
SavedImage ReadPrintedPage(const std::string& job);

// The eight ways a picture can lie against the photograph: turned right
// (clockwise as seen) 0 to 3 times, after a left-right mirror for 4 to 7.
constexpr int kLayouts = 8;
// "as taken", "turned right", "upside down", "turned left", "mirrored
// left-right", "mirrored across the other diagonal", "mirrored top-bottom",
// "mirrored across its diagonal" (rows and columns exchanged).
const char* LayoutName(int layout);

struct Acceptance {
  bool done = false;     // the check ran (else error says why)
  std::string error;
  std::string scene;     // "chart" or the photograph's name
  std::string film;      // "positive", "negative" or "mono"
  std::string holder;    // "strip", "slide" or "aps"
  // Per layout: how well the saved picture matches the photograph so laid
  // (Pearson's correlation of the edges between 48 x 32 blocks of the
  // picture's brightness with the photograph's, over the area of it that
  // fits best), the best layout and its lead over the next best.
  double score[kLayouts] = {};
  int best = -1;
  double margin = 0;
  bool upright = false;  // as taken, and clearly so
  // The chart's grey wedge in the picture, darkest step first: the levels
  // (8-bit) of each step found whole in the picture, red, green and blue.
  int wedgeSteps = 0;                 // steps measured
  bool stepSeen[8] = {};
  double step[8][3] = {};
  double widestSpread = 0;            // the largest channel difference of a step
  double spreadAllowed = 0;
  // The chart's mark (the black plate of its "F") where the best layout
  // puts it: its distance in the image's pixels from the picture's left,
  // top, right and bottom edge, negative where the picture cuts it.
  bool markPlaced = false;
  double markMargin[4] = {};
  bool MarkWhole() const { return markPlaced && *std::min_element(markMargin, markMargin + 4) >= 0; }
  // Reasons the picture fails, each a sentence; none: it passes. The
  // orientation's and the tones' are also kept apart.
  std::vector<std::string> failures;
  std::vector<std::string> orientationFailures;
  std::vector<std::string> toneFailures;
  bool Passed() const { return done && failures.empty(); }
  void AddToneFailure(const std::string& text) {
    toneFailures.push_back(text);
    failures.push_back(text);
  }
  void AddOrientationFailure(const std::string& text) {
    orientationFailures.push_back(text);
    failures.push_back(text);
  }
  // One line: the layout found, its score and margin, the wedge.
  std::string Summary() const;
};

// Rows of the end-to-end tests whose tones or colours are known to fail the
// check: their tone failures are printed and not counted until the row
// comes off this list; their orientation always counts. The one list for
// all three programs' tests. Programs: "main", "easy", "launcher"; films:
// "positive", "negative", "mono"; holders: "strip", "slide".
struct ExpectedToneFault {
  const char* program;
  const char* film;
  const char* holder;
};
constexpr ExpectedToneFault kExpectedToneFaults[] = {
    // The easy-mode program's prescan of a mounted colour negative (the
    // adjust page's picture) is read at a low resolution, where the chart's
    // fine bars blur into one patch. On a negative that patch is not grey:
    // the bars' light is averaged through the film's mask and each colour's
    // own contrast. The analysis of a single mounted frame takes it among
    // its near-grey highlights and sets blue's highlight reference about 8
    // levels low, so the prescan's light steps are blue-poor (widest spread
    // 34, the final scan 7.3, the two up to 31 levels apart). The index
    // thumbnails of the same frame show it too (spread 37-39). Read at the
    // main program's prescan resolution the bars stay apart and the wedge
    // is neutral.
    {"easy", "negative", "slide"},
};
bool ToneFaultExpected(const std::string& program, const std::string& film, const std::string& holder);
// The index thumbnails of colour negative film whose tones are known to
// fail the check (the thumbnails of other films are judged by their
// orientation alone). In the slide holder each thumbnail is analysed by
// itself, without the strip's film base and the other frames: on the
// chart frame the analysis sets blue's highlight reference from near-grey
// pixels that the thumbnail's coarser line spacing has thinned out (the
// chart's fine bars come out coloured there), and the light steps come
// out blue-poor (widest spread 39; the frame's prescan 8, the strip
// holder's thumbnail 5).
constexpr ExpectedToneFault kExpectedThumbnailToneFaults[] = {
    {"main", "negative", "slide"},
};
// Whether a thumbnail's tones are judged for the row (colour negative film)
// and whether they pass: their tone failures count unless listed above.
bool ThumbnailTonesPass(const Acceptance& a, const std::string& program);
// Whether the picture passes for a row: orientation always, the tones
// unless the row's tone faults are expected (those then only printed).
// (The row's film and holder are the picture's.)
bool PassesForRow(const Acceptance& a, const std::string& program);

// The acceptance check of a picture saved from a frame (1-based) of a film.
// A wedge step's channels may lie up to `spreadAllowed` levels apart where
// a correction changes the colours' balance by its design (0: the film's
// own allowance, 12 on colour negative film, else 8).
Acceptance CheckSavedPicture(const SavedImage& image, const tvx::film::SyntheticFilm& film, int frame,
                             double spreadAllowed = 0);
// The same against the film in the simulator's holder as the environment
// chooses it (the film the program under test scans).
Acceptance CheckSavedPicture(const SavedImage& image, int frame, double spreadAllowed = 0);
// For a picture that shows the whole frame: a failure unless the chart's
// mark lies whole inside it (nothing is added for a photograph).
void RequireMarkWhole(Acceptance* picture);
// A final scan's wedge against its prescan's: the largest difference of a
// step's level in a channel over the steps both show (-1: none in common);
// above 8 levels it is added to the final scan's failures.
double CompareWithPrescan(Acceptance* finalScan, const Acceptance& prescan);

// Where the saved image lies in its film frame and how well it matches it.
struct FilmMatch {
  bool done = false;
  std::string error;
  // Spearman's rank correlation of block means, the worst of the three
  // colours: the scan's tone curve changes values, never their order.
  double correlation = 0;
  // The saved colours fitted from the film's (each a smooth function of
  // the three, linear, gamma-encoded and its square, as tone curve and
  // colour matching make them): R squared of the worst colour and the
  // fit's residual in percent of the full scale.
  double r2 = 0;
  double residualPercent = 100;
  // The matched area as fractions of the frame's picture (the image's
  // orientation: rows along the film).
  double left = 0, top = 0, width = 0, height = 0;
};

// Searches the frame (1-based, of the simulator's holder film as the
// environment chooses it) for the area whose clean picture the image shows
// best, at the image's aspect ratio.
FilmMatch MatchWithFilm(const SavedImage& image, int frame);
// The same on the film of the given spec (a test whose process holds the
// simulated scanner open passes its holder's film, which the search above
// would reset to read it).
FilmMatch MatchWithFilm(const SavedImage& image, const tvx::film::FilmSpec& scanned, int frame);

}  // namespace session
