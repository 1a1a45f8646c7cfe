// JPEG.gex: baseline JFIF through libjpeg-turbo for 8-bit images (16-bit
// scans are refused: JPEG holds 8 bits), at the quality the host gives, with
// the density in dots per inch and the output profile as standard numbered
// APP2 "ICC_PROFILE" segments.
#include <csetjmp>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "ExportRequest.h"
#include "IccProfile.h"
#include "OutputFile.h"
#include "PixelSource.h"
#include "Progress.h"

namespace tvx::exporters {
namespace {

constexpr const char* kExtensions[] = {"JPG", "JPEG", "JPE", nullptr};
constexpr size_t kOutputBufferSize = 64 * 1024;
// From this quality on colour is kept at full resolution (4:4:4): the user
// chose little compression, and film grain and fine colour edges survive.
constexpr int kFullChromaQuality = 90;

bool IsEightBit(const PixelFormat& f) {
  return f.layout == PixelLayout::kPalette || f.layout == PixelLayout::kColor15 ||
         f.bitsPerSample == 8;
}

// Errors inside libjpeg jump back to the writer, which then abandons the
// file. Only the C library's frames and the writer's lie between.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OnMessage(j_common_ptr) {}

// Compressed bytes go straight to the provisional output file; a failed
// write is remembered and checked after each row.
struct Destination {
  jpeg_destination_mgr pub;
  OutputFile* file;
  uint8_t buffer[kOutputBufferSize];
};

void InitDestination(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kOutputBufferSize;
}
boolean EmptyBuffer(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->file->Write(d->buffer, kOutputBufferSize);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kOutputBufferSize;
  return TRUE;
}
void TermDestination(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->file->Write(d->buffer, kOutputBufferSize - d->pub.free_in_buffer);
}

uint16_t DensityOf(float dpi) {
  if (!std::isfinite(dpi) || dpi < 1) return 1;
  return uint16_t(std::min(65535.0f, std::floor(dpi + 0.5f)));
}

// Runs the compression. Kept apart from the set-up so that the objects with
// destructors all live in the caller, outside the jumps' reach.
uint32_t Compress(jpeg_compress_struct* cinfo, ErrorManager* errors, Destination* dest,
                  PixelSource* source, const ExportRequest& request, const IccProfileView& icc,
                  uint8_t* row, const PaletteTable* palette) {
  const PixelFormat& f = source->format();
  const bool grey = f.layout == PixelLayout::kGrey;
  if (setjmp(errors->jump)) return kExportWriteFailed;

  cinfo->dest = &dest->pub;
  cinfo->image_width = source->width();
  cinfo->image_height = source->height();
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  int quality = request.quality;
  if (quality < 1 || quality > 100) quality = 100;  // unset or out of range: best
  jpeg_set_quality(cinfo, quality, TRUE);
  if (!grey && quality >= kFullChromaQuality) {
    for (int c = 0; c < 3; ++c) {
      cinfo->comp_info[c].h_samp_factor = 1;
      cinfo->comp_info[c].v_samp_factor = 1;
    }
  }
  cinfo->write_JFIF_header = TRUE;
  cinfo->density_unit = 1;  // dots per inch
  cinfo->X_density = DensityOf(request.xDpi);
  cinfo->Y_density = DensityOf(request.yDpi);
  jpeg_start_compress(cinfo, TRUE);
  // libjpeg-turbo splits a profile over as many numbered APP2 segments as it
  // needs, none longer than a marker can be.
  if (IccMatchesImage(icc, !grey)) jpeg_write_icc_profile(cinfo, icc.data, unsigned(icc.size));

  Progress progress(request.progress, source->height());
  for (uint32_t y = 0; y < source->height(); ++y) {
    const uint8_t* in = source->Row(y);
    if (!in) return kExportPixelsUnreadable;
    if (grey)
      RowToGrey8(f, in, source->width(), row);
    else
      RowToRgb8(f, *palette, in, source->width(), row);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(cinfo, rows, 1);
    if (dest->file->failed()) return kExportWriteFailed;
    if (!progress.Step(y + 1)) return kExportCancelled;
  }
  jpeg_finish_compress(cinfo);
  return dest->file->failed() ? kExportWriteFailed : kExportOk;
}

uint32_t WriteJpeg(const ExportRequest& request) {
  PixelSource source;
  if (uint32_t result = source.Open(request)) return result;
  if (!IsEightBit(source.format())) return kExportUnsupportedType;
  if (source.width() > JPEG_MAX_DIMENSION || source.height() > JPEG_MAX_DIMENSION)
    return kExportBadArguments;
  if (!request.path || !*request.path) return kExportBadArguments;

  OutputFile file;
  if (!file.Create(request.path)) return kExportCannotCreate;
  PaletteTable palette;
  BuildPaletteTable(source.format(), request.palette, &palette);
  std::vector<uint8_t> row(size_t(source.width()) * 3);
  auto dest = std::make_unique<Destination>();
  dest->file = &file;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyBuffer;
  dest->pub.term_destination = TermDestination;
  IccProfileView icc = UnwrapIccBlock(request.icc, request.iccSize);

  jpeg_compress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnError;
  errors.pub.output_message = OnMessage;
  if (setjmp(errors.jump)) return kExportNoMemory;
  jpeg_create_compress(&cinfo);
  uint32_t result =
      Compress(&cinfo, &errors, dest.get(), &source, request, icc, row.data(), &palette);
  jpeg_destroy_compress(&cinfo);
  if (result != kExportOk) return result;
  return file.Commit() ? kExportOk : kExportWriteFailed;
}

}  // namespace

namespace plugin {

int32_t AcceptsType(int32_t imageType) {
  const PixelFormat* f = FindPixelFormat(imageType);
  return f && IsEightBit(*f) ? 1 : 0;
}
const char* DisplayName() { return "JPEG"; }
const char* const* Extensions() { return kExtensions; }
uint32_t Write(const ExportRequest& request) { return WriteJpeg(request); }

}  // namespace plugin
}  // namespace tvx::exporters
