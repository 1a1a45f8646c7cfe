// Files and blocks for the export, profile and JPEG tests: global memory
// blocks, whole files, the APP2 profile segments of JPEG data, a display
// profile of a chosen size, and a scratch folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A movable global block holding the bytes (an empty one for none).
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesOf(HGLOBAL block);
// A movable global block freed with the object.
class GlobalBlock {
public:
  explicit GlobalBlock(const std::vector<uint8_t>& bytes = {}) : m_block(BlockOf(bytes)) {}
  ~GlobalBlock() { GlobalFree(m_block); }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  HGLOBAL get() const { return m_block; }
  std::vector<uint8_t> Bytes() const { return BytesOf(m_block); }

private:
  HGLOBAL m_block;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The APP2 "ICC_PROFILE" segments of JPEG data, in file order: each one's
// chunk number, chunk count and payload after its 14-byte header.
struct IccSegment {
  int number;
  int count;
  std::vector<uint8_t> payload;
};
std::vector<IccSegment> IccSegmentsOf(const std::vector<uint8_t>& jpeg);
// The segments joined in chunk order (empty when they are not 1..n of n).
std::vector<uint8_t> JoinIccSegments(const std::vector<IccSegment>& segments);

// A matrix/TRC RGB display profile ('mntr') of exactly `bytes` bytes (at
// least 600): sRGB primaries and a sampled gamma-2.2 curve for each channel,
// as long as the size allows (zeros fill what is left). deviceClass 'prtr'
// makes a printer profile instead.
std::vector<uint8_t> DisplayProfile(size_t bytes, uint32_t deviceClass = 0x6D6E7472);

// A fresh folder under the temporary folder, deleted with its files.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder, ending with a backslash.
  const std::string& Path() const { return m_path; }
  std::string File(const char* name) const { return m_path + name; }

private:
  std::string m_path;
};

}  // namespace test
