// The one way every correction tool edits the current frame's correction:
// check out, change in place, mark changed, commit; undo and redo through
// the frame's unlimited history; named snapshots. A check-out and every
// undo or redo step tell the main window ("CheckOut", sent, so the call
// returns once the window has handled it); the message goes out after the
// holder table's lock is released.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CString.h"
#include "Correction.h"

CCorrection& CheckOutCurrentCorrection();
void CommitCurrentCorrection();
void MarkCurrentCorrectionChanged(int32_t paletteCode, BOOL commitFirst);
int32_t GetCurrentFrameChanged();
void ClearCurrentFrameChanged();
int32_t GetCurrentFramePaletteCode();
BOOL CanUndoCurrentCorrection();
BOOL UndoCurrentCorrection();
BOOL CanRedoCurrentCorrection();
BOOL RedoCurrentCorrection();
void ClearCurrentCorrectionHistory();

int GetSnapshotCount();
int32_t NextSnapshotNumber();
// Null when the index is not below the count (the caption then stays).
CCorrection* GetSnapshot(int index, CString& caption);
// Ownership passes to the frame; a null record adds nothing.
void AddSnapshot(std::unique_ptr<CCorrection> record, const char* caption);
void SetSnapshotCaption(int index, const char* text);
void DeleteSnapshot(int index);
