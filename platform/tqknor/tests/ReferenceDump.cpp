// Writes what TQKNOR makes, for the reference check against Debian's
// LittleCMS and Argyll tools (reference_check.sh): the nine output-space
// profiles as "spaceNN.icc", and for each conversion case the input samples
// ("NAME.in"), TQKNOR's output ("NAME.out") and the profiles used
// ("NAME.case": source file, destination file, bits).
// Usage: tqknor_reference_dump FOLDER (the scanner profiles already in it).
#include <cstdio>
#include <string>
#include <vector>

#include "TQKNOR.h"

namespace {

bool Write(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool WriteSpaceProfile(const std::string& folder, int32_t code) {
  ColorMatchSetup s{};
  s.source = TQK_SPACE_SRGB;
  s.destination = code;
  s.mode = 2;
  s.bits = 8;
  s.reserved24 = 1;
  s.width = 100;
  s.height = 10;
  TQKInit(&s);
  uint32_t size = 0;
  const void* data = nullptr;
  TQKGetOutIccProfile(&size, &data, 0);
  const bool ok = data && Write(folder + "/space" + std::to_string(code) + ".icc", data, size);
  return TQKEnd() == 0 && ok;
}

// Greys, then colours from a fixed pseudo-random sequence, as samples of
// the given maximum.
std::vector<uint32_t> Samples(uint32_t maximum) {
  std::vector<uint32_t> v;
  // The deepest shadows first, where inverted gamma curves are steepest.
  for (uint32_t level : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u}) {
    if (level > maximum / 32) break;
    for (int c = 0; c < 3; ++c) v.push_back(level);
  }
  for (int i = 0; i <= 64; ++i)
    for (int c = 0; c < 3; ++c) v.push_back(uint32_t(uint64_t(i) * maximum / 64));
  uint32_t seed = 12345;
  for (int i = 0; i < 3 * 192; ++i) {
    seed = seed * 1103515245u + 12345u;
    v.push_back((seed >> 8) % (maximum + 1));
  }
  return v;
}

struct Case {
  const char* name;
  int32_t source;        // a space code, or 1 with sourceFile
  const char* sourceFile;
  int32_t destination;   // a space code, or 1 with destinationFile
  const char* destinationFile;
  uint8_t bits;
  int32_t preview;
};

// A code's profile file for the reference tools is the one written above.
std::string FileOf(int32_t code, const char* file) {
  return code == TQK_SPACE_PROFILE_FILE ? file : "space" + std::to_string(code) + ".icc";
}

bool RunCase(const std::string& folder, const Case& c) {
  const std::string sourcePath = folder + "/" + FileOf(c.source, c.sourceFile);
  const std::string destinationPath = folder + "/" + FileOf(c.destination, c.destinationFile);
  const std::vector<uint32_t> samples = Samples(c.bits == 16 ? 65535 : 255);
  const int32_t width = int32_t(samples.size() / 3);
  ColorMatchSetup s{};
  s.source = c.source;
  s.sourcePath = sourcePath.c_str();
  s.destination = c.destination;
  s.destinationPath = destinationPath.c_str();
  s.mode = 2;
  s.bits = c.bits;
  s.width = width;
  s.height = 1;
  s.preview = c.preview;
  if (TQKInit(&s) != 0) return false;
  std::vector<uint8_t> in(samples.size() * (c.bits / 8)), out(in.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    if (c.bits == 16) reinterpret_cast<uint16_t*>(in.data())[i] = uint16_t(samples[i]);
    else in[i] = uint8_t(samples[i]);
  }
  const bool converted = TQKExec(in.data(), out.data()) == 0;
  TQKEnd();
  if (!converted) return false;
  std::string inText, outText;
  for (size_t i = 0; i < samples.size(); i += 3) {
    for (size_t c2 = 0; c2 < 3; ++c2) {
      const uint32_t o = c.bits == 16 ? reinterpret_cast<const uint16_t*>(out.data())[i + c2] : out[i + c2];
      inText += std::to_string(samples[i + c2]) + (c2 < 2 ? " " : "\n");
      outText += std::to_string(o) + (c2 < 2 ? " " : "\n");
    }
  }
  const std::string caseText =
      FileOf(c.source, c.sourceFile) + " " + FileOf(c.destination, c.destinationFile) + " " + std::to_string(c.bits) + "\n";
  const std::string base = folder + "/" + c.name;
  return Write(base + ".in", inText.data(), inText.size()) && Write(base + ".out", outText.data(), outText.size()) &&
         Write(base + ".case", caseText.data(), caseText.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tqknor_reference_dump FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int32_t code = TQK_SPACE_ADOBE_RGB; code <= TQK_SPACE_WIDE_GAMUT_RGB; ++code) {
    if (!WriteSpaceProfile(folder, code)) {
      std::fprintf(stderr, "space %d: no profile\n", int(code));
      return 1;
    }
  }
  const Case cases[] = {
      {"positive_srgb_final", 1, "QNTV88_2P.icc", TQK_SPACE_SRGB, nullptr, 16, 0},
      {"positive_adobe_prescan", 1, "QNTV88_2P.icc", TQK_SPACE_ADOBE_RGB, nullptr, 16, 1},
      {"negative_srgb_final", 1, "QNTV88_2N.icc", TQK_SPACE_SRGB, nullptr, 16, 0},
      {"negative_widegamut_final", 1, "QNTV88_2N.icc", TQK_SPACE_WIDE_GAMUT_RGB, nullptr, 16, 0},
      {"negative_ntsc_prescan", 1, "QNTV88_2N.icc", TQK_SPACE_NTSC, nullptr, 16, 1},
      {"srgb_apple_8bit", TQK_SPACE_SRGB, nullptr, TQK_SPACE_APPLE_RGB, nullptr, 8, 0},
      {"colormatch_cie_file_8bit", TQK_SPACE_COLORMATCH_RGB, nullptr, 1, "space19.icc", 8, 1},
      {"pal_smptec_16bit", TQK_SPACE_PAL_SECAM, nullptr, TQK_SPACE_SMPTE_C, nullptr, 16, 0},
  };
  for (const Case& c : cases) {
    if (!RunCase(folder, c)) {
      std::fprintf(stderr, "%s: conversion failed\n", c.name);
      return 1;
    }
  }
  return 0;
}
