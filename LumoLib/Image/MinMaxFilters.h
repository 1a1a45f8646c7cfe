// Square-window minimum and maximum filters over float images, clipped at the
// image borders. Width and height must be divisible by 4 (and at least 16 for
// the 17 x 17 window, 20 for 19 x 19); the SSE forms keep a transposed copy in
// temp_mem, which must hold width x height floats for every checked call.
#pragma once

#include "LumoKernelTable.h"

// The engine calls Lumo2DMin17x17Scalar and Lumo2DMax19x19Scalar directly with
// kLumoUnchecked and no scratch memory when its work area is short.
LUMO_TWO_FORMS(LumoWindowFilterFn, 2DMin17x17)
LUMO_TWO_FORMS(LumoWindowFilterFn, 2DMax19x19)
LUMO_TWO_FORMS(LumoWindowFilterFn, 2DMax17x17)
LUMO_TWO_FORMS(LumoWindowFilterFn, 2DMin19x19)

namespace lumo {
// The checks that both forms run (the scalar form unless unchecked).
void CheckWindowFilter(const float* src, int32_t width, int32_t height, const float* dest,
                       const float* temp_mem, uint32_t temp_bytes, const char* source);
}  // namespace lumo
