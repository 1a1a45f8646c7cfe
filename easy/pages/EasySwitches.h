// What the index and adjust pages share of their switches.
#pragma once

#include <windows.h>

#include <cstdint>

#include "EasyUiResource.h"

namespace easy {

// The automatic-correction word of the context when the switch is on.
inline constexpr uint32_t kAutoCorrectionOn = 0x80000000u;

// The scan's switches and their caption pictures: enabled for colour film
// only.
inline constexpr UINT kColourSwitches[] = {IDC_EASY_VEX,         IDC_EASY_VEX_CAPTION, IDC_EASY_KAP,
                                           IDC_EASY_KAP_CAPTION, IDC_EASY_PYX,         IDC_EASY_PYX_CAPTION,
                                           IDC_EASY_ZEL,         IDC_EASY_ZEL_CAPTION, IDC_EASY_AUTO_CORRECTION,
                                           IDC_EASY_AUTO_CORRECTION_CAPTION};

}  // namespace easy
