// The six correction palettes of the correction page and the levels panel
// of the tone-curve palette.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CGdiObject.h"
#include "Controls.h"
#include "CorrectionPalette.h"
#include "CorrectionSettings.h"
#include "CurveCtrl.h"
#include "Dib.h"
#include "ImageCtrl.h"
#include "PaletteSupport.h"
#include "SmallControls.h"
#include "SyncObjects.h"

// Picker commands of the page's views.
constexpr int32_t kPickerBlack = 32769;
// Unlike the black and white commands, this one ignores the target colours and changes gamma
// alone.
constexpr int32_t kPickerGrey = 32788;
constexpr int32_t kPickerWhite = 32799;

// ---- Levels arithmetic ------------------------------------------------------

// The input slider's middle marker for a gamma (x 100), and back.
int32_t MiddleFromGamma(const LevelsChannel& levels, int32_t gamma);
int32_t GammaFromMiddle(const LevelsChannel& levels, int32_t middle);
// A picked colour (0x00BBGGRR) set as the black, grey or white point with
// the targets: the red, green and blue entries for colour film, the master
// alone otherwise (the grey point always sets the three colour entries).
void ApplyPickerToLevels(CorrectionLevels& levels, int32_t command, uint32_t colour, uint32_t blackTarget,
                         uint32_t whiteTarget, bool colourFilm);

// ---- Levels panel -----------------------------------------------------------

class CLevelsPanel : public CDialog {
public:
  // Notifications to the parent (WM_NOTIFY, the panel's id).
  enum : UINT { kNotifyReset = 1025, kNotifySet = 1026, kNotifyPulling = 1027 };

  CLevelsPanel() = default;
  BOOL CreatePanel(UINT templateId, CWnd* parent, const RECT& place, UINT id);
  void Attach(CorrectionLevels* levels, const uint32_t* histogram);
  void SetChannel(int32_t channel);
  int32_t Channel() const { return m_channel; }
  void SetValueLabel(CWnd* label) { m_histogram.SetValueLabel(label); }
  void RefreshFromLevels();
  // FALSE leaves the background unerased, and the drawing itself waits for the control's next
  // paint message.
  void RefreshHistogram() { m_histogram.Invalidate(FALSE); }
  bool ValidateControls();

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  // Escape reaches a dialog as a cancel command, whose usual handling ends the dialog. The empty
  // body keeps the panel in place inside its parent.
  void OnCancel() override {}

private:
  // Follows m_levels without a check, and that pointer is null until levels are attached, so
  // nothing may call this earlier. The result refers to the attached levels themselves: a write
  // through it changes the owner's data at once. m_channel must be a valid index into the channel
  // array.
  LevelsChannel& Entry() { return m_levels->channel[m_channel]; }
  void EditLeft(UINT id);
  void Notify(UINT code);
  void PaintGradient();

  // Not owned: the levels behind this pointer must outlive the panel's use of them.
  CorrectionLevels* m_levels = nullptr;
  int32_t m_channel = kToneMaster;
  int m_inputWhite = 255, m_inputBlack = 0, m_outputWhite = 255, m_outputBlack = 0;
  // Text in whole units, where LevelsChannel keeps hundredths: "1.00" here corresponds to a gamma
  // of 100 there.
  CString m_gammaText = "1.00";
  CHistogramCtrl m_histogram;
  CLevelSlider m_input, m_output;
  CDib m_gradients[4];
  CRect m_gradientRect;
};

// ---- Tone curve and levels ---------------------------------------------------

