// Fuzzing target: the scan-job text files as the program reads them:
// comments stripped (or the file refused for too many), the name under
// each language tag, the values of the scan settings. Values taken are
// finite where they are sizes, and the reader ends in time linear in the
// text whatever its tags and comments.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScanJobText.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t before = text.size();
  StripJobComments(text);
  Check(text.size() <= before);
  for (const char* language : {"<English>", "<Japanese>", ""}) {
    const std::string name = ParseScanJobName(text, language);
    Check(name.size() <= text.size());
    if (!*language) Check(name.empty());
  }
  const ScanJobValues v = ParseScanJobValues(text);
  for (int i = 0; i < 2; ++i) {
    if (v.inputSize[i]) Check(std::isfinite(*v.inputSize[i]));
    if (v.outputSize[i]) Check(std::isfinite(*v.outputSize[i]));
  }
  if (v.unit) Check(*v.unit >= 1 && *v.unit <= 6);
  if (v.inputLock) Check(*v.inputLock <= 1);
  return 0;
}
