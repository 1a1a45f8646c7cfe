// Moving between frames from a page or a panel: what every page that shows
// one frame at a time does before it shows another. The holder may have
// been changed since the index window was filled; the window that hosts
// the page then starts over with the new film.
#pragma once

// The hosting window as frame navigation sees it.
class CFrameNavigationHost {
public:
  virtual ~CFrameNavigationHost() = default;
  virtual int IndexThumbnailCount() = 0;
  virtual void SelectFrameInIndex(int index) = 0;
  // Non-zero when the holder or the film changed since the last call.
  virtual int UpdateHolderFrameCounts() = 0;
  // A holder or film change was found; the window starts over.
  virtual void ResetForNewFilm() = 0;
  // The index window no longer holds the frame asked for.
  virtual void ReportMissingFrame() = 0;
};

// The frame at index becomes the current frame of the current format;
// false (reported to the host) when a new film no longer has it.
bool SelectFrameForShow(CFrameNavigationHost& host, int index);

// One step of delta frames from the current one, within the format's
// frames: the new current frame's index, or -1 when there is no step (the
// end of the strip, or a new film without that frame).
int StepCurrentFrame(CFrameNavigationHost& host, int delta);