class CToneCurvePalette : public CCorrectionPalette {
public:
  explicit CToneCurvePalette(CPaletteEnvironment& environment = MainPaletteEnvironment());
  void SetSource(CDib* before, CDib* after, uint8_t pivot) override;
  void Reload() override { ReloadFromFrame(); }
  void Refresh();
  void ReloadFromFrame();
  void UpdateForFilmType();
  void AutoLevels(BOOL applyNow);
  void ApplyPicker(int32_t command, COLORREF colour, BOOL apply);
  void SetTargets();
  void StoreTargets();
  void PickersOff();
  void SelectChannel(int32_t n);
  void SetExpanded(BOOL expanded);
  void ApplyPending() override;
  bool ValidateControls() override;
  // m_expanded is a preference-style integer, so any nonzero value is reduced to TRUE.
  BOOL IsExpanded() const { return m_expanded ? TRUE : FALSE; }
  const CorrectionLevels& Levels() const { return m_levels; }
  CCurveCtrl& Curve() { return m_curve; }
  // The index is not checked and must be 0 to 3.
  CLevelsPanel& Panel(int i) { return m_panels[i]; }
  int32_t ChannelIndex() const { return m_channelIndex; }
  uint32_t BlackTarget() const { return m_blackTarget; }
  uint32_t WhiteTarget() const { return m_whiteTarget; }
  // Changes the palette's own copies only; nothing is written to the environment here, which is a
  // separate step from setting the colours.
  void SetTargetColours(uint32_t black, uint32_t white) { m_blackTarget = black; m_whiteTarget = white; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void WriteChange(CCorrection& record, int32_t changedControl) override;
  // The empty list and the restore that does nothing belong together: the curve and levels of this
  // palette do not travel through the list of numbers that the other palettes use for their
  // values.
  std::vector<double> SaveValues() const override { return {}; }
  void RestoreValues(const std::vector<double>&) override {}
  void OnShown(BOOL show) override;
  // Closing releases the pickers, so none stays active without the palette it reports to.
  void OnClosing() override { PickersOff(); }

private:
  void UpdateHistograms();
  void RefreshPanels();
  void OnChannelChanged();
  void FollowCurveMode();
  void ResetAll();
  bool IsNeutral() const;
  void StoreLevelsInFrame();
  int32_t ShownPanelId() const;
  void OnPicker(UINT id);
  void OpenPointValues();

  CHoldButton m_hold;
  CStatic m_inputValue, m_outputValue;
  // The palette's working copy, which Levels() exposes read-only.
  CorrectionLevels m_levels;
  CLevelsPanel m_panels[4];
  // One bin for each byte value in each of four histograms, all zero until they are first counted.
  uint32_t m_histograms[4][256] = {};
  CButtonIcons m_icons;
  CCurveCtrl m_curve;
  int32_t m_holdPressed = 0;
  int32_t m_expanded = 0;
  int32_t m_channelIndex = 0;
  CRect m_fullRect;
  // With these starting targets and untouched levels, the pickers move the input side only: a
  // channel value of 40 picked as black gives input black 40, and 200 picked as white gives input
  // white 200.
  uint32_t m_blackTarget = 0;
  uint32_t m_whiteTarget = 0xFFFFFF;
};

// ---- Hue, saturation and lightness --------------------------------------------

class CHueSatPalette : public CCorrectionPalette {
public:
  explicit CHueSatPalette(CPaletteEnvironment& environment = MainPaletteEnvironment());
  void Reload() override;
  void Refresh() { Reload(); }
  void AutoSetting();
  int Hue() const { return m_hue; }
  int Saturation() const { return m_saturation; }
  int Lightness() const { return m_lightness; }
  const CDib& PlainSpectrum() const { return m_plain; }
  const CDib& AdjustedSpectrum() const { return m_adjusted; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void WriteChange(CCorrection& record, int32_t changedControl) override;
  // The element order set here is a contract: RestoreValues and FirstChanged receive lists in the
  // same layout, so a value added or moved has to change in all three.
  std::vector<double> SaveValues() const override;
  void RestoreValues(const std::vector<double>& values) override;
  int32_t FirstChanged(const std::vector<double>& before) const override;
  void ValuesEdited() override;
  void ValuesMoved() override;
  // Hiding does nothing, while showing reads the values afresh, so changes made to the frame while
  // the palette was hidden appear as soon as it returns.
  void OnShown(BOOL show) override { if (show) Reload(); }

private:
  void SlidersFollow();
  void UpdatePreview();
  void Paint();

  int m_lightness = 0, m_saturation = 0, m_hue = 0;
  CDib m_plain, m_adjusted;
};

// ---- Brightness, contrast and colour balance -------------------------------------

class CBrightnessContrastPalette : public CCorrectionPalette {
public:
  explicit CBrightnessContrastPalette(CPaletteEnvironment& environment = MainPaletteEnvironment());
  void Reload() override;
  void Refresh();
  void AutoSetting();
  void UpdateForFilmType();
  // The index must be 0 to 4. Blue comes first, the reverse of the red to blue order in which the
  // levels code walks its channels.
  int Value(int i) const { return m_values[i]; }  // blue, green, red, contrast, brightness
  const CDib& CorrectedStrip() const { return m_strip; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void WriteChange(CCorrection& record, int32_t changedControl) override;
  std::vector<double> SaveValues() const override;
  void RestoreValues(const std::vector<double>& values) override;
  int32_t FirstChanged(const std::vector<double>& before) const override;
  void ValuesEdited() override;
  void ValuesMoved() override;
  void OnEnter() override;
  void OnShown(BOOL show) override;

private:
  void SlidersFollow();
  void UpdateCurve();
  void UpdatePreview();
  void Paint();

  int m_values[5] = {};
  CCurveCtrl m_curve;
  CDib m_horizontal, m_vertical, m_strip;
};

// ---- Variations -------------------------------------------------------------------

class CVariationPalette : public CCorrectionPalette {
public:
  CVariationPalette();
  void SetSource(CDib* before, CDib* after, uint8_t pivot) override;
  void Reload() override;
  void Refresh();
  void UpdateForFilmType();
  // A click on a cell (0 to 8), as the image controls report it.
  void ClickCell(int cell);
  void ResetMode();
  int Mode() const { return m_mode; }
  void SetMode(int mode);
  int Step() const { return m_step; }
  int BlinkCounter() const { return m_blink; }
  // Null for a cell that has no variant yet, so callers must test the result. The palette keeps
  // ownership, and the pointer is good only until that variant is replaced.
  const CDib* Variant(int cell) const { return m_variants[cell].get(); }
  // Dereferences the cell's pointer unchecked, so the image controls must have been created first.
  CImageCtrl& Cell(int cell) { return *m_cells[cell]; }
  // Rebuilds the variant base and renders the variants; its duration in ms.
  DWORD Rebuild();

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Nothing is written to the record through this hook; the parameters are named only to be
  // discarded.
  void WriteChange(CCorrection& record, int32_t changedControl) override { (void)record; (void)changedControl; }
  // The step is the one value saved. RestoreValues reads element 0 without checking the size, so
  // it must be given a list made here, never an empty one.
  std::vector<double> SaveValues() const override { return {double(m_step)}; }
  void RestoreValues(const std::vector<double>& values) override { m_step = int(values[0]); }
  // Leaving the edit field and pressing Enter take the same path, so a typed step is applied
  // either way.
  void OnEditLeft() override { ApplyStepEdit(); }
  void OnEnter() override { ApplyStepEdit(); }
  void OnShown(BOOL show) override;

private:
  // The variants at the cell size, made on the preview thread and handed to
  // the palette in a posted message, where the cells only take them over.
  struct Grid {
    // Numbers the grid in the same type as m_requested and m_shown. Rendering happens on another
    // thread, so a grid can arrive after a newer one was asked for, and the number is what tells
    // them apart.
    unsigned generation = 0;
    int mode = 0;
    std::unique_ptr<CDib> variants[9];
  };
  // Carries everything RenderGrid needs, so the preview thread touches no palette member. The
  // shared pointer to a const image keeps the pixels alive and unchanged for the whole rendering,
  // even if the palette moves on to another image.
  struct GridRequest {
    std::shared_ptr<const CDib> after;  // a copy of the after image
    SIZE cell{};
    int mode = 0, step = 0, limit = 0;
    uint8_t pivot = 0;
  };
  // The meeting point of the two threads. It holds at most one finished grid: storing a newer one
  // frees a grid that was not collected.
  struct GridMailbox {
    std::mutex lock;
    std::unique_ptr<Grid> ready;  // guarded by lock
    // Atomic because it is not covered by lock. Null means there is no window to post to, which is
    // the state before one is set.
    std::atomic<HWND> target{nullptr};
  };
  // Static, so it has no access to the palette's state; the result is owned by the caller alone
  // until it is handed over.
  static std::unique_ptr<Grid> RenderGrid(const GridRequest& request);
  void TakeGrid();
  void Relayout();
  void RenderVariants();
  void ApplyStepEdit();
  CRect CellRect(int column, int row) const;

