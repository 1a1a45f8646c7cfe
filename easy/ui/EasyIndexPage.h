// The wizard's index page (page 2): an index scan of the loaded film when
// the page is shown after a holder or film change, the thumbnails in a
// skinned gallery as they arrive, the frames to scan chosen there, frames
// rotated, and the switches of the scan (defect removal, restoration,
// grain, shadow/highlight, automatic correction) and of the adjust step.
// Every choice goes into the wizard context.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CGdiObject.h"
#include "Dib.h"
#include "EasyPage.h"

namespace easy {

class CEasyIndexPage : public CEasyPage {
public:
  // Registration order of the page's skinned buttons.
  static constexpr int kButtonCount = 24;
  static const UINT kButtonIds[kButtonCount];

  CEasyIndexPage() = default;

  BOOL OnInitDialog() override;
  void OnSkinApplied(CSkinManager& manager) override;

  void SetStatusFlag(int32_t value) { m_statusFlag = value; }
  int32_t GetStatusFlag() const { return m_statusFlag; }
  // The gallery's choices and the switches into the context. The context
  // holds the choices of the first 40 frames; later items are not stored.
  void StoreChoices();
  // The lowest chosen frame (0 to 39) of the context, -1 when none.
  int GetFirstChosenFrame() const;
  void FillGallery(int index);
  void SelectFrame(int index);
  void UpdateSwitchEnables();

  CSkinGalleryCtrl& Gallery() { return m_gallery; }
  CSkinButton& Button(UINT id);

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnGalleryNotify(NMHDR* header, LRESULT* result);
  void OnIndexScanProgress();
  void OnRotateLeft();
  void OnRotateRight();
  void OnRotate180();
  void OnPageUp();
  void OnLineUp();
  void OnLineDown();
  void OnPageDown();
  void OnAdjustSwitch();
  void OnVexSwitch();
  void OnKapSwitch();
  void OnNextPressed();
  void OnPrevPressed();
  DECLARE_MESSAGE_MAP()

private:
  void CreateGallery();
  void UpdateScrollButtons();
  void ScrollGallery(int step);
  void RotateFirstChosen(int32_t angle);
  // The checked state of a skinned switch.
  BOOL IsChecked(UINT id);
  void SetChecked(UINT id, BOOL checked);
  void DrawCellFrame(CDC* dc, const RECT& cell, const RECT& thumbnail, BOOL selected);

  CSkinButton m_buttons[kButtonCount];
  CSkinGalleryCtrl m_gallery;
  CDib m_selectedFrame;
  CDib m_normalFrame;
  CFont m_galleryFont;
  int32_t m_statusFlag = 0;
};

}  // namespace easy
