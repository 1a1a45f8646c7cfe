// The launcher's size and resolution panel: the main program's panel on
// the launcher's template (without the summary of the scan options), bound
// to the one frame the batch detail page edits. It has no key table and no
// length limit on the size edits, starts at 705 dpi, shows the frame's
// second name text in place of the scan Job's name when there is one and
// makes it "------" when the user changes a value, and its three Job
// buttons act on its frame alone.
#pragma once

#include <windows.h>

#include "SizePanel.h"

namespace launcher {

class CFilmFrame;

class CSizePanel : public ::CSizePanel {
public:
  CSizePanel();

  // The frame the panel shows and edits (not owned); set before the window
  // is made. Without one the buttons do nothing.
  void SetFrame(CFilmFrame* frame);
  CFilmFrame* LauncherFrame() const { return m_launcherFrame; }
  // The sizes the frame had before a Job replaced them in the batch
  // settings (not owned; null when none): the reset then goes back to them
  // ("------") instead of to the Job.
  void SetOwnSizes(const CFrameSetting* own) { m_ownSizes = own; }

  // The values into the frame; a value the user changed since it was
  // shown makes the frame's second name text "------".
  void ApplyToFrame() override;

  // The three buttons' procedures.
  void ResetToJob();
  void RegisterJob();
  void ChooseJob();

protected:
  ::CFilmFrame* InitialFrame() override;
  void LoadAccelerators() override {}
  int SizeEditLimit() const override { return 0; }
  CString JobLabelOf(const ::CFilmFrame& frame) const override;
  bool UsesSixteenBits() const override;

  void OnResetClicked() { ResetToJob(); }
  void OnRegisterClicked() { RegisterJob(); }
  void OnChooseClicked() { ChooseJob(); }
  DECLARE_MESSAGE_MAP()

private:
  CFilmFrame* m_launcherFrame = nullptr;
  const CFrameSetting* m_ownSizes = nullptr;
};

}  // namespace launcher
