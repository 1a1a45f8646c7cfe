// Photographs the synthetic film can show instead of its test chart. Set-up
// turns four public pictures into 16-bit linear RGB files in binary PPM form
// ("P6", largest value 65535, samples most significant byte first) in the
// dependency prefix; these files are all the simulator reads. A missing or
// damaged file is left out of the set, and a film whose set is empty shows
// the chart in every frame, so a machine without the files still scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvx::film {

// One photograph in linear light, rows from the top, R, G, B per pixel.
struct Photo {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> rgb;
};

enum class PhotoRead { Ok, Missing, Damaged };

// Reads one photograph file; `photo` changes only when the whole file is good.
PhotoRead ReadPhoto(const std::string& path, Photo* photo);

// The photographs of a film, in the order frames take them.
class PhotoSet {
 public:
  PhotoSet() = default;
  explicit PhotoSet(std::vector<Photo> photos) : photos_(std::move(photos)) {}

  // The scene files of a folder ("astronaut.ppm", ...) in the fixed scene
  // order, leaving out any that are missing or damaged.
  static PhotoSet Load(const std::string& folder);

  size_t size() const { return photos_.size(); }
  bool empty() const { return photos_.empty(); }
  const Photo& operator[](size_t i) const { return photos_[i]; }

 private:
  std::vector<Photo> photos_;
};

// The scene names, in the order a strip shows them from its first photograph.
constexpr const char* kSceneNames[] = {"astronaut", "rocket", "motorcycle_left",
                                       "hubble_deep_field"};

// The folder set-up fills (built in: under Wine, through the drive that maps
// the host's root).
const std::string& InstalledSceneFolder();
// The set read from that folder, once per process on first use.
std::shared_ptr<const PhotoSet> InstalledPhotos();

}  // namespace tvx::film