  int m_blink = 0;
  CRect m_highlight;
  int m_mode = 0;
  int m_limit = 0;
  int m_step = 10;
  CFont m_font;
  // Shared rather than held by value, so a rendering that keeps its own reference still has a
  // valid mailbox if the palette is destroyed first. It exists from construction on and is not
  // null at the start.
  std::shared_ptr<GridMailbox> m_mailbox = std::make_shared<GridMailbox>();
  unsigned m_requested = 0, m_shown = 0;
  struct LayoutKey {
    // No real size or mode is -1, so a fresh key differs from the first real layout and cannot be
    // mistaken for one already made.
    int width = -1, height = -1, mode = -1, labelHeight = -1;
    // All four fields must agree. Anything new that influences the layout has to be added both as
    // a field and here, or a change in it would compare as equal.
    bool operator==(const LayoutKey& other) const {
      return width == other.width && height == other.height && mode == other.mode && labelHeight == other.labelHeight;
    }
  };
  LayoutKey m_layout;  // the last layout made
  std::unique_ptr<CImageCtrl> m_cells[9];
  CStatic m_labels[9];
  // Owned here and separate from the image controls in m_cells; both arrays use the same cell
  // numbers, 0 to 8.
  std::unique_ptr<CDib> m_variants[9];
  CString m_texts[3][9];
  int m_labelHeight = 13;
  CSize m_cellSize;
};

// ---- Selective colour ------------------------------------------------------------

class CSelectiveColorPalette : public CCorrectionPalette {
public:
  CSelectiveColorPalette();
  void Reload() override;
  void ResetAllGroups();
  int Group() const { return m_group; }
  int Value(int i) const { return m_values[i]; }  // cyan, magenta, yellow, black

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void WriteChange(CCorrection& record, int32_t changedControl) override;
  std::vector<double> SaveValues() const override;
  void RestoreValues(const std::vector<double>& values) override;
  int32_t FirstChanged(const std::vector<double>& before) const override;
  void ValuesEdited() override;

private:
  // There is room for one group's four values only, so these and m_group have to change together;
  // otherwise the values of one group would be taken for those of another.
  int m_values[4] = {};
  int m_group = 0;
};

// ---- Unsharp mask ------------------------------------------------------------------

class CUnsharpMaskPalette : public CCorrectionPalette {
public:
  CUnsharpMaskPalette();
  void Reload() override;
  int Amount() const { return m_amount; }
  double Radius() const { return m_radius; }
  int Threshold() const { return m_threshold; }
  int ShadowProtection() const { return m_shadow; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void WriteChange(CCorrection& record, int32_t changedControl) override;
  // Doubles carry the fractional radius and also hold the three int fields exactly, so a save
  // followed by a restore loses nothing.
  std::vector<double> SaveValues() const override;
  void RestoreValues(const std::vector<double>& values) override;
  int32_t FirstChanged(const std::vector<double>& before) const override;
  void ValuesEdited() override;

private:
  void SlidersFollow();
  // An amount of 0 is the starting state, while the shadow, threshold and radius fields begin at
  // nonzero values; a cleared palette is therefore not one with every field at zero.
  int m_amount = 0, m_shadow = 16, m_threshold = 2;
  double m_radius = 1.0;
};
