// Runs every registered drawing function into the artwork folder given.
#include <cstdio>
#include <string>

#include "Artwork.h"

// Passes one folder, ending in a slash, to the registered drawers in turn, carrying on after a
// failure; exits with 2 on wrong arguments, 1 if any drawer failed, else 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeProgramArtwork FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  int failed = 0;
  for (const art::RegisteredDrawer& drawer : art::Drawers()) {
    if (!drawer.draw(folder)) {
      std::fprintf(stderr, "MakeProgramArtwork: the %s pictures could not be written into %s\n", drawer.name,
                   argv[1]);
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
