// The wizard's first two pages: the start page, which waits for a holder
// and moves the wizard on by itself, and the film-type page with its four
// film-type buttons (APS film skips it).
#pragma once

#include <windows.h>

#include <cstdint>

#include "EasyPage.h"
#include "EasyWizardPages.h"
#include "FilmCodes.h"
#include "SkinControls.h"

class CEasyStartPage : public CEasyPage, public easy::CWizardPageHooks {
public:
  static constexpr UINT_PTR kPollTimer = 1;
  static constexpr UINT kPollMs = 500;

  CEasyStartPage() = default;

  BOOL OnInitDialog() override;
  void SetWaitForRemoval(int32_t on) override { m_waitForRemoval = on; }
  int32_t IsWaitingForRemoval() const override { return m_waitForRemoval; }
  void KeepLoadedHolder() override;
  int32_t IsKeepingLoadedHolder() const override { return m_keepingHolder; }

  // One look at the holder (each tick of the polling timer): while waiting
  // for the removal, only that; a scanner that needs setting up gets it;
  // a 35 mm holder or an APS cartridge sets the context's format (and an
  // APS film's type) and moves the wizard on. While the page keeps the
  // loaded holder it only offers NEXT, until the holder is taken out.
  void PollHolder();

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

private:
  void ShowNext(bool show);

  CSkinButton m_quit;
  CSkinButton m_next;
  int32_t m_waitForRemoval = 0;
  int32_t m_keepingHolder = 0;
};

class CEasyFilmTypePage : public CEasyPage {
public:
  // The radio group's positions, in the order the buttons are registered.
  static constexpr int kFilmTypeButtons = 4;

  CEasyFilmTypePage() = default;

  BOOL OnInitDialog() override;

  // The film type of a group position: 0 'CNeg', 1 'MNeg', 3 'MPos', and 2
  // or none checked (-1) 'CPos'.
  static FilmTypeCode FilmTypeOfPosition(int position);
  // The position of a film type; -1 for a code without a button.
  static int PositionOfFilmType(FilmTypeCode type);
  // The checked button's position, -1 when none is.
  int CheckedPosition() const;
  void CheckPosition(int position);

protected:
  void OnShowWindow(BOOL show, UINT status);
  // NEXT: the film type into the context and the current film selection,
  // then the wizard's NEXT.
  void OnFilmNext();
  DECLARE_MESSAGE_MAP()

private:
  CSkinButton m_quit;
  CSkinButton m_prev;
  CSkinButton m_next;
  CSkinButton m_types[kFilmTypeButtons];
};
