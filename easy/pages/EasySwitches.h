// What the index and adjust pages share of their switches.
#pragma once

#include <windows.h>

#include <cstdint>

#include "EasyUiResource.h"
#include "SkinControls.h"

namespace easy {

// The automatic-correction word of the context when the switch is on.
inline constexpr uint32_t kAutoCorrectionOn = 0x80000000u;

// The scan's switches and their caption pictures: enabled for colour film
// only.
inline constexpr UINT kColourSwitches[] = {IDC_EASY_VEX,         IDC_EASY_VEX_CAPTION, IDC_EASY_KAP,
                                           IDC_EASY_KAP_CAPTION, IDC_EASY_PYX,         IDC_EASY_PYX_CAPTION,
                                           IDC_EASY_ZEL,         IDC_EASY_ZEL_CAPTION, IDC_EASY_AUTO_CORRECTION,
                                           IDC_EASY_AUTO_CORRECTION_CAPTION};

// The page's button of the control id among its registered ones (ids[i]
// is buttons[i]); the first when the id is not there.
inline CSkinButton& ButtonById(CSkinButton* buttons, const UINT* ids, int count, UINT id) {
  for (int i = 0; i < count; ++i)
    if (ids[i] == id) return buttons[i];
  return buttons[0];
}

// A skinned switch's state as the page sets it (without a press), redrawn.
inline void SetSwitchChecked(CSkinButton& button, BOOL checked) {
  button.m_checked = checked ? 1 : 0;
  button.Redraw();
}

}  // namespace easy
