// What a correction palette needs of the program it runs in: the current
// frame's correction (read, checked out for editing, marked changed) and
// the preference words where it keeps its window rectangle and, for the
// tone-curve palette, its expanded state and its picker targets. The main
// program's environment reaches its holder table and its preference block;
// a program that keeps frames and preferences of its own hands the palettes
// an environment over those.
#pragma once

#include <windows.h>

#include <cstdint>

class CCorrection;

class CPaletteEnvironment {
public:
  virtual ~CPaletteEnvironment() = default;

  // The current frame's working correction, to be read.
  virtual const CCorrection& CurrentCorrection() = 0;
  // The current frame's working correction, to be edited in place (see
  // CheckOutCurrentCorrection).
  virtual CCorrection& CheckOutCurrent() = 0;
  // See MarkCurrentCorrectionChanged.
  virtual void MarkCurrentChanged(int32_t paletteCode, BOOL commitFirst) = 0;
  // The code of the palette that last changed the current frame.
  virtual int32_t CurrentPaletteCode() = 0;

  // A palette's window rectangle and its validity flag, by the palette's
  // slot among the remembered windows (PreferenceWindow).
  virtual void ReadPlacement(int window, RECT* rect, int32_t* valid) = 0;
  virtual void WritePlacement(int window, const RECT& rect, int32_t valid) = 0;
  // Whether the tone-curve palette shows its three colour levels panels.
  virtual int32_t ToneCurveExpanded() = 0;
  virtual void StoreToneCurveExpanded(int32_t expanded) = 0;
  // The tone-curve palette's black and white picker targets (0x00BBGGRR);
  // false where the program keeps none (the palette keeps its own).
  virtual bool ReadPickerTargets(uint32_t* black, uint32_t* white) = 0;
  virtual void StorePickerTargets(uint32_t black, uint32_t white) = 0;
};

// The main program's: the holder table's current frame and the main
// preference block.
CPaletteEnvironment& MainPaletteEnvironment();
