/*
 * Carries out correction, undo and snapshot requests on whichever film frame is current. Each call
 * looks the frame up anew under FilmHolderLock and keeps nothing itself, so two calls in a row can
 * reach different frames if the selection changes between them. Check-out, undo and redo run
 * through OnCurrentFrame, which can also send the main window a command; the rest only forward to
 * the frame.
 */
#include "CorrectionProtocol.h"

#include "FilmHolderTable.h"

namespace {

void NotifyCheckOut() {
  if (CMainWindowLink* window = GetFilmHolderMainWindow()) window->SendCommand(kCommandCheckOut);
}

// Runs the step on the current frame under the table's lock, then tells
// the main window when the step asks for it.
template <class Step>
auto OnCurrentFrame(Step step) {
  bool notify = false;
  // The inner lambda ends the lock's scope before the command is sent; otherwise whatever
  // SendCommand sets off would run with the table still locked.
  auto result = [&] {
    FilmHolderLock lock;
    return step(*GetCurrentFilmFrame(), notify);
  }();
  if (notify) NotifyCheckOut();
  return result;
}

}  // namespace

CCorrection& CheckOutCurrentCorrection() {
  // The step returns a pointer because OnCurrentFrame returns by value, and a plain record would
  // be a copy. The caller uses the reference after the lock is released.
  return *OnCurrentFrame([](CFilmFrame& f, bool& notify) {
    notify = f.CheckOutCorrection();
    return &f.GetCorrection();
  });
}

void CommitCurrentCorrection() {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->CommitCorrection();
}

void MarkCurrentCorrectionChanged(int32_t paletteCode, BOOL commitFirst) {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->MarkCorrectionChanged(paletteCode, commitFirst);
}

int32_t GetCurrentFrameChanged() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->GetChanged();
}

void ClearCurrentFrameChanged() {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->ClearChanged();
}

int32_t GetCurrentFramePaletteCode() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->GetPaletteCode();
}

// The answer holds only for the moment of the call; UndoCurrentCorrection's own result tells
// whether a step was undone.
BOOL CanUndoCurrentCorrection() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->CanUndo() ? TRUE : FALSE;
}

BOOL UndoCurrentCorrection() {
  return OnCurrentFrame([](CFilmFrame& f, bool& notify) {
    // One flag serves as both notice and result: when nothing is undone, the window gets no
    // command and the caller gets FALSE.
    notify = f.UndoCorrection();
    return notify ? TRUE : FALSE;
  });
}

BOOL CanRedoCurrentCorrection() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->CanRedo() ? TRUE : FALSE;
}

BOOL RedoCurrentCorrection() {
  return OnCurrentFrame([](CFilmFrame& f, bool& notify) {
    notify = f.RedoCorrection();
    return notify ? TRUE : FALSE;
  });
}

void ClearCurrentCorrectionHistory() {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->ClearCorrectionHistory();
}

int GetSnapshotCount() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->GetSnapshotCount();
}

int32_t NextSnapshotNumber() {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->NextSnapshotNumber();
}

// The lock covers the lookup and the caption, not the caller's later use of the returned record.
CCorrection* GetSnapshot(int index, CString& caption) {
  FilmHolderLock lock;
  return GetCurrentFilmFrame()->GetSnapshot(index, &caption);
}

// Ownership of the record passes in with the call, leaving the caller's pointer empty.
void AddSnapshot(std::unique_ptr<CCorrection> record, const char* caption) {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->AddSnapshot(std::move(record), caption);
}

void SetSnapshotCaption(int index, const char* text) {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->SetSnapshotCaption(index, text);
}

void DeleteSnapshot(int index) {
  FilmHolderLock lock;
  GetCurrentFilmFrame()->DeleteSnapshot(index);
}
