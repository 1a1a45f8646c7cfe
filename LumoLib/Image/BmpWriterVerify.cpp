// Self-verification routine of the bitmap writer: a random size of picture
// and of buffer, written to a test file in the temporary folder.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

// unique_ptr calls this only for a non-null stream, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int32_t LumoVerifyWriteBmpUC(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* buf, uint32_t capacity) {
  SeedFromTime();
  const float unit = 1.0f / 32767.0f;
  const uint32_t width = static_cast<uint32_t>(Random() * unit * 256 + 1);
  const uint32_t height = static_cast<uint32_t>(Random() * unit * 256 + 1);
  // Small draws, up to 3 x width + 58 bytes, make LumoWriteBmpUC go unbuffered; larger ones stage
  // the rows in buf. A draw above capacity returns 1 before anything is written.
  const uint32_t size = static_cast<uint32_t>(Random() * unit * (3.0 * width * height + 1000));
  if (size > capacity) return 1;
  for (uint32_t i = 0; i < width * height; ++i) {
    // Every row is the same grey ramp, starting again at 0 after 255.
    r[i] = g[i] = b[i] = static_cast<uint8_t>(i % width);
  }
  // With ec the folder calls report errors without throwing; a folder that could not be made shows
  // as a failed fopen.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "LumoImages";
  std::filesystem::create_directories(folder, ec);
  const std::string name = (folder / "BmpUCBuffTest").string();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "wb"));
  if (!file) return 1;
  return LumoKernel<kLumoSlotWriteBmpUC>()(r, g, b, static_cast<int32_t>(width),
                                           static_cast<int32_t>(height), file.get(), buf, size);
}
