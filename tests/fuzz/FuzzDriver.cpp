// A seeded mutation driver for the fuzzing targets, built with the native
// sanitizers. Each target defines the conventional entry point
// LLVMFuzzerTestOneInput, so that the same target also links with
// libFuzzer where clang is installed.
//
//   <target> [--seconds S] [--runs N] [--seed N] [--max-len BYTES]
//            [--crashes DIR] SEED_FILE_OR_FOLDER...
//
// Every seed runs once, unchanged; then, until the time or the run count is
// spent, a seed is picked and mutated by one to eight stacked edits (bit
// flips, bytes, boundary values, small sums in 8, 16 and 32-bit fields,
// inserted, erased, repeated or spliced ranges). The same --seed gives the
// same inputs. A sanitizer report or an abort first writes the input that
// caused it to DIR/crash-<run> (the current folder by default), so it can
// be replayed by naming that file and kept as a seed once mended.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define TVX_FUZZ_DEATH_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// The input being run, for the crash writer.
const Bytes* gCurrent = nullptr;
uint64_t gRun = 0;
std::string gCrashFolder = ".";

void WriteCurrentInput() {
  if (!gCurrent) return;
  const std::string path = gCrashFolder + "/crash-" + std::to_string(gRun);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!gCurrent->empty()) std::fwrite(gCurrent->data(), 1, gCurrent->size(), f);
    std::fclose(f);
    std::fprintf(stderr, "fuzz: the failing input is in %s (%zu bytes)\n", path.c_str(),
                 gCurrent->size());
  }
}

extern "C" void OnAbort(int) {
  WriteCurrentInput();
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Boundary values that sizes, counts and offsets meet.
constexpr uint32_t kInteresting[] = {0,      1,      2,          3,          4,
                                     7,      8,      15,         16,         31,
                                     32,     63,     64,         127,        128,
                                     255,    256,    511,        512,        1023,
                                     1024,   4095,   4096,       16383,      16384,
                                     16385,  32767,  32768,      65535,      65536,
                                     0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

class Mutator {
 public:
  Mutator(uint32_t seed, size_t maxLength) : random_(seed), maxLength_(maxLength) {}

  void Mutate(Bytes& b, const std::vector<Bytes>& seeds) {
    const int edits = 1 + int(Below(8));
    for (int i = 0; i < edits; ++i) Edit(b, seeds);
    if (b.size() > maxLength_) b.resize(maxLength_);
  }

  uint32_t Below(uint32_t n) { return n ? uint32_t(random_() % n) : 0; }

 private:
  void Edit(Bytes& b, const std::vector<Bytes>& seeds) {
    const uint32_t kind = Below(10);
    if (b.empty() && kind < 7) {
      b.push_back(uint8_t(random_()));
      return;
    }
    const size_t at = Below(uint32_t(b.size()));
    switch (kind) {
      case 0:  // one bit
        b[at] ^= uint8_t(1u << Below(8));
        break;
      case 1:  // one byte
        b[at] = uint8_t(random_());
        break;
      case 2:  // a boundary value, 1, 2 or 4 bytes, either order
      case 3: {
        const uint32_t v = kInteresting[Below(std::size(kInteresting))];
        const size_t width = size_t(1) << Below(3);
        const bool big = Below(2) != 0;
        for (size_t k = 0; k < width && at + k < b.size(); ++k)
          b[at + k] = uint8_t(v >> (8 * (big ? width - 1 - k : k)));
        break;
      }
      case 4: {  // a small sum in a little-endian field
        const size_t width = size_t(1) << Below(3);
        if (at + width > b.size()) break;
        uint32_t v = 0;
        for (size_t k = 0; k < width; ++k) v |= uint32_t(b[at + k]) << (8 * k);
        v += uint32_t(int32_t(Below(33)) - 16);
        for (size_t k = 0; k < width; ++k) b[at + k] = uint8_t(v >> (8 * k));
        break;
      }
      case 5: {  // erase a range
        const size_t n = std::min<size_t>(b.size() - at, 1 + Below(64));
        b.erase(b.begin() + long(at), b.begin() + long(at + n));
        break;
      }
      case 6: {  // repeat a range
        const size_t n = std::min<size_t>(b.size() - at, 1 + Below(64));
        const Bytes range(b.begin() + long(at), b.begin() + long(at + n));
        b.insert(b.begin() + long(Below(uint32_t(b.size() + 1))), range.begin(), range.end());
        break;
      }
      case 7: {  // insert random bytes
        const size_t n = 1 + Below(16);
        Bytes range(n);
        for (auto& v : range) v = uint8_t(random_());
        b.insert(b.begin() + long(Below(uint32_t(b.size() + 1))), range.begin(), range.end());
        break;
      }
      case 8: {  // splice a range of another seed over this one
        const Bytes& other = seeds[Below(uint32_t(seeds.size()))];
        if (other.empty()) break;
        const size_t from = Below(uint32_t(other.size()));
        const size_t n = std::min<size_t>(other.size() - from, 1 + Below(256));
        const size_t to = b.empty() ? 0 : Below(uint32_t(b.size()));
        if (b.size() < to + n) b.resize(to + n);
        std::copy_n(other.begin() + long(from), n, b.begin() + long(to));
        break;
      }
      default:  // cut the end
        b.resize(Below(uint32_t(b.size() + 1)));
        break;
    }
  }

  std::mt19937 random_;
  size_t maxLength_;
};

struct Options {
  double seconds = 0.0;
  uint64_t runs = 0;
  uint32_t seed = 1;
  size_t maxLength = 0;
  std::vector<std::string> inputs;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--seconds" && hasValue) o->seconds = std::atof(argv[++i]);
    else if (a == "--runs" && hasValue) o->runs = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--seed" && hasValue) o->seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--max-len" && hasValue) o->maxLength = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--crashes" && hasValue) gCrashFolder = argv[++i];
    else if (!a.empty() && a[0] == '-') return false;
    else o->inputs.push_back(a);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: %s [--seconds S] [--runs N] [--seed N] [--max-len BYTES] "
                 "[--crashes DIR] SEED_FILE_OR_FOLDER...\n",
                 argv[0]);
    return 2;
  }
