// Checks of the images the session saved: read back as the plug-in wrote
// them, and compared with the simulated film's clean picture (no grain,
// dust or sensor) of the frame they were scanned from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace session {

// A saved RGB image: samples red, green, blue per pixel, rows from the top.
struct SavedImage {
  int width = 0, height = 0, bits = 0;
  std::vector<double> samples;
  std::string error;  // why it could not be read (empty: read)
};
SavedImage ReadSavedTiff(const std::string& path);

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

}  // namespace session
