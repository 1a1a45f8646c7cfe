// Build-time tool: writes the scanner's input profiles QNTV88_2N.icc
// (negative film) and QNTV88_2P.icc (positive film) into the folder given as
// its one argument. Runs on the build host.
#include <cstdio>
#include <string>
#include <vector>

#include "ColourSpaces.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    tqknor::FilmProfile film;
  } profiles[] = {{"QNTV88_2N.icc", tqknor::FilmProfile::kNegative},
                  {"QNTV88_2P.icc", tqknor::FilmProfile::kPositive}};
  for (const auto& p : profiles) {
    const std::string path = folder + "/" + p.name;
    if (!WriteFile(path, tqknor::BuildScannerProfile(p.film))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
