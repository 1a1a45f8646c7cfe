// What the index and adjust pages share of their switches.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "EasyScan_res.h"
#include "FilmFrame.h"
#include "SkinControls.h"
#include "WizardSettings.h"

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

// The scan's switches into the context, as the index and adjust pages
// store them: defect removal, restoration, grain, shadow/highlight and
// automatic correction by their checked states, the spare words 0, and for
// film that is not colour film neither defect removal nor automatic
// correction.
inline void StoreScanSwitches(CEasyWizardContext& context, const std::function<bool(UINT)>& checked) {
  context.m_vex = checked(IDC_EASY_VEX) ? 1 : 0;
  context.m_kap = checked(IDC_EASY_KAP) ? 1 : 0;
  context.m_pyx = checked(IDC_EASY_PYX) ? 1 : 0;
  context.m_zel = checked(IDC_EASY_ZEL) ? 1 : 0;
  context.m_autoCorrection = checked(IDC_EASY_AUTO_CORRECTION) ? kAutoCorrectionOn : 0;
  for (int32_t& spare : context.m_spare) spare = 0;
  if (!IsColorFilm(context.m_filmType)) {
    context.m_vex = 0;
    context.m_autoCorrection = 0;
  }
}

}  // namespace easy
