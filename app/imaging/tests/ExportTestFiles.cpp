/*
 * Builds the raw bytes that the export tests feed in and takes apart the bytes they get back.
 * IccSegmentsOf walks the headers of a JPEG file and JoinIccSegments puts the profile together
 * again, so a test can compare it with the one DisplayProfile made. ICC and JPEG numbers are
 * big-endian, hence the tvx load and store functions. A file that cannot be read or an incomplete
 * set of segments comes back as an empty vector, not as an exception.
 */
#include "ExportTestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ByteOrder.h"

namespace test {

HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  // A movable block of 0 bytes has no memory to lock, so an empty input skips the copy and still
  // returns a handle.
  if (block && !bytes.empty()) {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

std::vector<uint8_t> BytesOf(HGLOBAL block) {
  // GlobalSize may report more than was asked for, so the result can have extra bytes at its end.
  std::vector<uint8_t> bytes(GlobalSize(block));
  if (!bytes.empty()) {
    std::memcpy(bytes.data(), GlobalLock(block), bytes.size());
    GlobalUnlock(block);
  }
  return bytes;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<IccSegment> IccSegmentsOf(const std::vector<uint8_t>& jpeg) {
  std::vector<IccSegment> segments;
  size_t p = 2;  // after the start-of-image marker
  // Four bytes must be left, two for the marker and two for the length. Anything but 0xFF here
  // ends the walk with the segments found so far.
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
    const uint8_t marker = jpeg[p + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the scan: no more headers
    const size_t length = tvx::LoadBE16(&jpeg[p + 2]);
    // The length counts its own two bytes but not the marker, so less than 2 is malformed and the
    // segment ends at p + 2 + length.
    if (length < 2 || p + 2 + length > jpeg.size()) break;
    const uint8_t* data = &jpeg[p + 4];
    // 16 is the smallest length that holds the length field (2), the signature with its closing
    // zero (12), the number and the count (2).
    if (marker == 0xE2 && length >= 16 && std::memcmp(data, "ICC_PROFILE", 12) == 0)
      segments.push_back({data[12], data[13], std::vector<uint8_t>(data + 14, data + length - 2)});
    p += 2 + length;
  }
  return segments;
}

std::vector<uint8_t> JoinIccSegments(const std::vector<IccSegment>& segments) {
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < segments.size(); ++i) {
    // Looking up each number from 1 upwards makes the file order irrelevant. With numbers 1 and 1
    // of 2, the search for 2 fails and the result is empty.
    const auto it = std::find_if(segments.begin(), segments.end(),
                                 [i](const IccSegment& s) { return s.number == int(i) + 1; });
    if (it == segments.end() || it->count != int(segments.size())) return {};
    joined.insert(joined.end(), it->payload.begin(), it->payload.end());
  }
  return joined;
}

namespace {

// s15Fixed16 of a value.
uint32_t Fixed(double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); }

// Fills one 20-byte XYZ tag: signature, four reserved bytes left at zero, then three fixed-point
// numbers.
void PutXyz(std::vector<uint8_t>& p, size_t at, double x, double y, double z) {
  tvx::StoreBE32(&p[at], 0x58595A20);  // 'XYZ '
  tvx::StoreBE32(&p[at + 8], Fixed(x));
  tvx::StoreBE32(&p[at + 12], Fixed(y));
  tvx::StoreBE32(&p[at + 16], Fixed(z));
}

}  // namespace

std::vector<uint8_t> DisplayProfile(size_t bytes, uint32_t deviceClass) {
  // Header, tag table of 8 entries, then: desc (104 bytes), wtpt, rXYZ,
  // gXYZ, bXYZ (20 each) and a curve of its own for each TRC tag, as long as
  // the size allows; zeros after the last one.
  constexpr size_t kTags = 8;
  constexpr size_t kDesc = 104, kXyz = 20;
  const size_t table = 128 + 4 + 12 * kTags;
  const size_t xyzAt = table + kDesc;
  const size_t curvesAt = xyzAt + 4 * kXyz;
  // An even count keeps each curve a multiple of 4 bytes long, so that the
  // three fit one after another without padding.
  const size_t entries = (((bytes - curvesAt) / 3 - 12) / 2) & ~size_t(1);
  const size_t curveSize = 12 + 2 * entries;
  const size_t curveStride = curveSize;
  std::vector<uint8_t> p(bytes, 0);
  tvx::StoreBE32(&p[0], uint32_t(bytes));
  tvx::StoreBE32(&p[8], 0x02100000);   // version 2.1
  tvx::StoreBE32(&p[12], deviceClass);
  tvx::StoreBE32(&p[16], 0x52474220);  // 'RGB '
  tvx::StoreBE32(&p[20], 0x58595A20);  // 'XYZ '
  tvx::StoreBE16(&p[24], 2024);
  tvx::StoreBE16(&p[26], 1);
  tvx::StoreBE16(&p[28], 1);
  tvx::StoreBE32(&p[36], 0x61637370);  // 'acsp'
  tvx::StoreBE32(&p[68], Fixed(0.9642));
  tvx::StoreBE32(&p[72], Fixed(1.0));
  tvx::StoreBE32(&p[76], Fixed(0.8249));
  tvx::StoreBE32(&p[128], kTags);
  struct Tag {
    uint32_t signature;
    size_t offset;
    size_t size;
  };
  const Tag tags[kTags] = {{0x64657363, table, kDesc},          // desc
                           {0x77747074, xyzAt, kXyz},           // wtpt
                           {0x7258595A, xyzAt + kXyz, kXyz},    // rXYZ
                           {0x6758595A, xyzAt + 2 * kXyz, kXyz},
                           {0x6258595A, xyzAt + 3 * kXyz, kXyz},
                           {0x72545243, curvesAt, curveSize},   // rTRC
                           {0x67545243, curvesAt + curveStride, curveSize},
                           {0x62545243, curvesAt + 2 * curveStride, curveSize}};
  for (size_t i = 0; i < kTags; ++i) {
    // The entries start at 132, after the 128-byte header and the 4-byte tag count, and take 12
    // bytes each.
    uint8_t* e = &p[132 + 12 * i];
    tvx::StoreBE32(e, tags[i].signature);
    tvx::StoreBE32(e + 4, uint32_t(tags[i].offset));
    tvx::StoreBE32(e + 8, uint32_t(tags[i].size));
  }
  tvx::StoreBE32(&p[table], 0x64657363);  // textDescriptionType
  const char name[] = "Test display";
  // The count includes the closing zero: 13 for this name. The rest of the 104 bytes stays zero.
  tvx::StoreBE32(&p[table + 8], sizeof name);
  std::memcpy(&p[table + 12], name, sizeof name);
  PutXyz(p, xyzAt, 0.9642, 1.0, 0.8249);
  // The three colorants add up to the white point above, apart from rounding: 0.4361 + 0.3851 +
  // 0.1431 = 0.9643 for X.
  PutXyz(p, xyzAt + kXyz, 0.4361, 0.2225, 0.0139);
  PutXyz(p, xyzAt + 2 * kXyz, 0.3851, 0.7169, 0.0971);
  PutXyz(p, xyzAt + 3 * kXyz, 0.1431, 0.0606, 0.7141);
  for (size_t c = 0; c < 3; ++c) {
    const size_t at = curvesAt + c * curveStride;
    tvx::StoreBE32(&p[at], 0x63757276);  // 'curv'
    tvx::StoreBE32(&p[at + 8], uint32_t(entries));
    // Dividing by entries - 1 makes the curve run from 0 to exactly 65535, and needs at least two
    // entries.
    for (size_t i = 0; i < entries; ++i)
      tvx::StoreBE16(&p[at + 12 + 2 * i],
                     uint16_t(std::lround(65535.0 * std::pow(double(i) / double(entries - 1), 2.2))));
  }
  return p;
}

ScratchFolder::ScratchFolder() {
  char base[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, base);
  // CreateDirectoryA fails for a name already taken, so counting up ends at a folder that did not
  // exist before.
  for (unsigned n = GetTickCount();; ++n) {
    m_path = std::string(base) + "tvx-export-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
    if (CreateDirectoryA(m_path.c_str(), nullptr)) break;
  }
  m_path += '\\';
}

ScratchFolder::~ScratchFolder() {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((m_path + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // The directory test also skips "." and "..". Subfolders are not entered, and a folder that
      // still has one is not removed.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((m_path + entry.cFileName).c_str());
    } while (FindNextFileA(find, &entry));
    // The search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryA(m_path.c_str());
}

}  // namespace test
