// One export call, whichever of the four entry-point forms delivered it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ExportPlugin.h"

namespace tvx::exporters {

struct ExportRequest {
  const char* path = nullptr;
  int32_t imageType = 0;
  const void* pixels = nullptr;
  HANDLE mapping = nullptr;
  HANDLE tempFile = nullptr;
  uint32_t mappingSize = 0;
  bool bottomUp = false;
  const RGBQUAD* palette = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float xDpi = 0;
  float yDpi = 0;
  int32_t rowBytes = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t quality = 100;
  const void* icc = nullptr;
  uint32_t iccSize = 0;
  ExportProgressProc progress = nullptr;
};

// What each plug-in supplies; the shared entry points (ExportForms.cpp) call
// these.
namespace plugin {
// Non-zero when the plug-in writes images of this type.
int32_t AcceptsType(int32_t imageType);
// The display name, as string 2000 holds it.
const char* DisplayName();
// The extensions without a leading '.', as the "EXPORTINFO" resource lists
// them; ends with a null entry.
const char* const* Extensions();
// Writes the file; an ExportResult.
uint32_t Write(const ExportRequest& request);
}  // namespace plugin

}  // namespace tvx::exporters
