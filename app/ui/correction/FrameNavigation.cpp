/*
 * Makes a requested or neighbouring frame current after asking the host about a holder or film
 * change. On a change the host is reset before its thumbnails are counted, and a missing frame is
 * reported.
 */
#include "FrameNavigation.h"

#include "FilmHolderTable.h"
#include "FilmSelection.h"

namespace {

// The frame is still in the index after a holder change, if there was one.
bool FrameStillThere(CFrameNavigationHost& host, int index) {
  if (host.UpdateHolderFrameCounts() == 0) return true;
  host.ResetForNewFilm();
  if (host.IndexThumbnailCount() > index) return true;
  host.ReportMissingFrame();
  return false;
}

}  // namespace

bool SelectFrameForShow(CFrameNavigationHost& host, int index) {
  if (!FrameStillThere(host, index)) return false;
  SelectCurrentFrame(GetCurrentFilmFormat(), index);
  return true;
}

int StepCurrentFrame(CFrameNavigationHost& host, int delta) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  host.SelectFrameInIndex(index);
  const int target = index + delta;
  if (!FrameStillThere(host, target)) return -1;
  // A step of -1 from index 0 gives -1, which passes the thumbnail count test, so both ends are
  // checked here.
  if (target < 0 || target > GetFrameCount(format) - 1) return -1;
  SelectCurrentFrame(format, target);
  return target;
}
