// Fuzzing target: the scanner library's per-scanner preferences file
// ("<home>\Prefs\<model name>.dat"), as read when a scanner opens (its
// check first, then the block), then
// what the scans decide from it: whether a frame's stored raw data may be
// replayed, the statistics and frame marks, and the block written back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Crc32.h"
#include "ScanDecisions.h"
#include "ScannerPrefsBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvx::scanlib;
  PrefsFileAcceptable(data, size);
  auto block = std::make_unique<ScannerPrefsBlock>();
  std::memset(block.get(), 0xA5, sizeof *block);  // the program's allocator does not clear it
  DecodePrefsBlock(data, size, block.get());
  // A record that claims a store has sizes a scan can give.
  for (const RawStoreRecord& r : block->rawStore)
    if (r.valid != 0 && (r.valid != 1 || r.width <= 0 || r.lines <= 0)) std::abort();

  // Written back and read again: the same block.
  const std::vector<uint8_t> written = EncodePrefsBlock(*block);
  if (written.size() != kPrefsBlockSize) std::abort();
  auto again = std::make_unique<ScannerPrefsBlock>();
  DecodePrefsBlock(written.data(), written.size(), again.get());
  if (EncodePrefsBlock(*again) != written) std::abort();
  // The file as the library stores it is taken when read again (a check
  // that happens to be 0 reads as no check, and leaves it to the flags).
  std::vector<uint8_t> stored = written;
  SealPrefsFile(&stored);
  if (!PrefsFileAcceptable(stored.data(), stored.size()) && tvx::Crc32(stored.data(), kPrefsCheckOffset) != 0)
    std::abort();

  // The scans' questions about the block, for every stored frame.
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.width = 666;
  p.height = 990;
  p.sampleMode = 1;
  p.prescanFlag = p.exposureSecondFlag = 1;
  for (int16_t frame = 0; frame < kStoredFrames; ++frame) {
    p.frameNumber = frame;
    const TVXActionRecord action{TVX_ACTION_PRESCAN, &p, nullptr, 0};
    AreaRecord area{};
    NeedsNewRawData(*block, action, area, false);
    ReplayRawData(*block, action, area, true);
    ScanFocusCondition(*block, p, frame);
  }
  return 0;
}
