// The wizard's adjust page (page 3): a preview of the first chosen frame
// (prescanned first when it has no cached preview), brightness, contrast
// and saturation sliders, and the switches of the scan. The preview is
// rendered by one worker thread of idle priority under the page's lock, so
// the user interface never waits for it; the sliders' values become the
// frame's correction and the automatic-correction switch its enhancement
// word, which the final scan applies.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "CGdiObject.h"
#include "CWinThread.h"
#include "Dib.h"
#include "EasyPage.h"

namespace easy {

class CEasyAdjustPage : public CEasyPage {
public:
  static constexpr int kButtonCount = 14;
  static const UINT kButtonIds[kButtonCount];

  CEasyAdjustPage() = default;
  ~CEasyAdjustPage() override;

  BOOL OnInitDialog() override;

  // Ends the worker (after the rendering it is in) and frees the bitmaps;
  // the wizard calls it before it ends.
  void StopWorker();
  // Slider positions and switches into the context.
  void StoreSliderValues();
  void StoreSwitches();
  void UpdateSwitchEnables();
  void RequestRefresh();
  void BuildWorkingBitmaps();

  int32_t GetPreviewFrameIndex() const { return m_previewIndex; }
  CSkinButton& Button(UINT id);
  CSkinSliderCtrl& Brightness() { return m_brightness; }
  CSkinSliderCtrl& Contrast() { return m_contrast; }
  CSkinSliderCtrl& Saturation() { return m_saturation; }
  CSkinImageCtrl& Image() { return m_image; }
  bool HasWorker() const { return m_worker != nullptr; }
  // Renderings finished since the page was made (tests wait on it).
  int32_t RenderCount() const { return m_renders.load(); }
  bool IsRefreshPending() const { return m_refresh.load() != 0; }
  bool IsRendering() const { return m_rendering.load() != 0; }

  // Tests slow the rendering down to end the wizard during one.
  static void SetRenderPauseForTests(DWORD milliseconds);

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnUpdateImage();
  void OnAutoCorrection();
  void OnKapSwitch();
  void OnVexSwitch();
  void OnNextPressed();
  void OnPrevPressed();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  static UINT PreviewWorker(LPVOID self);
  void RenderOnce();
  // The size the frame number takes in its font: two of the widest digit.
  CSize FrameNumberSize();
  static void DrawFrameNumber(CDC* dc, const RECT& inner, CDib* image, const RECT& visible, const RECT& displayed,
                              void* user, LPARAM extra);
  void LoadSource();
  void SetChecked(UINT id, BOOL checked);
  BOOL IsChecked(UINT id);
  void PrescanFrame();

  CSkinButton m_buttons[kButtonCount];
  CSkinSliderCtrl m_brightness;
  CSkinSliderCtrl m_contrast;
  CSkinSliderCtrl m_saturation;
  CSkinImageCtrl m_image;
  CFont m_numberFont;
  int32_t m_previewIndex = 0;
  CDib m_source;
  CDib m_plain;
  CDib m_enhanced;
  CDib m_display;
  std::unique_ptr<CWinThread> m_worker;
  std::atomic<int32_t> m_refresh{0};
  std::atomic<int32_t> m_finished{0};
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_renders{0};
  std::atomic<int32_t> m_rendering{0};
  // The four bitmaps, the refresh flag and the frame records the worker
  // writes.
  std::mutex m_lock;
};

}  // namespace easy
