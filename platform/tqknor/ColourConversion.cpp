// The process's one colour conversion: TQKVersion, TQKInit, TQKExec, TQKEnd
// and TQKGetOutIccProfile.
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "ColourSpaces.h"
#include "MatrixShaper.h"
#include "ProfileFile.h"
#include "TQKNOR.h"

namespace tqknor {
namespace {

constexpr int32_t kVersion = 200;

struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

// One end of a conversion: the profile's bytes (kept, so that the
// destination's can be handed out unchanged) and LittleCMS's view of them.
struct Endpoint {
  std::vector<uint8_t> bytes;
  ProfileHandle profile;
};

struct Conversion {
  Endpoint source;
  Endpoint destination;
  std::shared_ptr<const MatrixShaper> shaper;
  TransformHandle transform;
  int32_t width = 0;
};

// Profile classes that describe a device or space an RGB row can come from
// or go to; links, abstract and named-colour profiles do not.
constexpr cmsProfileClassSignature kUsableClasses[] = {cmsSigInputClass, cmsSigDisplayClass,
                                                       cmsSigOutputClass, cmsSigColorSpaceClass};

// The tables of the last matrix/TRC pair opened, kept after its conversion
// ends. They follow from nothing but the two profiles' bytes and the depth,
// and a scan opens the same conversion again for every frame: building them
// evaluates each curve some hundred thousand times (powers, where a curve is
// a gamma) and fills over a megabyte of fresh memory.
struct ShaperCache {
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
  int bits = 0;
  std::shared_ptr<const MatrixShaper> shaper;
};

struct State {
  std::mutex lock;
  std::unique_ptr<Conversion> open;
  int32_t kept = 0;  // the first failure of a failed TQKInit or TQKGetOutIccProfile
  ShaperCache lastShaper;
};

State& TheState() {
  static State state;
  return state;
}

// A matrix profile's colorants are the XYZ of its full red, green and blue:
// each a colour of the visible range, together near the white of the PCS.
// Colorants far off make every pixel wrong; such a file is taken for a
// damaged one.
bool ColorantsPlausible(cmsHPROFILE h) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  cmsCIEXYZ sum{0, 0, 0};
  int present = 0;
  for (cmsTagSignature tag : tags) {
    if (!cmsIsTag(h, tag)) continue;
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tag));
    if (!xyz) return false;
    for (double v : {xyz->X, xyz->Y, xyz->Z})
      if (!std::isfinite(v) || v < -0.5 || v > 2.0) return false;
    sum.X += xyz->X;
    sum.Y += xyz->Y;
    sum.Z += xyz->Z;
    ++present;
  }
  if (present == 0) return true;  // not a matrix profile: its tables say the colours
  if (present != 3) return false;
  // The PCS white is D50 (0.9642, 1.0, 0.8249); a matrix that misses it by
  // half is no scanner's.
  return sum.Y > 0.5 && sum.Y < 1.5 && sum.X > 0.45 && sum.X < 1.45 && sum.Z > 0.4 && sum.Z < 1.25;
}

int32_t LoadEndpoint(int32_t kind, const char* path, bool source, Endpoint* end) {
  if (kind == TQK_SPACE_PROFILE_FILE) {
    const int32_t read = ReadProfileFile(path, &end->bytes);
    if (read != 0) return read;
    // Bytes a file holds past the profile's own size are not the profile's.
    end->bytes.resize(tvx::LoadBE32(end->bytes.data()));
  } else {
    end->bytes = BuildColourSpaceProfile(kind);
    if (end->bytes.empty()) return TQK_FAILED;  // no such colour-space code
  }
  const int32_t opened = OpenProfile(end->bytes, &end->profile);
  if (opened != 0) return opened;
  cmsHPROFILE h = end->profile.get();
  if (cmsGetColorSpace(h) != cmsSigRgbData) return TQK_PROFILE_WRONG_DEVICE;
  const cmsColorSpaceSignature pcs = cmsGetPCS(h);
  if (pcs != cmsSigXYZData && pcs != cmsSigLabData) return TQK_PROFILE_WRONG_DEVICE;
  const cmsProfileClassSignature cls = cmsGetDeviceClass(h);
  // A profile file on the source side describes the scanner: an input
  // device's profile. A display's or a printer's there would turn the scan
  // into that device's colours.
  if (source && kind == TQK_SPACE_PROFILE_FILE && cls != cmsSigInputClass) return TQK_PROFILE_WRONG_DEVICE;
  if (kind == TQK_SPACE_PROFILE_FILE && !ColorantsPlausible(h)) return TQK_PROFILE_CORRUPT;
  for (cmsProfileClassSignature usable : kUsableClasses)
    if (cls == usable) return 0;
  return TQK_PROFILE_WRONG_DEVICE;
}

