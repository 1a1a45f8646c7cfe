// The edge fix-up exports: the colour library's border repairs (PlaneFilters)
// are the one implementation; the grain phases use them too.
#include "MorvCore.h"
#include "PlaneFilters.h"

extern "C" {

void TVX_CDECL FixupEdgeBuffers(float* planes, int32_t width, int32_t height, uint16_t border,
                                uint8_t planeCount) {
  morv::colour::FixupEdgeBuffers(planes, width, height, border, planeCount);
}

void TVX_CDECL FixupEdgeBuffers_int(uint16_t* planes, int32_t width, int32_t height,
                                    uint16_t border, uint8_t planeCount) {
  morv::colour::FixupEdgeBuffers_int(planes, width, height, border, planeCount);
}

void TVX_CDECL FixupTopAndLeftEdges(float* plane, int32_t width, int32_t height) {
  morv::colour::FixupTopAndLeftEdges(plane, width, height);
}

}  // extern "C"
