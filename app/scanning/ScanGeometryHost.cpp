#include "ScanGeometryHost.h"

#include <atomic>

namespace {

// Without a scanner there is no model, no preview geometry to fill and no
// detected film; every model shows zoomed previews.
class CNoScannerHost : public CScanGeometryHost {
public:
  uint32_t GetScannerType() override { return 0; }
  void GetPreviewGeometry(FilmFormatCode, CScanArea&) override {}
  int16_t ComputeFrameGeometry(CFrameSetting&) override { return 0; }
  void ComputeOutputGeometry(CFrameSetting&) override {}
  void ComputePreviewGeometry(CFrameSetting&) override {}
  FilmTypeCode GetDetectedFilmType() override { return kFilmAuto; }
  bool IsZoomPreviewEnabled() override { return true; }
};

CNoScannerHost g_noScanner;
std::atomic<CScanGeometryHost*> g_host{&g_noScanner};

}  // namespace

void SetScanGeometryHost(CScanGeometryHost* host) { g_host = host ? host : &g_noScanner; }

CScanGeometryHost& GetScanGeometryHost() { return *g_host; }