#if defined(TVX_FUZZ_DEATH_CALLBACK)
  __sanitizer_set_death_callback(WriteCurrentInput);
#endif
  std::signal(SIGABRT, OnAbort);

  std::vector<Bytes> seeds;
  for (const std::string& input : o.inputs) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(input))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) seeds.push_back(ReadFile(file));
    } else if (fs::is_regular_file(input, error)) {
      seeds.push_back(ReadFile(input));
    } else {
      std::fprintf(stderr, "fuzz: no seed file or folder %s\n", input.c_str());
      return 2;
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  size_t maxLength = o.maxLength;
  if (maxLength == 0) {
    for (const Bytes& s : seeds) maxLength = std::max(maxLength, 2 * s.size());
    maxLength = std::max<size_t>(maxLength, 4096);
  }

  for (const Bytes& s : seeds) {
    gCurrent = &s;
    LLVMFuzzerTestOneInput(s.data(), s.size());
    ++gRun;
  }

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  Mutator mutator(o.seed, maxLength);
  Bytes input;
  gCurrent = &input;
  uint64_t mutated = 0;
  // Either limit ends the run; with neither, only the seeds run.
  auto more = [&] {
    if (o.runs && mutated >= o.runs) return false;
    if (o.seconds > 0.0 && elapsed() >= o.seconds) return false;
    return o.runs != 0 || o.seconds > 0.0;
  };
  while (more()) {
    input = seeds[mutator.Below(uint32_t(seeds.size()))];
    mutator.Mutate(input, seeds);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++gRun;
    ++mutated;
  }
  gCurrent = nullptr;
  std::printf("fuzz: %zu seeds and %llu mutated inputs in %.1f s, no finding\n", seeds.size(),
              static_cast<unsigned long long>(mutated), elapsed());
  return 0;
}