// The shaper of the pair, from the cache when the last one built was of the
// same profiles and depth; null when the pair is not plain matrix/TRC.
std::shared_ptr<const MatrixShaper> Shaper(const Conversion& conv, int bits, ShaperCache* cache) {
  if (cache->shaper && cache->bits == bits && cache->source == conv.source.bytes &&
      cache->destination == conv.destination.bytes)
    return cache->shaper;
  std::shared_ptr<const MatrixShaper> shaper =
      MatrixShaper::Create(conv.source.profile.get(), conv.destination.profile.get(), bits);
  if (shaper) {
    cache->shaper.reset();  // the old tables go before the new key is copied
    cache->source = conv.source.bytes;
    cache->destination = conv.destination.bytes;
    cache->bits = bits;
    cache->shaper = shaper;
  }
  return shaper;
}

int32_t Open(const ColorMatchSetup& setup, ShaperCache* cache, std::unique_ptr<Conversion>* out) {
  if (setup.width <= 0 || (setup.bits != 8 && setup.bits != 16)) return TQK_FAILED;
  auto conv = std::make_unique<Conversion>();
  conv->width = setup.width;
  int32_t status = LoadEndpoint(setup.source, setup.sourcePath, true, &conv->source);
  if (status != 0) return status;
  status = LoadEndpoint(setup.destination, setup.destinationPath, false, &conv->destination);
  if (status != 0) return status;

  const cmsUInt32Number format = setup.bits == 16 ? TYPE_RGB_16 : TYPE_RGB_8;
  const cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  cmsHPROFILE src = conv->source.profile.get();
  cmsHPROFILE dst = conv->destination.profile.get();
  if (!cmsIsIntentSupported(src, intent, LCMS_USED_AS_INPUT) ||
      !cmsIsIntentSupported(dst, intent, LCMS_USED_AS_OUTPUT))
    return TQK_PROFILE_INCOMPLETE;
  // Matrix/TRC pairs (every profile of ours) take the exact table form;
  // others (LUT-based user profiles) go through LittleCMS.
  conv->shaper = Shaper(*conv, setup.bits, cache);
  if (!conv->shaper) {
    conv->transform.reset(cmsCreateTransform(src, format, dst, format, intent, 0));
    if (!conv->transform) return TQK_PROFILE_INCOMPLETE;
  }
  *out = std::move(conv);
  return 0;
}

}  // namespace
}  // namespace tqknor

using namespace tqknor;

TQK_API int32_t TVX_CDECL TQKVersion(void) { return kVersion; }

TQK_API int32_t TVX_CDECL TQKInit(const ColorMatchSetup* setup) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.open.reset();
  s.kept = 0;
  int32_t status = TQK_FAILED;
  if (setup) {
    try {
      status = Open(*setup, &s.lastShaper, &s.open);
    } catch (const std::bad_alloc&) {
      status = TQK_NO_MEMORY;
    }
  }
  if (status != 0) {
    s.open.reset();
    s.kept = status;
  }
  return status;
}

TQK_API int32_t TVX_CDECL TQKExec(const void* in, void* out) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.open || !in || !out) return TQK_FAILED;
  if (s.open->shaper) s.open->shaper->Convert(in, out, s.open->width);
  else cmsDoTransform(s.open->transform.get(), in, out, cmsUInt32Number(s.open->width));
  return 0;
}

TQK_API int32_t TVX_CDECL TQKEnd(void) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.open.reset();
  const int32_t kept = s.kept;
  s.kept = 0;
  return kept;
}

TQK_API int32_t TVX_CDECL TQKGetOutIccProfile(uint32_t* size, const void** data, int32_t) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  if (size) *size = 0;
  if (data) *data = nullptr;
  int32_t status = 0;
  if (!size || !data || !s.open) {
    status = TQK_FAILED;
  } else {
    const std::vector<uint8_t>& bytes = s.open->destination.bytes;
    *size = uint32_t(bytes.size());
    *data = bytes.data();
  }
  if (status != 0 && s.kept == 0) s.kept = status;
  return status;
}
