#include "ScenePhotos.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ByteOrder.h"

#ifndef TVX_SCENE_DIR
#define TVX_SCENE_DIR "/var/cache/tvx-deps/scenes"
#endif

namespace tvx::film {
namespace {

// Limits that keep a damaged header from asking for absurd memory: the
// pictures set-up makes are about a thousand pixels on a side.
constexpr uint32_t kMaxSide = 16384;
constexpr long kMaxFileBytes = 256L << 20;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The header's fields: magic, then decimal numbers separated by white space,
// with comments from '#' to the end of a line.
class HeaderReader {
 public:
  explicit HeaderReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Magic() {
    if (bytes_.size() < 2 || bytes_[0] != 'P' || bytes_[1] != '6') return false;
    pos_ = 2;
    return true;
  }
  // A number of at most nine digits after white space and comments.
  bool Number(uint32_t* value) {
    bool space = false;
    while (pos_ < bytes_.size()) {
      const uint8_t c = bytes_[pos_];
      if (c == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else {
        break;
      }
      space = true;
    }
    uint32_t v = 0;
    int digits = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9' && digits < 10) {
      v = v * 10 + uint32_t(bytes_[pos_++] - '0');
      ++digits;
    }
    if (!space || digits == 0 || digits > 9) return false;
    *value = v;
    return true;
  }
  // The single white-space byte that ends the header.
  bool EndOfHeader() {
    if (pos_ >= bytes_.size()) return false;
    const uint8_t c = bytes_[pos_++];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  size_t position() const { return pos_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// The header's fields and where the samples start, from the file's first
// bytes.
bool ReadHeader(const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height, uint32_t* maxValue,
                size_t* samplesAt) {
  HeaderReader header(bytes);
  if (!header.Magic() || !header.Number(width) || !header.Number(height) || !header.Number(maxValue) ||
      !header.EndOfHeader())
    return false;
  *samplesAt = header.position();
  return true;
}

}  // namespace

PhotoRead ReadPhoto(const std::string& path, Photo* photo) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return PhotoRead::Missing;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return PhotoRead::Damaged;
  const long size = std::ftell(file.get());
  if (size <= 0 || size > kMaxFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return PhotoRead::Damaged;

  // The header from the file's first bytes, or from the whole file when it
  // is longer (comments): a number is taken only with the byte after it, so
  // a header cut by the first bytes fails and is read again whole. The
  // samples then go straight into the photograph's own memory: a copy of
  // the whole file first would touch as many fresh pages again, and every
  // test program that scans the simulated film reads these megabytes.
  constexpr long kHeaderBytes = 4096;
  std::vector<uint8_t> head(static_cast<size_t>(std::min(size, kHeaderBytes)));
  if (std::fread(head.data(), 1, head.size(), file.get()) != head.size()) return PhotoRead::Damaged;
  uint32_t width = 0, height = 0, maxValue = 0;
  size_t samplesAt = 0;
  if (!ReadHeader(head, &width, &height, &maxValue, &samplesAt)) {
    if (size <= kHeaderBytes) return PhotoRead::Damaged;
    head.resize(static_cast<size_t>(size));
    if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fread(head.data(), 1, head.size(), file.get()) != head.size() ||
        !ReadHeader(head, &width, &height, &maxValue, &samplesAt))
      return PhotoRead::Damaged;
  }
  // Only 16-bit samples are linear light; an 8-bit file is some other picture.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || maxValue != 65535)
    return PhotoRead::Damaged;
  const size_t samples = size_t(width) * height * 3;
  if (static_cast<size_t>(size) - samplesAt < samples * 2) return PhotoRead::Damaged;

  std::vector<uint16_t> rgb(samples);
  if (std::fseek(file.get(), long(samplesAt), SEEK_SET) != 0 ||
      std::fread(rgb.data(), 2, samples, file.get()) != samples)
    return PhotoRead::Damaged;
  for (uint16_t& sample : rgb) sample = LoadBE16(reinterpret_cast<const uint8_t*>(&sample));
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  photo->name = path.substr(start, dot == std::string::npos || dot < start ? std::string::npos
                                                                            : dot - start);
  photo->width = width;
  photo->height = height;
  photo->rgb = std::move(rgb);
  return PhotoRead::Ok;
}

PhotoSet PhotoSet::Load(const std::string& folder) {
  std::vector<Photo> photos;
  for (const char* name : kSceneNames) {
    Photo photo;
    if (ReadPhoto(folder + "/" + name + ".ppm", &photo) == PhotoRead::Ok)
      photos.push_back(std::move(photo));
  }
  return PhotoSet(std::move(photos));
}

const std::string& InstalledSceneFolder() {
  static const std::string folder = TVX_SCENE_DIR;
  return folder;
}

std::shared_ptr<const PhotoSet> InstalledPhotos() {
  static const std::shared_ptr<const PhotoSet> photos =
      std::make_shared<const PhotoSet>(PhotoSet::Load(InstalledSceneFolder()));
  return photos;
}

}  // namespace tvx::film
