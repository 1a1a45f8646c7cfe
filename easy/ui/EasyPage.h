// The base of the wizard's five pages: a skinned background and skinned
// controls from the page's skin folder, moving the whole wizard with the
// mouse on the background, the hand cursor over buttons, the hint line,
// and QUIT, PREV and NEXT turned into the wizard window's commands.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CDialog.h"
#include "CGdiObject.h"
#include "Dib.h"
#include "SkinControls.h"
#include "SkinSurface.h"
#include "SkinManager.h"
#include "SmallControls.h"

namespace easy {
class CEasyWizardContext;
}

// The main program's hint panel as the pages use it: it sets the text of
// its target caption instead of painting, shows a forced text when one is
// set, and falls back to the page's default text where no control has a
// hint.
class CEasyHintPanel : public CHintPanel {
public:
  CEasyHintPanel() : CHintPanel(nullptr) {}

  void SetTarget(CWnd* target) { m_target = target; }
  CWnd* GetTarget() const { return m_target; }
  void SetForcedText(const char* text) { m_forcedText = text; }
  void SetDefaultText(const char* text) { m_defaultText = text; }
  const CString& GetDefaultText() const { return m_defaultText; }
  // The hint for the window under the mouse into the target.
  void Update();
  // The hint the target would get now.
  CString CurrentHint() const;

private:
  CWnd* m_target = nullptr;
  CString m_forcedText;
  CString m_defaultText;
};

class CEasyPage : public CDialog {
public:
  // The hint font's height, and the smaller one of the Japanese texts.
  static constexpr int kHintFontHeight = 18;
  static constexpr int kHintFontHeightJapanese = 14;

  CEasyPage() = default;

  // Stores the context and creates the page from the template as a child
  // of the parent (the wizard window).
  BOOL CreatePage(CWnd* parent, UINT templateId, easy::CEasyWizardContext* context);

  // Registration of the page's skinned controls, in the order the skin is
  // applied to them. A button's behaviour kind follows its template style.
  void AddSkinButton(CSkinButton& button, UINT id);
  void AddSkinCaption(CSkinStatic& caption, UINT id);
  void AddSkinSlider(CSkinSliderCtrl& slider, UINT id);
  void AddSkinGallery(CSkinGalleryCtrl& gallery);
  void AddSkinImage(CSkinImageCtrl& image);
  // The skin of the folder applied to the registered controls; 1 when it
  // had a background, which the page then takes and sizes itself to.
  int ApplySkin(const char* folder);
  // After a skin with a background has been applied; nothing in the base.
  virtual void OnSkinApplied(CSkinManager& manager);

  void AddCursorControl(UINT id) { m_cursorControls.push_back(id); }
  void ClearCursorControls() { m_cursorControls.clear(); }

  // The hint line's refresh (the wizard window's 300 ms timer).
  void UpdateHint() { m_hintPanel.Update(); }
  CEasyHintPanel& GetHintPanel() { return m_hintPanel; }
  CSkinStatic& GetHintCaption() { return m_hint; }
  const CDib& GetBackground() const { return m_surface.Background(); }
  const std::vector<CSkinItem*>& GetSkinItems() const { return m_skinItems; }
  easy::CEasyWizardContext* GetContext() const { return m_context; }
  BOOL IsMoving() const { return m_surface.IsDragging(); }

  // The hint font's height for the program's country code (string 27).
  static LONG HintFontHeight(const CString& countryCode);
  // The behaviour kind a button's template style gives (0: keep the item's).
  static int32_t KindFromButtonStyle(DWORD style);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  void DoDataExchange(CDataExchange*) override {}
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  BOOL OnSetCursor(HWND window, UINT hitTest, UINT message);
  void OnQuit();
  void OnPrev();
  void OnNext();
  // A command without parameters to the wizard window.
  void SendToWizard(UINT command);
  DECLARE_MESSAGE_MAP()

  easy::CEasyWizardContext* m_context = nullptr;
  std::vector<CSkinItem*> m_skinItems;
  CSkinSurface m_surface;
  CEasyHintPanel m_hintPanel;
  CSkinStatic m_hint;
  std::vector<UINT> m_cursorControls;

private:
  CFont m_hintFont;
};
